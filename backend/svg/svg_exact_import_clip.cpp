// Entities as outlines for clipping, and the clip itself through the Clipper adapter.
#include "backend/svg/svg_exact_import_clip.h"

#include "common/bulge.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace quorlin::backend {

namespace {

using common::Vec2;
using laser_prep::Polygon;

// Chord tolerance of circles, ellipses and arcs flattened for clipping.
constexpr double kToleranceMm = 0.01;
// Relative difference of area or length below which a clipped entity counts as unchanged.
constexpr double kUnchanged = 1e-6;

// A missing or non-numeric field reads as 0, so an incomplete rect or circle still gives a shape
// of zero extent or at the origin instead of throwing.
double number(const Json& entity, const char* key) {
  const auto it = entity.find(key);
  return it != entity.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::string type_of(const Json& entity) {
  const auto it = entity.find("type");
  return it != entity.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A chord spanning the angle 2θ strays radius·(1 - cos θ) from its arc, so holding that at the
// tolerance takes π/θ pieces with θ = acos(1 - tolerance/radius). A radius of 10 mm gives
// acos(0.999) ≈ 0.0447, hence 71 pieces. The larger radius sets the count for the whole ellipse,
// within the limits of 16 and 4096 pieces.
Polygon ellipse_outline(double cx, double cy, double rx, double ry) {
  const double radius = std::max(rx, ry);
  int pieces = 16;
  // A radius at or below the tolerance, zero included, keeps the 16 pieces, since the formula
  // divides by the radius and needs an argument acos accepts.
  if (radius > kToleranceMm)
    pieces = std::clamp(
        static_cast<int>(std::ceil(std::numbers::pi / std::acos(1 - kToleranceMm / radius))), 16,
        4096);
  Polygon out;
  for (int k = 0; k <= pieces; ++k) {
    // The modulo makes the last point repeat angle 0, so the first and last points are exactly
    // equal and the outline ends on its start.
    const double t = 2 * std::numbers::pi * (k % pieces) / pieces;
    out.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
  }
  return out;
}

// The entity's geometry as points (arcs flattened) and whether it is a closed outline.
struct Shape {
  Polygon points;
  bool closed = false;
  bool text = false;
};

std::optional<Shape> shape_of(const Json& e) {
  const std::string type = type_of(e);
  if (type == "rect") {
    const double x = number(e, "x"), y = number(e, "y");
    const double w = number(e, "width"), h = number(e, "height");
    return Shape{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}}, true};
  }
  if (type == "circle")
    return Shape{ellipse_outline(number(e, "cx"), number(e, "cy"), number(e, "r"), number(e, "r")),
                 true};
  if (type == "ellipse")
    return Shape{
        ellipse_outline(number(e, "cx"), number(e, "cy"), number(e, "rx"), number(e, "ry")), true};
  // A text is reduced to its start point; callers test the text flag before they treat the points
  // as an outline.
  if (type == "text") return Shape{{{number(e, "x"), number(e, "y")}}, false, true};
  // Other types have no shape here: clipping keeps such entities untouched, while the region and
  // bounds functions skip them.
  if (type != "line" && type != "polyline") return std::nullopt;
  const auto points = e.find("points");
  if (points == e.end() || !points->is_array()) return std::nullopt;
  common::ArcPolyline line;
  for (const Json& p : *points) line.points.push_back({p[0].get<double>(), p[1].get<double>()});
  if (line.points.size() < 2) return std::nullopt;
  // There is one bulge per segment, so n points ask for n - 1.
  line.bulges = common::read_bulges(e, line.points.size() - 1);
  Shape shape{common::flatten_arc_polyline(line, kToleranceMm), false};
  // Closedness is tested on the flattened points and by exact equality. Three corners and the
  // repeated start make the minimum of 4, and a circle stored as two bulged segments reaches it
  // once its arcs have become chords.
  shape.closed =
      type == "polyline" && shape.points.size() >= 4 && shape.points.front() == shape.points.back();
  return shape;
}

// Shoelace sum, signed by the direction of travel, so callers take the absolute value. The term
// from the last point back to the first is zero when the outline already repeats its start, which
// lets closed and unclosed point lists give the same area.
double area(const Polygon& p) {
  double twice = 0;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) twice += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
  if (!p.empty()) twice += p.back().x * p.front().y - p.front().x * p.back().y;
  return twice / 2;
}

double length(const Polygon& p) {
  double sum = 0;
  for (std::size_t i = 0; i + 1 < p.size(); ++i)
    sum += std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
  return sum;
}

// Non-zero winding of the region around a point.
bool inside(const std::vector<Polygon>& region, Vec2 q) {
  int winding = 0;
  for (const Polygon& p : region)
    for (std::size_t i = 0; i < p.size(); ++i) {
      const Vec2 a = p[i], b = p[(i + 1) % p.size()];
      const double side = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
      // The half-open test on y counts a vertex lying level with q for one of its two edges, not
      // both. For the square (0,0), (10,0), (10,10), (0,10) and q = (5,5), the right edge rises
      // with side = 50 and adds 1; the left edge falls, also with side = 50, and adds nothing, so
      // the winding is 1.
      if (a.y <= q.y && b.y > q.y && side > 0) ++winding;
      if (a.y > q.y && b.y <= q.y && side < 0) --winding;
    }
  return winding != 0;
}

