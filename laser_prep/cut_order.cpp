// Cut order: the entry candidates (every vertex of a closed path, the first vertex of an open
// one) of the paths that may be cut next live in a grid of about one path per cell; the nearest
// one is found by searching rings of cells outward until no nearer candidate can remain.  A path
// joins the grid once every path inside it is cut.
#include "laser_prep/cut_order.h"

#include "laser_prep/nesting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace quorlin::laser_prep {

namespace {

struct Candidate {
  Point at;
  std::uint32_t path;
  std::uint32_t vertex;
};

// A dense grid over the drawing's bounding box; cells hold candidate indices.
class CandidateGrid {
 public:
  CandidateGrid(const Box& box, std::size_t paths) : box_(box) {
    double w = std::max(box.x2 - box.x1, 1e-6), h = std::max(box.y2 - box.y1, 1e-6);
    double cells = std::max<double>(static_cast<double>(paths), 1.0);
    // Cells no narrower than the longer side over their number, so that a long thin drawing
    // still has about as many cells as paths.
    cell_ = std::max({std::sqrt(w * h / cells), std::max(w, h) / cells, 1e-6});
    nx_ = static_cast<long long>(std::floor(w / cell_)) + 1;
    ny_ = static_cast<long long>(std::floor(h / cell_)) + 1;
    cells_.resize(static_cast<std::size_t>(nx_ * ny_));
  }

  void add(std::uint32_t candidate, const Point& at) {
    cells_[index(cx(at.x), cy(at.y))].push_back(candidate);
    ++count_;
  }

  void remove(std::uint32_t candidate, const Point& at) {
    std::vector<std::uint32_t>& cell = cells_[index(cx(at.x), cy(at.y))];
    auto it = std::find(cell.begin(), cell.end(), candidate);
    if (it != cell.end()) {
      *it = cell.back();
      cell.pop_back();
      --count_;
    }
  }

  // The nearest candidate to p (ties: lowest path, then lowest vertex), or false when empty.
  template <typename Better>
  bool nearest(const Point& p, const std::vector<Candidate>& all, Better better,
               std::uint32_t& found) const {
    if (count_ == 0) return false;
    long long px = std::clamp<long long>(cx(p.x), 0, nx_ - 1);
    long long py = std::clamp<long long>(cy(p.y), 0, ny_ - 1);
    // Distance from p to the grid, so rings are measured from where p actually is.
    double outside = std::hypot(std::max({box_.x1 - p.x, 0.0, p.x - box_.x2}),
                                std::max({box_.y1 - p.y, 0.0, p.y - box_.y2}));
    bool have = false;
    double best = 0.0;
    long long max_ring = std::max(nx_, ny_);
    for (long long ring = 0; ring <= max_ring; ++ring) {
      // Every candidate outside ring r - 1 is at least (r - 1) cells away from p.
      if (have && outside + (ring - 1) * cell_ > best) break;
      for (long long iy = py - ring; iy <= py + ring; ++iy) {
        if (iy < 0 || iy >= ny_) continue;
        bool edge_row = iy == py - ring || iy == py + ring;
        long long step = edge_row ? 1 : 2 * ring;
        for (long long ix = px - ring; ix <= px + ring; ix += std::max(step, 1LL)) {
          if (ix < 0 || ix >= nx_) continue;
          for (std::uint32_t c : cells_[index(ix, iy)]) {
            double d = distance(p, all[c].at);
            if (!have || d < best || (d == best && better(c, found))) {
              have = true;
              best = d;
              found = c;
            }
          }
        }
      }
    }
    return have;
  }

 private:
  long long cx(double x) const {
    return std::clamp<long long>(static_cast<long long>(std::floor((x - box_.x1) / cell_)), 0,
                                 nx_ - 1);
  }
  long long cy(double y) const {
    return std::clamp<long long>(static_cast<long long>(std::floor((y - box_.y1) / cell_)), 0,
                                 ny_ - 1);
  }
  std::size_t index(long long ix, long long iy) const {
    return static_cast<std::size_t>(iy * nx_ + ix);
  }

  Box box_;
  double cell_ = 1.0;
  long long nx_ = 1, ny_ = 1;
  std::vector<std::vector<std::uint32_t>> cells_;
  std::size_t count_ = 0;
};

void apply_direction(Path& path, CutDirection direction) {
  if (direction == CutDirection::keep || !path.closed || path.points.size() < 3) return;
  // With y down, a positive signed area runs clockwise on screen.
  bool clockwise = signed_area2(path.points) > 0.0;
  if (clockwise != (direction == CutDirection::clockwise)) {
    reverse_path(path);
    path.changed = true;
  }
}

// Whether every path comes after all the paths it contains.
bool inner_first(const Paths& paths, const Nesting& nesting) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    int c = nesting.container[i];
    if (c != kNoContainer && static_cast<std::size_t>(c) < i) return false;
  }
  return true;
}

