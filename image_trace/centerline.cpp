#include "image_trace/centerline.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorlin::image_trace {

namespace {

// Graph directions in neighbour order: north, east, south, west, then north-west,
// north-east, south-east, south-west.
constexpr int kDx[8] = {0, 1, 0, -1, -1, 1, 1, -1};
constexpr int kDy[8] = {-1, 0, 1, 0, -1, -1, 1, 1};
// The two orthogonal directions flanking each diagonal one.
constexpr int kFlankA[8] = {-1, -1, -1, -1, 0, 0, 1, 2};
constexpr int kFlankB[8] = {-1, -1, -1, -1, 3, 1, 2, 3};
constexpr int kOpposite[8] = {2, 3, 0, 1, 6, 7, 4, 5};

// Bit d set when direction d leads to a graph neighbour; on(dx, dy) tells whether the pixel
// at that offset is a skeleton pixel.  A diagonal pixel reachable through an orthogonal one
// is no direct neighbour, so a one-pixel staircase keeps degree 2.
template <class On>
unsigned neighbor_bits(On on) {
  bool orth[4];
  unsigned bits = 0;
  for (int d = 0; d < 4; ++d) {
    orth[d] = on(kDx[d], kDy[d]);
    if (orth[d]) bits |= 1u << d;
  }
  for (int d = 4; d < 8; ++d) {
    if (!orth[kFlankA[d]] && !orth[kFlankB[d]] && on(kDx[d], kDy[d])) bits |= 1u << d;
  }
  return bits;
}

// The skeleton read as a graph.  Neighbour bits are computed when asked (a handful of reads)
// rather than stored, so the only whole-image array is the walked-step record.
class SkeletonGraph {
 public:
  explicit SkeletonGraph(const BinaryImage& skeleton) : skeleton_(skeleton) {
    row_start_.reserve(static_cast<std::size_t>(skeleton.height) + 1);
    for (int y = 0; y < skeleton.height; ++y) {
      row_start_.push_back(pixels_.size());
      const std::uint8_t* row =
          skeleton.pixels.data() + static_cast<std::size_t>(y) * skeleton.width;
      for (int x = 0; x < skeleton.width; ++x) {
        // A skeleton is sparse: skip eight empty pixels at a time.
        if (x + 8 <= skeleton.width) {
          std::uint64_t word;
          std::memcpy(&word, row + x, sizeof word);
          if (word == 0) {
            x += 7;
            continue;
          }
        }
        if (row[x] != 0) pixels_.push_back({x, y});
      }
    }
    row_start_.push_back(pixels_.size());
  }

  // Skeleton pixels in row order.
  const std::vector<detail::PixelXY>& pixels() const { return pixels_; }

  // Position of skeleton pixel p in pixels(), found within its row.
  std::size_t id(detail::PixelXY p) const {
    auto first = pixels_.begin() + static_cast<std::ptrdiff_t>(row_start_[p.y]);
    auto last = pixels_.begin() + static_cast<std::ptrdiff_t>(row_start_[p.y + 1]);
    auto it = std::lower_bound(first, last, p.x,
                               [](const detail::PixelXY& a, int x) { return a.x < x; });
    return static_cast<std::size_t>(it - pixels_.begin());
  }

  std::size_t index(detail::PixelXY p) const {
    return static_cast<std::size_t>(p.y) * skeleton_.width + static_cast<std::size_t>(p.x);
  }

  unsigned bits(detail::PixelXY p) const {
    const int w = skeleton_.width;
    if (p.x > 0 && p.y > 0 && p.x < w - 1 && p.y < skeleton_.height - 1) {
      const std::uint8_t* c = skeleton_.pixels.data() + index(p);
      return neighbor_bits([&](int dx, int dy) { return c[dy * w + dx] != 0; });
    }
    return neighbor_bits([&](int dx, int dy) { return skeleton_.get(p.x + dx, p.y + dy) != 0; });
  }

  int degree(detail::PixelXY p) const { return std::popcount(bits(p)); }

  static detail::PixelXY step(detail::PixelXY p, int d) { return {p.x + kDx[d], p.y + kDy[d]}; }

  // First direction from p to a neighbour other than `from`, or -1.
  int next_direction(detail::PixelXY p, detail::PixelXY from) const {
    const unsigned b = bits(p);
    for (int d = 0; d < 8; ++d) {
      if ((b >> d & 1u) && step(p, d) != from) return d;
    }
    return -1;
  }

 private:
  const BinaryImage& skeleton_;
  std::vector<detail::PixelXY> pixels_;
  std::vector<std::size_t> row_start_;
};

constexpr detail::PixelXY kNoPixel{-2, -2};

}  // namespace

