// A text as geometry a laser can cut: closed outlines with holes, or single-line strokes, in
// millimetres from the first baseline's start (x to the right, y downwards), with what could
// not be drawn and which fonts drew it.  The one entry point of this library for its users.
#pragma once

#include "common/bulge.h"
#include "text/glyph_outlines.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace quorlin::text {

enum class TextMode { outlines, strokes };

// Where each line stands against the text's x: starting there, centred on it, or ending there
// (the advance of the line, as a browser's text-anchor start, middle and end).
enum class TextAlign { left, center, right };

// Limits that keep one request in reach: larger sizes are no laser's, longer texts no label's.
inline constexpr double kMaxSizeMm = 5000.0;
inline constexpr std::size_t kMaxCharacters = 100000;

struct TextRequest {
  std::string text;      // UTF-8, lines separated by line feeds
  std::string font;      // family, stroke font stem, or empty for the defaults
  double size_mm = 5.0;  // em height
  TextMode mode = TextMode::outlines;
  TextAlign align = TextAlign::left;
};

// The share of a line's advance that alignment moves it to the left: 0, 1/2 or 1.
double align_share(TextAlign align);

// A request that can't be drawn as given; field() names the request member at fault.
class TextInputError : public std::invalid_argument {
 public:
  TextInputError(std::string field, const std::string& message)
      : std::invalid_argument(message), field_(std::move(field)) {}
  const std::string& field() const { return field_; }

 private:
  std::string field_;
};

struct TextGeometry {
  std::vector<Outline> outlines;             // closed loops with holes
  std::vector<common::ArcPolyline> strokes;  // open single-line strokes (strokes mode)
  std::vector<char32_t> missing;             // characters no font could draw, once each
  std::vector<char32_t> outline_fallback;    // strokes mode: drawn as outlines instead
  std::vector<std::string> fonts_used;       // families and stroke fonts, first use first
  double length_mm = 0.0;                    // the length of every loop and stroke
};

// The family outlines use when the request names none.
inline constexpr const char* kDefaultFamily = "sans-serif";

// Checks the request (TextInputError) and draws it.
TextGeometry text_geometry(const TextRequest& request);

// Length along a polyline with arcs.
double arc_polyline_length(const common::ArcPolyline& line);

}  // namespace quorlin::text
