// Contours: crack following on a dense corner grid, loop chaining, hole assignment, area
// filter and Ramer-Douglas-Peucker simplification.
//
// Boundary edges run between foreground and background pixels with the foreground on the
// right.  A pixel corner has one outgoing edge, except where two foreground pixels touch
// only diagonally: there it has two, and a walk arriving at it always turns right, which
// keeps the two pixels on separate outlines (foreground is 4-connected, as in denoising).
// Every edge thus has exactly one successor and every walk closes on its own first edge, so
// no edge is lost and no outline is closed by a short cut.  The edge table is one byte per
// corner: the outgoing directions and, per direction, whether a walk used that edge.
// Walks start from the unused edges in the order they are entered (pixels row by row,
// sides top, right, bottom, left).
#include "image_trace/contours.h"

#include "image_trace/binarize.h"
#include "image_trace/fit_options.h"
#include "image_trace/geometry.h"
#include "image_trace/image_io.h"
#include "image_trace/settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace quorlin::image_trace {

namespace {

enum Direction : std::uint8_t { kRight = 0, kDown = 1, kLeft = 2, kUp = 3 };

constexpr std::uint8_t out_bit(int d) { return static_cast<std::uint8_t>(1u << d); }
constexpr std::uint8_t used_bit(int d) { return static_cast<std::uint8_t>(0x10u << d); }

// The boundary sides of pixel (x, y) in the order top, right, bottom, left, with the start
// corner and direction of each edge (foreground on the right of travel, y down).
template <typename F>
void for_each_boundary_edge(const BinaryImage& mask, F&& f) {
  const int w = mask.width;
  const int h = mask.height;
  const std::size_t cw = static_cast<std::size_t>(w) + 1;  // corners per row
  const std::uint8_t* px = mask.pixels.data();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = px + static_cast<std::size_t>(y) * w;
    const std::uint8_t* above = y > 0 ? row - w : nullptr;
    const std::uint8_t* below = y + 1 < h ? row + w : nullptr;
    for (int x = 0; x < w; ++x) {
      if (!row[x]) continue;
      bool top = above == nullptr || !above[x];
      bool right = x + 1 >= w || !row[x + 1];
      bool bottom = below == nullptr || !below[x];
      bool left = x == 0 || !row[x - 1];
      if (!(top | right | bottom | left)) continue;
      std::size_t c = static_cast<std::size_t>(y) * cw + x;  // corner (x, y)
      if (top) f(c, kRight);
      if (right) f(c + 1, kDown);
      if (bottom) f(c + cw + 1, kLeft);
      if (left) f(c + cw, kUp);
    }
  }
}

// All loops of a mask in flat arrays of integer corners (loop i is [starts[i],
// starts[i + 1])), with twice their signed areas, exact.
struct FlatLoops {
  std::vector<std::int32_t> xs;
  std::vector<std::int32_t> ys;
  std::vector<std::size_t> starts;
  std::vector<std::int64_t> area2;
};

