// Text to geometry: the request checked, then outlines (shape, fall back, outline) or strokes
// (stroke fonts in order, outlines for what none of them has).
#include "text/text_geometry.h"

#include "text/font_lookup.h"
#include "text/shaping.h"
#include "text/stroke_fonts.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorlin::text {

namespace {

using common::ArcPolyline;
using common::Vec2;

// The linear search keeps the order of first use, which a set would lose.
void add_once(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

void add_once(std::vector<char32_t>& list, char32_t c) {
  if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
}

// Returns the decoded text so that the drawing code works on the very characters that were
// checked. The length limit counts code points, not bytes, and a text of carriage returns alone
// counts as empty, because decoding drops them.
std::u32string checked(const TextRequest& request) {
  const std::u32string text = decode_text(request.text);
  if (text.empty()) throw TextInputError("text", "text is empty");
  if (text.size() > kMaxCharacters) {
    throw TextInputError("text",
                         "text is longer than " + std::to_string(kMaxCharacters) + " characters");
  }
  // NaN compares false with both limits and would pass them, so isfinite has to be asked as well.
  if (!std::isfinite(request.size_mm) || request.size_mm <= 0.0 || request.size_mm > kMaxSizeMm) {
    throw TextInputError("size_mm", "size_mm must be greater than 0 and at most " +
                                        std::to_string(static_cast<int>(kMaxSizeMm)) + " mm");
  }
  // A stroke font's name is accepted for itself in strokes mode alone; for outlines the name must
  // be a known family. An empty name passes in both modes and means the defaults.
  const bool stroke_font = request.mode == TextMode::strokes && is_stroke_font(request.font);
  if (!request.font.empty() && !stroke_font && !is_known_family(request.font)) {
    throw TextInputError("font",
                         "font '" + request.font + "' is not installed" +
                             (request.mode == TextMode::strokes ? " nor a stroke font" : ""));
  }
  return text;
}

// The family outlines are drawn in: the request's unless it names a stroke font.
std::string outline_family(const TextRequest& request) {
  // In strokes mode this picks the family for characters the stroke fonts lack: with "kst32b"
  // requested, they come from the default family.
  if (request.font.empty() || is_stroke_font(request.font)) return kDefaultFamily;
  return request.font;
}

// Face indices mean something only within the choice that shaped the text, so both must belong
// together. stroke_text calls this once per fallback character, hence the merging without repeats.
void add_shaped(const ShapedText& shaped, const FontChoice& choice, TextGeometry& out) {
  for (char32_t c : shaped.missing) add_once(out.missing, c);
  for (std::size_t face : shaped.faces_used) add_once(out.fonts_used, choice.faces()[face].family);
}

TextGeometry outline_text(const std::u32string& text, const TextRequest& request) {
  TextGeometry out;
  const FontChoice choice(outline_family(request));
  FaceSet faces(choice);
  // Shaping lays the lines out from the left; alignment then moves the glyph origins, and the
  // outlines are made last, from the moved origins.
  ShapedText shaped = shape_text(text, request.size_mm, choice, faces);
  const double share = align_share(request.align);
  if (share != 0.0) {
    const double line_height = request.size_mm * kLineHeightEm;
    for (ShapedGlyph& glyph : shaped.glyphs) {
      const auto line = static_cast<std::size_t>(std::lround(glyph.y_mm / line_height));
      if (line < shaped.line_widths_mm.size()) glyph.x_mm -= shaped.line_widths_mm[line] * share;
    }
  }
  out.outlines = outline_shaped_text(shaped, request.size_mm, faces);
  add_shaped(shaped, choice, out);
  return out;
}

// Strokes of a glyph placed with its origin at `at`, mirrored into the y-down plane (which
// turns every bulge the other way).
void place_strokes(const StrokeGlyph& glyph, double scale, Vec2 at, TextGeometry& out) {
  for (const ArcPolyline& stroke : glyph.strokes) {
    ArcPolyline placed;
    for (const Vec2& p : stroke.points)
      placed.points.push_back({at.x + p.x * scale, at.y - p.y * scale});
    for (double b : stroke.bulges) placed.bulges.push_back(-b);
    out.strokes.push_back(std::move(placed));
  }
}

// Lays the text out one character at a time, without kerning. The pen and baseline are shared by
// strokes and fallback outlines, so both can stand in the same line.
TextGeometry stroke_text(const std::u32string& text, const TextRequest& request) {
  TextGeometry out;
  std::vector<const StrokeFont*> fonts;
  for (const std::string& name : stroke_font_order(request.font))
    fonts.push_back(&installed_stroke_font(name));
  // Millimetres per font unit: at 5 mm this is 5 * 0.72 / 9 = 0.4, which makes a capital of 9
  // units 3.6 mm high.
  const double scale = request.size_mm * kStrokeCapHeightEm / kStrokeCapHeightUnits;
  // Spaces take their width from the first font in the order, whichever fonts draw the words
  // around them. At 5 mm, 6.75 units make 2.7 mm; without any stroke font a space is a third of
  // the em.
  const double word_mm =
      fonts.empty() ? request.size_mm / 3 : fonts.front()->word_spacing_units * scale;
  // Created when the first character needs an outline and reused after that, so a text the stroke
  // fonts cover doesn't set up outline faces. The face set is built from the choice and, being
  // declared later, is destroyed before it.
  std::unique_ptr<FontChoice> choice;
  std::unique_ptr<FaceSet> faces;
  double pen_mm = 0.0, baseline_mm = 0.0;
  // A line, once laid out, moves left by its share of its advance.
  const double share = align_share(request.align);
  // Where the current line's strokes and outlines begin in out; end_line moves what comes after
  // these marks and leaves finished lines alone.
  std::size_t line_strokes = 0, line_outlines = 0;
  auto end_line = [&]() {
    // A centred line with an advance of 20 mm moves by -10 mm. The advance includes the letter
    // spacing after the last stroke glyph.
    const double dx = -pen_mm * share;
    if (dx != 0.0) {
      for (std::size_t i = line_strokes; i < out.strokes.size(); ++i) {
        for (Vec2& p : out.strokes[i].points) p.x += dx;
      }
      for (std::size_t i = line_outlines; i < out.outlines.size(); ++i) {
        for (Vec2& p : out.outlines[i].outer.points) p.x += dx;
        for (auto& hole : out.outlines[i].holes) {
          for (Vec2& p : hole.points) p.x += dx;
        }
      }
    }
    // The marks move on even when nothing was shifted, or the next line's shift would take this
    // one along.
    line_strokes = out.strokes.size();
    line_outlines = out.outlines.size();
  };
  for (char32_t c : text) {
    if (c == U'\n') {
      // Has to run before the pen is reset, because it reads the line's advance from pen_mm.
      end_line();
      pen_mm = 0.0;
      baseline_mm += request.size_mm * kLineHeightEm;
      continue;
    }
    if (c == U' ') {
      pen_mm += word_mm;
      continue;
    }
    const StrokeFont* font = nullptr;
    // The choice is made per character and the first font that has it wins, so one word may mix
    // fonts.
    for (const StrokeFont* f : fonts) {
      if (f->glyphs.count(c) != 0) {
        font = f;
        break;
      }
    }
    if (font != nullptr) {
      const StrokeGlyph& glyph = font->glyphs.at(c);
      place_strokes(glyph, scale, {pen_mm, baseline_mm}, out);
      // A glyph 6 units wide with a spacing of 3 advances by 9 units, 3.6 mm at a scale of 0.4.
      pen_mm += (glyph.width_units + font->letter_spacing_units) * scale;
      add_once(out.fonts_used, font->name);
      continue;
    }
    // No stroke font has it: its outline stands in, and the report says so.
    if (!choice) {
      choice = std::make_unique<FontChoice>(outline_family(request));
      faces = std::make_unique<FaceSet>(*choice);
    }
    // The character is shaped as a text of its own, which puts it at the origin; its outer loops
    // and holes are then moved to the pen and baseline.
    const ShapedText shaped = shape_text(std::u32string(1, c), request.size_mm, *choice, *faces);
    for (Outline& o : outline_shaped_text(shaped, request.size_mm, *faces)) {
      for (Vec2& p : o.outer.points) p = {p.x + pen_mm, p.y + baseline_mm};
      for (auto& hole : o.holes) {
        for (Vec2& p : hole.points) p = {p.x + pen_mm, p.y + baseline_mm};
      }
      out.outlines.push_back(std::move(o));
    }
    // A character that no outline face draws either is reported as missing through add_shaped, not
    // as a fallback.
    if (shaped.missing.empty()) add_once(out.outline_fallback, c);
    add_shaped(shaped, *choice, out);
    // shape_text returns at least one line, so front() exists; for a missing character it is 0 and
    // the pen stays.
    pen_mm += shaped.line_widths_mm.front();
  }
  // The last line isn't followed by a line feed, so it is aligned here.
  end_line();
  return out;
}

}  // namespace

double align_share(TextAlign align) {
  switch (align) {
    case TextAlign::center:
      return 0.5;
    case TextAlign::right:
      return 1.0;
    case TextAlign::left:
      break;
  }
  return 0.0;
}

// Sums the segments between neighbouring points, each with the bulge of its starting index.
// Writing the test as i + 1 < size keeps an empty polyline from wrapping the unsigned size.
double arc_polyline_length(const ArcPolyline& line) {
  double length = 0.0;
  for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
    length +=
        common::bulge_segment_length(line.points[i], line.points[i + 1], common::bulge_at(line, i));
  }
  return length;
}

TextGeometry text_geometry(const TextRequest& request) {
  // Checking comes first, so a request that is refused throws before any font is loaded for
  // drawing.
  const std::u32string text = checked(request);
  TextGeometry out =
      request.mode == TextMode::strokes ? stroke_text(text, request) : outline_text(text, request);
  // Lengths are added up once for both modes. Alignment merely shifts points, so it doesn't matter
  // that it has already happened.
  for (const Outline& o : out.outlines) {
    out.length_mm += arc_polyline_length(o.outer);
    for (const auto& hole : o.holes) out.length_mm += arc_polyline_length(hole);
  }
  for (const auto& stroke : out.strokes) out.length_mm += arc_polyline_length(stroke);
  return out;
}

}  // namespace quorlin::text
