// Shape recognition: finds circles, rectangles, rotated rectangles, axis-aligned ellipses
// and nearly axis-parallel edges among the closed loops of an outline trace, and turns the
// accepted candidates into new loop geometry.
#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image_trace/contours.h"
#include "image_trace/settings.h"

namespace quorlin::image_trace {

struct BinaryImage;

// What a recognised loop is.
enum class ShapeKind {
  circle,
  rect,          // axis-aligned rectangle
  rect_rotated,  // rectangle at an angle
  ellipse,       // axis-aligned ellipse
  axis_snap,     // the loop itself with nearly axis-parallel edges made exact
};

// The kind's text in records and replies: "circle", "rect", "rect_rotated", "ellipse",
// "axis_snap"; parse_shape_kind is its inverse (empty for any other text).
std::string_view to_text(ShapeKind kind);
std::optional<ShapeKind> parse_shape_kind(std::string_view text);

// Parameters of a recognised primitive.  Which members mean something depends on the
// candidate's kind; the map form lists only those:
//   "circle"       cx, cy, r
//   "rect"         x, y, width, height (top-left corner, positive extent)
//   "rect_rotated" corners (four points)
//   "ellipse"      cx, cy, rx, ry (semi-axes along x and y)
//   "axis_snap"    snapped_points (one per original point), edge_count
struct CandidateParams {
  double cx = 0.0;
  double cy = 0.0;
  double r = 0.0;
  double rx = 0.0;
  double ry = 0.0;
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::vector<Point> corners;
  std::vector<Point> snapped_points;
  int edge_count = 0;
};

// One recognised loop: what it is, where it came from, and how far the loop is from it.
struct ShapeCandidate {
  int shape_index = -1;                // index of the shape in the recognised list
  bool is_hole = false;                // the loop is one of the shape's holes
  std::optional<int> hole_index;       // index within the shape's holes; empty for an outer loop
  ShapeKind kind = ShapeKind::circle;  // what the loop was recognised as
  CandidateParams params;              // primitive parameters, by kind
  double max_error_px = 0.0;  // distance of the loop from the primitive (ellipse: relative)
  std::vector<Point> original_points;  // the loop's points as given to the detector
  std::string note;                    // remark for axis snaps and circles of similar radius

  // Map form: the fields in order, params holding only the keys of the kind, points as
  // [x, y] pairs, hole_index null for an outer loop.
  nlohmann::ordered_json to_dict() const;
};

// The candidates of every loop of the shapes, each outer loop before its holes, with
// similar-radius notes on the circles.  The shapes are not changed.
std::vector<ShapeCandidate> recognize_shapes(const std::vector<Shape>& shapes,
                                             const TraceSettings& settings);

// New shapes in which every loop that has a candidate is replaced by the candidate's loop.
// Takes the shapes by value: a caller that no longer needs them can move them in.
std::vector<Shape> apply_candidates(std::vector<Shape> shapes,
                                    const std::vector<ShapeCandidate>& candidates);

// The first detector (circle, rectangle, ellipse, axis snap) that accepts the loop.
std::optional<ShapeCandidate> classify_loop(const std::vector<Point>& points,
                                            const TraceSettings& settings);

// Algebraic least-squares circle through the points: (cx, cy, r), or empty when degenerate.
std::optional<std::array<double, 3>> fit_circle(const std::vector<Point>& points);

// Circle and ellipse candidates refitted to the pixel boundary of the mask their loops were
// traced from.  Simplified vertices sit on the outer corners of the pixel staircase, so a
// fit to them comes out about half a pixel too large; the midpoints of the crack edges
// (between a pixel inside the primitive and its outside neighbour) lie on the boundary
// without that bias.  A candidate keeps its fit when the mask shows too little of its
// outline near it or the refit strays more than a pixel.  max_error_px is measured again
// against the refitted primitive.
void fit_candidates_to_mask(std::vector<ShapeCandidate>& candidates, const BinaryImage& mask);

// Notes every circle candidate whose radius chains to others within tolerance_px.
void group_similar_circles(std::vector<ShapeCandidate>& candidates, double tolerance_px);

// The loop that replaces a candidate's original points; circles and ellipses get
// `segments` points.
Loop candidate_to_loop(const ShapeCandidate& candidate, int segments = 48);

namespace detail {

// The individual detectors: a candidate (shape_index -1) or nothing.
std::optional<ShapeCandidate> try_circle(const std::vector<Point>& points,
                                         const TraceSettings& settings);
std::optional<ShapeCandidate> try_rectangle(const std::vector<Point>& points,
                                            const TraceSettings& settings);
std::optional<ShapeCandidate> try_ellipse(const std::vector<Point>& points,
                                          const TraceSettings& settings);
std::optional<ShapeCandidate> try_axis_snap(const std::vector<Point>& points,
                                            const TraceSettings& settings);

// Cramer's rule; empty when the determinant's magnitude is below 1e-9.
std::optional<std::array<double, 3>> solve3x3(const std::array<std::array<double, 3>, 3>& matrix,
                                              const std::array<double, 3>& vector);

// A copy of the loop with nearly horizontal/vertical edges made exact, and how many edges
// lay within angle_tol_deg of an axis.
struct AxisSnap {
  std::vector<Point> points;
  int count = 0;
};
AxisSnap snap_axis_aligned(const std::vector<Point>& points, double angle_tol_deg);

}  // namespace detail

}  // namespace quorlin::image_trace