// join_diagonal: a walk at a corner with two ways out turns left instead, so foreground pixels
// touching only diagonally share one outline (a one-pixel line at 45 degrees is one loop).
FlatLoops chain_loops(const BinaryImage& mask, bool join_diagonal = false) {
  const std::size_t cw = static_cast<std::size_t>(mask.width) + 1;
  const std::size_t ch = static_cast<std::size_t>(mask.height) + 1;
  std::vector<std::uint8_t> table;
  detail::resize_large(table, cw * ch);
  std::size_t edge_count = 0;
  for_each_boundary_edge(mask, [&](std::size_t c, Direction d) {
    table[c] |= out_bit(d);
    ++edge_count;
  });

  // The direction of a corner's only outgoing edge, by its out bits.
  constexpr std::int8_t kSingle[16] = {-1, 0, 1, -1, 2, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1};
  const std::ptrdiff_t step[4] = {1, static_cast<std::ptrdiff_t>(cw), -1,
                                  -static_cast<std::ptrdiff_t>(cw)};
  FlatLoops out;
  out.starts.push_back(0);
  // Every edge is walked once and gives one point.
  detail::resize_large(out.xs, edge_count);
  detail::resize_large(out.ys, edge_count);
  out.xs.clear();
  out.ys.clear();
  for_each_boundary_edge(mask, [&](std::size_t start, Direction start_dir) {
    if (table[start] & used_bit(start_dir)) return;
    std::size_t first = out.xs.size();
    std::size_t c = start;
    int d = start_dir;
    while (true) {
      table[c] |= used_bit(d);
      out.xs.push_back(static_cast<std::int32_t>(c % cw));
      out.ys.push_back(static_cast<std::int32_t>(c / cw));
      c = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(c) + step[d]);
      int single = kSingle[table[c] & 0x0F];
      const int turn = join_diagonal ? 3 : 1;
      d = single >= 0 ? single : (d + turn) & 3;  // two ways out: turn right (or left)
      if (table[c] & used_bit(d)) break;
    }
    std::size_t count = out.xs.size() - first;
    std::int64_t sum = 0;
    for (std::size_t i = first; i < first + count; ++i) {
      std::size_t j = i + 1 == first + count ? first : i + 1;
      sum += static_cast<std::int64_t>(out.xs[i]) * out.ys[j] -
             static_cast<std::int64_t>(out.xs[j]) * out.ys[i];
    }
    out.starts.push_back(out.xs.size());
    out.area2.push_back(sum);
  });
  return out;
}

Points loop_points(const FlatLoops& loops, std::size_t i) {
  Points pts;
  pts.reserve(loops.starts[i + 1] - loops.starts[i]);
  for (std::size_t k = loops.starts[i]; k < loops.starts[i + 1]; ++k)
    pts.push_back({static_cast<double>(loops.xs[k]), static_cast<double>(loops.ys[k])});
  return pts;
}

// Even-odd test of (px, py) against loop i of the flat arrays, the same arithmetic as
// point_in_polygon.
bool flat_point_in_loop(double px, double py, const FlatLoops& loops, std::size_t i) {
  bool inside = false;
  std::size_t begin = loops.starts[i];
  std::size_t end = loops.starts[i + 1];
  for (std::size_t k = begin; k < end; ++k) {
    std::size_t n = k + 1 == end ? begin : k + 1;
    double yi = loops.ys[k];
    double yj = loops.ys[n];
    if ((yi > py) != (yj > py)) {
      double xi = loops.xs[k];
      double xj = loops.xs[n];
      double x_cross = xi + (py - yi) * (xj - xi) / (yj - yi);
      if (px < x_cross) inside = !inside;
    }
  }
  return inside;
}

struct Box {
  std::int32_t min_x, min_y, max_x, max_y;
};

// Groups flat loops into shapes by index: outers[s] is the loop of shape s, holes[s] its
// hole loops.  A probe outside an outer's bounding box can't be inside it (a horizontal
// line crosses a closed loop an even number of times), so a coarse grid of boxes limits
// the exact tests without changing their outcome.
struct Grouping {
  std::vector<std::size_t> outers;
  std::vector<std::vector<std::size_t>> holes;
};

