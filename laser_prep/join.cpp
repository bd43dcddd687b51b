// Join: the free ends of open paths go into a spatial grid with cells of the tolerance, so
// candidate pairs come from neighbouring cells only.  The pairs are sorted by distance and
// accepted greedily (each end once), a union-find tells a join of two chains from the
// closing of one.  Chains are then walked end to end and written out.
#include "laser_prep/join.h"

#include "laser_prep/spatial_grid.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>

namespace quorlin::laser_prep {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct Candidate {
  bool doubles_back;  // the two paths leave the joint in the same direction (overlap)
  double distance_mm;
  std::uint32_t end_a;
  std::uint32_t end_b;
};

struct UnionFind {
  std::vector<std::uint32_t> parent;
  explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
  std::uint32_t find(std::uint32_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
};

Point midpoint(const Point& a, const Point& b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }

// The open arc path as its ends (and middle, past half a circle) with bulges, run the way its
// points run.
Path as_bulged_arc(const Path& path) {
  const Curve& c = *path.curve;
  constexpr double kPi = 3.14159265358979323846;
  double sweep_deg = std::fmod(c.ccw ? c.end_deg - c.start_deg : c.start_deg - c.end_deg, 360.0);
  if (sweep_deg <= 0.0) sweep_deg += 360.0;
  const double sweep = (c.ccw ? 1.0 : -1.0) * sweep_deg * kPi / 180.0;
  const int pieces = std::abs(sweep) > kPi ? 2 : 1;
  const double start = c.start_deg * kPi / 180.0;
  Path out = path;
  out.curve.reset();
  out.points.clear();
  for (int i = 0; i <= pieces; ++i) {
    const double a = start + sweep * i / pieces;
    out.points.push_back(
        {c.center.x + c.radius_mm * std::cos(a), c.center.y + c.radius_mm * std::sin(a)});
  }
  out.bulges.assign(static_cast<std::size_t>(pieces), std::tan(sweep / pieces / 4.0));
  if (!path.points.empty() && distance(path.points.front(), out.points.back()) <
                                  distance(path.points.front(), out.points.front()))
    reverse_path(out);
  return out;
}

}  // namespace

JoinResult join_paths_keeping_arcs(const Paths& paths, double tolerance_mm) {
  Paths bulged = paths;
  std::multimap<std::size_t, std::size_t> arcs_of_source;  // source -> index of an arc path
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Path& p = paths[i];
    if (p.closed || !p.curve || p.curve->full_circle || !(p.curve->radius_mm > 0.0)) continue;
    bulged[i] = as_bulged_arc(p);
    arcs_of_source.emplace(p.source, i);
  }
  JoinResult result = join_paths(bulged, tolerance_mm);
  // An arc that joined nothing passes through join_paths unchanged: it gets its curve back.
  for (Path& p : result.paths) {
    if (p.changed) continue;
    auto [first, last] = arcs_of_source.equal_range(p.source);
    for (auto it = first; it != last; ++it)
      if (p == bulged[it->second]) {
        p = paths[it->second];
        break;
      }
  }
  return result;
}