// The paths in their given order, each closed one starting at its vertex nearest the head.
Paths given_order_with_nearest_starts(const Paths& paths, CutDirection direction) {
  Paths out;
  out.reserve(paths.size());
  Point head{0.0, 0.0};
  for (const Path& original : paths) {
    Path path = original;
    if (path.closed && path.points.size() > 1) {
      std::size_t best = 0;
      for (std::size_t v = 1; v < path.points.size(); ++v)
        if (distance(head, path.points[v]) < distance(head, path.points[best])) best = v;
      if (best != 0) {
        rotate_closed(path, best);
        path.changed = true;
      }
    }
    apply_direction(path, direction);
    if (!path.points.empty()) head = exit_point(path);
    out.push_back(std::move(path));
  }
  return out;
}

}  // namespace

OrderResult order_for_cutting(const Paths& paths, CutDirection direction) {
  OrderResult result;
  result.travel_before_mm = travel_length(paths);
  std::size_t n = paths.size();
  Nesting nesting = find_nesting(paths);
  std::vector<int> waiting(n, 0);  // contained paths not yet cut
  for (std::size_t i = 0; i < n; ++i)
    if (nesting.container[i] != kNoContainer)
      ++waiting[static_cast<std::size_t>(nesting.container[i])];

  std::vector<Candidate> candidates;
  std::vector<std::uint32_t> first_candidate(n + 1, 0);
  std::vector<Point> all_points;
  for (std::size_t i = 0; i < n; ++i) {
    first_candidate[i] = static_cast<std::uint32_t>(candidates.size());
    const Path& p = paths[i];
    std::size_t entries = p.closed ? p.points.size() : std::min<std::size_t>(p.points.size(), 1);
    for (std::size_t v = 0; v < entries; ++v) {
      candidates.push_back(
          {p.points[v], static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(v)});
      all_points.push_back(p.points[v]);
    }
  }
  first_candidate[n] = static_cast<std::uint32_t>(candidates.size());
  all_points.push_back({0.0, 0.0});
  CandidateGrid grid(bounding_box(all_points), n);
  auto make_available = [&](std::size_t i) {
    for (std::uint32_t c = first_candidate[i]; c < first_candidate[i + 1]; ++c)
      grid.add(c, candidates[c].at);
  };
  for (std::size_t i = 0; i < n; ++i)
    if (waiting[i] == 0) make_available(i);

  auto better = [&](std::uint32_t a, std::uint32_t b) {
    return std::tie(candidates[a].path, candidates[a].vertex) <
           std::tie(candidates[b].path, candidates[b].vertex);
  };
  std::vector<bool> cut(n, false);
  Point head{0.0, 0.0};
  result.paths.reserve(n);
  std::uint32_t found = 0;
  while (grid.nearest(head, candidates, better, found)) {
    std::size_t i = candidates[found].path;
    std::size_t v = candidates[found].vertex;
    for (std::uint32_t c = first_candidate[i]; c < first_candidate[i + 1]; ++c)
      grid.remove(c, candidates[c].at);
    cut[i] = true;
    Path path = paths[i];
    if (path.closed && v != 0) {
      rotate_closed(path, v);
      path.changed = true;
    }
    apply_direction(path, direction);
    head = exit_point(path);
    result.paths.push_back(std::move(path));
    int container = nesting.container[i];
    if (container != kNoContainer && --waiting[static_cast<std::size_t>(container)] == 0)
      make_available(static_cast<std::size_t>(container));
  }
  // Paths without points have no candidates; they keep their relative order at the end.
  for (std::size_t i = 0; i < n; ++i)
    if (!cut[i]) result.paths.push_back(paths[i]);
  result.travel_after_mm = travel_length(result.paths);

  // Greedy nearest neighbour can lose to the given order; when the given order already cuts
  // inner paths first, it competes too (with the same start vertex choice).
  if (inner_first(paths, nesting)) {
    Paths kept = given_order_with_nearest_starts(paths, direction);
    double kept_travel = travel_length(kept);
    if (kept_travel < result.travel_after_mm) {
      result.paths = std::move(kept);
      result.travel_after_mm = kept_travel;
    }
  }
  return result;
}

}  // namespace quorlin::laser_prep