Grouping group_flat(const FlatLoops& loops, int width, int height) {
  Grouping g;
  std::size_t count = loops.area2.size();
  std::vector<std::size_t> hole_loops;
  for (std::size_t i = 0; i < count; ++i) {
    if (loops.area2[i] > 0)
      g.outers.push_back(i);
    else if (loops.area2[i] < 0)
      hole_loops.push_back(i);
  }
  g.holes.resize(g.outers.size());
  if (hole_loops.empty() || g.outers.empty()) return g;

  std::vector<Box> boxes(g.outers.size());
  for (std::size_t s = 0; s < g.outers.size(); ++s) {
    std::size_t i = g.outers[s];
    Box b{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
          std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};
    for (std::size_t k = loops.starts[i]; k < loops.starts[i + 1]; ++k) {
      b.min_x = std::min(b.min_x, loops.xs[k]);
      b.max_x = std::max(b.max_x, loops.xs[k]);
      b.min_y = std::min(b.min_y, loops.ys[k]);
      b.max_y = std::max(b.max_y, loops.ys[k]);
    }
    boxes[s] = b;
  }
  constexpr int kCell = 64;
  const int gw = width / kCell + 1;
  const int gh = height / kCell + 1;
  std::vector<std::vector<std::uint32_t>> grid(static_cast<std::size_t>(gw) * gh);
  for (std::size_t s = 0; s < boxes.size(); ++s) {
    const Box& b = boxes[s];
    for (int cy = b.min_y / kCell; cy <= std::min(b.max_y / kCell, gh - 1); ++cy)
      for (int cx = b.min_x / kCell; cx <= std::min(b.max_x / kCell, gw - 1); ++cx)
        grid[static_cast<std::size_t>(cy) * gw + cx].push_back(static_cast<std::uint32_t>(s));
  }
  for (std::size_t h : hole_loops) {
    std::int32_t px = loops.xs[loops.starts[h]];
    std::int32_t py = loops.ys[loops.starts[h]];
    int cx = std::min(px / kCell, gw - 1);
    int cy = std::min(py / kCell, gh - 1);
    std::size_t best = 0;
    std::int64_t best_area = -1;
    // Cell lists hold shapes in increasing order, so the first of equal areas wins.
    for (std::uint32_t s : grid[static_cast<std::size_t>(cy) * gw + cx]) {
      const Box& b = boxes[s];
      if (px < b.min_x || px > b.max_x || py < b.min_y || py >= b.max_y) continue;
      std::int64_t area = loops.area2[g.outers[s]];
      if (best_area >= 0 && area >= best_area) continue;
      if (!flat_point_in_loop(px, py, loops, g.outers[s])) continue;
      best = s;
      best_area = area;
    }
    if (best_area >= 0) g.holes[best].push_back(h);
  }
  return g;
}

double point_line_distance(const Point& p, const Point& a, const Point& b) {
  double bx = b.x - a.x;
  double by = b.y - a.y;
  if (bx == 0.0 && by == 0.0)
    return std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
  double t = ((p.x - a.x) * bx + (p.y - a.y) * by) / (bx * bx + by * by);
  double dx = p.x - (a.x + t * bx);
  double dy = p.y - (a.y + t * by);
  return std::sqrt(dx * dx + dy * dy);
}

Loop make_loop(Points points) {
  double area = shoelace(points);
  return Loop{std::move(points), area};
}

}  // namespace

double shoelace(const Points& points) {
  double sum = 0.0;
  std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    const Point& b = points[i + 1 == n ? 0 : i + 1];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2.0;
}

bool point_in_polygon(const Point& point, const Points& polygon) {
  bool inside = false;
  std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = polygon[i];
    const Point& b = polygon[i + 1 == n ? 0 : i + 1];
    if ((a.y > point.y) != (b.y > point.y)) {
      double x_cross = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (point.x < x_cross) inside = !inside;
    }
  }
  return inside;
}

namespace detail {

std::vector<Shape> traced_shapes(const BinaryImage& binary, bool join_diagonal) {
  FlatLoops flat = chain_loops(binary, join_diagonal);
  Grouping grouping = group_flat(flat, binary.width, binary.height);
  auto loop_of = [&](std::size_t i) {
    return Loop{loop_points(flat, i), static_cast<double>(flat.area2[i]) / 2.0};
  };
  std::vector<Shape> shapes;
  shapes.reserve(grouping.outers.size());
  for (std::size_t s = 0; s < grouping.outers.size(); ++s) {
    Shape shape{loop_of(grouping.outers[s]), {}};
    for (std::size_t h : grouping.holes[s]) shape.holes.push_back(loop_of(h));
    shapes.push_back(std::move(shape));
  }
  return shapes;
}

void sort_by_top_left(std::vector<Shape>& shapes) {
  auto key = [](const Shape& shape) {
    double min_y = std::numeric_limits<double>::infinity();
    double min_x = std::numeric_limits<double>::infinity();
    for (const Point& p : shape.outer.points) {
      min_y = std::min(min_y, p.y);
      min_x = std::min(min_x, p.x);
    }
    return std::pair{min_y, min_x};
  };
  std::vector<std::pair<std::pair<double, double>, std::size_t>> order;
  order.reserve(shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) order.push_back({key(shapes[i]), i});
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Shape> sorted;
  sorted.reserve(shapes.size());
  for (const auto& entry : order) sorted.push_back(std::move(shapes[entry.second]));
  shapes = std::move(sorted);
}

Points rdp(const Points& points, double epsilon) {
  if (epsilon <= 0.0 || points.size() < 3) return points;
  // The recursive method keeps exactly the end points of every run it splits; an explicit
  // stack of runs marks the same points, which are then emitted in order.
  std::vector<std::uint8_t> keep(points.size(), 0);
  keep.front() = keep.back() = 1;
  std::vector<std::pair<std::size_t, std::size_t>> runs{{0, points.size() - 1}};
  while (!runs.empty()) {
    auto [first, last] = runs.back();
    runs.pop_back();
    if (last - first < 2) continue;
    double best = -1.0;
    std::size_t index = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      double d = point_line_distance(points[i], points[first], points[last]);
      if (d > best) {
        best = d;
        index = i;
      }
    }
    if (best > epsilon) {
      keep[index] = 1;
      runs.push_back({index, last});
      runs.push_back({first, index});
    }
  }
  Points out;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (keep[i]) out.push_back(points[i]);
  return out;
}

