// Shaping a text of several lines with HarfBuzz: each character gets the first face of the
// font choice that draws it (a combining mark stays with its base when that face has it), runs
// of one face are shaped together (kerning, ligatures, mark positioning), and every line feed
// starts a new baseline one line height further down.
#pragma once

#include "text/font_faces.h"
#include "text/font_lookup.h"

#include <string>
#include <vector>

namespace quorlin::text {

// Baseline to baseline, in em: what a browser's `dy="1.2em"` gives each further line.
inline constexpr double kLineHeightEm = 1.2;

// One glyph placed on its baseline.
struct ShapedGlyph {
  std::size_t face = 0;   // index into the font choice's faces
  unsigned glyph_id = 0;  // the face's glyph index
  double x_mm = 0.0;      // origin, from the first baseline's start, x to the right
  double y_mm = 0.0;      // baseline, from the first baseline, y downwards
};

struct ShapedText {
  std::vector<ShapedGlyph> glyphs;      // in text order
  std::vector<char32_t> missing;        // characters no installed face draws, each once, in order
  std::vector<std::size_t> faces_used;  // faces drawing at least one glyph, in first-use order
  std::vector<double> line_widths_mm;   // pen advance of each line
};

// Decodes UTF-8 (invalid bytes become U+FFFD), dropping carriage returns.
std::u32string decode_text(const std::string& utf8);

ShapedText shape_text(const std::u32string& text, double size_mm, const FontChoice& choice,
                      FaceSet& faces);

}  // namespace quorlin::text
