// Shared borders: junction corners, chains keyed by their canonical first edge, one
// simplification per chain, and the halving rounds that keep assembled loops sound.
#include "image_trace/shared_borders.h"

#include "image_trace/binarize.h"
#include "image_trace/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace quorlin::image_trace {

namespace {

using CornerId = std::int64_t;
using EdgeKey = std::pair<CornerId, CornerId>;

// Label of pixel (x, y) as far as borders go: -1 outside the image and for every label that is
// not traced, since a border against nothing painted belongs to one region only.
int label_at(const LabelImage& image, const std::array<bool, 256>& painted, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return -1;
  const std::uint8_t label = image.labels[static_cast<std::size_t>(y) * image.width + x];
  return painted[label] ? label : -1;
}

// A corner where the border must be kept for more than one region: three or more labels meet
// there, or two painted ones touch only diagonally.  Where one region meets the unpainted
// background and the image's edge, the border goes on as one.
bool is_junction(const LabelImage& image, const std::array<bool, 256>& painted, int cx, int cy) {
  const int a = label_at(image, painted, cx - 1, cy - 1), b = label_at(image, painted, cx, cy - 1);
  const int c = label_at(image, painted, cx - 1, cy), d = label_at(image, painted, cx, cy);
  // The image's own corners stay: a border along the edge must not cut them off.
  if ((cx == 0 || cx == image.width) && (cy == 0 || cy == image.height))
    return std::max({a, b, c, d}) >= 0;
  std::array<int, 4> all{a, b, c, d};
  std::sort(all.begin(), all.end());
  const auto distinct = std::unique(all.begin(), all.end()) - all.begin();
  if (distinct >= 3) return true;
  // Two regions touching only at this corner: two borders pass through it.
  return distinct == 2 && a == d && b == c && a >= 0 && b >= 0;
}

struct Chain {
  Points raw;  // canonical direction; closed chains start at their smallest corner
  bool closed = false;
  double epsilon = 0.0;
  Points simplified;
};

// A loop as the chains it is made of, each run forwards or backwards.
struct LoopPlan {
  std::vector<std::pair<std::size_t, bool>> parts;  // (chain, reversed)
  bool hole = false;
  double original_area = 0.0;
};

class ChainTable {
 public:
  ChainTable(const LabelImage& image, const std::vector<std::uint8_t>& wanted) : image_(image) {
    for (std::uint8_t label : wanted) painted_[label] = true;
  }

  LoopPlan plan(const Loop& loop) {
    LoopPlan out;
    out.hole = loop.signed_area < 0.0;
    out.original_area = loop.signed_area;
    const Points& p = loop.points;
    const std::size_t n = p.size();
    std::vector<std::size_t> nodes;
    for (std::size_t i = 0; i < n; ++i)
      if (is_junction(image_, painted_, static_cast<int>(p[i].x), static_cast<int>(p[i].y)))
        nodes.push_back(i);
    if (nodes.empty()) {
      std::size_t m = 0;
      for (std::size_t i = 1; i < n; ++i)
        if (id(p[i]) < id(p[m])) m = i;
      const bool forward = id(p[(m + 1) % n]) < id(p[(m + n - 1) % n]);
      Points raw;
      raw.reserve(n);
      for (std::size_t k = 0; k < n; ++k) raw.push_back(p[forward ? (m + k) % n : (m + n - k) % n]);
      out.parts.push_back({chain_for(std::move(raw), true), !forward});
      return out;
    }
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const std::size_t from = nodes[k];
      const std::size_t to = k + 1 < nodes.size() ? nodes[k + 1] : nodes[0] + n;
      Points run;
      run.reserve(to - from + 1);
      for (std::size_t i = from; i <= to; ++i) run.push_back(p[i % n]);
      const EdgeKey ahead{id(run[0]), id(run[1])};
      const EdgeKey back{id(run.back()), id(run[run.size() - 2])};
      const bool forward = ahead < back;
      if (!forward) std::reverse(run.begin(), run.end());
      out.parts.push_back({chain_for(std::move(run), false), !forward});
    }
    return out;
  }

