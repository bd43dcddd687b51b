// Curve fitting: the closed pixel outlines of a mask redrawn with as few lines and circular
// arcs as stay within a tolerance of the true boundary.
//
// The boundary a crack outline stands for is not its staircase of pixel corners but the
// edge between ink and paper, which the midpoints of the crack edges sample without the
// staircase's half-pixel bias (on a 45-degree staircase they lie exactly on a line).  So
// every outline is first resampled into its crack-edge midpoints, one per pixel of length.
//
// Corners are found on those samples by a rule that does not depend on the tolerance: the
// turn between the chords three samples back and three ahead is more than 60 degrees, is the
// largest within two samples, and is well above the turn measured three samples to either
// side (on a circle of any radius the turn is the same everywhere, so circles have no
// corners), and the sample stands at least 2 px out of the chord between the far ends of the
// straight runs on its two sides: a pixel-scale feature (a stroke end, a notch) is no corner
// however sharp its turns, and is left to the arcs.  A corner is moved to where the straight
// runs on its two sides meet, which puts a square's corner on the pixel corner rather than
// cutting it.
//
// Between two corners (around the whole loop from its first sample when it has none) the
// chain of samples is split into the fewest pieces, each a line or an arc through its first,
// middle and last sample, such that every sample in between lies within the tolerance and
// (arcs) in order along it.  From each sample the pieces reach forward until eight in a row
// fail, and a shortest path over those pieces picks the split; among the splits of as few
// pieces it takes the fewest flaws (kinks of more than 30 degrees against the direction the
// best way to a sample arrives in, and pieces under 2 px), then the smallest error (ties:
// the earliest start, a line before an arc).  Since a larger tolerance only lets more
// pieces pass, it never gives more segments.  The spans between corners and the loops
// without corners are fitted on several threads, each result at its own index, so the fit
// is the one a single thread gives.
//
// Fitted segments may cross where two boundaries run closer than twice the tolerance (a
// one-pixel gap).  Every segment that crosses another loop or a non-neighbouring segment of
// its own is split at its middle sample and its halves fitted again, and so on until nothing
// crosses; a piece between two neighbouring samples never crosses, so this ends.  Only the
// crossing segments change; the rest of the loop keeps its fit.
#pragma once

#include "image_trace/contours.h"

#include <algorithm>
#include <vector>

namespace quorlin::image_trace {

// The crack-edge midpoints of a closed outline of axis-parallel integer edges (a pixel
// outline), in loop order, one per unit of length; an edge that is not axis-parallel or
// not of integer length gives its own midpoint.
Points crack_midpoints(const Points& outline);

// The arcs of one shape's loops: for the outer loop and each hole, the bulge of every
// segment (common/bulge.h), the last one closing the loop; an empty list is a loop of
// straight segments.  Every segment of a loop starts at one of its points.
struct ShapeBulges {
  std::vector<double> outer;
  std::vector<std::vector<double>> holes;  // one list per hole, in the shape's hole order

  friend bool operator==(const ShapeBulges&, const ShapeBulges&) = default;
};

// Fitted shapes: each loop's points are its segments' start points, its signed area counts
// the arcs; bulges[i] belongs to shapes[i].
struct FittedShapes {
  std::vector<Shape> shapes;
  std::vector<ShapeBulges> bulges;
};

// One fitted loop and the bulges of its segments.
struct FittedLoop {
  Loop loop;
  std::vector<double> bulges;
};

// Every loop of every shape (outer loops and holes) fitted with lines and arcs within
// tolerance_px of its crack midpoints, none crossing another, in the same order.
FittedShapes fit_shapes(const std::vector<Shape>& outlines, double tolerance_px);

// One loop fitted on its own (no crossing check against other loops).
FittedLoop fit_loop(const Points& outline, double tolerance_px);

// Signed area of a loop whose segments may be arcs: the shoelace of its points plus each
// arc's circular segment, positive as the shoelace is.
double fitted_signed_area(const Points& points, const std::vector<double>& bulges);

// The loop's points with its arcs drawn as chords within sagitta_px (a straight loop comes
// back as it is).
Points flatten_loop(const Points& points, const std::vector<double>& bulges, double sagitta_px);

namespace detail {

// The failures in a row after trying the points [first, end) in order, each one failing or
// not as fits(j) tells, given `failures` before them; `stop` when the count reaches it among
// them.  Only the last point of each stretch that could complete the stop is tried, and where
// it fails the points before it back to the last that fits: the count is the one trying
// every point gives, for a fraction of the tries where most points fit.
template <typename Fits>
int failures_after(int first, int end, int failures, int stop, const Fits& fits) {
  while (first < end) {
    const int last = first + (stop - failures) - 1;
    int back = std::min(last, end - 1);
    while (back >= first && !fits(back)) --back;
    if (last >= end) return back >= first ? end - 1 - back : failures + (end - first);
    if (back < first) return stop;
    failures = last - back;
    first = last + 1;
  }
  return failures;
}

}  // namespace detail

// The bulge of segment i, 0 where the list is shorter.
inline double bulge_of(const std::vector<double>& bulges, std::size_t i) {
  return i < bulges.size() ? bulges[i] : 0.0;
}

}  // namespace quorlin::image_trace
