// Glyph outlines: FreeType contours flattened, refitted as arcs, sorted into outers and holes.
#include "text/glyph_outlines.h"

#include "common/arc_fit.h"
#include "text/contour_union.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace quorlin::text {

namespace {

using common::Vec2;

// Collects the contours of one outline as chords, in millimetres, y flipped downwards.
struct Flattener {
  double mm_per_unit = 1.0;
  // In font units because curves are split before to_mm scales their points.
  double tolerance_units = 1.0;
  std::vector<std::vector<Vec2>> contours;
  // FreeType passes only the control and end points of a segment, so its start has to be
  // remembered here, unscaled and unflipped.
  Vec2 last;  // font units

  Vec2 to_mm(Vec2 p) const { return {p.x * mm_per_unit, -p.y * mm_per_unit}; }
  void add(Vec2 p) {
    contours.back().push_back(to_mm(p));
    last = p;
  }
};

Vec2 vec(const FT_Vector* v) { return {static_cast<double>(v->x), static_cast<double>(v->y)}; }

int move_to(const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  // FreeType starts each contour with this call, which is what makes contours.back() valid in add.
  // Returning 0 lets the decomposition go on.
  f->contours.emplace_back();
  f->add(vec(to));
  return 0;
}

int line_to(const FT_Vector* to, void* user) {
  static_cast<Flattener*>(user)->add(vec(to));
  return 0;
}

// Chords for a curve whose second differences reach second_diff: the chord error of n equal
// parameter steps is at most second_diff / (8 n^2) for a quadratic.
int steps_for(double second_diff, double tolerance) {
  // This solves the error bound for n and rounds up: a second difference of 150 units at a
  // tolerance of 0.2 gives sqrt(93.75), so 10 chords. A straight curve gives 0, raised to 1; the
  // cap of 256 wins over the tolerance.
  const double n = std::ceil(std::sqrt(second_diff / (8.0 * tolerance)));
  return std::clamp(static_cast<int>(n), 1, 256);
}

int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  // p0 is copied because add moves f->last on with every chord.
  const Vec2 p0 = f->last, p1 = vec(control), p2 = vec(to);
  // A quadratic's second derivative is constant, twice this difference, so one value covers the
  // whole curve.
  const double dd = std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y) * 2.0;
  const int n = steps_for(dd, f->tolerance_units);
  // Starts at 1 because p0 is already in the contour; the last step has t = 1 and lands exactly on
  // the end point.
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1.0 - t;
    f->add({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
            u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
  return 0;
}

int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  const Vec2 p0 = f->last, p1 = vec(c1), p2 = vec(c2), p3 = vec(to);
  // A cubic's second derivative is six times a blend of these two differences, so six times the
  // longer one bounds it and steps_for applies here too.
  const double dd = 6.0 * std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                                   std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
  const int n = steps_for(dd, f->tolerance_units);
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1.0 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    f->add({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
  return 0;
}

bool inside(const std::vector<Vec2>& loop, Vec2 p) {
  bool in = false;
  // Casts a ray to the right of p and flips the answer at each edge it crosses. The first test is
  // false for horizontal edges, so the division never sees b.y equal to a.y. Starting j at the
  // last point closes the loop, whether or not its first point is repeated.
  for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const Vec2 a = loop[i], b = loop[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
      in = !in;
    }
  }
  return in;
}

common::ArcPolyline reversed(const common::ArcPolyline& line) {
  common::ArcPolyline out;
  out.points.assign(line.points.rbegin(), line.points.rend());
  const std::size_t segments = line.points.empty() ? 0 : line.points.size() - 1;
  // Bulges belong to segments, so they are reversed as well, and change sign to keep each arc on
  // its side: A, B, C with 0.5 and 0.2 becomes C, B, A with -0.2 and -0.5.
  for (std::size_t i = segments; i-- > 0;) out.bulges.push_back(-common::bulge_at(line, i));
  return out;
}

// A closed chord loop refitted as lines and arcs, turned to the wanted sign of area.
common::ArcPolyline fitted_loop(std::vector<Vec2> points, bool positive) {
  // The loop must have points; clean_contours drops those with fewer than three before the loops
  // get here.
  if (points.front() != points.back()) points.push_back(points.front());
  // The two errors add up, so flattening's 0.002 mm leaves 0.008 mm of the 0.01 mm for the fit.
  common::ArcPolyline line = common::fit_arcs(points, kArcToleranceMm - kFlattenToleranceMm);
  // Gives every segment a bulge, 0 meaning straight.
  line.bulges.resize(line.points.size() - 1, 0.0);
  return (loop_area(points) > 0) == positive ? line : reversed(line);
}

common::ArcPolyline moved(const common::ArcPolyline& line, Vec2 by) {
  common::ArcPolyline out = line;
  // A bulge does not depend on position, so only the points change.
  for (Vec2& p : out.points) p = {p.x + by.x, p.y + by.y};
  return out;
}

}  // namespace

