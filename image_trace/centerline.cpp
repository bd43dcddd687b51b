// Centerline extraction: the skeleton graph walked from its nodes into open paths, then its
// rings, spur pruning, joining at junctions when asked, and simplification.
#include "image_trace/centerline.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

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
    auto it =
        std::lower_bound(first, last, p.x, [](const detail::PixelXY& a, int x) { return a.x < x; });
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

// An open path of the skeleton before simplification.
struct RawPath {
  std::vector<detail::PixelXY> pixels;
  bool is_spur = false;
};

// A joined stroke: its pixels, whether it closed on itself, and the paths it was made of.
struct Stroke {
  std::vector<detail::PixelXY> pixels;
  bool closed = false;
  bool is_spur = false;
};

// Pixels this far along a path from a junction's centre give the direction the path leaves it
// in: far enough to see past the pixel staircase, near enough to stay on the branch.
constexpr std::size_t kDirectionReachPx = 6;
// The largest turn between two branches that still reads as one stroke going on.
constexpr double kMaxJoinTurnDeg = 60.0;
// Branch points joined by a path no longer than this are one junction: thinning leaves a
// small cluster of branch pixels where strokes cross or meet at a thick join.
constexpr double kClusterSpanPx = 2.0;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The junctions of the open paths: every path end pixel is a node, and nodes that are branch
// pixels linked by a short path are merged into one junction whose short paths are internal.
struct Junctions {
  std::vector<std::size_t> of_end;                   // end 2 * path + (0 front, 1 back) -> junction
  std::vector<std::uint8_t> internal;                // per path: lies inside one junction
  std::vector<std::vector<std::size_t>> ends;        // per junction: the ends of external paths
  std::vector<std::vector<detail::PixelXY>> pixels;  // per junction: its pixels, row order
  std::vector<std::pair<double, double>> centre;     // per junction: mean of its nodes
};

std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

template <class IsBranch>
Junctions find_junctions(const std::vector<RawPath>& paths, IsBranch is_branch) {
  Junctions j;
  std::map<std::pair<int, int>, std::size_t> node_of;  // (y, x) -> node, so nodes are in row order
  for (const RawPath& path : paths)
    for (const detail::PixelXY p : {path.pixels.front(), path.pixels.back()})
      node_of.try_emplace({p.y, p.x}, 0);
  std::vector<detail::PixelXY> node_pixel;
  for (auto& [yx, node] : node_of) {
    node = node_pixel.size();
    node_pixel.push_back({yx.second, yx.first});
  }
  auto node = [&](detail::PixelXY p) { return node_of.at({p.y, p.x}); };
  std::vector<std::size_t> parent(node_pixel.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  std::vector<std::uint8_t> candidate(paths.size(), 0);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto& px = paths[i].pixels;
    if (px.front() == px.back() || !is_branch(px.front()) || !is_branch(px.back())) continue;
    if (detail::pixel_path_length(px) > kClusterSpanPx) continue;
    candidate[i] = 1;
    parent[find_root(parent, node(px.front()))] = find_root(parent, node(px.back()));
  }
  // Junctions numbered in the row order of their first node.
  std::vector<std::size_t> junction_of_root(node_pixel.size(), kNone);
  std::vector<std::size_t> junction_of_node(node_pixel.size());
  std::vector<std::size_t> node_count;
  for (std::size_t n = 0; n < node_pixel.size(); ++n) {
    std::size_t& junction = junction_of_root[find_root(parent, n)];
    if (junction == kNone) {
      junction = j.pixels.size();
      j.pixels.emplace_back();
      j.centre.emplace_back(0.0, 0.0);
      node_count.push_back(0);
    }
    junction_of_node[n] = junction;
    j.pixels[junction].push_back(node_pixel[n]);
    j.centre[junction].first += node_pixel[n].x;
    j.centre[junction].second += node_pixel[n].y;
    ++node_count[junction];
  }
  for (std::size_t k = 0; k < j.centre.size(); ++k) {
    j.centre[k].first /= static_cast<double>(node_count[k]);
    j.centre[k].second /= static_cast<double>(node_count[k]);
  }
  j.of_end.resize(2 * paths.size());
  j.ends.resize(j.pixels.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    j.of_end[2 * i] = junction_of_node[node(paths[i].pixels.front())];
    j.of_end[2 * i + 1] = junction_of_node[node(paths[i].pixels.back())];
    if (!candidate[i]) {
      j.ends[j.of_end[2 * i]].push_back(2 * i);
      j.ends[j.of_end[2 * i + 1]].push_back(2 * i + 1);
    }
  }
  // A cluster that no other path leaves stays as its paths: nothing runs through it.
  j.internal.assign(paths.size(), 0);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!candidate[i]) continue;
    if (j.ends[j.of_end[2 * i]].empty()) {
      j.ends[j.of_end[2 * i]].push_back(2 * i);
      j.ends[j.of_end[2 * i + 1]].push_back(2 * i + 1);
    } else {
      j.internal[i] = 1;
      for (const detail::PixelXY p : paths[i].pixels) j.pixels[j.of_end[2 * i]].push_back(p);
    }
  }
  for (auto& pixels : j.pixels) {
    std::sort(pixels.begin(), pixels.end(),
              [](const auto& a, const auto& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
  }
  return j;
}

// The shortest 8-connected way from `from` to `to` over a junction's pixels, both included.
std::vector<detail::PixelXY> way_through(const std::vector<detail::PixelXY>& pixels,
                                         detail::PixelXY from, detail::PixelXY to) {
  auto at = [&](detail::PixelXY p) {
    for (std::size_t i = 0; i < pixels.size(); ++i)
      if (pixels[i] == p) return i;
    return kNone;
  };
  const std::size_t start = at(from), goal = at(to);
  if (start == kNone || goal == kNone) return {from, to};
  std::vector<std::size_t> came_from(pixels.size(), kNone);
  std::vector<std::size_t> queue{start};
  came_from[start] = start;
  for (std::size_t head = 0; head < queue.size() && came_from[goal] == kNone; ++head) {
    const detail::PixelXY p = pixels[queue[head]];
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      if (came_from[i] != kNone) continue;
      if (std::abs(pixels[i].x - p.x) > 1 || std::abs(pixels[i].y - p.y) > 1) continue;
      came_from[i] = queue[head];
      queue.push_back(i);
    }
  }
  if (came_from[goal] == kNone) return {from, to};
  std::vector<detail::PixelXY> way;
  for (std::size_t i = goal; i != start; i = came_from[i]) way.push_back(pixels[i]);
  way.push_back(from);
  std::reverse(way.begin(), way.end());
  return way;
}