  Points assemble(const LoopPlan& plan) const {
    Points out;
    for (const auto& [index, reversed] : plan.parts) {
      const Chain& chain = chains_[index];
      Points piece = chain.simplified;
      if (reversed) {
        std::reverse(piece.begin(), piece.end());
        // A closed chain keeps its start first when run the other way.
        if (chain.closed) std::rotate(piece.begin(), piece.end() - 1, piece.end());
      }
      if (!chain.closed && !piece.empty()) piece.pop_back();  // the next part starts there
      out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
  }

  void simplify_all(double epsilon) {
    for (Chain& chain : chains_) {
      chain.epsilon = epsilon;
      simplify(chain);
    }
  }

  // Halves the tolerance of every chain of plan once; false when all are at their finest.
  bool refine(const LoopPlan& plan, std::vector<std::uint8_t>& refined_this_round) {
    bool changed = false;
    for (const auto& part : plan.parts) {
      Chain& chain = chains_[part.first];
      if (refined_this_round[part.first] || chain.epsilon <= 0.0) continue;
      refined_this_round[part.first] = 1;
      chain.epsilon /= 2.0;
      simplify(chain);
      changed = true;
    }
    return changed;
  }

  // Halves the tolerance of one chain once a round; false when it is at its finest.
  bool refine_chain(std::size_t index, std::vector<std::uint8_t>& refined_this_round) {
    Chain& chain = chains_[index];
    if (refined_this_round[index] || chain.epsilon <= 0.0) return false;
    refined_this_round[index] = 1;
    chain.epsilon /= 2.0;
    simplify(chain);
    return true;
  }

  // Chains whose simplified segments cross properly (a chain may cross itself), found through
  // a grid of cells so that only segments near each other are compared.
  std::set<std::pair<std::size_t, std::size_t>> crossing_pairs() const {
    constexpr double kCellPx = 16.0;
    const int columns = static_cast<int>(std::ceil((image_.width + 1) / kCellPx));
    const int rows = static_cast<int>(std::ceil((image_.height + 1) / kCellPx));
    struct Segment {
      std::size_t chain;
      Point a, b;
    };
    std::vector<Segment> segments;
    std::vector<std::vector<std::size_t>> cells(static_cast<std::size_t>(columns) * rows);
    auto cell = [&](double v, int limit) {
      return std::clamp(static_cast<int>(std::floor(v / kCellPx)), 0, limit - 1);
    };
    for (std::size_t c = 0; c < chains_.size(); ++c) {
      const Points& p = chains_[c].simplified;
      const std::size_t count = chains_[c].closed ? p.size() : (p.empty() ? 0 : p.size() - 1);
      for (std::size_t k = 0; k < count; ++k) {
        const Segment s{c, p[k], p[(k + 1) % p.size()]};
        for (int y = cell(std::min(s.a.y, s.b.y), rows); y <= cell(std::max(s.a.y, s.b.y), rows);
             ++y)
          for (int x = cell(std::min(s.a.x, s.b.x), columns);
               x <= cell(std::max(s.a.x, s.b.x), columns); ++x)
            cells[static_cast<std::size_t>(y) * columns + x].push_back(segments.size());
        segments.push_back(s);
      }
    }
    std::set<std::pair<std::size_t, std::size_t>> pairs;
    for (const std::vector<std::size_t>& in_cell : cells)
      for (std::size_t i = 0; i < in_cell.size(); ++i)
        for (std::size_t k = i + 1; k < in_cell.size(); ++k) {
          const Segment& s = segments[in_cell[i]];
          const Segment& t = segments[in_cell[k]];
          if (detail::segments_cross_properly(s.a, s.b, t.a, t.b))
            pairs.insert(std::minmax(s.chain, t.chain));
        }
    return pairs;
  }

  std::size_t size() const { return chains_.size(); }

 private:
  CornerId id(const Point& p) const {
    return static_cast<CornerId>(p.y) * (image_.width + 1) + static_cast<CornerId>(p.x);
  }

  std::size_t chain_for(Points raw, bool closed) {
    const EdgeKey key{id(raw[0]), id(raw[1 % raw.size()])};
    auto [it, inserted] = index_.try_emplace(key, chains_.size());
    if (inserted) chains_.push_back(Chain{std::move(raw), closed, 0.0, {}});
    return it->second;
  }

  static void simplify(Chain& chain) {
    // Below this a pixel border simplified is its own corners.
    constexpr double kFinestEpsilonPx = 0.01;
    if (chain.epsilon < kFinestEpsilonPx) {
      chain.epsilon = 0.0;
      chain.simplified = chain.raw;
      return;
    }
    chain.simplified = chain.closed ? simplify_loop(chain.raw, chain.epsilon)
                                    : simplify_polyline(chain.raw, chain.epsilon);
  }

  const LabelImage& image_;
  std::array<bool, 256> painted_{};
  std::map<EdgeKey, std::size_t> index_;
  std::vector<Chain> chains_;
};

// Crossings are looked for between all borders at once; what is left to check per loop is that
// a hole still turns inward and, with keep_thin, that the loop keeps half its area.
bool loop_keeps_its_shape(const Points& points, const LoopPlan& plan, bool keep_thin) {
  const double area = shoelace(points);
  if (plan.hole ? area > 0.0 : area < 0.0) return false;
  return !keep_thin || std::fabs(area) >= 0.5 * std::fabs(plan.original_area);
}

}  // namespace

