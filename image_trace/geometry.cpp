// Plane geometry on plain point lists: self-intersection, bounding boxes, mask rendering
// and mask comparison.
#include "image_trace/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quorlin::image_trace {

namespace detail {

namespace {

double cross(const Point& o, const Point& a, const Point& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool strictly_opposite(double u, double v) { return (u > 0 && v < 0) || (u < 0 && v > 0); }

bool within_box(const Point& p, const Point& a, const Point& b) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

}  // namespace

bool segments_intersect(const Point& p1, const Point& p2, const Point& p3, const Point& p4) {
  double d1 = cross(p3, p4, p1);
  double d2 = cross(p3, p4, p2);
  double d3 = cross(p1, p2, p3);
  double d4 = cross(p1, p2, p4);
  if (strictly_opposite(d1, d2) && strictly_opposite(d3, d4)) return true;
  if (d1 == 0 && within_box(p1, p3, p4)) return true;
  if (d2 == 0 && within_box(p2, p3, p4)) return true;
  if (d3 == 0 && within_box(p3, p1, p2)) return true;
  if (d4 == 0 && within_box(p4, p1, p2)) return true;
  return false;
}

bool segments_cross_properly(const Point& p1, const Point& p2, const Point& p3, const Point& p4) {
  return strictly_opposite(cross(p3, p4, p1), cross(p3, p4, p2)) &&
         strictly_opposite(cross(p1, p2, p3), cross(p1, p2, p4));
}

}  // namespace detail

namespace {

struct EdgeBox {
  double min_x, max_x, min_y, max_y;
};

bool is_nan_point(const Point& p) { return std::isnan(p.x) || std::isnan(p.y); }

}  // namespace

// Sweep over edges sorted by their left end: only pairs whose bounding boxes overlap can
// intersect (a touching end point lies in both boxes), so each edge is tested against the
// edges that start before it ends, which keeps long traced loops near-linear.
bool polygon_self_intersects(const Points& points) {
  const std::size_t n = points.size();
  if (n < 4) return false;
  auto neighbours = [n](std::size_t i, std::size_t j) {
    if (i > j) std::swap(i, j);
    return j == i + 1 || (i == 0 && j == n - 1);
  };
  auto test = [&](std::size_t i, std::size_t j) {
    return detail::segments_intersect(points[i], points[(i + 1) % n], points[j],
                                      points[(j + 1) % n]);
  };

  std::vector<EdgeBox> boxes(n);
  std::vector<std::size_t> order;
  std::vector<std::size_t> odd;  // edges with a NaN coordinate: no usable box
  order.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % n];
    if (is_nan_point(a) || is_nan_point(b)) {
      odd.push_back(i);
      continue;
    }
    boxes[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return boxes[a].min_x < boxes[b].min_x; });
  for (std::size_t a = 0; a < order.size(); ++a) {
    const std::size_t i = order[a];
    const EdgeBox& bi = boxes[i];
    for (std::size_t b = a + 1; b < order.size(); ++b) {
      const std::size_t j = order[b];
      const EdgeBox& bj = boxes[j];
      if (bj.min_x > bi.max_x) break;
      if (bj.min_y > bi.max_y || bj.max_y < bi.min_y) continue;
      if (neighbours(i, j)) continue;
      if (test(i, j)) return true;
    }
  }
  // An edge with one NaN end can still touch another edge at its other end.
  for (std::size_t i : odd)
    for (std::size_t j = 0; j < n; ++j)
      if (j != i && !neighbours(i, j) && test(i, j)) return true;
  return false;
}