double loop_area(const std::vector<Vec2>& points) {
  double twice = 0.0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    twice += points[i].x * points[i + 1].y - points[i + 1].x * points[i].y;
  }
  // Adds the edge from the last point to the first. If the loop already repeats its first point
  // this adds 0, so both forms give the same area. The corners (0,0), (2,0), (2,1), (0,1) sum to
  // 4, an area of 2.
  if (!points.empty())
    twice += points.back().x * points.front().y - points.front().x * points.back().y;
  return twice / 2.0;
}

std::vector<std::vector<Vec2>> clean_contours(std::vector<std::vector<Vec2>> chords) {
  std::vector<std::vector<Vec2>> contours;
  for (auto& c : chords) {
    if (c.size() >= 3 && std::abs(loop_area(c)) > 1e-12) contours.push_back(std::move(c));
  }
  // Loops that do not cross keep their points and skip the union.
  if (!loops_cross(contours)) return contours;
  contours = union_nonzero(contours);
  // The union makes new loops that have not been through the area test above.
  std::erase_if(contours, [](const auto& c) { return std::abs(loop_area(c)) <= 1e-12; });
  return contours;
}

std::vector<Outline> outlines_of_contours(std::vector<std::vector<Vec2>> chords) {
  const std::vector<std::vector<Vec2>> contours = clean_contours(std::move(chords));
  // Even-odd depth: how many other contours hold a contour's first point.
  std::vector<int> depth(contours.size(), 0);
  for (std::size_t i = 0; i < contours.size(); ++i) {
    for (std::size_t j = 0; j < contours.size(); ++j) {
      // One point is enough to place a whole contour only because the cleaned loops do not cross.
      if (i != j && inside(contours[j], contours[i].front())) ++depth[i];
    }
  }
  std::vector<Outline> outlines;
  std::vector<std::size_t> outline_of(contours.size(), 0);
  for (std::size_t i = 0; i < contours.size(); ++i) {
    // Even depths are solid. In a ringed R the ring is 0, the space inside it 1, the R 2 and the
    // R's counter 3, so ring and R become separate outlines.
    if (depth[i] % 2 != 0) continue;
    outline_of[i] = outlines.size();
    outlines.push_back({fitted_loop(contours[i], true), {}});
  }
  // A second pass, because a font may list a hole before the loop around it. Only entries of
  // outline_of for even depths are read, and those are all set by now.
  for (std::size_t i = 0; i < contours.size(); ++i) {
    if (depth[i] % 2 == 0) continue;
    // The hole belongs to the smallest outer loop one level up that holds it.
    std::size_t best = contours.size();
    for (std::size_t j = 0; j < contours.size(); ++j) {
      if (depth[j] != depth[i] - 1 || !inside(contours[j], contours[i].front())) continue;
      if (best == contours.size() ||
          std::abs(loop_area(contours[j])) < std::abs(loop_area(contours[best]))) {
        best = j;
      }
    }
    if (best == contours.size()) continue;
    outlines[outline_of[best]].holes.push_back(fitted_loop(contours[i], false));
  }
  return outlines;
}

