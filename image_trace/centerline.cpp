#include "image_trace/centerline.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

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

// The skeleton as a padded grid with each skeleton pixel's neighbour bits, so the walks
// need no bounds checks.
class SkeletonGraph {
 public:
  explicit SkeletonGraph(const BinaryImage& skeleton)
      : stride_(static_cast<std::ptrdiff_t>(skeleton.width) + 2),
        on_(static_cast<std::size_t>(stride_) * (skeleton.height + 2), 0),
        bits_(on_.size(), 0) {
    for (int d = 0; d < 8; ++d) offsets_[d] = kDy[d] * stride_ + kDx[d];
    for (int y = 0; y < skeleton.height; ++y) {
      const std::uint8_t* row =
          skeleton.pixels.data() + static_cast<std::size_t>(y) * skeleton.width;
      for (int x = 0; x < skeleton.width; ++x) {
        if (row[x] == 0) continue;
        std::size_t i = index(x, y);
        on_[i] = 1;
        pixels_.push_back(i);
      }
    }
    for (std::size_t i : pixels_) {
      bits_[i] = static_cast<std::uint8_t>(
          neighbor_bits([&](int dx, int dy) { return on_[i + dy * stride_ + dx] != 0; }));
    }
  }

  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y + 1) * stride_ + static_cast<std::size_t>(x + 1);
  }
  detail::PixelXY position(std::size_t i) const {
    return {static_cast<int>(i % stride_) - 1, static_cast<int>(i / stride_) - 1};
  }

  // Skeleton pixels in row order.
  const std::vector<std::size_t>& pixels() const { return pixels_; }
  std::size_t cell_count() const { return on_.size(); }
  unsigned bits(std::size_t i) const { return bits_[i]; }
  int degree(std::size_t i) const { return std::popcount(bits_[i]); }
  std::size_t step(std::size_t i, int d) const { return i + offsets_[d]; }

  // First direction from i to a neighbour other than `from`, or -1.
  int next_direction(std::size_t i, std::size_t from) const {
    for (int d = 0; d < 8; ++d) {
      if ((bits_[i] >> d & 1u) && step(i, d) != from) return d;
    }
    return -1;
  }

 private:
  std::ptrdiff_t stride_;
  std::vector<std::uint8_t> on_;
  std::vector<std::uint8_t> bits_;
  std::vector<std::size_t> pixels_;
  std::ptrdiff_t offsets_[8];
};

constexpr std::size_t kNoPixel = static_cast<std::size_t>(-1);

}  // namespace

CenterlineResult extract_centerlines(const BinaryImage& skeleton, double min_branch_length_px,
                                     double simplify_epsilon_px) {
  CenterlineResult result;
  const SkeletonGraph graph(skeleton);
  if (graph.pixels().empty()) return result;

  std::vector<std::uint8_t> walked(graph.cell_count(), 0);  // walked directions per pixel
  std::vector<std::uint8_t> touched(graph.cell_count(), 0);
  std::vector<std::size_t> path;
  std::vector<detail::PixelXY> positions;

  auto to_positions = [&](const std::vector<std::size_t>& cells) -> const std::vector<detail::PixelXY>& {
    positions.clear();
    for (std::size_t i : cells) positions.push_back(graph.position(i));
    return positions;
  };

  // Open paths, from every node (degree not 2) in row order, each direction once.
  for (std::size_t node : graph.pixels()) {
    if (graph.degree(node) == 2) continue;
    for (int d = 0; d < 8; ++d) {
      if (!(graph.bits(node) >> d & 1u) || (walked[node] >> d & 1u)) continue;
      path.assign({node});
      std::size_t previous = node;
      std::size_t current = node;
      int direction = d;
      while (true) {
        std::size_t next = graph.step(current, direction);
        walked[current] |= static_cast<std::uint8_t>(1u << direction);
        walked[next] |= static_cast<std::uint8_t>(1u << kOpposite[direction]);
        path.push_back(next);
        previous = current;
        current = next;
        if (graph.degree(current) != 2) break;
        direction = graph.next_direction(current, previous);
        if (direction < 0) break;
      }
      for (std::size_t i : path) touched[i] = 1;

      const int degree_a = graph.degree(path.front());
      const int degree_b = graph.degree(path.back());
      const bool is_spur = (degree_a >= 3 && degree_b == 1) || (degree_a == 1 && degree_b >= 3);
      to_positions(path);
      if (is_spur && min_branch_length_px > 0 &&
          detail::pixel_path_length(positions) < min_branch_length_px) {
        ++result.pruned_count;
        continue;
      }
      result.paths.push_back(
          {simplify_polyline(detail::to_points(positions), simplify_epsilon_px), false, is_spur});
    }
  }

  // Rings: what no open path touched are cycles of degree-2 pixels (or isolated pixels).
  for (std::size_t start : graph.pixels()) {
    if (touched[start]) continue;
    path.assign({start});
    std::size_t previous = kNoPixel;
    std::size_t current = start;
    while (path.size() <= graph.pixels().size()) {
      int direction = graph.next_direction(current, previous);
      if (direction < 0) break;
      std::size_t next = graph.step(current, direction);
      if (next == start) break;
      path.push_back(next);
      previous = current;
      current = next;
    }
    for (std::size_t i : path) touched[i] = 1;
    if (path.size() < 3) continue;
    result.paths.push_back(
        {simplify_loop(detail::to_points(to_positions(path)), simplify_epsilon_px), true, false});
  }

  for (std::size_t i : graph.pixels()) {
    const int degree = graph.degree(i);
    const detail::PixelXY p = graph.position(i);
    if (degree == 1) result.endpoints.push_back({p.x + 0.5, p.y + 0.5});
    if (degree >= 3) result.branch_points.push_back({p.x + 0.5, p.y + 0.5});
  }
  return result;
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