std::vector<Loop> extract_loops(const BinaryImage& binary) {
  FlatLoops flat = chain_loops(binary);
  std::vector<Loop> loops;
  for (std::size_t i = 0; i < flat.area2.size(); ++i)
    loops.push_back(Loop{loop_points(flat, i), static_cast<double>(flat.area2[i]) / 2.0});
  return loops;
}

std::vector<Shape> group_into_shapes(const std::vector<Loop>& loops) {
  std::vector<Shape> shapes;
  for (const Loop& loop : loops)
    if (loop.signed_area > 0) shapes.push_back(Shape{loop, {}});
  for (const Loop& hole : loops) {
    if (!(hole.signed_area < 0) || hole.points.empty()) continue;
    Shape* best = nullptr;
    for (Shape& shape : shapes) {
      if (best != nullptr &&
          std::fabs(shape.outer.signed_area) >= std::fabs(best->outer.signed_area))
        continue;
      if (point_in_polygon(hole.points.front(), shape.outer.points)) best = &shape;
    }
    if (best != nullptr) best->holes.push_back(hole);
  }
  return shapes;
}

}  // namespace detail

Points simplify_loop(const Points& points, double epsilon) {
  if (epsilon <= 0.0 || points.size() < 4) return points;
  Points closed = points;
  closed.push_back(points.front());
  Points out = detail::rdp(closed, epsilon);
  if (out.size() >= 2 && out.front() == out.back()) out.pop_back();
  return out;
}

Points start_at_top_left(const Points& points) {
  if (points.empty()) return points;
  std::size_t best = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point& p = points[i];
    const Point& b = points[best];
    if (p.y < b.y || (p.y == b.y && p.x < b.x)) best = i;
  }
  Points out;
  out.reserve(points.size());
  out.insert(out.end(), points.begin() + static_cast<std::ptrdiff_t>(best), points.end());
  out.insert(out.end(), points.begin(), points.begin() + static_cast<std::ptrdiff_t>(best));
  return out;
}

namespace {

// Simplification at halving tolerances until the result has no proper crossing, is no hole
// turned outer, and keeps at least min_area_fraction of the loop's area.
Points simplify_loop_with_checks(const Points& points, double epsilon, bool hole,
                                 double min_area_fraction) {
  // Halving from epsilon reaches a tolerance below this in a handful of rounds; a pixel
  // outline simplified that finely is its own points.
  constexpr double kFinestEpsilonPx = 0.01;
  // Unsimplified (the fitting's input), the loop is its own points whatever the checks say.
  if (epsilon <= 0.0) return points;
  const double min_area = min_area_fraction * std::fabs(shoelace(points));
  Points out = simplify_loop(points, epsilon);
  while (polygon_has_proper_crossing(out) || (hole && shoelace(out) > 0.0) ||
         std::fabs(shoelace(out)) < min_area) {
    epsilon /= 2.0;
    if (epsilon < kFinestEpsilonPx) return points;
    out = simplify_loop(points, epsilon);
  }
  return out;
}

}  // namespace