// The junction pixel nearest its centre (the first in row order on a tie): where a stroke that
// ends at a junction stops, so every branch still reaches the others.
detail::PixelXY hub(const Junctions& j, std::size_t junction) {
  const auto [cx, cy] = j.centre[junction];
  detail::PixelXY best = j.pixels[junction].front();
  double best_d = std::numeric_limits<double>::infinity();
  for (const detail::PixelXY p : j.pixels[junction]) {
    const double d = std::hypot(p.x - cx, p.y - cy);
    if (d < best_d - 1e-9) best_d = d, best = p;
  }
  return best;
}

// Joins the open paths at junctions: at each junction the pairs of branches that continue
// each other most straightly through its centre (turn at most kMaxJoinTurnDeg, or any turn
// when only two branches leave it) are joined, greedily from the straightest pair, then the
// joined paths are walked into strokes in path order.  A stroke that comes back to where it
// began is closed.
template <class IsBranch>
std::vector<Stroke> join_at_junctions(const std::vector<RawPath>& paths, IsBranch is_branch) {
  const Junctions j = find_junctions(paths, is_branch);
  const std::size_t end_count = 2 * paths.size();
  auto end_pixel = [&](std::size_t end) {
    const auto& px = paths[end / 2].pixels;
    return end % 2 == 0 ? px.front() : px.back();
  };
  auto direction = [&](std::size_t end) {
    const auto& px = paths[end / 2].pixels;
    const std::size_t reach = std::min(kDirectionReachPx, px.size() - 1);
    const detail::PixelXY to = end % 2 == 0 ? px[reach] : px[px.size() - 1 - reach];
    const auto [cx, cy] = j.centre[j.of_end[end]];
    const double dx = to.x - cx, dy = to.y - cy;
    const double length = std::hypot(dx, dy);
    return length > 0.0 ? std::pair{dx / length, dy / length} : std::pair{0.0, 0.0};
  };
  std::vector<std::size_t> partner(end_count, kNone);
  const double min_cosine = std::cos(kMaxJoinTurnDeg * M_PI / 180.0);
  for (const std::vector<std::size_t>& ends : j.ends) {
    if (ends.size() < 2) continue;
    // (straightness, a, b): going on along b after arriving along a is -dir(a) . dir(b) = 1.
    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      const auto [ax, ay] = direction(ends[i]);
      for (std::size_t k = i + 1; k < ends.size(); ++k) {
        const auto [bx, by] = direction(ends[k]);
        pairs.emplace_back(-(ax * bx + ay * by), ends[i], ends[k]);
      }
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
    for (const auto& [straightness, a, b] : pairs) {
      if (partner[a] != kNone || partner[b] != kNone) continue;
      if (ends.size() > 2 && straightness < min_cosine) continue;
      partner[a] = b;
      partner[b] = a;
    }
  }

  // Appends the way through the junction of `end` from one pixel to another, without the
  // first pixel (the stroke holds it already).
  auto append_way = [&](Stroke& stroke, std::size_t end, detail::PixelXY from, detail::PixelXY to) {
    if (from == to) return;
    const auto way = way_through(j.pixels[j.of_end[end]], from, to);
    stroke.pixels.insert(stroke.pixels.end(), way.begin() + 1, way.end());
  };
  std::vector<std::uint8_t> used(paths.size(), 0);
  std::vector<Stroke> strokes;
  // Walks from end `start` to the far end of its path, then on through partners; closed when
  // it comes back to where it began.  An end left unpaired runs on to its junction's hub.
  auto walk = [&](std::size_t start) {
    Stroke stroke;
    const bool open = partner[start] == kNone;
    if (open) stroke.pixels.push_back(hub(j, j.of_end[start]));
    if (open) append_way(stroke, start, stroke.pixels.back(), end_pixel(start));
    std::size_t end = start;
    std::size_t joined = 0;
    while (true) {
      const std::size_t path = end / 2;
      used[path] = 1;
      ++joined;
      std::vector<detail::PixelXY> px = paths[path].pixels;
      if (end % 2 == 1) std::reverse(px.begin(), px.end());
      // The junction pixel ends the previous piece already.
      const std::size_t skip = stroke.pixels.empty() ? 0 : 1;
      stroke.pixels.insert(stroke.pixels.end(), px.begin() + static_cast<std::ptrdiff_t>(skip),
                           px.end());
      const std::size_t far = end ^ 1u;
      const std::size_t next = partner[far];
      if (next == kNone) {
        append_way(stroke, far, px.back(), hub(j, j.of_end[far]));
        break;
      }
      append_way(stroke, far, px.back(), end_pixel(next));
      if (next == start) {
        stroke.closed = true;
        stroke.pixels.pop_back();
        break;
      }
      end = next;
    }
    stroke.is_spur = joined == 1 && paths[start / 2].is_spur;
    return stroke;
  };
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (used[i] || j.internal[i]) continue;
    if (partner[2 * i] == kNone)
      strokes.push_back(walk(2 * i));
    else if (partner[2 * i + 1] == kNone)
      strokes.push_back(walk(2 * i + 1));
  }
  // What is left is joined all round into cycles.
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!used[i] && !j.internal[i]) strokes.push_back(walk(2 * i));
  return strokes;
}

}  // namespace

CenterlineResult extract_centerlines(const BinaryImage& skeleton, double min_branch_length_px,
                                     double simplify_epsilon_px, const FitOptions& fit) {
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
  std::vector<RawPath> open_paths;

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
      open_paths.push_back({path, is_spur});
    }
  }
  std::vector<CenterlinePath> joined_rings;
  if (fit.join_centerlines) {
    for (const Stroke& stroke :
         join_at_junctions(open_paths, [&](detail::PixelXY p) { return graph.degree(p) >= 3; })) {
      Points points = detail::to_points(stroke.pixels);
      if (stroke.closed && points.size() >= 3)
        joined_rings.push_back({simplify_loop(points, simplify_epsilon_px), true, false});
      else
        result.paths.push_back(
            {simplify_polyline(points, simplify_epsilon_px), false, stroke.is_spur});
    }
  } else {
    for (const RawPath& raw : open_paths)
      result.paths.push_back({simplify_polyline(detail::to_points(raw.pixels), simplify_epsilon_px),
                              false, raw.is_spur});
  }
  result.paths.insert(result.paths.end(), joined_rings.begin(), joined_rings.end());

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
