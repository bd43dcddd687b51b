// Single-line (stroke) fonts in LibreCAD's `.lff` form, and laying text out with them.
//
// An `.lff` file is UTF-8 text.  Lines starting with `#` are the header (`# LetterSpacing: 3`,
// `# WordSpacing: 6.75`, `# LineSpacingFactor: 1`, ...); a glyph starts with `[XXXX]`, the
// code point in hexadecimal, followed by one line per stroke: vertices `x,y` separated by `;`,
// where a vertex written `x,y,A<bulge>` ends an arc segment with that bulge, and a line
// `C<XXXX>` draws the glyph of another code point (accented letters reuse their base).
// Coordinates have y upwards and letters 9 units high; a glyph advances by its rightmost point
// plus the letter spacing, a space by the word spacing.
#pragma once

#include "common/bulge.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::text {

// Capital height of the `.lff` fonts, in their units.
inline constexpr double kStrokeCapHeightUnits = 9.0;
// A stroke font's capital height as a share of the em, close to the outline fonts' so that the
// two modes of one size look alike.
inline constexpr double kStrokeCapHeightEm = 0.72;

struct StrokeGlyph {
  std::vector<common::ArcPolyline> strokes;  // open strokes, font units, y upwards
  double width_units = 0.0;                  // rightmost point
};

struct StrokeFont {
  std::string name;  // the file's stem ("kst32b")
  double letter_spacing_units = 3.0;
  double word_spacing_units = 6.75;
  double line_spacing_factor = 1.0;
  std::map<char32_t, StrokeGlyph> glyphs;
};

// Reads a font from its text; references (`C0041`) are resolved, unknown lines skipped.
StrokeFont parse_lff(std::string_view text, const std::string& name);

// The folder of LibreCAD's stroke fonts (librecad-data).
std::string stroke_font_folder();

// The stems of the `.lff` files there, sorted, then the Latin Hershey fonts (hershey_fonts.h).
std::vector<std::string> stroke_font_names();

// True when name is one of stroke_font_names().
bool is_stroke_font(const std::string& name);

// Reads stroke_font_folder()/name.lff, or the Hershey file of a "hershey-" name; throws
// std::runtime_error when it can't be read.
StrokeFont load_stroke_font(const std::string& name);

// The installed font of that name, read once per process and shared by every request after
// (KST32B takes tens of milliseconds to read); throws as load_stroke_font does.
const StrokeFont& installed_stroke_font(const std::string& name);

// The stroke fonts, in the order tried for each character: the requested one (when it is a
// stroke font), then roman simplex for Latin, then KST32B for Japanese.
std::vector<std::string> stroke_font_order(const std::string& requested);

}  // namespace quorlin::text
