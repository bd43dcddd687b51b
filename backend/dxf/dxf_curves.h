// Curve flattening for the DXF readers: arcs in fixed steps (the pair-code reader), and arcs,
// ellipses and splines subdivided until no chord strays more than a sagitta from the curve
// (the library reader).  The subdividing ones throw DxfTooLargeError once they would produce
// max_points points.
#pragma once

#include "common/vec2.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace quorlin::backend {

using DxfPoint = std::pair<double, double>;

// The arc about (cx, cy) from start to end degrees counter-clockwise in at least 4 and at most
// min(96, steps) equal pieces (one per 10 degrees begun).  Throws std::runtime_error for
// angles that are not finite.
std::vector<DxfPoint> arc_points(double cx, double cy, double r, double start, double end,
                                 int steps = 32);

// The arc about c from start_deg to end_deg counter-clockwise (a full circle when the two
// differ by whole turns).
std::vector<common::Vec2> flatten_dxf_arc(common::Vec2 c, double r, double start_deg,
                                          double end_deg, double sagitta, std::size_t max_points);

// The ellipse about c with the major axis vector major and the minor axis ratio times as long,
// from parameter t0 to t1 (radians; a full turn when they are equal).  Seen from below (an
// extrusion of 0, 0, -1) it runs clockwise.
std::vector<common::Vec2> flatten_dxf_ellipse(common::Vec2 c, common::Vec2 major, double ratio,
                                              double t0, double t1, double sagitta,
                                              std::size_t max_points, bool from_below = false);

// A (rational) B-spline by its control points, weights and knots (a clamped uniform knot vector
// and unit weights where the file's don't fit); with fewer than two control points, the cubic
// spline through the fit points.  The degree is brought within 1 to the number of control
// points less one, and to at most 32: a higher degree is flattened as degree 32.
std::vector<common::Vec2> flatten_dxf_spline(const std::vector<common::Vec2>& ctrl,
                                             const std::vector<double>& weights,
                                             const std::vector<double>& knots, int degree,
                                             const std::vector<common::Vec2>& fit_points,
                                             double sagitta, std::size_t max_points);

}  // namespace quorlin::backend
