// Geometry the SVG and DXF exports share: the straight segments of a point list, the unclipped
// lines of a hatch, a bounding box and the two strokes of a dimension's arrowhead.  Point lists
// come in as the document holds them (JSON); segments come out as plain points.
#pragma once

#include "common/json_text.h"
#include "common/vec2.h"

#include <array>
#include <vector>

namespace quorlin::backend {

using common::Json;

using common::Vec2;

struct Segment {
  Vec2 a;
  Vec2 b;
};

// Segments between consecutive usable points (arrays of at least two numbers); when closed and
// the outline has at least 3 points whose last differs from the first, one more back to the
// first.  Coordinates that do not read as numbers throw.
std::vector<Segment> iter_poly_segments(const Json& points, bool closed);

// Unclipped hatch lines covering the outline's bounding box, longer than the outline, at angle
// degrees from the x axis and spacing apart.
std::vector<Segment> hatch_line_segments(const Json& points, double angle, double spacing);

// The same hatch lines cut to the outline (filled non-zero): only the pieces inside, in the
// order of their lines, each line's pieces from its start.  For readers that ignore clip paths.
std::vector<Segment> clipped_hatch_segments(const Json& points, double angle, double spacing);

// Smallest x, smallest y, largest x, largest y of the points.
std::array<double, 4> polygon_bbox(const std::vector<Vec2>& points);

// The two strokes of an arrowhead at tip pointing away from toward: wing1 -> tip, tip -> wing2.
// No strokes when a coordinate or the size does not read as a number.
std::vector<Segment> dimension_arrow_segments(const Json& tip, const Json& toward,
                                              const Json& size);

}  // namespace quorlin::backend
