// Bridge splitting: each closed path's directed segments go into a hash map; the first segment
// whose reverse is already there closes a pair, the path is cut into the loop between the two
// and the loop around them, and both loops are looked at again.
#include "laser_prep/bridges.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

namespace quorlin::laser_prep {

namespace {

struct SegmentKey {
  double ax, ay, bx, by, bulge;
  friend bool operator==(const SegmentKey&, const SegmentKey&) = default;
};

struct SegmentKeyHash {
  std::size_t operator()(const SegmentKey& k) const {
    std::hash<double> h;
    std::size_t out = h(k.ax);
    for (double v : {k.ay, k.bx, k.by, k.bulge}) out = out * 1000003u ^ h(v);
    return out;
  }
};

// Adding 0.0 turns -0.0 into 0.0, so equal values hash alike.
SegmentKey key_of(const Point& a, const Point& b, double bulge) {
  return {a.x + 0.0, a.y + 0.0, b.x + 0.0, b.y + 0.0, bulge + 0.0};
}

// Segments i < j of a loop (every vertex starts a segment, the last one closing) that run the
// same edge both ways, or false.
bool find_doubled_edge(const Path& path, std::size_t& i, std::size_t& j) {
  std::size_t n = path.points.size();
  std::size_t segments = n;
  if (n < 2) return false;
  // Beyond two vertices a doubled edge repeats a vertex; most outlines repeat none, and sorting
  // a copy tells that without building the map.
  if (n > 2) {
    std::vector<Point> sorted = path.points;
    std::sort(sorted.begin(), sorted.end(), [](const Point& a, const Point& b) {
      return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return false;
  }
  std::unordered_map<SegmentKey, std::size_t, SegmentKeyHash> seen;
  seen.reserve(segments);
  for (std::size_t s = 0; s < segments; ++s) {
    const Point& a = path.points[s];
    const Point& b = path.points[(s + 1) % n];
    if (a == b) continue;
    double bulge = bulge_at(path, s);
    auto it = seen.find(key_of(b, a, -bulge));
    if (it != seen.end()) {
      i = it->second;
      j = s;
      return true;
    }
    seen.emplace(key_of(a, b, bulge), s);
  }
  return false;
}

// The loop of the path's vertices listed in order, each with its own segment's bulge.
Path loop_of(const Path& path, const std::vector<std::size_t>& vertices) {
  Path loop;
  loop.closed = true;
  loop.source = path.source;
  loop.group = path.group;
  loop.changed = true;
  bool arcs = has_arcs(path);
  for (std::size_t v : vertices) {
    loop.points.push_back(path.points[v]);
    if (arcs) loop.bulges.push_back(bulge_at(path, v));
  }
  if (!has_arcs(loop)) loop.bulges.clear();
  return loop;
}

bool is_loop(const Path& loop) {
  return loop.points.size() >= 3 || (loop.points.size() == 2 && has_arcs(loop));
}

// The path as a loop to look for doubled edges in: closed, or open and ending at its start.
bool as_loop(const Path& original, Path& loop) {
  const std::vector<Point>& pts = original.points;
  bool repeated = !original.closed && pts.size() >= 3 && pts.front() == pts.back();
  if (!original.closed && !repeated) return false;
  loop = original;
  if (repeated) {
    loop.points.pop_back();
    loop.closed = true;
  }
  return true;
}

}  // namespace

bool has_bridged_paths(const Paths& paths) {
  Path loop;
  std::size_t i = 0, j = 0;
  for (const Path& path : paths)
    if (as_loop(path, loop) && find_doubled_edge(loop, i, j)) return true;
  return false;
}

BridgeSplit split_bridged_paths(const Paths& paths) {
  BridgeSplit result;
  result.paths.reserve(paths.size());
  for (const Path& original : paths) {
    // An open path that ends where it starts is a loop drawn with its first vertex repeated.
    Path path;
    std::size_t i = 0, j = 0;
    if (!as_loop(original, path) || !find_doubled_edge(path, i, j)) {
      result.paths.push_back(original);
      continue;
    }
    ++result.paths_split;
    std::vector<Path> done;
    std::vector<Path> work{path};
    while (!work.empty()) {
      Path current = std::move(work.back());
      work.pop_back();
      if (!find_doubled_edge(current, i, j)) {
        done.push_back(std::move(current));
        continue;
      }
      ++result.bridges_dropped;
      // Segment i runs p[i] -> p[i + 1] and segment j back from p[j] = p[i + 1] to p[j + 1] = p[i]:
      // the loop between them is p[i + 1] .. p[j - 1]; the one around them p[0] .. p[i - 1] with
      // p[j + 1] .. p[n - 1].
      std::size_t n = current.points.size();
      std::vector<std::size_t> inner, outer;
      for (std::size_t v = i + 1; v < j; ++v) inner.push_back(v);
      for (std::size_t v = 0; v < i; ++v) outer.push_back(v);
      for (std::size_t v = j + 1; v < n; ++v) outer.push_back(v);
      for (const std::vector<std::size_t>* part : {&outer, &inner}) {
        Path loop = loop_of(current, *part);
        if (is_loop(loop)) work.push_back(std::move(loop));
      }
    }
    // The loops came off a stack: put them back in a fixed order, the outline first.
    std::vector<double> areas;
    for (const Path& loop : done) areas.push_back(std::fabs(signed_area2(flattened_points(loop))));
    std::vector<std::size_t> order(done.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });
    for (std::size_t k : order) result.paths.push_back(std::move(done[k]));
  }
  return result;
}

}  // namespace quorlin::laser_prep
