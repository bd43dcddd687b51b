// Circular arcs carried as bulges: the one reading of a polyline segment's `bulges` element, for
// documents, imports, exports, laser preparation and traces alike.
//
// A segment from a to b with bulge k is the circular arc through a and b whose middle point is
// m + k * (dy, -dx) / 2, where m is the chord's midpoint and (dx, dy) = b - a; k = tan(theta / 4)
// for the signed included angle theta, so 0 is a straight segment and +-1 a half circle.  The
// rule is applied to the coordinates as they stand: a positive bulge turns the way the angle of
// atan2(y, x) grows, which is counter-clockwise in DXF's y-up plane and clockwise on a y-down
// page, so a y mirror negates every bulge while a rotation or uniform scale keeps it.
#pragma once

#include "common/json_text.h"
#include "common/vec2.h"

#include <array>
#include <optional>
#include <vector>

namespace quorlin::common {

// The circle a bulged segment runs on: it starts at start_rad and turns through sweep_rad
// (signed as the bulge, |sweep_rad| = 4 atan |bulge|).
struct BulgeArc {
  Vec2 center;
  double radius = 0.0;
  double start_rad = 0.0;
  double sweep_rad = 0.0;
};

// The arc of a segment, or nothing when the segment is straight (bulge 0, not finite, or a and
// b the same point).
std::optional<BulgeArc> arc_of_bulge(Vec2 a, Vec2 b, double bulge);

// The point halfway along the segment (on the arc for a bulged one).
Vec2 bulge_midpoint(Vec2 a, Vec2 b, double bulge);

// Length along the segment.
double bulge_segment_length(Vec2 a, Vec2 b, double bulge);

// Smallest x, smallest y, largest x, largest y of the segment, arc extremes included.
std::array<double, 4> bulge_segment_bounds(Vec2 a, Vec2 b, double bulge);

// The bulge of an arc turning through sweep_rad (signed).
double bulge_of_sweep(double sweep_rad);

// The bulge of an SVG arc step from `from` to `to` with radii radius_x and radius_y and the
// large-arc and sweep flags, or 0 for an elliptical (unequal radii; the rotation then changes
// nothing) or degenerate one.  Radii too small for the chord grow to half of it, as SVG
// renderers draw them; the sweep flag turns the way the angle grows.
double circular_arc_bulge(Vec2 from, Vec2 to, double radius_x, double radius_y, bool large_arc,
                          bool sweep);

// Appends the points after a up to b (b itself last, exactly) of the segment drawn as chords
// that stay within sagitta of the arc; a straight segment appends b alone.
void append_bulge_points(Vec2 a, Vec2 b, double bulge, double sagitta, std::vector<Vec2>& out);

// A polyline whose segments may be arcs: bulges[i] belongs to the segment from points[i] to
// points[i + 1]; a missing element is a straight segment.
struct ArcPolyline {
  std::vector<Vec2> points;
  std::vector<double> bulges;
};

// The bulge of segment i, 0 where the list is shorter.
double bulge_at(const ArcPolyline& line, std::size_t segment);

// All points of the polyline with its arcs drawn as chords within sagitta.
std::vector<Vec2> flatten_arc_polyline(const ArcPolyline& line, double sagitta);

// Reads an entity's `bulges` member for segment_count segments: one number a segment, 0 where
// the list is missing, shorter, or holds something other than a finite number.
std::vector<double> read_bulges(const Json& entity, std::size_t segment_count);

// True when the entity's `bulges` holds a non-zero finite number for one of its first
// segment_count segments.
bool has_bulges(const Json& entity, std::size_t segment_count);

}  // namespace quorlin::common