Points simplify_loop_without_crossings(const Points& points, double epsilon, bool hole) {
  return simplify_loop_with_checks(points, epsilon, hole, 0.0);
}

Points simplify_loop_keeping_strokes(const Points& points, double epsilon, bool hole) {
  // A stroke simplified at a tolerance near its width loses most of its area (a collapse
  // keeps none); a thick shape loses a few per cent.
  constexpr double kKeptAreaFraction = 0.75;
  return simplify_loop_with_checks(points, epsilon, hole, kKeptAreaFraction);
}

Points simplify_polyline(const Points& points, double epsilon) {
  if (epsilon <= 0.0 || points.size() < 3) return points;
  return detail::rdp(points, epsilon);
}

ExtractedShapes extract_shapes(const BinaryImage& binary, const TraceSettings& settings,
                               const FitOptions& fit) {
  const bool thin = fit.keep_thin_strokes;
  FlatLoops flat = chain_loops(binary, thin);
  auto simplify = thin ? simplify_loop_keeping_strokes : simplify_loop_without_crossings;
  Grouping grouping = group_flat(flat, binary.width, binary.height);
  ExtractedShapes out;
  const double epsilon = settings.simplify_epsilon_px;
  for (std::size_t s = 0; s < grouping.outers.size(); ++s) {
    std::size_t outer = grouping.outers[s];
    double area = std::fabs(static_cast<double>(flat.area2[outer]) / 2.0);
    if (area < settings.min_area_px) {
      out.removed.push_back(RemovedRegion{loop_points(flat, outer), RemovalReason::area, area});
      continue;
    }
    Shape shape;
    shape.outer = make_loop(simplify(loop_points(flat, outer), epsilon, false));
    for (std::size_t h : grouping.holes[s]) {
      // Without simplification the points, and so their order, stay as chained.
      Points hole = epsilon > 0.0 ? start_at_top_left(loop_points(flat, h)) : loop_points(flat, h);
      shape.holes.push_back(make_loop(simplify(hole, epsilon, true)));
    }
    out.shapes.push_back(std::move(shape));
  }
  detail::sort_by_top_left(out.shapes);
  return out;
}

std::size_t collapsed_shape_count(const std::vector<Shape>& shapes) {
  return static_cast<std::size_t>(
      std::count_if(shapes.begin(), shapes.end(),
                    [](const Shape& shape) { return shape.outer.signed_area == 0.0; }));
}

nlohmann::ordered_json points_to_json(const Points& points) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const Point& p : points) out.push_back({p.x, p.y});
  return out;
}

nlohmann::ordered_json to_dict(const Loop& loop) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["points"] = points_to_json(loop.points);
  out["signed_area"] = loop.signed_area;
  return out;
}

nlohmann::ordered_json to_dict(const Shape& shape) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["outer"] = to_dict(shape.outer);
  out["holes"] = nlohmann::ordered_json::array();
  for (const Loop& hole : shape.holes) out["holes"].push_back(to_dict(hole));
  return out;
}

std::string_view to_text(RemovalReason reason) {
  switch (reason) {
    case RemovalReason::area:
      return "area";
    case RemovalReason::perimeter:
      return "perimeter";
    case RemovalReason::bbox:
      return "bbox";
    case RemovalReason::small_hole:
      return "small_hole";
    case RemovalReason::merged:
      return "merged";
  }
  return {};
}

std::optional<RemovalReason> parse_removal_reason(std::string_view text) {
  for (RemovalReason reason : {RemovalReason::area, RemovalReason::perimeter, RemovalReason::bbox,
                               RemovalReason::small_hole, RemovalReason::merged})
    if (to_text(reason) == text) return reason;
  return std::nullopt;
}

nlohmann::ordered_json to_dict(const RemovedRegion& region) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["points"] = points_to_json(region.points);
  out["reason"] = std::string(to_text(region.reason));
  out["metric_value"] = region.metric_value;
  return out;
}

}  // namespace quorlin::image_trace