std::vector<std::vector<Vec2>> glyph_contours(FaceSet& faces, std::size_t face, unsigned glyph_id,
                                              double size_mm) {
  FT_Face ft = faces.freetype(face);
  // FT_LOAD_NO_SCALE keeps the coordinates in font units, which the scale below relies on. A glyph
  // that fails to load or has no outline format yields no contours and so draws nothing.
  if (FT_Load_Glyph(ft, glyph_id, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return {};
  }
  Flattener flattener;
  flattener.mm_per_unit = size_mm / faces.units_per_em(face);
  // At 10 mm and 1000 units per em a unit is 0.01 mm, so 0.002 mm becomes 0.2 units.
  flattener.tolerance_units = kFlattenToleranceMm / flattener.mm_per_unit;
  FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
  FT_Outline_Decompose(&ft->glyph->outline, &funcs, &flattener);
  // A member of a local is not moved implicitly on return, so this avoids a copy.
  return std::move(flattener.contours);
}

std::vector<Outline> outline_glyph(FaceSet& faces, std::size_t face, unsigned glyph_id,
                                   double size_mm) {
  return outlines_of_contours(glyph_contours(faces, face, glyph_id, size_mm));
}

std::vector<std::vector<Vec2>> turned_by_depth(std::vector<std::vector<Vec2>> contours) {
  std::vector<bool> hole(contours.size(), false);
  for (std::size_t i = 0; i < contours.size(); ++i) {
    for (std::size_t j = 0; j < contours.size(); ++j) {
      // Only the parity of the depth matters here, so it is toggled rather than counted.
      if (i != j && inside(contours[j], contours[i].front())) hole[i] = !hole[i];
    }
  }
  for (std::size_t i = 0; i < contours.size(); ++i) {
    // Reverses an outer loop whose area is not positive and a hole whose area is.
    if ((loop_area(contours[i]) > 0) == hole[i])
      std::reverse(contours[i].begin(), contours[i].end());
  }
  return contours;
}

namespace {

struct Box {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  // Tells a glyph without points from one whose box really is a point at the origin.
  bool empty = true;
};

Box box_of(const std::vector<std::vector<Vec2>>& loops, Vec2 at) {
  Box box;
  for (const auto& loop : loops) {
    for (const Vec2& p : loop) {
      const double x = p.x + at.x, y = p.y + at.y;
      if (box.empty) {
        box = {x, y, x, y, false};
        continue;
      }
      box.min_x = std::min(box.min_x, x);
      box.min_y = std::min(box.min_y, y);
      box.max_x = std::max(box.max_x, x);
      box.max_y = std::max(box.max_y, y);
    }
  }
  return box;
}

// Strict comparisons: boxes that only share an edge do not overlap, and an empty box overlaps
// nothing.
bool overlap(const Box& a, const Box& b) {
  return !a.empty && !b.empty && a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y &&
         b.min_y < a.max_y;
}

std::vector<std::vector<Vec2>> placed(const std::vector<std::vector<Vec2>>& loops, Vec2 at) {
  std::vector<std::vector<Vec2>> out = loops;
  for (auto& loop : out) {
    for (Vec2& p : loop) p = {p.x + at.x, p.y + at.y};
  }
  return out;
}

// Finds the representative of i's group and shortens the path by pointing visited entries at their
// grandparents, so it writes to parent even when only asked. With 3→2→1→0, root of 3 sets
// parent[3] to 1 and returns 0.
std::size_t root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

}  // namespace

std::vector<Outline> outline_shaped_text(const ShapedText& shaped, double size_mm, FaceSet& faces) {
  struct Glyph {
    std::vector<std::vector<Vec2>> contours;  // clean and oriented, at the glyph's origin
    std::vector<Outline> outlines;
    Box box;  // of the contours, at the origin
  };
  using Key = std::pair<std::size_t, unsigned>;
  // Glyphs are pointed to from the vector below, so this must be a container that does not move
  // its elements on insertion, as std::map guarantees.
  std::map<Key, Glyph> seen;
  std::vector<Key> keys;
  std::vector<const Glyph*> glyphs;
  std::vector<Vec2> origins;
  std::vector<Box> boxes;
  for (const ShapedGlyph& glyph : shaped.glyphs) {
    const auto key = std::make_pair(glyph.face, glyph.glyph_id);
    auto it = seen.find(key);
    if (it == seen.end()) {
      Glyph g;
      std::vector<std::vector<Vec2>> chords =
          glyph_contours(faces, glyph.face, glyph.glyph_id, size_mm);
      // Passes a copy of the chords, since the next line consumes them. The fitted outlines serve
      // glyphs that stand alone, the chord contours the crossing tests and unions.
      g.outlines = outlines_of_contours(chords);
      g.contours = turned_by_depth(clean_contours(std::move(chords)));
      g.box = box_of(g.contours, {0, 0});
      it = seen.emplace(key, std::move(g)).first;
    }
    glyphs.push_back(&it->second);
    keys.push_back(key);
    origins.push_back({glyph.x_mm, glyph.y_mm});
    Box box = it->second.box;
    box.min_x += glyph.x_mm, box.max_x += glyph.x_mm;
    box.min_y += glyph.y_mm, box.max_y += glyph.y_mm;
    boxes.push_back(box);
  }
  // Whether two glyphs cross depends only on which they are and how far apart: a text that
  // repeats a pair tests it once.
  std::map<std::tuple<Key, Key, double, double>, bool> crossing;
  auto cross = [&](std::size_t i, std::size_t j) {
    // Glyph j is placed relative to i, so the same pair at the same distance shares an entry
    // anywhere in the text. The distances are compared exactly; one that differs by rounding is
    // just tested again.
    const double dx = origins[j].x - origins[i].x, dy = origins[j].y - origins[i].y;
    const auto key = std::make_tuple(keys[i], keys[j], dx, dy);
    auto it = crossing.find(key);
    if (it == crossing.end()) {
      std::vector<std::vector<Vec2>> both = glyphs[i]->contours;
      for (auto& loop : placed(glyphs[j]->contours, {dx, dy})) both.push_back(std::move(loop));
      it = crossing.emplace(key, loops_cross(both)).first;
    }
    return it->second;
  };
  // Glyphs whose outlines cross (joined script letters, tight kerning, a mark over its letter)
  // are unioned into one outline; every other glyph keeps the outlines it was fitted with.
  std::vector<std::size_t> parent(glyphs.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  // Candidates by a sweep over the boxes' left sides: only boxes that overlap in x meet.
  std::vector<std::size_t> by_left;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // Blank glyphs such as spaces stay out of the sweep and remain groups of their own.
    if (!boxes[i].empty) by_left.push_back(i);
  }
  std::sort(by_left.begin(), by_left.end(), [&](std::size_t a, std::size_t b) {
    return boxes[a].min_x < boxes[b].min_x || (boxes[a].min_x == boxes[b].min_x && a < b);
  });
  for (std::size_t k = 0; k < by_left.size(); ++k) {
    for (std::size_t m = k + 1; m < by_left.size(); ++m) {
      // The boxes are sorted by left side, so all later ones start at least as far right. With x
      // ranges 0–5, 4–9 and 5–8, the first meets the second and stops at the third.
      if (boxes[by_left[m]].min_x >= boxes[by_left[k]].max_x) break;
      // Back to text order, so that a repeated pair gives the same key whichever box lies further
      // left.
      const std::size_t i = std::min(by_left[k], by_left[m]), j = std::max(by_left[k], by_left[m]);
      // Glyphs already in one group need no crossing test, the costly step here.
      if (!overlap(boxes[i], boxes[j]) || root(parent, i) == root(parent, j)) continue;
      // Joins whole groups: if a crosses b and b crosses c, all three are unioned together even
      // when a and c are apart.
      if (cross(i, j)) parent[root(parent, j)] = root(parent, i);
    }
  }
  std::vector<Outline> out;
  std::vector<bool> done(glyphs.size(), false);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (done[i]) continue;
    std::vector<std::size_t> members;
    // Starting at i is enough, since an earlier member would have marked i as done. Groups
    // therefore come out in the order of their first glyphs.
    for (std::size_t j = i; j < glyphs.size(); ++j) {
      if (root(parent, j) == root(parent, i)) members.push_back(j);
    }
    for (std::size_t j : members) done[j] = true;
    if (members.size() == 1) {
      for (const Outline& outline : glyphs[i]->outlines) {
        Outline moved_outline{moved(outline.outer, origins[i]), {}};
        for (const auto& hole : outline.holes)
          moved_outline.holes.push_back(moved(hole, origins[i]));
        out.push_back(std::move(moved_outline));
      }
      continue;
    }
    std::vector<std::vector<Vec2>> contours;
    for (std::size_t j : members) {
      for (auto& loop : placed(glyphs[j]->contours, origins[j]))
        contours.push_back(std::move(loop));
    }
    // The union counts windings, which is why the contours were turned by depth: ink over ink
    // counts 2 and stays filled, and ink over another glyph's hole counts 1 - 1 + 1 = 1 and fills
    // it. With opposite directions, ink over ink would cancel to 0. The contours are already
    // placed, so the result needs no move.
    for (Outline& o : outlines_of_contours(union_nonzero(contours))) out.push_back(std::move(o));
  }
  return out;
}

}  // namespace quorlin::text
