// Shape recognition by fitting, for photos: a loop is a rectangle or a circle when the
// primitive fitted to its unsimplified outline stays within a tolerance that grows with the
// primitive's size and with the noise measured along the outline, instead of when its
// simplified loop has exactly four corners or lies within a fixed distance of a circle.
//
// Points: every edge of the outline cut into whole-pixel pieces, the middle of each piece (on
// a pixel staircase these lie on the boundary, the corners half a pixel outside it).  Edge noise:
// the median distance of each point from the chord between its neighbours kNoiseReach points away
// either side, times 1.4826 (a standard deviation for Gaussian noise).  Rectangle: the minimum-area
// rectangle of the points gives the direction; each side is then the median offset of the
// points nearest to it, away from the corners.  Circle: the algebraic least-squares circle.
// A primitive is accepted when 98 % of the points lie within the tolerance and every point
// within twice it.  Ellipse: the axis-aligned ellipse of the points' bounds, as the vertex
// rule makes it, its relative error held to ellipse_tolerance plus six times the noise over
// the shorter semi-axis.  Loops that are none of these fall back to the axis-snap detector.
#pragma once

#include "image_trace/recognize.h"

#include <optional>
#include <vector>

namespace quorlin::image_trace {

// Neighbours either side for the chord of the edge noise.
inline constexpr int kNoiseReach = 3;

// Tolerance of a fitted primitive of size `size_px` (a rectangle's shorter side, a circle's
// radius): base_px + share * size + 3 * noise.
inline constexpr double kFitSizeShare = 0.01;

// The edge noise of a closed outline, pixels (0 for fewer than 2 * kNoiseReach + 1 points).
double edge_noise_px(const std::vector<Point>& outline);

// The candidates of every loop as recognize_shapes gives them, each rectangle and circle found
// by fitting the loop's unsimplified outline in `dense` (the same shapes before
// simplification, shape for shape and hole for hole); where dense does not match a shape,
// that shape's loops are classified as classify_loop does.
std::vector<ShapeCandidate> recognize_shapes_by_fit(const std::vector<Shape>& shapes,
                                                    const std::vector<Shape>& dense,
                                                    const TraceSettings& settings);

namespace detail {

// The fitted detectors on a loop's simplified points and its unsimplified outline.
std::optional<ShapeCandidate> fit_rectangle(const std::vector<Point>& points,
                                            const std::vector<Point>& outline,
                                            const TraceSettings& settings);
std::optional<ShapeCandidate> fit_circle_loop(const std::vector<Point>& points,
                                              const std::vector<Point>& outline,
                                              const TraceSettings& settings);
std::optional<ShapeCandidate> fit_ellipse_loop(const std::vector<Point>& points,
                                               const std::vector<Point>& outline,
                                               const TraceSettings& settings);

}  // namespace detail

}  // namespace quorlin::image_trace
