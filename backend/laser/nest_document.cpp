// Documents to nesting parts, and the placements back onto the entities themselves.
#include "backend/laser/nest_document.h"

#include "backend/laser/laser_prep_document.h"
#include "backend/output/output_prep.h"
#include "common/number_text.h"
#include "laser_prep/nest_parts.h"

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace quorlin::backend {

namespace {

using detail::member;
using detail::num;
using detail::truthy;
using laser_prep::Placement;
using laser_prep::Point;

std::string entity_id(const Json& entity) {
  const Json& id = member(entity, "id");
  return id.is_string() ? id.get<std::string>() : detail::as_text(id);
}

// A missing or non-text type becomes an empty string, which matches no branch below: such an
// entity has no anchor, sets no limit and is not moved.
std::string type_of(const Json& entity) {
  const Json& t = member(entity, "type");
  return t.is_string() ? t.get<std::string>() : std::string();
}

// Entities that are not cut paths but travel with the part that holds their anchor point.
std::optional<Point> anchor_of(const Json& entity) {
  std::string type = type_of(entity);
  auto point = [](const Json& v) -> std::optional<Point> {
    if (!v.is_array() || v.size() < 2 || !v[0].is_number() || !v[1].is_number())
      return std::nullopt;
    return Point{v[0].get<double>(), v[1].get<double>()};
  };
  if (type == "text" || type == "image")
    return Point{num(member(entity, "x"), 0), num(member(entity, "y"), 0)};
  if (type == "dimension") {
    // The first measured point decides; the centre is used only when p1 is not a usable point.
    if (auto p = point(member(entity, "p1"))) return p;
    return point(member(entity, "center"));
  }
  if (type == "hatch" || type == "fillarea") {
    const Json& pts = member(entity, "points");
    // The first point stands for the whole hatch, so a hatch reaching over several parts goes with
    // the part around that point.
    if (pts.is_array() && !pts.empty()) return point(pts[0]);
  }
  return std::nullopt;
}

// What turning a part's entities would break: texts, images and dimensions have no rotation,
// ellipses are axis-parallel.
laser_prep::RotationLimit limit_of(const Json& entity) {
  std::string type = type_of(entity);
  if (type == "text" || type == "image" || type == "dimension")
    return laser_prep::RotationLimit::locked;
  if (type == "ellipse") return laser_prep::RotationLimit::quarter_turns;
  return laser_prep::RotationLimit::as_options;
}

// Compares the enumerators' numeric values, so RotationLimit must stay declared from the loosest
// to the strictest limit.
laser_prep::RotationLimit stricter(laser_prep::RotationLimit a, laser_prep::RotationLimit b) {
  return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

// Six decimals hide the noise a turn leaves in the coordinates: 9.9999999998 is written as 10.
double rounded(double v) { return common::round_half_even(v, 6); }

// Moves and turns one entity by a placement plus the sheet's shift along x.
class EntityMover {
 public:
  EntityMover(const Placement& placement, double shift_x)
      : placement_(placement), shift_x_(shift_x) {}

  // The sheet's shift is added after the mirror and the turn, so neither of them affects it.
  Point map(const Point& p) const {
    Point q = laser_prep::placed_point(placement_, p);
    return {q.x + shift_x_, q.y};
  }

  void map_point_field(Json& entity, const char* key) const {
    Json& v = entity[key];
    // Anything but a pair of numbers is passed over; elements after the second are kept as they
    // are.
    if (!v.is_array() || v.size() < 2 || !v[0].is_number() || !v[1].is_number()) return;
    Point q = map({v[0].get<double>(), v[1].get<double>()});
    v[0] = rounded(q.x);
    v[1] = rounded(q.y);
  }

  void map_points(Json& entity) const {
    Json& pts = entity["points"];
    if (!pts.is_array()) return;
    for (Json& v : pts) {
      // One malformed point is skipped by itself and the rest of the list still moves.
      if (!v.is_array() || v.size() < 2 || !v[0].is_number() || !v[1].is_number()) continue;
      Point q = map({v[0].get<double>(), v[1].get<double>()});
      v[0] = rounded(q.x);
      v[1] = rounded(q.y);
    }
  }

  void map_xy(Json& entity, const char* kx, const char* ky) const {
    // With neither coordinate there is nothing to move and no position is made up. With one of
    // them the other counts as 0 and both are written, because a turn mixes x and y.
    if (!entity.contains(kx) && !entity.contains(ky)) return;
    Point q = map({num(member(entity, kx), 0), num(member(entity, ky), 0)});
    entity[kx] = rounded(q.x);
    entity[ky] = rounded(q.y);
  }

  // An angle of the document's sense after the mirror and the turn.
  double map_angle(double deg) const {
    // Mirroring flips x, which takes an angle a to 180 - a; the turn is added afterwards. The 720
    // keeps fmod's operand positive for ordinary angles, as fmod keeps the sign. Mirrored and
    // turned by 90, 30 becomes 150 + 90 + 720 = 960, which is 240.
    double a = placement_.mirrored ? 180.0 - deg : deg;
    return rounded(std::fmod(a + placement_.angle_deg + 720.0, 360.0));
  }

  // An exact comparison: 89.999 counts as a free turn.
  bool quarter_turn() const { return std::fmod(placement_.angle_deg, 90.0) == 0.0; }

  // Works on a copy, so the source can be moved again for the next copy of its part. Types without
  // a branch come back unchanged.
  Json moved(const Json& source) const {
    Json e = source;
    std::string type = type_of(e);
    if (type == "line") {
      map_points(e);
      map_point_field(e, "start");
      map_point_field(e, "end");
    } else if (type == "polyline") {
      map_points(e);
      // A mirror runs every arc the other way round.
      if (placement_.mirrored && e.contains("bulges") && e["bulges"].is_array())
        for (Json& b : e["bulges"])
          if (b.is_number()) b = -b.get<double>();
      // An arc's centre and angles are kept beside its points, so they have to move with them to
      // describe the same curve. Start and end are not swapped by a mirror; the flipped direction
      // accounts for it.
      if (e.contains("center")) {
        map_point_field(e, "center");
        if (e.contains("startAngleDeg")) e["startAngleDeg"] = map_angle(num(e["startAngleDeg"], 0));
        if (e.contains("endAngleDeg")) e["endAngleDeg"] = map_angle(num(e["endAngleDeg"], 0));
        // A missing ccw counts as true, so a mirrored arc without the field gets false.
        if (placement_.mirrored) e["ccw"] = !(e.contains("ccw") ? truthy(e["ccw"]) : true);
      }
    } else if (type == "rect") {
      double x = num(member(e, "x"), 0), y = num(member(e, "y"), 0);
      double w = num(member(e, "width"), 0), h = num(member(e, "height"), 0);
      std::vector<Point> corners{map({x, y}), map({x + w, y}), map({x + w, y + h}),
                                 map({x, y + h})};
      // The mapped x, y corner need not be the smallest one any more, so the box is taken anew
      // from all four. A 30 by 10 rectangle turned by 90 becomes 10 wide and 30 high.
      if (quarter_turn()) {
        laser_prep::Box b = laser_prep::bounding_box(corners);
        e["x"] = rounded(b.x1);
        e["y"] = rounded(b.y1);
        e["width"] = rounded(b.x2 - b.x1);
        e["height"] = rounded(b.y2 - b.y1);
      } else {
        // A rect has no angle field, so at any other angle it becomes a closed polyline through
        // the four mapped corners, and its old size fields are removed.
        for (const char* k : {"x", "y", "width", "height"}) e.erase(k);
        e["type"] = "polyline";
        Json pts = Json::array();
        for (const Point& p : corners) pts.push_back(Json::array({rounded(p.x), rounded(p.y)}));
        pts.push_back(pts.front());
        e["points"] = std::move(pts);
        e["closed"] = true;
      }
    } else if (type == "circle") {
      map_xy(e, "cx", "cy");
    } else if (type == "ellipse") {
      map_xy(e, "cx", "cy");
      // The radii follow the x and y axes: 90 or 270 degrees exchanges them, 0 or 180 leaves them.
      // This holds only for quarter turns, which limit_of asks for.
      if (std::fmod(placement_.angle_deg, 180.0) != 0.0 && e.contains("rx") && e.contains("ry"))
        std::swap(e["rx"], e["ry"]);
    } else if (type == "text" || type == "image") {
      map_xy(e, "x", "y");
    } else if (type == "dimension") {
      for (const char* k : {"p1", "p2", "d1", "d2", "center", "edge"}) map_point_field(e, k);
      map_xy(e, "tx", "ty");
    } else if (type == "hatch" || type == "fillarea") {
      map_points(e);
      // The lines turn with the part. A hatch without an angle is taken as 45 and gets its new
      // angle written out.
      if (type == "hatch") e["hatchAngle"] = map_angle(num(member(e, "hatchAngle"), 45));
    }
    return e;
  }

 private:
  const Placement& placement_;
  double shift_x_;
};

// A square sheet counts as landscape.
Json paper_of(const laser_prep::NestOptions& options) {
  Json paper = Json::object();
  paper["size"] = "custom";
  paper["orientation"] =
      options.sheet_width_mm >= options.sheet_height_mm ? "landscape" : "portrait";
  paper["width"] = options.sheet_width_mm;
  paper["height"] = options.sheet_height_mm;
  return paper;
}

}  // namespace

laser_prep::NestOptions parse_nest_options(const Json& options) {
  if (options.is_null()) {
    laser_prep::NestOptions defaults;
    return defaults;
  }
  try {
    // The rethrow gives callers a single exception type to catch and keeps the message.
    return laser_prep::NestOptions::from_dict(options);
  } catch (const std::invalid_argument& e) {
    throw NestError(e.what());
  }
}

DocumentNestResult nest_document(const Json& document, const laser_prep::NestOptions& options,
                                 const std::atomic<bool>* cancel,
                                 const laser_prep::NestProgressFn& progress) {
  auto start = std::chrono::steady_clock::now();
  const Json& entities_value = member(document, "entities");
  // Static, so that the reference below stays valid. A document without an entity list then runs
  // through the loops as an empty one.
  static const Json kNone = Json::array();
  const Json& entities = entities_value.is_array() ? entities_value : kNone;

  laser_prep::Paths paths = document_paths(document);
  laser_prep::PartSet set = laser_prep::find_parts(paths, options.part_in_part);

  // Per part: the entity indices that travel with it, outline first.
  std::vector<std::vector<std::size_t>> members(set.parts.size());
  std::vector<laser_prep::NestPart> parts(set.parts.size());
  std::vector<std::vector<Point>> outlines(set.parts.size());
  for (std::size_t k = 0; k < set.parts.size(); ++k) {
    const laser_prep::PartPaths& pp = set.parts[k];
    outlines[k] = laser_prep::flattened_points(paths[pp.outline]);
    parts[k].outline = outlines[k];
    members[k].push_back(paths[pp.outline].source);
    // A part turns as freely as its strictest member allows: the outline sets the limit, and each
    // entity inside can only tighten it. One ellipse inside a plain outline holds the whole part
    // to quarter turns.
    parts[k].rotation = limit_of(entities[paths[pp.outline].source]);
    for (std::size_t i : pp.inside) {
      members[k].push_back(paths[i].source);
      parts[k].rotation = stricter(parts[k].rotation, limit_of(entities[paths[i].source]));
    }
    for (std::size_t h : pp.holes) parts[k].holes.push_back(laser_prep::flattened_points(paths[h]));
  }
  // Texts, images, dimensions and hatches go with the smallest part outline around their anchor.
  std::set<std::size_t> taken;
  // Entities that gave a path were dealt with by find_parts, whether they belong to a part or are
  // loose, and must not be attached a second time by an anchor.
  for (const laser_prep::Path& p : paths) taken.insert(p.source);
  for (std::size_t i = 0; i < entities.size(); ++i) {
    // An entity on a layer that isn't exported stays where it is, even when it lies inside a part
    // that moves.
    if (taken.count(i) || !entities[i].is_object() || !is_layer_exportable(document, entities[i]))
      continue;
    std::optional<Point> anchor = anchor_of(entities[i]);
    if (!anchor) continue;
    std::optional<std::size_t> best;
    double best_area = 0.0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      if (!laser_prep::point_in_polygon(*anchor, outlines[k])) continue;
      double area = std::fabs(laser_prep::signed_area2(outlines[k]));
      // The smallest outline wins, so a label on a small part lying in a big part's hole goes with
      // the small one. On equal areas the earlier part keeps it.
      if (!best || area < best_area) {
        best = k;
        best_area = area;
      }
    }
    // An anchor outside all outlines leaves the entity in place.
    if (!best) continue;
    members[*best].push_back(i);
    parts[*best].rotation = stricter(parts[*best].rotation, limit_of(entities[i]));
  }

  // Must come after the anchor loop, which can still tighten a part's rotation limit.
  laser_prep::NestResult nested = laser_prep::nest(parts, options, cancel, progress);

  Json out = document;
  // Starting from a full copy is what leaves unplaced parts and loose paths where they were drawn:
  // only placed members are overwritten.
  Json new_entities = entities;
  Json extra = Json::array();
  std::set<std::string> used_ids;
  for (const Json& e : entities) used_ids.insert(entity_id(e));
  // With sheets 300 wide the step is 320, so sheet index 2 is shifted by 640.
  double sheet_step = options.sheet_width_mm + kSheetSpacingMm;
  for (const Placement& pl : nested.placed) {
    EntityMover mover(pl, pl.sheet * sheet_step);
    for (std::size_t i : members[pl.part]) {
      // Reads from the untouched entities, never from new_entities, where copy 0 may already have
      // been moved.
      Json moved = mover.moved(entities[i]);
      if (pl.copy == 0) {
        // The first copy takes the original's slot and keeps its id, so the drawing order holds
        // and references to that id still match.
        new_entities[i] = std::move(moved);
        continue;
      }
      std::string id = entity_id(entities[i]) + "-c" + std::to_string(pl.copy + 1);
      // If the drawing already has "a-c2", the copy becomes "a-c2-2", then "a-c2-3" and so on. Ids
      // given here join the set, so later copies avoid them too.
      for (int n = 2; used_ids.count(id); ++n)
        id = entity_id(entities[i]) + "-c" + std::to_string(pl.copy + 1) + "-" + std::to_string(n);
      used_ids.insert(id);
      moved["id"] = id;
      extra.push_back(std::move(moved));
    }
  }
  for (Json& e : extra) new_entities.push_back(std::move(e));
  // A document that isn't an object is returned as it came, while the report is still filled in.
  if (out.is_object()) {
    out["entities"] = std::move(new_entities);
    out["paper"] = paper_of(options);
  }

  DocumentNestResult result;
  Json& report = result.report;
  report = Json::object();
  report["sheets"] = nested.sheets;
  // Counts placements, further copies included, whereas "parts" below counts the different parts
  // found.
  report["placed"] = nested.placed.size();
  Json unplaced = Json::array();
  for (const laser_prep::UnplacedPart& u : nested.unplaced) {
    Json item = Json::object();
    // Relies on the outline being the first member, so an unplaced part is named by its outline's
    // id.
    item["id"] = entity_id(entities[members[u.part].front()]);
    item["copy"] = u.copy + 1;
    item["reason"] = u.reason;
    unplaced.push_back(std::move(item));
  }
  report["unplaced"] = std::move(unplaced);
  report["utilisation"] = common::round_half_even(nested.utilisation, 6);
  // Covers the whole call up to here, with finding the parts and rewriting the entities, not just
  // the nester.
  std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  report["seconds"] = common::round_half_even(spent.count(), 3);
  report["parts"] = parts.size();
  Json loose = Json::array();
  for (std::size_t i : set.loose) loose.push_back(entity_id(entities[paths[i].source]));
  report["loose"] = std::move(loose);
  report["iterations"] = nested.iterations;
  report["cancelled"] = nested.cancelled;
  result.document = std::move(out);
  return result;
}

}  // namespace quorlin::backend
