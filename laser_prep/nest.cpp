// The nester's geometry and search.  With clipper_adapter.cpp, the one other file that includes
// the Clipper header: the no-fit polygons are computed, cached and combined in Clipper's integer
// coordinates throughout, so a layout evaluation converts nothing back and forth.
#include "laser_prep/nest.h"

#include "laser_prep/nest_outline.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>

namespace quorlin::laser_prep {

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using IPath = ClipperLib::Path;
using IPaths = ClipperLib::Paths;

// Integer units per millimetre: 300 mm sheets stay far below Clipper's fast range.
constexpr double kUnitsPerMm = 1e5;
// Forbidden regions shrink by this many units so that an exact fit keeps a little area.
constexpr cInt kHairUnits = 3;
// Layouts evaluated between two looks at the clock.
constexpr int kBatch = 6;
// Notches no deeper than this share of a part's box diagonal are filled in its spacing outline:
// a gear's tooth gaps, a panel's fingers, not a letter's inner corner.
constexpr double kShallowNotchShare = 0.06;

struct Orientation {
  double angle_deg = 0.0;
  bool mirrored = false;
};

Point transform(const Point& p, const Orientation& o) {
  Point m{o.mirrored ? -p.x : p.x, p.y};
  // Quarter turns exactly, so that turned integer outlines meet exactly.
  double a = std::fmod(o.angle_deg, 360.0);
  if (a == 0.0) return m;
  if (a == 90.0) return {-m.y, m.x};
  if (a == 180.0) return {-m.x, -m.y};
  if (a == 270.0) return {m.y, -m.x};
  double r = a * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
  return {m.x * c - m.y * s, m.x * s + m.y * c};
}

IntPoint to_units(const Point& p) {
  return {static_cast<cInt>(std::llround(p.x * kUnitsPerMm)),
          static_cast<cInt>(std::llround(p.y * kUnitsPerMm))};
}

IPath int_polygon(const Polygon& polygon, const Orientation& o, bool outer) {
  IPath out;
  out.reserve(polygon.size());
  for (const Point& p : polygon) out.push_back(to_units(transform(p, o)));
  ClipperLib::CleanPolygon(out, 1.0);
  if (ClipperLib::Orientation(out) != outer) ClipperLib::ReversePath(out);
  return out;
}

IPaths offset_paths(const IPaths& paths, double delta_units) {
  if (delta_units == 0.0) return paths;
  ClipperLib::ClipperOffset offset(2.0);
  offset.AddPaths(paths, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
  IPaths out;
  offset.Execute(out, delta_units);
  return out;
}

IPaths union_of(const IPaths& paths) {
  ClipperLib::Clipper c;
  c.AddPaths(paths, ClipperLib::ptSubject, true);
  IPaths out;
  c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}

IPath translated(const IPath& path, IntPoint by) {
  IPath out(path);
  for (IntPoint& p : out) {
    p.X += by.X;
    p.Y += by.Y;
  }
  return out;
}

struct IBox {
  cInt x1 = 0, y1 = 0, x2 = -1, y2 = -1;
};

IBox box_of(const IPaths& paths) {
  IBox b{std::numeric_limits<cInt>::max(), std::numeric_limits<cInt>::max(),
         std::numeric_limits<cInt>::min(), std::numeric_limits<cInt>::min()};
  for (const IPath& path : paths)
    for (const IntPoint& p : path) {
      b.x1 = std::min(b.x1, p.X);
      b.y1 = std::min(b.y1, p.Y);
      b.x2 = std::max(b.x2, p.X);
      b.y2 = std::max(b.y2, p.Y);
    }
  return b;
}

bool convex(const IPath& path) {
  std::size_t n = path.size();
  for (std::size_t i = 0; i < n; ++i) {
    const IntPoint &a = path[i], &b = path[(i + 1) % n], &c = path[(i + 2) % n];
    if ((b.X - a.X) * (c.Y - b.Y) - (b.Y - a.Y) * (c.X - b.X) < 0) return false;
  }
  return n >= 3;
}

// The Minkowski sum of two convex counter-clockwise paths: the convex hull of the pairwise sums,
// far cheaper than the union of Clipper's edge-by-edge quadrilaterals.
IPath convex_sum(const IPath& a, const IPath& b) {
  std::vector<IntPoint> sums;
  sums.reserve(a.size() * b.size());
  for (const IntPoint& p : a)
    for (const IntPoint& q : b) sums.push_back({p.X + q.X, p.Y + q.Y});
  std::sort(sums.begin(), sums.end(), [](const IntPoint& p, const IntPoint& q) {
    return p.X < q.X || (p.X == q.X && p.Y < q.Y);
  });
  auto turn = [](const IntPoint& o, const IntPoint& p, const IntPoint& q) {
    return (p.X - o.X) * (q.Y - o.Y) - (p.Y - o.Y) * (q.X - o.X);
  };
  IPath hull(2 * sums.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], sums[i]) <= 0) --k;
    hull[k++] = sums[i];
  }
  for (std::size_t i = sums.size() - 1, low = k + 1; i > 0; --i) {
    while (k >= low && turn(hull[k - 2], hull[k - 1], sums[i - 1]) <= 0) --k;
    hull[k++] = sums[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

// One part copy inside a shape: which part, in which orientation, moved by offset.
struct Member {
  std::size_t part = 0;
  int orientation = 0;
  IntPoint offset;
};

// A rigid body the search places: one part in one orientation, or a cluster of parts.
struct Shape {
  std::vector<Member> members;
  bool built = false;
  IBox box;        // of the material outline: what must stay on the sheet
  IPaths spacing;  // outline grown by half the spacing
  IPaths holes;    // holes shrunk by half the spacing, open to other parts
  double area_mm2 = 0.0;
};

// The offsets where a moving shape would overlap a placed one at the origin, shrunk by a hair.
struct Forbidden {
  IPaths paths;
  IBox box;
  IPaths exact;  // unshrunk, to snap a chosen offset back onto the exact contact
};

struct PlacedShape {
  int shape = 0;
  IntPoint offset;
};

struct Unit {
  std::vector<int> shapes;  // alternatives: the shape in each allowed orientation
  double area_mm2 = 0.0;
};

struct Genome {
  std::vector<int> order;        // units in placement order
  std::vector<int> alternative;  // per unit: which of its shapes
};

struct Layout {
  std::vector<std::vector<PlacedShape>> sheets;
  std::vector<int> sheet_of;        // per unit; -1 when it fits no sheet
  std::vector<IntPoint> offset_of;  // per unit
  std::vector<int> shape_of;        // per unit
  double cost = std::numeric_limits<double>::infinity();
  double material_mm2 = 0.0;
  std::size_t unplaced = 0;
};

double polygon_area(const Polygon& polygon) { return std::fabs(signed_area2(polygon)) / 2.0; }

class Nester {
 public:
  Nester(const std::vector<NestPart>& parts, const NestOptions& options)
      : parts_(parts), options_(options) {
    width_ = static_cast<cInt>(std::llround(options.sheet_width_mm * kUnitsPerMm));
    height_ = static_cast<cInt>(std::llround(options.sheet_height_mm * kUnitsPerMm));
    half_spacing_units_ = (options.gap_mm + options.kerf_mm) / 2.0 * kUnitsPerMm;
    orientations_.resize(parts.size());
    single_shape_.resize(parts.size());
    for (const NestPart& part : parts) spacing_outline_.push_back(spacing_outline(part.outline));
    for (std::size_t p = 0; p < parts.size(); ++p) {
      orientations_[p] = allowed_orientations(parts[p]);
      for (std::size_t o = 0; o < orientations_[p].size(); ++o)
        single_shape_[p].push_back(add_shape({{p, static_cast<int>(o), {0, 0}}}));
    }
    make_units();
  }

  NestResult run(const std::atomic<bool>* cancel, const NestProgressFn& progress) {
    auto start = std::chrono::steady_clock::now();
    auto out_of_time = [&] {
      std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
      return spent.count() >= options_.seconds;
    };
    auto stopped = [&] { return cancel && cancel->load(); };
    Genome current = initial_genome();
    Layout best = evaluate(current, cancel);
    std::int64_t iterations = 1;
    std::mt19937_64 random(static_cast<std::uint64_t>(options_.seed));
    bool cancelled = stopped();
    while (!cancelled && !optimal(best) && !units_.empty()) {
      if (options_.iterations > 0 && iterations >= options_.iterations) break;
      if (out_of_time()) break;
      Genome batch_best;
      Layout batch_layout;
      bool late = false;
      for (int k = 0; k < kBatch; ++k) {
        // A batch the clock cuts short is dropped whole, so that the budget is kept to within
        // one layout and the result is still the best of whole batches.
        if (k > 0 && out_of_time()) {
          late = true;
          break;
        }
        Genome child = mutated(current, random);
        Layout layout = evaluate(child, cancel);
        ++iterations;
        if (stopped()) break;
        if (layout.cost < batch_layout.cost) {
          batch_layout = std::move(layout);
          batch_best = std::move(child);
        }
      }
      if (stopped()) {
        cancelled = true;
        break;
      }
      if (late) break;
      // Equal costs are taken too, so that the search drifts across plateaus.
      if (batch_layout.cost <= best.cost) {
        best = std::move(batch_layout);
        current = std::move(batch_best);
      }
      if (progress) progress(progress_of(best, iterations));
    }
    NestResult result = result_of(best);
    result.iterations = iterations;
    result.cancelled = cancelled;
    return result;
  }

 private:
  std::vector<Orientation> allowed_orientations(const NestPart& part) const {
    std::vector<Orientation> out;
    if (part.rotation == RotationLimit::locked) return {{0.0, false}};
    for (bool mirrored : {false, true}) {
      if (mirrored && !options_.mirror) continue;
      for (double a : options_.rotation_angles_deg()) {
        if (part.rotation == RotationLimit::quarter_turns && std::fmod(a, 90.0) != 0.0) continue;
        out.push_back({a, mirrored});
      }
    }
    return out;
  }

  static Polygon spacing_outline(const Polygon& outline) {
    if (outline.empty()) return outline;
    double x1 = outline[0].x, y1 = outline[0].y, x2 = x1, y2 = y1;
    for (const Point& p : outline) {
      x1 = std::min(x1, p.x);
      y1 = std::min(y1, p.y);
      x2 = std::max(x2, p.x);
      y2 = std::max(y2, p.y);
    }
    return fill_shallow_notches(outline, kShallowNotchShare * std::hypot(x2 - x1, y2 - y1));
  }

  int add_shape(std::vector<Member> members) {
    Shape s;
    s.members = std::move(members);
    shapes_.push_back(std::move(s));
    return static_cast<int>(shapes_.size()) - 1;
  }

  Shape& shape(int id) {
    Shape& s = shapes_[static_cast<std::size_t>(id)];
    if (!s.built) build(s);
    return s;
  }

  void build(Shape& s) {
    IPaths outline, spaced, holes;
    for (const Member& m : s.members) {
      const NestPart& part = parts_[m.part];
      const Orientation& o = orientations_[m.part][static_cast<std::size_t>(m.orientation)];
      outline.push_back(translated(int_polygon(part.outline, o, true), m.offset));
      spaced.push_back(translated(int_polygon(spacing_outline_[m.part], o, true), m.offset));
      s.area_mm2 += part_area_mm2(part);
      if (options_.part_in_part)
        for (const Polygon& h : part.holes)
          holes.push_back(translated(int_polygon(h, o, true), m.offset));
    }
    s.box = box_of(outline);
    s.spacing = union_of(offset_paths(spaced, half_spacing_units_));
    s.holes = union_of(offset_paths(holes, -half_spacing_units_));
    s.built = true;
  }

  // The outer no-fit polygon of moving at placed (at the origin), unshrunk.
  IPaths outer_nfp(const Shape& placed, const Shape& moving) {
    IPaths all;
    for (const IPath& m : moving.spacing) {
      IPath reflected = m;
      for (IntPoint& p : reflected) p = {-p.X, -p.Y};
      for (const IPath& a : placed.spacing) {
        if (convex(reflected) && convex(a)) {
          all.push_back(convex_sum(reflected, a));
          continue;
        }
        IPaths band;
        ClipperLib::MinkowskiSum(reflected, a, band, true);
        for (IPath& b : band)
          if (ClipperLib::Orientation(b)) all.push_back(std::move(b));
      }
    }
    return union_of(all);
  }

  const Forbidden& forbidden(int placed_id, int moving_id) {
    auto key = std::make_pair(placed_id, moving_id);
    auto it = forbidden_.find(key);
    if (it != forbidden_.end()) return it->second;
    const Shape& placed = shape(placed_id);
    const Shape& moving = shape(moving_id);
    IPaths regions = outer_nfp(placed, moving);
    IBox mb = moving.box;
    // A hole gives back the offsets where the moving shape lies wholly inside it; only a hole
    // whose box holds the moving shape's box can, which tells those from offsets where the
    // moving shape would cover the hole.
    if (moving.spacing.size() == 1)
      for (const IPath& h : placed.holes) {
        IBox hb = box_of({h});
        if (hb.x2 - hb.x1 < mb.x2 - mb.x1 || hb.y2 - hb.y1 < mb.y2 - mb.y1) continue;
        IPath reflected = moving.spacing.front();
        for (IntPoint& p : reflected) p = {-p.X, -p.Y};
        IPaths band;
        ClipperLib::MinkowskiSum(reflected, h, band, true);
        for (IPath& b : band)
          if (!ClipperLib::Orientation(b)) regions.push_back(std::move(b));
      }
    Forbidden f;
    f.exact = union_of(regions);
    f.paths = offset_paths(f.exact, -static_cast<double>(kHairUnits));
    f.box = box_of(f.paths);
    return forbidden_.emplace(key, std::move(f)).first->second;
  }

  // The inner-fit rectangle of a shape on an empty sheet: the offsets that keep it on the sheet.
  std::optional<IBox> inner_fit(const Shape& s) const {
    IBox b{-s.box.x1, -s.box.y1, width_ - s.box.x2, height_ - s.box.y2};
    if (b.x1 > b.x2 || b.y1 > b.y2) return std::nullopt;
    return b;
  }

  std::optional<IntPoint> place(const std::vector<PlacedShape>& sheet, int moving_id) {
    const Shape& moving = shape(moving_id);
    std::optional<IBox> fit = inner_fit(moving);
    if (!fit) return std::nullopt;
    IBox grown{fit->x1 - kHairUnits, fit->y1 - kHairUnits, fit->x2 + kHairUnits,
               fit->y2 + kHairUnits};
    ClipperLib::Clipper clipper;
    bool any = false;
    std::vector<cInt> xs{fit->x1, fit->x2}, ys{fit->y1, fit->y2};
    for (const PlacedShape& ps : sheet) {
      const Forbidden& f = forbidden(ps.shape, moving_id);
      if (f.box.x1 + ps.offset.X > grown.x2 || f.box.x2 + ps.offset.X < grown.x1 ||
          f.box.y1 + ps.offset.Y > grown.y2 || f.box.y2 + ps.offset.Y < grown.y1)
        continue;
      for (const IPath& p : f.paths)
        clipper.AddPath(translated(p, ps.offset), ClipperLib::ptClip, true);
      for (const IPath& p : f.exact)
        for (const IntPoint& q : p) {
          xs.push_back(q.X + ps.offset.X);
          ys.push_back(q.Y + ps.offset.Y);
        }
      any = true;
    }
    if (!any) return IntPoint{fit->x1, fit->y1};
    IPath rect{
        {grown.x1, grown.y1}, {grown.x2, grown.y1}, {grown.x2, grown.y2}, {grown.x1, grown.y2}};
    clipper.AddPath(rect, ClipperLib::ptSubject, true);
    IPaths free;
    clipper.Execute(ClipperLib::ctDifference, free, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    std::optional<IntPoint> best;
    for (const IPath& path : free)
      for (const IntPoint& p : path)
        if (!best || p.Y < best->Y || (p.Y == best->Y && p.X < best->X)) best = p;
    if (!best) return std::nullopt;
    // The hair left the offset up to a hair inside its neighbours: back onto the exact contact.
    auto snap = [](cInt v, const std::vector<cInt>& exact) {
      cInt out = v, nearest = 2 * kHairUnits + 1;
      for (cInt e : exact)
        if (std::llabs(e - v) < nearest) {
          nearest = std::llabs(e - v);
          out = e;
        }
      return out;
    };
    return IntPoint{std::clamp(snap(best->X, xs), fit->x1, fit->x2),
                    std::clamp(snap(best->Y, ys), fit->y1, fit->y2)};
  }

  // Two copies of a part that fill their common box better than one fills its own become one
  // cluster shape per quarter turn the part allows; returns the cluster's shapes (none if none).
  std::vector<int> pair_cluster(std::size_t p) {
    if (orientations_[p].empty() || (options_.part_in_part && !parts_[p].holes.empty())) return {};
    const Shape& a = shape(single_shape_[p][0]);
    auto box_area = [](const IBox& b) {
      return static_cast<double>(b.x2 - b.x1) * static_cast<double>(b.y2 - b.y1);
    };
    double single_fill = a.area_mm2 * kUnitsPerMm * kUnitsPerMm / box_area(a.box);
    if (single_fill > 0.95) return {};
    double best_area = std::numeric_limits<double>::infinity();
    int best_orientation = -1;
    IntPoint best_offset;
    for (std::size_t o = 0; o < orientations_[p].size(); ++o) {
      const Shape& b = shape(single_shape_[p][o]);
      for (const IPath& path : outer_nfp(a, b))
        for (const IntPoint& q : path) {
          IBox u{std::min(a.box.x1, b.box.x1 + q.X), std::min(a.box.y1, b.box.y1 + q.Y),
                 std::max(a.box.x2, b.box.x2 + q.X), std::max(a.box.y2, b.box.y2 + q.Y)};
          if (u.x2 - u.x1 > width_ || u.y2 - u.y1 > height_) continue;
          if (box_area(u) < best_area) {
            best_area = box_area(u);
            best_orientation = static_cast<int>(o);
            best_offset = q;
          }
        }
    }
    if (best_orientation < 0 ||
        2.0 * a.area_mm2 * kUnitsPerMm * kUnitsPerMm / best_area < single_fill + 0.02)
      return {};
    // The pair turned by each quarter turn whose member orientations are allowed too.
    std::vector<int> out;
    const Orientation& second = orientations_[p][static_cast<std::size_t>(best_orientation)];
    auto find = [&](double angle, bool mirrored) {
      for (std::size_t o = 0; o < orientations_[p].size(); ++o)
        if (orientations_[p][o].angle_deg == std::fmod(angle, 360.0) &&
            orientations_[p][o].mirrored == mirrored)
          return static_cast<int>(o);
      return -1;
    };
    for (int turn = 0; turn < 4; ++turn) {
      int first_o = find(orientations_[p][0].angle_deg + 90.0 * turn, orientations_[p][0].mirrored);
      int second_o = find(second.angle_deg + 90.0 * turn, second.mirrored);
      if (first_o < 0 || second_o < 0) continue;
      IntPoint q = best_offset;
      for (int k = 0; k < turn; ++k) q = {-q.Y, q.X};
      int id = add_shape({{p, first_o, {0, 0}}, {p, second_o, q}});
      if (shape(id).spacing.size() != 1 || !inner_fit(shape(id))) continue;
      out.push_back(id);
    }
    return out;
  }

  void make_units() {
    for (std::size_t p = 0; p < parts_.size(); ++p) {
      int total = parts_[p].copies * options_.copies;
      std::vector<int> pair = total >= 2 ? pair_cluster(p) : std::vector<int>{};
      int singles = total;
      if (!pair.empty()) {
        for (int k = 0; k < total / 2; ++k)
          units_.push_back({pair, 2.0 * part_area_mm2(parts_[p])});
        singles = total % 2;
      }
      for (int k = 0; k < singles; ++k)
        units_.push_back({single_shape_[p], part_area_mm2(parts_[p])});
      total_area_mm2_ += total * part_area_mm2(parts_[p]);
      total_parts_ += total;
    }
  }

  Genome initial_genome() const {
    Genome g;
    g.order.resize(units_.size());
    for (std::size_t i = 0; i < units_.size(); ++i) g.order[i] = static_cast<int>(i);
    std::stable_sort(g.order.begin(), g.order.end(), [&](int a, int b) {
      return units_[static_cast<std::size_t>(a)].area_mm2 >
             units_[static_cast<std::size_t>(b)].area_mm2;
    });
    g.alternative.assign(units_.size(), 0);
    return g;
  }

  Genome mutated(const Genome& g, std::mt19937_64& random) const {
    Genome child = g;
    std::size_t n = child.order.size();
    auto pick = [&](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
    int changes = 1 + static_cast<int>(random() % 2);
    for (int c = 0; c < changes; ++c) {
      std::uint64_t kind = random() % 3;
      if (kind == 0 && n >= 2) {
        std::swap(child.order[pick(n)], child.order[pick(n)]);
      } else if (kind == 1 && n >= 2) {
        std::size_t from = pick(n), to = pick(n);
        int moved = child.order[from];
        child.order.erase(child.order.begin() + static_cast<std::ptrdiff_t>(from));
        child.order.insert(child.order.begin() + static_cast<std::ptrdiff_t>(to), moved);
      } else {
        std::size_t u = pick(n);
        std::size_t choices = units_[u].shapes.size();
        if (choices > 1) child.alternative[u] = static_cast<int>(pick(choices));
      }
    }
    return child;
  }

  Layout evaluate(const Genome& g, const std::atomic<bool>* cancel) {
    Layout layout;
    layout.sheet_of.assign(units_.size(), -1);
    layout.offset_of.assign(units_.size(), {0, 0});
    layout.shape_of.assign(units_.size(), -1);
    for (int u : g.order) {
      if (cancel && cancel->load()) break;
      const Unit& unit = units_[static_cast<std::size_t>(u)];
      std::vector<int> tries;
      int chosen =
          unit.shapes[static_cast<std::size_t>(g.alternative[static_cast<std::size_t>(u)])];
      // The chosen orientation first; where it does not fit, the others on the same sheet.
      for (int s : unit.shapes)
        if (s == chosen && inner_fit(shape(s))) tries.push_back(s);
      for (int s : unit.shapes)
        if (s != chosen && inner_fit(shape(s))) tries.push_back(s);
      bool done = false;
      auto put = [&](std::size_t k, int s, IntPoint at) {
        layout.sheets[k].push_back({s, at});
        layout.sheet_of[static_cast<std::size_t>(u)] = static_cast<int>(k);
        layout.offset_of[static_cast<std::size_t>(u)] = at;
        layout.shape_of[static_cast<std::size_t>(u)] = s;
        done = true;
      };
      for (std::size_t k = 0; k < layout.sheets.size() && !done; ++k)
        for (int s : tries)
          if (auto at = place(layout.sheets[k], s)) {
            put(k, s, *at);
            break;
          }
      if (!done && !tries.empty()) {
        IBox fit = *inner_fit(shape(tries.front()));
        layout.sheets.emplace_back();
        put(layout.sheets.size() - 1, tries.front(), {fit.x1, fit.y1});
      }
      if (done)
        layout.material_mm2 += unit.area_mm2;
      else
        ++layout.unplaced;
    }
    layout.cost = cost_of(layout);
    return layout;
  }

  double cost_of(const Layout& layout) {
    double sheet_area = static_cast<double>(width_) * static_cast<double>(height_);
    double last_material = 0.0, last_box = 0.0, last_parts = 0.0;
    if (!layout.sheets.empty()) {
      IPaths all;
      for (const PlacedShape& ps : layout.sheets.back()) {
        const Shape& s = shape(ps.shape);
        last_material += s.area_mm2 * kUnitsPerMm * kUnitsPerMm;
        last_parts += static_cast<double>(s.members.size());
        all.push_back({{s.box.x1 + ps.offset.X, s.box.y1 + ps.offset.Y},
                       {s.box.x2 + ps.offset.X, s.box.y2 + ps.offset.Y}});
      }
      IBox b = box_of(all);
      last_box = static_cast<double>(b.x2) * static_cast<double>(b.y2);
    }
    // Fewest parts left out, then fewest sheets, then as many parts as the earlier sheets hold
    // (the fewest on the last), then the emptiest and most compact last sheet.
    return static_cast<double>(layout.unplaced) * 1e6 +
           static_cast<double>(layout.sheets.size()) * 1e3 +
           1e2 * last_parts / std::max(1.0, total_parts_) + 10.0 * last_material / sheet_area +
           last_box / sheet_area;
  }

  // Every part on the fewest sheets their area allows, and over one sheet the earlier sheets full:
  // short of that, a fuller first sheet may still be found.
  bool optimal(const Layout& layout) {
    double sheet_area = options_.sheet_width_mm * options_.sheet_height_mm;
    double least = std::max(1.0, std::ceil(total_area_mm2_ / sheet_area - 1e-9));
    if (layout.unplaced != 0 || static_cast<double>(layout.sheets.size()) > least) return false;
    if (layout.sheets.size() <= 1) return true;
    double last_mm2 = 0.0;
    for (const PlacedShape& ps : layout.sheets.back()) last_mm2 += shape(ps.shape).area_mm2;
    double earlier_mm2 = static_cast<double>(layout.sheets.size() - 1) * sheet_area;
    return total_area_mm2_ - last_mm2 >= earlier_mm2 * (1.0 - 1e-9);
  }

  NestProgress progress_of(const Layout& layout, std::int64_t iterations) const {
    NestProgress p;
    p.iterations = iterations;
    p.sheets = static_cast<int>(layout.sheets.size());
    p.utilisation = utilisation(layout);
    p.placed = units_.size() - layout.unplaced;
    return p;
  }

  double utilisation(const Layout& layout) const {
    if (layout.sheets.empty()) return 0.0;
    return layout.material_mm2 / (static_cast<double>(layout.sheets.size()) *
                                  options_.sheet_width_mm * options_.sheet_height_mm);
  }

  NestResult result_of(const Layout& layout) {
    NestResult r;
    r.sheets = static_cast<int>(layout.sheets.size());
    r.utilisation = utilisation(layout);
    r.material_area_mm2 = layout.material_mm2;
    std::vector<int> next_copy(parts_.size(), 0);
    // Units in placement order: sheet by sheet, each in the order its parts went down.
    std::vector<std::pair<std::pair<int, std::size_t>, std::size_t>> order;
    for (std::size_t u = 0; u < units_.size(); ++u) {
      int sheet = layout.sheet_of[u];
      std::size_t position = 0;
      if (sheet >= 0) {
        const auto& placed = layout.sheets[static_cast<std::size_t>(sheet)];
        for (std::size_t i = 0; i < placed.size(); ++i)
          if (placed[i].shape == layout.shape_of[u] &&
              placed[i].offset.X == layout.offset_of[u].X &&
              placed[i].offset.Y == layout.offset_of[u].Y)
            position = i;
      }
      order.push_back({{sheet < 0 ? std::numeric_limits<int>::max() : sheet, position}, u});
    }
    std::sort(order.begin(), order.end());
    for (const auto& [where, u] : order) {
      const Unit& unit = units_[u];
      if (layout.sheet_of[u] < 0) {
        for (const Member& m : shapes_[static_cast<std::size_t>(unit.shapes.front())].members)
          r.unplaced.push_back({m.part, next_copy[m.part]++, "larger than the sheet"});
        continue;
      }
      const Shape& s = shapes_[static_cast<std::size_t>(layout.shape_of[u])];
      for (const Member& m : s.members) {
        const Orientation& o = orientations_[m.part][static_cast<std::size_t>(m.orientation)];
        Placement pl;
        pl.part = m.part;
        pl.copy = next_copy[m.part]++;
        pl.sheet = layout.sheet_of[u];
        pl.angle_deg = o.angle_deg;
        pl.mirrored = o.mirrored;
        pl.offset = {static_cast<double>(layout.offset_of[u].X + m.offset.X) / kUnitsPerMm,
                     static_cast<double>(layout.offset_of[u].Y + m.offset.Y) / kUnitsPerMm};
        r.placed.push_back(pl);
      }
    }
    return r;
  }

  const std::vector<NestPart>& parts_;
  const NestOptions& options_;
  cInt width_ = 0, height_ = 0;
  double half_spacing_units_ = 0.0;
  double total_area_mm2_ = 0.0;
  double total_parts_ = 0.0;
  std::vector<std::vector<Orientation>> orientations_;  // per part
  std::vector<std::vector<int>> single_shape_;          // per part and orientation
  std::vector<Polygon> spacing_outline_;                // per part: its shallow notches filled
  std::vector<Shape> shapes_;
  std::vector<Unit> units_;
  std::map<std::pair<int, int>, Forbidden> forbidden_;
};

}  // namespace

Point placed_point(const Placement& placement, const Point& local) {
  Point p = transform(local, {placement.angle_deg, placement.mirrored});
  return {p.x + placement.offset.x, p.y + placement.offset.y};
}

double part_area_mm2(const NestPart& part) {
  double area = polygon_area(part.outline);
  for (const Polygon& h : part.holes) area -= polygon_area(h);
  return area;
}

NestResult nest(const std::vector<NestPart>& parts, const NestOptions& options,
                const std::atomic<bool>* cancel, const NestProgressFn& progress) {
  options.validate();
  Nester nester(parts, options);
  return nester.run(cancel, progress);
}

}  // namespace quorlin::laser_prep