// Edges are cut into pieces no longer than a grid cell and each piece is entered in the
// cells its bounding box covers; two edges can only cross where they share a cell.  With
// the cell as long as the mean edge, every edge lands in a few cells, so the work grows
// with the number of points, however long or crowded the edges are.
bool polygon_has_proper_crossing(const Points& points) {
  const std::size_t n = points.size();
  if (n < 4) return false;
  auto neighbours = [n](std::size_t i, std::size_t j) {
    if (i > j) std::swap(i, j);
    return j == i + 1 || (i == 0 && j == n - 1);
  };
  auto crosses = [&](std::size_t i, std::size_t j) {
    return !neighbours(i, j) && detail::segments_cross_properly(points[i], points[(i + 1) % n],
                                                                points[j], points[(j + 1) % n]);
  };
  constexpr std::size_t kAllPairsBelow = 32;
  if (n < kAllPairsBelow) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 2; j < n; ++j)
        if (crosses(i, j)) return true;
    return false;
  }

  double min_x = points[0].x, min_y = points[0].y, length = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % n];
    if (!std::isfinite(a.x) || !std::isfinite(a.y)) return polygon_self_intersects(points);
    min_x = std::min(min_x, a.x);
    min_y = std::min(min_y, a.y);
    length += std::hypot(b.x - a.x, b.y - a.y);
  }
  if (length == 0.0) return false;
  const double cell = length / static_cast<double>(n);
  auto cell_of = [&](double v, double origin) {
    return static_cast<std::uint64_t>(std::floor((v - origin) / cell));
  };

  // (cell key, edge) pairs; the key packs the cell's column and row.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
  entries.reserve(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % n];
    const double edge = std::hypot(b.x - a.x, b.y - a.y);
    const std::size_t pieces =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(edge / cell)));
    for (std::size_t k = 0; k < pieces; ++k) {
      const double t0 = static_cast<double>(k) / static_cast<double>(pieces);
      const double t1 = static_cast<double>(k + 1) / static_cast<double>(pieces);
      const double x0 = a.x + (b.x - a.x) * t0, x1 = a.x + (b.x - a.x) * t1;
      const double y0 = a.y + (b.y - a.y) * t0, y1 = a.y + (b.y - a.y) * t1;
      // Widened by a cell fraction so that rounding in the cut points loses no cell.
      const double slack = cell * 1e-6;
      const std::uint64_t cx0 = cell_of(std::max(min_x, std::min(x0, x1) - slack), min_x);
      const std::uint64_t cx1 = cell_of(std::max(x0, x1) + slack, min_x);
      const std::uint64_t cy0 = cell_of(std::max(min_y, std::min(y0, y1) - slack), min_y);
      const std::uint64_t cy1 = cell_of(std::max(y0, y1) + slack, min_y);
      for (std::uint64_t cy = cy0; cy <= cy1; ++cy)
        for (std::uint64_t cx = cx0; cx <= cx1; ++cx)
          entries.push_back({(cy << 32) | cx, static_cast<std::uint32_t>(i)});
    }
  }
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  for (std::size_t begin = 0; begin < entries.size();) {
    std::size_t end = begin + 1;
    while (end < entries.size() && entries[end].first == entries[begin].first) ++end;
    for (std::size_t u = begin; u < end; ++u)
      for (std::size_t v = u + 1; v < end; ++v)
        if (crosses(entries[u].second, entries[v].second)) return true;
    begin = end;
  }
  return false;
}

double bounding_box_area(const Points& points) {
  if (points.empty()) return 0.0;
  double min_x = points[0].x, max_x = points[0].x;
  double min_y = points[0].y, max_y = points[0].y;
  for (const Point& p : points) {
    if (p.x < min_x) min_x = p.x;
    if (p.x > max_x) max_x = p.x;
    if (p.y < min_y) min_y = p.y;
    if (p.y > max_y) max_y = p.y;
  }
  return (max_x - min_x) * (max_y - min_y);
}