CenterlineResult extract_centerlines(const BinaryImage& skeleton, double min_branch_length_px,
                                     double simplify_epsilon_px) {
  CenterlineResult result;
  const SkeletonGraph graph(skeleton);
  if (graph.pixels().empty()) return result;

  // Walked directions per skeleton pixel.  A ring's pixels get their steps marked too, so
  // for the degree-2 pixels that rings are made of, "touched by a path" is "has a walked
  // step".
  std::vector<std::uint8_t> walked(graph.pixels().size(), 0);
  auto mark_step = [&](detail::PixelXY from, int d) {
    walked[graph.id(from)] |= static_cast<std::uint8_t>(1u << d);
    walked[graph.id(SkeletonGraph::step(from, d))] |= static_cast<std::uint8_t>(1u << kOpposite[d]);
  };
  std::vector<detail::PixelXY> path;

  // Open paths, from every node (degree not 2) in row order, each direction once.
  for (std::size_t node_id = 0; node_id < graph.pixels().size(); ++node_id) {
    const detail::PixelXY node = graph.pixels()[node_id];
    const unsigned node_bits = graph.bits(node);
    if (std::popcount(node_bits) == 2) continue;
    for (int d = 0; d < 8; ++d) {
      if (!(node_bits >> d & 1u) || (walked[node_id] >> d & 1u)) continue;
      path.assign({node});
      detail::PixelXY current = node;
      int direction = d;
      while (true) {
        mark_step(current, direction);
        const detail::PixelXY previous = current;
        current = SkeletonGraph::step(current, direction);
        path.push_back(current);
        if (graph.degree(current) != 2) break;
        direction = graph.next_direction(current, previous);
        if (direction < 0) break;
      }

      const int degree_a = std::popcount(node_bits);
      const int degree_b = graph.degree(path.back());
      const bool is_spur = (degree_a >= 3 && degree_b == 1) || (degree_a == 1 && degree_b >= 3);
      if (is_spur && min_branch_length_px > 0 &&
          detail::pixel_path_length(path) < min_branch_length_px) {
        ++result.pruned_count;
        continue;
      }
      result.paths.push_back(
          {simplify_polyline(detail::to_points(path), simplify_epsilon_px), false, is_spur});
    }
  }

  // Rings: what no open path touched are cycles of degree-2 pixels (or isolated pixels).
  for (std::size_t start_id = 0; start_id < graph.pixels().size(); ++start_id) {
    const detail::PixelXY start = graph.pixels()[start_id];
    if (walked[start_id] != 0 || graph.degree(start) != 2) continue;
    path.assign({start});
    detail::PixelXY previous = kNoPixel;
    detail::PixelXY current = start;
    while (path.size() <= graph.pixels().size()) {
      const int direction = graph.next_direction(current, previous);
      if (direction < 0) break;
      mark_step(current, direction);
      const detail::PixelXY next = SkeletonGraph::step(current, direction);
      if (next == start) break;
      path.push_back(next);
      previous = current;
      current = next;
    }
    if (path.size() < 3) continue;
    result.paths.push_back(
        {simplify_loop(detail::to_points(path), simplify_epsilon_px), true, false});
  }

  for (const detail::PixelXY p : graph.pixels()) {
    const int degree = graph.degree(p);
    if (degree == 1) result.endpoints.push_back({p.x + 0.5, p.y + 0.5});
    if (degree >= 3) result.branch_points.push_back({p.x + 0.5, p.y + 0.5});
  }
  return result;
}

nlohmann::ordered_json to_dict(const CenterlinePath& path) {
  nlohmann::ordered_json map;
  map["points"] = points_to_json(path.points);
  map["closed"] = path.closed;
  map["is_spur"] = path.is_spur;
  return map;
}

namespace detail {

std::vector<PixelXY> skeleton_neighbors(const BinaryImage& skeleton, int x, int y) {
  const unsigned bits =
      neighbor_bits([&](int dx, int dy) { return skeleton.get(x + dx, y + dy) != 0; });
  std::vector<PixelXY> result;
  for (int d = 0; d < 8; ++d) {
    if (bits >> d & 1u) result.push_back({x + kDx[d], y + kDy[d]});
  }
  return result;
}

double pixel_path_length(const std::vector<PixelXY>& pixels) {
  static const double kDiagonal = std::sqrt(2.0);
  double length = 0.0;
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    const bool diagonal = pixels[i].x != pixels[i - 1].x && pixels[i].y != pixels[i - 1].y;
    length += diagonal ? kDiagonal : 1.0;
  }
  return length;
}

Points to_points(const std::vector<PixelXY>& pixels) {
  Points points;
  points.reserve(pixels.size());
  for (const PixelXY& p : pixels) points.push_back({p.x + 0.5, p.y + 0.5});
  return points;
}

}  // namespace detail

}  // namespace quorlin::image_trace