LabelImage absorb_small_regions(LabelImage image, const std::vector<std::uint8_t>& wanted,
                                double min_pixels) {
  if (min_pixels <= 0.0) return image;
  std::array<bool, 256> is_wanted{};
  for (std::uint8_t label : wanted) is_wanted[label] = true;
  const int w = image.width;
  const int h = image.height;
  const std::size_t n = image.labels.size();
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<std::int32_t> queue;
  for (std::size_t seed = 0; seed < n; ++seed) {
    const std::uint8_t label = image.labels[seed];
    if (seen[seed] || !is_wanted[label]) continue;
    queue.assign(1, static_cast<std::int32_t>(seed));
    seen[seed] = 1;
    std::array<int, 256> around{};
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const int i = queue[head];
      const int x = i % w, y = i / w;
      const std::array<std::pair<bool, int>, 4> steps{
          {{x + 1 < w, i + 1}, {x > 0, i - 1}, {y + 1 < h, i + w}, {y > 0, i - w}}};
      for (const auto& [inside, j] : steps) {
        if (!inside) continue;
        if (image.labels[j] != label) {
          ++around[image.labels[j]];
        } else if (!seen[j]) {
          seen[j] = 1;
          queue.push_back(j);
        }
      }
    }
    if (static_cast<double>(queue.size()) >= min_pixels) continue;
    const auto best = std::max_element(around.begin(), around.end());
    if (*best == 0) continue;  // the whole image is this region
    const auto to = static_cast<std::uint8_t>(best - around.begin());
    for (std::int32_t i : queue) image.labels[i] = to;
  }
  return image;
}

std::vector<ExtractedShapes> extract_shared_shapes(const LabelImage& image,
                                                   const std::vector<std::uint8_t>& wanted,
                                                   const TraceSettings& settings,
                                                   const FitOptions& fit) {
  ChainTable table(image, wanted);
  std::vector<ExtractedShapes> out(wanted.size());
  // Per label, per kept shape: the plan of its outer, then of each hole.
  std::vector<std::vector<std::vector<LoopPlan>>> plans(wanted.size());
  BinaryImage mask{image.width, image.height, {}};
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    mask.pixels.resize(image.labels.size());
    for (std::size_t i = 0; i < mask.pixels.size(); ++i)
      mask.pixels[i] = image.labels[i] == wanted[k];
    for (Shape& shape : detail::traced_shapes(mask, fit.keep_thin_strokes)) {
      const double area = std::fabs(shape.outer.signed_area);
      if (area < settings.min_area_px) {
        out[k].removed.push_back(
            RemovedRegion{std::move(shape.outer.points), RemovalReason::area, area});
        continue;
      }
      std::vector<LoopPlan> shape_plans{table.plan(shape.outer)};
      for (const Loop& hole : shape.holes) shape_plans.push_back(table.plan(hole));
      plans[k].push_back(std::move(shape_plans));
    }
  }

  table.simplify_all(settings.simplify_epsilon_px);
  bool changed = true;
  while (changed) {
    changed = false;
    std::vector<std::uint8_t> refined(table.size(), 0);
    // Two borders that cross leave a sliver and a double cover between them: only that pair
    // is simplified again.
    for (const auto& [a, b] : table.crossing_pairs()) {
      changed = table.refine_chain(a, refined) || changed;
      changed = table.refine_chain(b, refined) || changed;
    }
    for (const auto& label_plans : plans)
      for (const auto& shape_plans : label_plans)
        for (const LoopPlan& plan : shape_plans)
          if (!loop_keeps_its_shape(table.assemble(plan), plan, fit.keep_thin_strokes))
            changed = table.refine(plan, refined) || changed;
  }

  for (std::size_t k = 0; k < wanted.size(); ++k) {
    for (const auto& shape_plans : plans[k]) {
      Shape shape;
      for (std::size_t i = 0; i < shape_plans.size(); ++i) {
        Points points = table.assemble(shape_plans[i]);
        const double area = shoelace(points);
        Loop loop{std::move(points), area};
        if (i == 0)
          shape.outer = std::move(loop);
        else
          shape.holes.push_back(std::move(loop));
      }
      out[k].shapes.push_back(std::move(shape));
    }
    detail::sort_by_top_left(out[k].shapes);
  }
  return out;
}

}  // namespace quorlin::image_trace
