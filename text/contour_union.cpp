// Crossing test by a sweep over the edges' x ranges; the union by Clipper in integer
// coordinates of 1e-6 mm.
#include "text/contour_union.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>

namespace quorlin::text {

namespace {

using common::Vec2;

constexpr double kUnitsPerMm = 1e6;

struct Edge {
  Vec2 a, b;
  std::size_t loop = 0, index = 0, loop_size = 0;
  double min_x = 0, max_x = 0;
};

// Twice the signed area of the triangle o, a, b: its sign tells on which side of the line from o
// to a the point b lies, and 0 means on the line.
double cross(Vec2 o, Vec2 a, Vec2 b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

int sign(double v) { return (v > 0) - (v < 0); }

// Each segment's ends strictly on both sides of the other: a crossing, not a touch (so a
// loop's neighbouring edges, which share an end, never cross).
bool properly_cross(const Edge& e, const Edge& f) {
  // A sign is 0 when an end lies exactly on the other edge's line. The product is then 0 and fails
  // the strict test, which drops touches and collinear overlaps.
  const int d1 = sign(cross(e.a, e.b, f.a)), d2 = sign(cross(e.a, e.b, f.b));
  const int d3 = sign(cross(f.a, f.b, e.a)), d4 = sign(cross(f.a, f.b, e.b));
  return d1 * d2 < 0 && d3 * d4 < 0;
}

}  // namespace

bool loops_cross(const std::vector<std::vector<Vec2>>& loops) {
  std::vector<Edge> edges;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const auto& loop = loops[l];
    for (std::size_t i = 0; i < loop.size(); ++i) {
      // The modulo joins the last point to the first, so a loop of 4 points gives 4 edges. An
      // empty loop gives none.
      const Vec2 a = loop[i], b = loop[(i + 1) % loop.size()];
      edges.push_back({a, b, l, i, loop.size(), std::min(a.x, b.x), std::max(a.x, b.x)});
    }
  }
  // The order by left end is what lets the inner loop stop early: once an edge starts to the right
  // of e, all later ones do too. With e spanning x 0 to 5, an edge starting at 6 ends the search.
  // Without the sort, crossings would be missed.
  std::sort(edges.begin(), edges.end(),
            [](const Edge& e, const Edge& f) { return e.min_x < f.min_x; });
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges[i];
    const double e_min_y = std::min(e.a.y, e.b.y), e_max_y = std::max(e.a.y, e.b.y);
    for (std::size_t j = i + 1; j < edges.size() && edges[j].min_x <= e.max_x; ++j) {
      const Edge& f = edges[j];
      // Edges whose y ranges are apart cannot cross, which saves the exact test.
      if (std::max(f.a.y, f.b.y) < e_min_y || std::min(f.a.y, f.b.y) > e_max_y) continue;
      if (properly_cross(e, f)) return true;
    }
  }
  return false;
}

std::vector<std::vector<Vec2>> union_nonzero(const std::vector<std::vector<Vec2>>& loops) {
  ClipperLib::Paths subject;
  for (const auto& loop : loops) {
    ClipperLib::Path path;
    for (const Vec2& p : loop) {
      // Clipper works on integers, so coordinates are scaled and rounded to the nearest unit:
      // 1.2345678 mm becomes 1234568 and returns as 1.234568.
      path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(p.x * kUnitsPerMm)),
                        static_cast<ClipperLib::cInt>(std::llround(p.y * kUnitsPerMm)));
    }
    subject.push_back(std::move(path));
  }
  ClipperLib::Clipper clipper;
  // The last argument marks the paths as closed, which fits loops that do not repeat their first
  // point.
  clipper.AddPaths(subject, ClipperLib::ptSubject, true);
  ClipperLib::Paths solution;
  // Under the non-zero rule the direction of a loop matters: a hole survives only if it winds
  // against the loop around it. Callers must keep the loops' directions.
  clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  std::vector<std::vector<Vec2>> out;
  for (const ClipperLib::Path& path : solution) {
    std::vector<Vec2> loop;
    for (const ClipperLib::IntPoint& p : path) {
      loop.push_back(
          {static_cast<double>(p.X) / kUnitsPerMm, static_cast<double>(p.Y) / kUnitsPerMm});
    }
    // Fewer than three points enclose no area. If nothing is left, the result is empty.
    if (loop.size() >= 3) out.push_back(std::move(loop));
  }
  return out;
}

}  // namespace quorlin::text
