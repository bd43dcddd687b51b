// Contours: crack-following outlines of a mask, chained into closed loops, grouped into
// shapes with holes, filtered by area and simplified (Ramer-Douglas-Peucker).  Also the
// records Loop, Shape and RemovedRegion that the whole engine passes around.
#pragma once

#include "image_trace/fit_options.h"
#include "image_trace/point.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlin::image_trace {

struct BinaryImage;
struct TraceSettings;

// A closed point list (closing segment implied, first point not repeated).
struct Loop {
  Points points;
  double signed_area = 0.0;  // shoelace of points: positive outer, negative hole

  friend bool operator==(const Loop&, const Loop&) = default;
};

// An outer boundary with the holes attached to it, in extraction order.
struct Shape {
  Loop outer;
  std::vector<Loop> holes;

  friend bool operator==(const Shape&, const Shape&) = default;
};

// Why a filter dropped something: the rule that decided it.
enum class RemovalReason {
  area,        // outer area below min_area_px (extraction)
  perimeter,   // outer perimeter below min_perimeter_px (cleanup)
  bbox,        // bounding box width or height below min_bbox_size_px (cleanup)
  small_hole,  // hole area below min_hole_area_px (cleanup)
  merged,      // merged with shapes within merge_distance_px into one (cleanup)
};

// The reason's text in records and replies: "area", "perimeter", "bbox", "small_hole",
// "merged"; parse_removal_reason is its inverse (empty for any other text).
std::string_view to_text(RemovalReason reason);
std::optional<RemovalReason> parse_removal_reason(std::string_view text);

// Something a filter dropped, kept so the user can see what went and why.
struct RemovedRegion {
  Points points;                               // the outline of what was removed
  RemovalReason reason = RemovalReason::area;  // the rule that dropped it
  double metric_value = 0;                     // the measured value that decided it

  friend bool operator==(const RemovedRegion&, const RemovedRegion&) = default;
};

struct ExtractedShapes {
  std::vector<Shape> shapes;
  std::vector<RemovedRegion> removed;
};

// Signed area: half the sum of x_i * y_(i+1) - x_(i+1) * y_i; positive for loops running
// clockwise on screen (y down).  Empty gives 0.0.
double shoelace(const Points& points);

// Even-odd ray cast towards +x; points on an edge count by the strict comparison.
bool point_in_polygon(const Point& point, const Points& polygon);

// RDP of a closed loop: the first point is always kept.  Unchanged when epsilon <= 0 or
// fewer than 4 points.
Points simplify_loop(const Points& points, double epsilon);

// The loop turned to start at its point of smallest y and, among those, smallest x.  On a
// pixel outline that point is always a true corner, so a simplifier that keeps the first
// point keeps a corner rather than a point on an edge.
Points start_at_top_left(const Points& points);

// simplify_loop that never makes a loop cross itself: while the result has two
// non-neighbouring edges that cross properly, or (hole) a positive area, the loop is
// simplified again from the given points with half the tolerance; below 0.01 px the points
// come back unsimplified.  A collapse to zero area is kept, and so is every result without
// such a fault, exactly as simplify_loop gives it.
Points simplify_loop_without_crossings(const Points& points, double epsilon, bool hole);

// simplify_loop_without_crossings that also halves the tolerance while the result encloses
// less than three quarters of the loop's area: a stroke a pixel or two wide keeps an outline
// with area instead of collapsing to a line.
Points simplify_loop_keeping_strokes(const Points& points, double epsilon, bool hole);

// RDP of an open polyline: both end points are kept.  Unchanged when epsilon <= 0 or fewer
// than 3 points.
Points simplify_polyline(const Points& points, double epsilon);

// Loops of the mask grouped into shapes, area-filtered (min_area_px), simplified
// (simplify_epsilon_px, holes turned by start_at_top_left first, no self-crossings made)
// and sorted by (top-most y, left-most x) of the simplified outer.  With keep_thin_strokes
// pixels touching diagonally share an outline and simplification keeps strokes
// (simplify_loop_keeping_strokes).
ExtractedShapes extract_shapes(const BinaryImage& binary, const TraceSettings& settings,
                               const FitOptions& fit = {});

// How many shapes have an outer loop of zero area: simplification collapses a stroke about
// a pixel wide to a line or a point, which is kept but encloses nothing.
std::size_t collapsed_shape_count(const std::vector<Shape>& shapes);

// Map forms: a point is [x, y]; records are objects with their field names in field order.
nlohmann::ordered_json points_to_json(const Points& points);
nlohmann::ordered_json to_dict(const Loop& loop);
nlohmann::ordered_json to_dict(const Shape& shape);
nlohmann::ordered_json to_dict(const RemovedRegion& region);

namespace detail {

// The closed outlines of the mask in chaining order, unsimplified; two foreground pixels
// touching only at a corner lie on separate outlines.
std::vector<Loop> extract_loops(const BinaryImage& binary);

// Positive loops become shapes; each negative loop goes to the smallest outer containing its
// first point (earlier wins ties) or is dropped; zero-area loops are dropped.
std::vector<Shape> group_into_shapes(const std::vector<Loop>& loops);

// The loops of the mask (chained as extract_shapes chains them, join_diagonal as with
// keep_thin_strokes) grouped into shapes, in grouping order, unfiltered and unsimplified.
std::vector<Shape> traced_shapes(const BinaryImage& binary, bool join_diagonal);

// Stable sort by (top-most y, left-most x) of the outer loop: the order extract_shapes gives.
void sort_by_top_left(std::vector<Shape>& shapes);

// Ramer-Douglas-Peucker on an open run, with an explicit stack instead of recursion.
Points rdp(const Points& points, double epsilon);

}  // namespace detail

}  // namespace quorlin::image_trace
