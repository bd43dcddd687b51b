// The paths record every laser preparation step reads and returns: points in millimetres, open
// or closed, a bulge per segment where segments are arcs, optionally the exact circle or arc the
// points were flattened from.
#pragma once

#include "common/vec2.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace quorlin::laser_prep {

using Point = common::Vec2;

// A circle (full_circle) or a circular arc from start_deg to end_deg about center, counter-
// clockwise in the document's angle sense when ccw.  Kept beside the points so an operation
// that leaves the path untouched can hand back the exact curve.
struct Curve {
  Point center;
  double radius_mm = 0.0;
  bool full_circle = true;
  double start_deg = 0.0;
  double end_deg = 0.0;
  bool ccw = true;
  friend bool operator==(const Curve&, const Curve&) = default;
};

struct Path {
  std::vector<Point> points;   // vertices in drawing order; a closed path does not repeat the first
  bool closed = false;         // the last vertex joins back to the first
  std::optional<Curve> curve;  // the exact circle or arc; dropped when the geometry changes
  std::size_t source = 0;      // index of the caller's item this path came from
  int group = 0;               // only paths of one group are joined, deduplicated or nested
  bool changed = false;        // geometry differs from the caller's item (or was reordered)
  // Bulge of segment i (from point i to point i + 1, a closed path's closing segment last), as
  // the document's `bulges`; empty when every segment is straight.
  std::vector<double> bulges;
  friend bool operator==(const Path&, const Path&) = default;
};

using Paths = std::vector<Path>;

// A straight piece from a to b (a removed duplicate, a pen-up move).
struct Segment {
  Point a;
  Point b;
  friend bool operator==(const Segment&, const Segment&) = default;
};

// Curve tolerance of flattening: the largest distance between a chord and its arc.
inline constexpr double kCurveToleranceMm = 0.01;

double distance(const Point& a, const Point& b);

// Sum of the segment lengths (with the closing segment of a closed path).
double path_length(const Path& path);

// Number of segments (with the closing segment of a closed path; a closed path of two points
// with an arc has two).
std::size_t segment_count(const Path& path);

// The bulge of segment i, 0 where the list is shorter.
double bulge_at(const Path& path, std::size_t segment);

// Whether one of the path's segments is an arc.
bool has_arcs(const Path& path);

// The path run the other way: an open path end to start, a closed one from the same first vertex
// backwards.  Each segment's bulge goes with it, negated.
void reverse_path(Path& path);

// A closed path started at vertex first instead, bulges rotated with their segments.
void rotate_closed(Path& path, std::size_t first);

// Sets out's points and bulges to lines and arcs fitted to the closed loop within
// kCurveToleranceMm, starting at its first point.
void set_fitted_loop(std::vector<Point> loop, Path& out);

// The vertices with every arc segment drawn as chords within sagitta_mm (a closed path without
// its first vertex repeated); the points themselves when the path has no arcs.
std::vector<Point> flattened_points(const Path& path, double sagitta_mm = kCurveToleranceMm);

// Where cutting the path starts and ends (the first vertex for both ends of a closed path).
Point entry_point(const Path& path);
Point exit_point(const Path& path);

// Pen-up travel of cutting the paths in list order, starting at the origin.
double travel_length(const Paths& paths);

// The pen-up moves themselves (zero-length moves left out).
std::vector<Segment> travel_moves(const Paths& paths);

// The points of a curve with chords within tolerance_mm of the arc; a full circle is closed
// (no repeated first point), an arc runs from its start to its end angle.
std::vector<Point> flatten_curve(const Curve& curve, double tolerance_mm = kCurveToleranceMm);

// The points of an axis-aligned ellipse, closed (no repeated first point): the chords of the
// larger radius's circle, which bound the ellipse's chord error, stretched onto it.
std::vector<Point> flatten_ellipse(Point center, double rx, double ry);

// Twice the signed area of a closed polygon (positive for counter-clockwise in x-right,
// y-up axes).
double signed_area2(const std::vector<Point>& points);

// Even-odd point in polygon test.
bool point_in_polygon(const Point& p, const std::vector<Point>& polygon);

// Smallest and largest coordinates.
struct Box {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};
Box bounding_box(const std::vector<Point>& points);

}  // namespace quorlin::laser_prep