JoinResult join_paths(const Paths& paths, double tolerance_mm) {
  JoinResult result;
  if (!(tolerance_mm > 0.0)) {
    result.paths = paths;
    return result;
  }
  // Open paths with two ends; end 2k is the start and 2k + 1 the end of open path k.
  std::vector<std::uint32_t> open;
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!paths[i].closed && paths[i].points.size() >= 2)
      open.push_back(static_cast<std::uint32_t>(i));
  auto end_point = [&](std::uint32_t end) {
    const Path& p = paths[open[end / 2]];
    return (end % 2 == 0) ? p.points.front() : p.points.back();
  };

  // Unit direction from an end into its path.
  auto direction_in = [&](std::uint32_t end) {
    const std::vector<Point>& pts = paths[open[end / 2]].points;
    Point from = end % 2 == 0 ? pts.front() : pts.back();
    Point to = end % 2 == 0 ? pts[1] : pts[pts.size() - 2];
    double len = distance(from, to);
    return len > 0.0 ? Point{(to.x - from.x) / len, (to.y - from.y) / len} : Point{0.0, 0.0};
  };
  auto doubles_back = [&](std::uint32_t a, std::uint32_t b) {
    Point da = direction_in(a), db = direction_in(b);
    return da.x * db.x + da.y * db.y > 0.999;
  };

  SpatialGrid grid(tolerance_mm);
  grid.reserve(open.size() * 2);
  for (std::uint32_t end = 0; end < open.size() * 2; ++end) grid.insert_point(end_point(end), end);

  std::vector<Candidate> candidates;
  std::vector<std::uint32_t> near;
  for (std::uint32_t end = 0; end < open.size() * 2; ++end) {
    Point p = end_point(end);
    near.clear();
    grid.query_segment(p, p, tolerance_mm, near);
    for (std::uint32_t other : near) {
      if (other <= end) continue;
      if (paths[open[other / 2]].group != paths[open[end / 2]].group) continue;
      double d = distance(p, end_point(other));
      if (d <= tolerance_mm) candidates.push_back({doubles_back(end, other), d, end, other});
    }
  }
  // Joints that would turn straight back over a repeated line come last, so that a line drawn
  // twice does not pair up with its copy ahead of the outline it belongs to.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.doubles_back, a.distance_mm, a.end_a, a.end_b) <
           std::tie(b.doubles_back, b.distance_mm, b.end_a, b.end_b);
  });

  std::vector<std::uint32_t> partner(open.size() * 2, kNone);
  UnionFind chains(open.size());
  std::vector<std::size_t> vertices(open.size());
  std::vector<bool> closed(open.size(), false);
  // A chain with an arc closes on two vertices too (two half circles make a circle).
  std::vector<bool> arcs(open.size(), false);
  for (std::size_t k = 0; k < open.size(); ++k) {
    vertices[k] = paths[open[k]].points.size();
    arcs[k] = has_arcs(paths[open[k]]);
  }
  for (const Candidate& c : candidates) {
    if (partner[c.end_a] != kNone || partner[c.end_b] != kNone) continue;
    std::uint32_t ra = chains.find(c.end_a / 2), rb = chains.find(c.end_b / 2);
    if (ra == rb) {
      // Closing merges the chain's two end vertices into one.
      if (vertices[ra] - 1 < (arcs[ra] ? 2u : 3u)) continue;
      vertices[ra] -= 1;
      closed[ra] = true;
      ++result.closed;
    } else {
      chains.parent[rb] = ra;
      arcs[ra] = arcs[ra] || arcs[rb];
      vertices[ra] += vertices[rb] - 1;
      ++result.joined;
    }
    partner[c.end_a] = c.end_b;
    partner[c.end_b] = c.end_a;
  }

  // Position in `open` of every path, to find chains while copying paths in order.
  std::vector<std::uint32_t> open_index(paths.size(), kNone);
  for (std::uint32_t k = 0; k < open.size(); ++k) open_index[open[k]] = k;
  std::vector<bool> done(open.size(), false);

  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::uint32_t k = open_index[i];
    if (k == kNone || (partner[2 * k] == kNone && partner[2 * k + 1] == kNone)) {
      result.paths.push_back(paths[i]);
      continue;
    }
    if (done[k]) continue;
    bool is_closed = closed[chains.find(k)];
    // The end the walk starts from: k's start for a closed chain, else the free end reached by
    // walking back from k's start (so that k keeps its direction).
    std::uint32_t first_end = 2 * k;
    if (!is_closed) {
      while (partner[first_end] != kNone) first_end = partner[first_end] ^ 1u;
    }
    Path chain;
    chain.source = paths[i].source;
    chain.group = paths[i].group;
    chain.changed = true;
    chain.closed = is_closed;
    // Bulges are carried only when a member has arcs, so straight chains stay as they were.
    bool chain_arcs = arcs[chains.find(k)];
    std::uint32_t enter = first_end;
    while (true) {
      std::uint32_t m = enter / 2;
      done[m] = true;
      const std::vector<Point>& pts = paths[open[m]].points;
      bool reversed = enter % 2 == 1;
      const Point& first = reversed ? pts.back() : pts.front();
      if (chain.points.empty())
        chain.points.push_back(first);
      else
        chain.points.back() = midpoint(chain.points.back(), first);
      if (reversed)
        chain.points.insert(chain.points.end(), pts.rbegin() + 1, pts.rend());
      else
        chain.points.insert(chain.points.end(), pts.begin() + 1, pts.end());
      if (chain_arcs) {
        Path member = paths[open[m]];
        member.bulges.resize(segment_count(member), 0.0);
        if (reversed) reverse_path(member);
        chain.bulges.insert(chain.bulges.end(), member.bulges.begin(), member.bulges.end());
      }
      std::uint32_t next = partner[enter ^ 1u];
      if (next == kNone || next == first_end) break;
      enter = next;
    }
    if (is_closed) {
      chain.points.front() = midpoint(chain.points.front(), chain.points.back());
      chain.points.pop_back();
    }
    result.paths.push_back(std::move(chain));
  }
  return result;
}

}  // namespace quorlin::laser_prep
