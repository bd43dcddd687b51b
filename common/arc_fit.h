// Fitting lines and circular arcs to a chain of points (a flattened outline, an offset from the
// polygon clipper, a sampled curve), so that what leaves for the laser is arcs again.
//
// From each kept vertex the fit reaches as far along the chain as one piece can: a line when
// every point in between lies within the tolerance of it, else an arc through the first, the
// middle and the last point when every point lies within the tolerance of that circle, in order
// along it, and every original chord stays within the tolerance of the arc.  The reach is found
// by doubling, then halving back, so a run of k points costs about k log k.  Arcs turn through
// at most half a circle (|bulge| <= 1), so a full circle becomes two halves.  The result is a
// subset of the input points with a bulge per segment; the same input gives the same result.
#pragma once

#include "common/bulge.h"
#include "common/vec2.h"

#include <vector>

namespace quorlin::common {

// Lines and arcs through a subset of points (first and last kept) within tolerance of the chain.
// Fewer than three points come back as they are, with straight segments.
ArcPolyline fit_arcs(const std::vector<Vec2>& points, double tolerance);

}  // namespace quorlin::common
