// Our small interface over the Clipper library: offsets and booleans of polygons in
// millimetres, computed in integer coordinates of 1e-6 mm.
#pragma once

#include "laser_prep/paths.h"

#include <vector>

namespace quorlin::laser_prep {

using Polygon = std::vector<Point>;

// Fixed scale of the integer coordinates: units per millimetre.
inline constexpr double kClipperUnitsPerMm = 1e6;

// The polygon offset by delta_mm (positive grows it, negative shrinks it, whichever way it
// runs), mitred corners up to miter_limit times the offset and squared beyond.  Zero, one or
// several polygons come back.
std::vector<Polygon> offset_polygon(const Polygon& polygon, double delta_mm, double miter_limit);

enum class ClipOperation { union_all, difference, intersection, exclusive_or };

struct Loop {
  Polygon points;
  bool hole = false;
};

// subject op clip, both filled non-zero; outer loops and holes of the result, outer loops
// each followed by their holes.
std::vector<Loop> clip_polygons(const std::vector<Polygon>& subject,
                                const std::vector<Polygon>& clip, ClipOperation op);

// The parts of open paths (polylines, not closed) inside clip, filled non-zero: each path cut
// where it crosses the clip's boundary.  Pieces come in Clipper's order.
std::vector<Polygon> clip_open_paths(const std::vector<Polygon>& paths,
                                     const std::vector<Polygon>& clip);

}  // namespace quorlin::laser_prep