namespace {

struct MaskEdge {
  double x0, y0, x1, y1;
  int first_row, last_row;
};

// First row whose sampling height y + 0.5 is at least lo, or height when there is none.
int first_row_at_or_above(double lo, int height) {
  if (!(lo > 0.5)) return 0;
  if (lo > height) return height;
  int r = static_cast<int>(std::ceil(lo - 0.5));
  while (r > 0 && (r - 1) + 0.5 >= lo) --r;
  while (r < height && r + 0.5 < lo) ++r;
  return r;
}

// Last row whose sampling height is below hi, or -1 when there is none.
int last_row_below(double hi, int height) {
  if (!(hi > 0.5)) return -1;
  if (hi > height + 1.0) return height - 1;
  int r = static_cast<int>(std::ceil(hi - 0.5)) - 1;
  while (r >= 0 && r + 0.5 >= hi) --r;
  while (r + 1 < height && (r + 1) + 0.5 < hi) ++r;
  return std::min(r, height - 1);
}

// Orders crossings with NaN last so the sort stays a strict weak ordering.
bool crossing_less(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

}  // namespace

// Scanline fill with an active edge list: each edge is bucketed by the first row it crosses
// and dropped after its last, so a row only looks at the edges that cross it.
GrayImage render_mask(int width, int height, const std::vector<MaskShape>& shapes_points) {
  GrayImage mask;
  mask.width = std::max(width, 0);
  mask.height = std::max(height, 0);
  mask.pixels.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
  if (mask.pixels.empty()) return mask;
  width = mask.width;
  height = mask.height;

  std::vector<MaskEdge> edges;
  auto add_loop = [&](const Points& loop) {
    const std::size_t n = loop.size();
    if (n < 3) return;
    for (std::size_t k = 0; k < n; ++k) {
      const Point& a = loop[k];
      const Point& b = loop[(k + 1) % n];
      // Horizontal edges and NaN heights never change side of a sampling line.
      if (!(a.y != b.y) || std::isnan(a.y) || std::isnan(b.y)) continue;
      int first = first_row_at_or_above(std::min(a.y, b.y), height);
      int last = last_row_below(std::max(a.y, b.y), height);
      if (first > last) continue;
      edges.push_back({a.x, a.y, b.x, b.y, first, last});
    }
  };
  for (const MaskShape& shape : shapes_points) {
    add_loop(shape.first);
    for (const Points& hole : shape.second) add_loop(hole);
  }
  if (edges.empty()) return mask;

  // Counting sort of edge indices by first row.
  std::vector<std::size_t> bucket_start(static_cast<std::size_t>(height) + 1, 0);
  for (const MaskEdge& e : edges) ++bucket_start[static_cast<std::size_t>(e.first_row) + 1];
  for (int r = 0; r < height; ++r) bucket_start[r + 1] += bucket_start[r];
  std::vector<std::size_t> by_row(edges.size());
  {
    std::vector<std::size_t> fill(bucket_start.begin(), bucket_start.end() - 1);
    for (std::size_t i = 0; i < edges.size(); ++i) by_row[fill[edges[i].first_row]++] = i;
  }

  std::vector<std::size_t> active;
  std::vector<double> xs;
  for (int y = 0; y < height; ++y) {
    for (std::size_t k = bucket_start[y]; k < bucket_start[y + 1]; ++k) active.push_back(by_row[k]);
    if (active.empty()) continue;
    const double cy = y + 0.5;
    xs.clear();
    std::size_t keep = 0;
    for (std::size_t k = 0; k < active.size(); ++k) {
      const MaskEdge& e = edges[active[k]];
      if (e.last_row < y) continue;
      active[keep++] = active[k];
      xs.push_back(e.x0 + (cy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0));
    }
    active.resize(keep);
    std::sort(xs.begin(), xs.end(), crossing_less);
    std::uint8_t* row = mask.pixels.data() + static_cast<std::size_t>(y) * width;
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      double start = std::ceil(xs[k] - 0.5);
      double end = std::ceil(xs[k + 1] - 0.5);
      if (std::isnan(start) || std::isnan(end)) continue;
      start = std::max(start, 0.0);
      end = std::min(end, static_cast<double>(width));
      if (start < end) {
        auto s = static_cast<std::size_t>(start);
        std::memset(row + s, 255, static_cast<std::size_t>(end) - s);
      }
    }
  }
  return mask;
}

double pixel_diff_ratio(const GrayImage& mask_a, const GrayImage& mask_b) {
  if (mask_a.width != mask_b.width || mask_a.height != mask_b.height) {
    throw std::invalid_argument(
        "size mismatch: (" + std::to_string(mask_a.width) + ", " + std::to_string(mask_a.height) +
        ") vs (" + std::to_string(mask_b.width) + ", " + std::to_string(mask_b.height) + ")");
  }
  const std::size_t total =
      static_cast<std::size_t>(std::max(mask_a.width, 0)) * std::max(mask_a.height, 0);
  if (total == 0) return 0.0;
  if (mask_a.pixels.size() < total || mask_b.pixels.size() < total)
    throw std::invalid_argument("mask has fewer pixels than its size");
  const std::uint8_t* a = mask_a.pixels.data();
  const std::uint8_t* b = mask_b.pixels.data();
  std::size_t differing = 0;
  for (std::size_t i = 0; i < total; ++i) differing += (a[i] > 127) != (b[i] > 127);
  return static_cast<double>(differing) / static_cast<double>(total);
}

}  // namespace quorlin::image_trace
