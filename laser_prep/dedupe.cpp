// Dedupe: kept segments are filed in a spatial grid by the cells they pass; each new segment
// asks the grid for kept segments near it, keeps those whose two ends lie within the tolerance
// of its line, projects them onto itself and removes the union of the covered intervals.  The
// pieces left over are rejoined into runs along each path.
#include "laser_prep/dedupe.h"

#include "common/bulge.h"
#include "laser_prep/spatial_grid.h"

#include <algorithm>
#include <cmath>

namespace quorlin::laser_prep {

namespace {

struct KeptSegment {
  Point a;
  Point b;
  int group;
  double bulge = 0.0;  // an arc is compared with arcs only, a line with lines only
  std::size_t path;    // index of the path it belongs to
};

struct Interval {
  double from;
  double to;
};

// Grid cells about as long as a typical segment, never finer than a few tolerances.
double cell_size(const Paths& paths, double tolerance_mm) {
  double total = 0.0;
  std::size_t count = 0;
  for (const Path& p : paths) {
    total += path_length(p);
    count += segment_count(p);
  }
  double mean = count > 0 ? total / static_cast<double>(count) : 1.0;
  return std::max({mean, 4.0 * tolerance_mm, 1e-6});
}

Point lerp(const Point& a, const Point& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The same arc within t: both ends and the middle point, in either direction (the bulge's sign
// turns with the direction, so the middle point compares as it lies).
bool same_arc(const Point& a, const Point& b, double bulge, const KeptSegment& k, double t) {
  bool forward = distance(a, k.a) <= t && distance(b, k.b) <= t;
  bool backward = distance(a, k.b) <= t && distance(b, k.a) <= t;
  if (!forward && !backward) return false;
  return distance(common::bulge_midpoint(a, b, bulge), common::bulge_midpoint(k.a, k.b, k.bulge)) <=
         t;
}

}  // namespace

DedupeResult remove_duplicates(const Paths& paths, double tolerance_mm) {
  DedupeResult result;
  if (!(tolerance_mm > 0.0)) {
    result.paths = paths;
    return result;
  }
  const double t = tolerance_mm;
  SpatialGrid grid(cell_size(paths, t));
  std::vector<KeptSegment> kept;
  std::vector<std::uint32_t> seen_stamp;
  std::vector<std::uint32_t> near;
  std::vector<Interval> covered;
  std::uint32_t stamp = 0;
  std::vector<Interval> pieces;
  std::vector<std::size_t> piece_begin;

  for (std::size_t path_index = 0; path_index < paths.size(); ++path_index) {
    const Path& path = paths[path_index];
    // A closed outline that runs over its own edge (a spike, a thin wall) is one cut as drawn:
    // taking the overlap out would open it.
    auto own = [&](const KeptSegment& k) { return path.closed && k.path == path_index; };
    std::size_t n = path.points.size();
    std::size_t segments = segment_count(path);
    // Kept pieces of each segment as parameter intervals: segment s owns
    // pieces[piece_begin[s], piece_begin[s + 1]).
    pieces.clear();
    piece_begin.assign(segments + 1, 0);
    bool touched = false;
    for (std::size_t s = 0; s < segments; ++s) {
      const Point& a = path.points[s];
      const Point& b = path.points[(s + 1) % n];
      piece_begin[s] = pieces.size();
      double length = distance(a, b);
      if (length < 1e-12) {
        pieces.push_back({0.0, 1.0});
        continue;
      }
      double bulge = bulge_at(path, s);
      if (bulge != 0.0) {
        // An arc is one cut: it goes whole when an earlier kept arc is the same arc.
        near.clear();
        grid.query_segment(a, b, t, near);
        bool duplicate = false;
        for (std::uint32_t id : near)
          if (kept[id].bulge != 0.0 && kept[id].group == path.group && !own(kept[id]) &&
              same_arc(a, b, bulge, kept[id], t))
            duplicate = true;
        if (duplicate) {
          touched = true;
          result.removed_mm += common::bulge_segment_length(a, b, bulge);
          result.removed.push_back({a, b});
          continue;
        }
        pieces.push_back({0.0, 1.0});
        std::uint32_t id = static_cast<std::uint32_t>(kept.size());
        kept.push_back({a, b, path.group, bulge, path_index});
        grid.insert_segment(a, b, t, id);
        continue;
      }
      double ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
      near.clear();
      grid.query_segment(a, b, t, near);
      ++stamp;
      covered.clear();
      for (std::uint32_t id : near) {
        if (id >= seen_stamp.size()) seen_stamp.resize(kept.size(), 0);
        if (seen_stamp[id] == stamp) continue;
        seen_stamp[id] = stamp;
        const KeptSegment& k = kept[id];
        if (k.group != path.group || k.bulge != 0.0 || own(k)) continue;
        // Both ends of the kept segment within the tolerance of this segment's line.
        double da = (k.a.x - a.x) * uy - (k.a.y - a.y) * ux;
        double db = (k.b.x - a.x) * uy - (k.b.y - a.y) * ux;
        if (std::fabs(da) > t || std::fabs(db) > t) continue;
        double pa = (k.a.x - a.x) * ux + (k.a.y - a.y) * uy;
        double pb = (k.b.x - a.x) * ux + (k.b.y - a.y) * uy;
        double from = std::max(std::min(pa, pb), 0.0), to = std::min(std::max(pa, pb), length);
        if (to - from > t) covered.push_back({from, to});
      }
      if (covered.empty()) {
        pieces.push_back({0.0, 1.0});
      } else {
        touched = true;
        std::sort(covered.begin(), covered.end(),
                  [](const Interval& x, const Interval& y) { return x.from < y.from; });
        // Complement of the union of the covered intervals; slivers shorter than t go too.
        double at = 0.0;
        double kept_length = 0.0;
        auto keep = [&](double from, double to) {
          if (to - from > t) {
            pieces.push_back({from / length, to / length});
            kept_length += to - from;
          }
        };
        for (const Interval& c : covered) {
          if (c.from > at) keep(at, c.from);
          at = std::max(at, c.to);
        }
        if (at < length) keep(at, length);
        // A piece that reaches an end of the segment keeps that exact vertex.
        for (std::size_t k = piece_begin[s]; k < pieces.size(); ++k) {
          Interval& piece = pieces[k];
          if (piece.from * length <= 1e-12) piece.from = 0.0;
          if ((1.0 - piece.to) * length <= 1e-12) piece.to = 1.0;
        }
        result.removed_mm += length - kept_length;
        // The gaps between the kept pieces are what went.
        double gap_from = 0.0;
        for (std::size_t k = piece_begin[s]; k < pieces.size(); ++k) {
          const Interval& piece = pieces[k];
          if (piece.from > gap_from)
            result.removed.push_back({lerp(a, b, gap_from), lerp(a, b, piece.from)});
          gap_from = piece.to;
        }
        if (gap_from < 1.0) result.removed.push_back({lerp(a, b, gap_from), b});
      }
      for (std::size_t k = piece_begin[s]; k < pieces.size(); ++k) {
        const Interval& piece = pieces[k];
        Point pa = piece.from == 0.0 ? a : lerp(a, b, piece.from);
        Point pb = piece.to == 1.0 ? b : lerp(a, b, piece.to);
        std::uint32_t id = static_cast<std::uint32_t>(kept.size());
        kept.push_back({pa, pb, path.group, 0.0, path_index});
        grid.insert_segment(pa, pb, t, id);
      }
    }
    piece_begin[segments] = pieces.size();
    if (seen_stamp.size() < kept.size()) seen_stamp.resize(kept.size(), 0);
    if (!touched) {
      result.paths.push_back(path);
      continue;
    }
    ++result.paths_touched;
    // Runs of pieces that follow one another without a gap.
    std::vector<Path> runs;
    bool last_reached_end = false;
    bool arcs = has_arcs(path);
    for (std::size_t s = 0; s < segments; ++s) {
      const Point& a = path.points[s];
      const Point& b = path.points[(s + 1) % n];
      for (std::size_t k = piece_begin[s]; k < piece_begin[s + 1]; ++k) {
        const Interval& piece = pieces[k];
        Point pa = piece.from == 0.0 ? a : lerp(a, b, piece.from);
        Point pb = piece.to == 1.0 ? b : lerp(a, b, piece.to);
        bool continues = !runs.empty() && piece.from == 0.0 && last_reached_end;
        if (continues) {
          runs.back().points.push_back(pb);
        } else {
          Path run;
          run.source = path.source;
          run.group = path.group;
          run.changed = true;
          run.points = {pa, pb};
          runs.push_back(std::move(run));
        }
        if (arcs) {
          std::vector<double>& bulges = runs.back().bulges;
          bulges.resize(runs.back().points.size() - 2, 0.0);
          bulges.push_back(bulge_at(path, s));
        }
        last_reached_end = piece.to == 1.0;
      }
      if (piece_begin[s] == piece_begin[s + 1]) last_reached_end = false;
    }
    // A closed path's last run that reaches its first vertex continues into the first run.
    if (path.closed && runs.size() >= 2 && last_reached_end && piece_begin[1] > piece_begin[0] &&
        pieces[piece_begin[0]].from == 0.0) {
      Path& last = runs.back();
      last.points.insert(last.points.end(), runs.front().points.begin() + 1,
                         runs.front().points.end());
      last.bulges.insert(last.bulges.end(), runs.front().bulges.begin(), runs.front().bulges.end());
      runs.front() = std::move(last);
      runs.pop_back();
    }
    for (Path& run : runs) result.paths.push_back(std::move(run));
  }
  return result;
}

}  // namespace quorlin::laser_prep