// A polyline piece with the original's style fields.
Json piece(const Json& original, const Polygon& points, bool closed) {
  // Every piece cut from one entity carries the same id. The original must have id and layer,
  // which are read without a check. No bulges are written, because the points are already chords.
  Json entity = Json::object();
  entity["id"] = original["id"];
  entity["type"] = "polyline";
  entity["layer"] = original["layer"];
  Json list = Json::array();
  for (const Vec2& p : points) list.push_back(Json::array({p.x, p.y}));
  if (closed && !points.empty() && points.front() != points.back())
    list.push_back(Json::array({points.front().x, points.front().y}));
  entity["points"] = std::move(list);
  if (original.contains("sourceType")) entity["sourceType"] = original["sourceType"];
  for (const char* key : {"color", "fill", "lineWidth", "dasharray", "lineType"})
    if (original.contains(key)) entity[key] = original[key];
  return entity;
}

}  // namespace

std::vector<Polygon> svg_entity_regions(const Json& entities, std::size_t first) {
  std::vector<Polygon> out;
  for (std::size_t i = first; i < entities.size(); ++i) {
    std::optional<Shape> shape = shape_of(entities[i]);
    // Fewer than three points, as in a straight line, enclose no area.
    if (!shape || shape->text || shape->points.size() < 3) continue;
    out.push_back(std::move(shape->points));
  }
  return out;
}

std::optional<SvgBox> svg_entity_user_bounds(const Json& entities, std::size_t first,
                                             const Affine& m) {
  const double det = m.a * m.d - m.b * m.c;
  // Written as a negated comparison so that a NaN determinant is rejected along with zero.
  if (!(std::abs(det) > 0) || !std::isfinite(det)) return std::nullopt;
  // The inverse map takes millimetres back to user units.
  const Affine inverse{m.d / det,
                       -m.b / det,
                       -m.c / det,
                       m.a / det,
                       (m.c * m.f - m.d * m.e) / det,
                       (m.b * m.e - m.a * m.f) / det};
  // The box starts inverted, so with no points to widen it the final extent test fails and nothing
  // is returned. That test also rejects a box flat in one direction, such as that of a single
  // horizontal line.
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
  for (std::size_t i = first; i < entities.size(); ++i) {
    const std::optional<Shape> shape = shape_of(entities[i]);
    if (!shape || shape->text) continue;
    for (const Vec2& p : shape->points) {
      const auto [x, y] = apply_affine(inverse, {p.x, p.y});
      x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
    }
  }
  if (!(x2 > x1) || !(y2 > y1)) return std::nullopt;
  return SvgBox{x1, y1, x2 - x1, y2 - y1};
}

void clip_svg_entities(Json& entities, std::size_t first, const std::vector<Polygon>& region) {
  // Survivors are gathered apart and the array is rewritten only at the end, so the entity
  // references and indices stay valid during the loop. Entities before first are not touched.
  Json kept = Json::array();
  for (std::size_t i = first; i < entities.size(); ++i) {
    Json& entity = entities[i];
    const std::optional<Shape> shape = shape_of(entity);
    if (!shape) {
      kept.push_back(std::move(entity));
      continue;
    }
    if (shape->text) {
      if (inside(region, shape->points.front())) kept.push_back(std::move(entity));
      continue;
    }
    if (shape->closed) {
      const std::vector<laser_prep::Loop> loops = laser_prep::clip_polygons(
          {shape->points}, region, laser_prep::ClipOperation::intersection);
      const double before = std::abs(area(shape->points));
      // An unchanged outline is kept as the original entity, so a rect, circle or bulged polyline
      // isn't turned into chords needlessly. The allowance is relative above 1 mm² and absolute
      // below: a 100 by 50 rect may differ by 0.005 mm².
      if (loops.size() == 1 && std::abs(std::abs(area(loops[0].points)) - before) <=
                                   kUnchanged * std::max(before, 1.0)) {
        kept.push_back(std::move(entity));
        continue;
      }
      // No loops means the entity lies outside and vanishes here.
      for (const laser_prep::Loop& loop : loops) kept.push_back(piece(entity, loop.points, true));
      continue;
    }
    const std::vector<Polygon> pieces = laser_prep::clip_open_paths({shape->points}, region);
    const double before = length(shape->points);
    // Open paths get the same test by length, as they have no area to compare.
    if (pieces.size() == 1 &&
        std::abs(length(pieces[0]) - before) <= kUnchanged * std::max(before, 1.0)) {
      kept.push_back(std::move(entity));
      continue;
    }
    for (const Polygon& p : pieces) kept.push_back(piece(entity, p, false));
  }
  // Cutting back to first drops the old entries, some already moved from, before the survivors are
  // appended in their original order. first must not exceed the array's size, or this would add
  // null entries.
  entities.get_ref<Json::array_t&>().resize(first);
  for (Json& entity : kept) entities.push_back(std::move(entity));
}

}  // namespace quorlin::backend
