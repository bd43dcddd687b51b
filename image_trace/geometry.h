// Plane geometry on plain point lists: segment and polygon self-intersection, bounding
// boxes, rendering outlines back to a pixel mask and comparing two masks.  Used by the
// laser-readiness check and by the trace metrics.
#pragma once

#include "image_trace/image_io.h"
#include "image_trace/point.h"

#include <utility>
#include <vector>

namespace quorlin::image_trace {

// True when the closed polygon through the points (last point joined back to the first)
// has two non-neighbouring edges that intersect.  Fewer than 4 points never do.
bool polygon_self_intersects(const Points& points);

// True when two non-neighbouring edges of the closed polygon cross properly: their
// interiors meet in one point.  Edges that only touch (an end point on the other edge, a
// shared vertex) or overlap along a line do not count, so a traced pixel outline, which may
// pass one corner twice, never crosses itself.  Near-linear in the number of points.
bool polygon_has_proper_crossing(const Points& points);

// (max x - min x) * (max y - min y); 0.0 for an empty list.
double bounding_box_area(const Points& points);

// One filled outline: the outer point list and its hole point lists.
using MaskShape = std::pair<Points, std::vector<Points>>;

// A width x height mask, 255 inside and 0 outside, by one even-odd fill of every loop of
// every shape (loops of fewer than 3 points are skipped).  Pixel (x, y) is inside when its
// centre (x + 0.5, y + 0.5) lies in [xs, xe) of a span between crossings of row y + 0.5.
GrayImage render_mask(int width, int height, const std::vector<MaskShape>& shapes_points);

// Share of pixels where exactly one of the two masks is above 127; 0.0 for empty masks.
// Throws std::invalid_argument "size mismatch: (w, h) vs (w, h)" for different sizes.
double pixel_diff_ratio(const GrayImage& mask_a, const GrayImage& mask_b);

namespace detail {

// True when the closed segments p1-p2 and p3-p4 cross or touch (collinear overlap
// included).  Exact comparisons on the cross products, no tolerance.
bool segments_intersect(const Point& p1, const Point& p2, const Point& p3, const Point& p4);

// True when p1-p2 and p3-p4 cross properly: the end points of each lie strictly on opposite
// sides of the other's line.
bool segments_cross_properly(const Point& p1, const Point& p2, const Point& p3, const Point& p4);

}  // namespace detail

}  // namespace quorlin::image_trace
