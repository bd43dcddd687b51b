// Shaping: face per character with fallback, runs of one face through HarfBuzz, lines stacked.
#include "text/shaping.h"

#include "common/utf8.h"

#include <hb.h>

#include <algorithm>

namespace quorlin::text {

namespace {

// Asks HarfBuzz's default Unicode functions for the general category, so no mark table is kept
// here. The three categories cover marks that sit on a base, such as U+0301, and those that
// enclose it.
bool is_mark(char32_t c) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

// The largest size_t, which no index into the face list can reach, so it can share a vector with
// real indices.
constexpr std::size_t kNoFace = static_cast<std::size_t>(-1);

// The face of each character of one line, kNoFace where none draws it.
std::vector<std::size_t> faces_of_line(const std::u32string& line, const FontChoice& choice,
                                       ShapedText& out) {
  std::vector<std::size_t> faces(line.size(), kNoFace);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char32_t c = line[i];
    // A mark drawn from another face than its base would lose its attachment.
    if (i > 0 && faces[i - 1] != kNoFace && is_mark(c) && choice.draws(faces[i - 1], c)) {
      // The face is copied from the character before, so a chain of marks stays with its base: the
      // second mark sees the face that the first one inherited.
      faces[i] = faces[i - 1];
      continue;
    }
    if (auto face = choice.face_for(c)) {
      faces[i] = *face;
    } else if (std::find(out.missing.begin(), out.missing.end(), c) == out.missing.end()) {
      // out is shared by the lines of one text, so a character already reported for an earlier
      // line isn't listed again.
      out.missing.push_back(c);
    }
  }
  return faces;
}

// Shapes one run and appends its glyphs to out. pen_mm comes in as the run's start and leaves as
// its end, which is how the runs of a line follow one another.
void shape_run(const std::u32string& line, std::size_t start, std::size_t length, std::size_t face,
               double size_mm, double baseline_mm, double& pen_mm, FaceSet& faces,
               ShapedText& out) {
  hb_buffer_t* buffer = hb_buffer_create();
  // The whole line goes in with the run marked by offset and length, so HarfBuzz sees the
  // neighbouring characters as context without shaping them.
  hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(line.data()),
                      static_cast<int>(line.size()), static_cast<unsigned>(start),
                      static_cast<int>(length));
  // Direction, script and language are guessed from the buffer's contents, so this has to come
  // after the text is added and before shaping.
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(faces.harfbuzz(face), buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  // With a size of 5 mm and 1000 units per em a unit is 0.005 mm, so an advance of 600 units moves
  // the pen by 3 mm.
  const double mm_per_unit = size_mm / faces.units_per_em(face);
  for (unsigned g = 0; g < count; ++g) {
    ShapedGlyph glyph;
    glyph.face = face;
    glyph.glyph_id = info[g].codepoint;
    glyph.x_mm = pen_mm + pos[g].x_offset * mm_per_unit;
    // HarfBuzz offsets point upwards while the output's y grows downwards, hence the minus.
    glyph.y_mm = baseline_mm - pos[g].y_offset * mm_per_unit;
    out.glyphs.push_back(glyph);
    // Offsets shift the one glyph; the advance alone carries the pen on.
    pen_mm += pos[g].x_advance * mm_per_unit;
  }
  hb_buffer_destroy(buffer);
  if (count > 0 &&
      std::find(out.faces_used.begin(), out.faces_used.end(), face) == out.faces_used.end()) {
    out.faces_used.push_back(face);
  }
}

}  // namespace

std::u32string decode_text(const std::string& utf8) {
  const std::string valid = common::valid_utf8(utf8);
  std::u32string out;
  for (std::size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    const int length = common::utf8_sequence_length(valid, i);
    if (length <= 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The shift keeps the lead byte's payload: five bits for length 2, four for 3, three for 4. E2
    // 82 AC gives 0x02, then 0x82, then 0x20AC.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    if (c != U'\r') out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

ShapedText shape_text(const std::u32string& text, double size_mm, const FontChoice& choice,
                      FaceSet& faces) {
  ShapedText out;
  std::size_t line_start = 0;
  // The comparison includes the text's end, so "a\n" yields a second, empty line and an empty text
  // yields one line. line_widths_mm therefore has at least one entry, which stroke_text relies on.
  for (int line_index = 0; line_start <= text.size(); ++line_index) {
    std::size_t line_end = text.find(U'\n', line_start);
    if (line_end == std::u32string::npos) line_end = text.size();
    const std::u32string line = text.substr(line_start, line_end - line_start);
    const std::vector<std::size_t> line_faces = faces_of_line(line, choice, out);
    const double baseline_mm = line_index * size_mm * kLineHeightEm;
    double pen_mm = 0.0;
    for (std::size_t i = 0; i < line.size();) {
      std::size_t j = i + 1;
      while (j < line.size() && line_faces[j] == line_faces[i]) ++j;
      // Characters without a face form a run of their own that is skipped, so they add no width
      // and separate the runs on either side.
      if (line_faces[i] != kNoFace) {
        shape_run(line, i, j - i, line_faces[i], size_mm, baseline_mm, pen_mm, faces, out);
      }
      i = j;
    }
    out.line_widths_mm.push_back(pen_mm);
    line_start = line_end + 1;
  }
  return out;
}

}  // namespace quorlin::text
