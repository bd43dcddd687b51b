// SVG export: a prepared drawing document as one SVG text in millimetres, and the geometric
// helpers (segments, hatch lines, arrowheads) that the DXF export shares.
#pragma once

#include "common/json_text.h"
#include "common/vec2.h"

#include <array>
#include <string>
#include <vector>

namespace quorlin::backend {

using common::Json;

using common::Vec2;

struct Segment {
  Vec2 a;
  Vec2 b;
};

// The whole SVG text of a document (already prepared for output), ending in a line feed.
std::string build_svg(const Json& document);

// `stroke="C" stroke-width="S" fill="F"` and, when the entity has a dash pattern,
// ` stroke-dasharray="D"`; the stroke width is at least minimum_width.
std::string entity_style(const Json& entity, double minimum_width);

// Segments between consecutive usable points (arrays of at least two numbers); when closed and
// the outline has at least 3 points whose last differs from the first, one more back to the
// first.  Coordinates that do not read as numbers throw.
std::vector<Segment> iter_poly_segments(const Json& points, bool closed);

// Unclipped hatch lines covering the outline's bounding box, longer than the outline, at angle
// degrees from the x axis and spacing apart.
std::vector<Segment> hatch_line_segments(const Json& points, double angle, double spacing);

// Smallest x, smallest y, largest x, largest y of the points.
std::array<double, 4> polygon_bbox(const std::vector<Vec2>& points);

// The two strokes of an arrowhead at tip pointing away from toward: wing1 -> tip, tip -> wing2.
// No strokes when a coordinate or the size does not read as a number.
std::vector<Segment> dimension_arrow_segments(const Json& tip, const Json& toward, const Json& size);

}  // namespace quorlin::backend
