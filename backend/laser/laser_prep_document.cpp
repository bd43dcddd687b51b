// Documents to laser_prep paths and back.
#include "backend/laser/laser_prep_document.h"

#include "backend/domain_errors.h"
#include "backend/output/output_prep.h"
#include "common/bulge.h"
#include "common/number_text.h"
#include "laser_prep/prep.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace quorlin::backend {

namespace {

using detail::has_key;
using detail::member;
using detail::num;
using detail::read_number;
using detail::truthy;
using laser_prep::Path;
using laser_prep::Paths;
using laser_prep::Point;

// Fields that describe an entity's geometry; a rewritten entity drops them all.
constexpr const char* kGeometryKeys[] = {
    "points",      "start",     "end",        "x",      "y",      "width",
    "height",      "cx",        "cy",         "r",      "rx",     "ry",
    "closed",      "curveKind", "cornerKind", "center", "radius", "startAngleDeg",
    "endAngleDeg", "ccw",       "bulges"};

// Entries past the second are ignored, so [1, 2, 3] reads as (1, 2); a short array or a non-number
// gives nothing rather than an error.
std::optional<Point> read_point(const Json& value) {
  if (!value.is_array() || value.size() < 2) return std::nullopt;
  auto x = read_number(value[0]), y = read_number(value[1]);
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

// An item that isn't a point is skipped and the rest are kept, so the result can be shorter than
// the JSON array; a value that isn't an array gives an empty list.
std::vector<Point> read_points(const Json& value) {
  std::vector<Point> out;
  if (!value.is_array()) return out;
  for (const Json& item : value)
    if (auto p = read_point(item)) out.push_back(*p);
  return out;
}

// An entity without a layer, or in a document without a layer list, passes once
// is_layer_exportable has accepted it, and so does one whose layer id matches nothing.
bool layer_takes_part(const Json& document, const Json& entity) {
  if (!is_layer_exportable(document, entity)) return false;
  const Json& layers = member(document, "layers");
  const Json& layer_id = member(entity, "layer");
  if (!layers.is_array() || !truthy(layer_id)) return true;
  // Searched from the end, so when two layers share an id the later one decides whether the entity
  // is locked.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it)
    if (it->is_object() && member(*it, "id") == layer_id) return !truthy(member(*it, "locked"));
  return true;
}

// A closed outline repeats its first point at the end; the path does not.
void drop_closing_repeat(Path& path, std::size_t least = 4) {
  // The default of 4 is a triangle with its first point repeated (A, B, C, A), which becomes three
  // points and closed. With fewer points the path stays as listed.
  if (path.points.size() >= least && path.points.front() == path.points.back()) {
    path.points.pop_back();
    path.closed = true;
  }
}

// Nothing returned means the entity is no path: document_paths then leaves it out of the taken
// list, and document_with_results passes it through untouched.
std::optional<Path> entity_path(const Json& entity) {
  const Json& type_value = member(entity, "type");
  if (!type_value.is_string()) return std::nullopt;
  const std::string& type = type_value.get_ref<const std::string&>();
  Path path;
  if (type == "line") {
    path.points = read_points(member(entity, "points"));
    // The start and end fields are a fallback, read when the points list yields nothing; both ends
    // must be readable or the entity has no path.
    if (path.points.empty()) {
      auto a = read_point(member(entity, "start")), b = read_point(member(entity, "end"));
      if (a && b) path.points = {*a, *b};
    }
    drop_closing_repeat(path);
  } else if (type == "polyline") {
    path.points = read_points(member(entity, "points"));
    const Json& corner = member(entity, "cornerKind");
    auto center = read_point(member(entity, "center"));
    double radius = num(member(entity, "radius"), 0.0);
    // A fillet needs a centre and a positive radius; lacking either, it is read as an ordinary
    // polyline through its listed points.
    if (corner.is_string() && corner.get_ref<const std::string&>() == "fillet" && center &&
        radius > 0.0) {
      laser_prep::Curve arc;
      arc.center = *center;
      arc.radius_mm = radius;
      arc.full_circle = false;
      arc.start_deg = num(member(entity, "startAngleDeg"), 0.0);
      arc.end_deg = num(member(entity, "endAngleDeg"), 0.0);
      // A missing ccw counts as counterclockwise.
      arc.ccw = has_key(entity, "ccw") ? truthy(entity["ccw"]) : true;
      path.curve = arc;
      // Listed points win over computed ones; the arc is flattened when there are too few of them
      // to make a path. Either way the curve travels with the path.
      if (path.points.size() < 2) path.points = laser_prep::flatten_curve(arc);
    } else {
      // A bulged outline may close on fewer vertices (a circle of two half circles).
      std::size_t listed = path.points.size();
      bool arcs = listed >= 2 && common::has_bulges(entity, listed);
      drop_closing_repeat(path, arcs ? 3 : 4);
      // Two vertices can enclose an area when the segments between them are arcs, but straight
      // segments need three, so a closed flag on less is ignored.
      std::size_t least = arcs ? 2 : 3;
      if (truthy(member(entity, "closed")) && path.points.size() >= least) path.closed = true;
      if (arcs) {
        // Element i belongs to the segment from listed point i, so a dropped repeat leaves the
        // segment into it as the closing one.
        std::size_t n = path.points.size();
        // A closed path has as many segments as points and an open one has one less. A circle
        // listed as A, B, A is down to two points here and reads two bulges; an open polyline of
        // four points reads three.
        path.bulges = common::read_bulges(entity, path.closed ? n : n - 1);
        // Without a real arc the list is emptied, so the path is handled as a plain straight
        // polyline.
        if (!laser_prep::has_arcs(path)) path.bulges.clear();
      }
    }
  } else if (type == "rect") {
    double x = num(member(entity, "x"), 0), y = num(member(entity, "y"), 0);
    double w = num(member(entity, "width"), 0), h = num(member(entity, "height"), 0);
    if (w == 0.0 || h == 0.0) return std::nullopt;
    // Corners go round from (x, y): x 10, y 20, width 30, height 5 gives (10, 20), (40, 20), (40,
    // 25), (10, 25). A negative width or height is accepted and reverses the direction round the
    // outline.
    path.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    path.closed = true;
  } else if (type == "circle") {
    laser_prep::Curve circle;
    circle.center = {num(member(entity, "cx"), 0), num(member(entity, "cy"), 0)};
    circle.radius_mm = num(member(entity, "r"), 0);
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // radii.
    if (!(circle.radius_mm > 0.0)) return std::nullopt;
    path.curve = circle;
    path.points = laser_prep::flatten_curve(circle);
    path.closed = true;
  } else if (type == "ellipse") {
    double cx = num(member(entity, "cx"), 0), cy = num(member(entity, "cy"), 0);
    double rx = num(member(entity, "rx"), 0), ry = num(member(entity, "ry"), 0);
    if (!(rx > 0.0 && ry > 0.0)) return std::nullopt;
    path.points = laser_prep::flatten_ellipse({cx, cy}, rx, ry);
    path.closed = true;
  } else {
    return std::nullopt;
  }
  // A single point or an empty list has no segment to cut.
  if (path.points.size() < 2) return std::nullopt;
  return path;
}

Json point_json(const Point& p) {
  return Json::array({common::round_half_even(p.x, 6), common::round_half_even(p.y, 6)});
}

// Builds the replacement for a changed path: id and type come first, then the source's fields
// other than geometry, then the new points and bulges.
Json polyline_entity(const Json& source, const Path& path, const std::string& id) {
  Json out = Json::object();
  out["id"] = id;
  out["type"] = "polyline";
  for (auto it = source.begin(); it != source.end(); ++it) {
    if (it.key() == "id" || it.key() == "type") continue;
    // Old geometry must not survive beside the new points: a leftover cornerKind with center and
    // radius would make entity_path read the result as the former fillet.
    if (std::find_if(std::begin(kGeometryKeys), std::end(kGeometryKeys),
                     [&](const char* k) { return it.key() == k; }) != std::end(kGeometryKeys))
      continue;
    out[it.key()] = it.value();
  }
  Json points = Json::array();
  for (const Point& p : path.points) points.push_back(point_json(p));
  // The reverse of drop_closing_repeat: closure is written as a repeated first point, not as a
  // closed field. Three points become four entries, just enough for the next reading to recognise
  // the outline as closed.
  if (path.closed && !path.points.empty()) points.push_back(point_json(path.points.front()));
  out["points"] = std::move(points);
  if (laser_prep::has_arcs(path)) {
    Json bulges = Json::array();
    // One bulge per segment, so a closed path of two arcs is written with three points and two
    // bulges, the form entity_path reads back.
    for (std::size_t s = 0; s < laser_prep::segment_count(path); ++s)
      bulges.push_back(common::round_half_even(laser_prep::bulge_at(path, s), 9));
    out["bulges"] = std::move(bulges);
  }
  return out;
}

// An id that isn't a string is turned into text, so that ids can be compared and given suffixes in
// one form.
std::string entity_id(const Json& entity) {
  const Json& id = member(entity, "id");
  return id.is_string() ? id.get<std::string>() : detail::as_text(id);
}

std::vector<std::string> entity_ids(const Json& entities) {
  std::vector<std::string> out;
  for (const Json& e : entities) out.push_back(entity_id(e));
  return out;
}

// The result refers into the document, so it must not be used after the document is moved or its
// entities are replaced. The static empty array gives documents without a list something to refer
// to.
const Json& entities_of(const Json& document) {
  static const Json empty = Json::array();
  const Json& entities = member(document, "entities");
  return entities.is_array() ? entities : empty;
}

// The drawing a preparation can take: every coordinate within kMaxCoordinateMm of the origin
// (so lengths, sums and grid cells stay finite and bounded) and at most kMaxPointsPerPath
// points in one path, listed or flattened (so one entity can't ask for unbounded memory).
constexpr double kMaxCoordinateMm = 1e9;
constexpr std::size_t kMaxPointsPerPath = 100000;

// Throws DomainError and not LaserPrepError, so a caller of prepare_document has to expect both.
[[noreturn]] void refuse_drawing(const Json& entity, const std::string& what) {
  throw DomainError(ErrorKind::bad_input, "entity " + entity_id(entity) + ": " + what);
}

void check_coordinate(const Json& entity, double value) {
  // The negated test also refuses NaN, for which each comparison is false.
  if (!(std::fabs(value) <= kMaxCoordinateMm))
    refuse_drawing(entity, common::format_shortest(value) +
                               " mm is outside the range laser preparation works in (±" +
                               common::format_general6(kMaxCoordinateMm) + " mm)");
}

// Before an entity is read: its listed points and the numbers a curve is flattened from (a
// radius past the range would ask for endless chords).
void check_entity_before_reading(const Json& entity) {
  const Json& points = member(entity, "points");
  if (points.is_array() && points.size() > kMaxPointsPerPath)
    refuse_drawing(entity, std::to_string(points.size()) +
                               " points; laser preparation takes at most " +
                               std::to_string(kMaxPointsPerPath) + " points in one path");
  // These keys are checked whatever the entity's type, so an oversized radius on a line is refused
  // too. Rectangle fields and a fillet's center array are left to check_path_bounds.
  for (const char* key : {"cx", "cy", "r", "rx", "ry", "radius"})
    if (auto value = read_number(member(entity, key))) check_coordinate(entity, *value);
}

// Second half of the check, on the finished path: it sees rectangle corners, listed points and the
// point count after flattening, none of which can be judged from the fields read earlier.
void check_path_bounds(const Json& entity, const Path& path) {
  if (path.curve) {
    check_coordinate(entity, path.curve->center.x);
    check_coordinate(entity, path.curve->center.y);
  }
  if (path.points.size() > kMaxPointsPerPath)
    refuse_drawing(entity, std::to_string(path.points.size()) +
                               " points once flattened; laser preparation takes at most " +
                               std::to_string(kMaxPointsPerPath) + " points in one path");
  for (const Point& p : path.points) {
    check_coordinate(entity, p.x);
    check_coordinate(entity, p.y);
  }
}

}  // namespace

LaserPrepRequest parse_laser_prep_request(const Json& options) {
  LaserPrepRequest request;
  // Null means default options and no boolean.
  if (options.is_null()) return request;
  if (!options.is_object())
    throw LaserPrepError("options must be a JSON object: " + common::dump_json_compact(options));
  // Works on a copy so that boolean can be taken out before from_dict reads the remaining fields.
  Json rest = options;
  if (options.contains("boolean")) {
    const Json& b = options["boolean"];
    rest.erase("boolean");
    // An explicit null is the same as leaving boolean out.
    if (!b.is_null()) {
      if (!b.is_object()) throw LaserPrepError("boolean must be an object with op and ids");
      const Json& op = member(b, "op");
      auto parsed =
          op.is_string() ? laser_prep::boolean_op_from_name(op.get<std::string>()) : std::nullopt;
      if (!parsed)
        throw LaserPrepError("boolean.op must be 'union', 'difference', 'intersection' or 'xor': " +
                             common::dump_json_compact(op));
      const Json& ids = member(b, "ids");
      if (!ids.is_array() || ids.size() < 2)
        throw LaserPrepError("boolean.ids must list at least two entity ids");
      BooleanRequest boolean{*parsed, {}};
      for (const Json& id : ids) {
        if (!id.is_string())
          throw LaserPrepError("boolean.ids must be strings: " + common::dump_json_compact(id));
        boolean.ids.push_back(id.get<std::string>());
      }
      request.boolean = std::move(boolean);
    }
  }
  try {
    // A std::invalid_argument from the option reader is rethrown as LaserPrepError with its
    // message unchanged, so bad fields reach callers as one type.
    request.options = laser_prep::LaserPrepOptions::from_dict(rest);
  } catch (const std::invalid_argument& e) {
    throw LaserPrepError(e.what());
  }
  return request;
}

Paths document_paths(const Json& document) {
  Paths out;
  const Json& entities = entities_of(document);
  std::map<std::pair<std::string, std::string>, int> groups;
  // The index runs over the full entity list, skipped entities included, because Path::source is
  // later used to index that list directly.
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const Json& entity = entities[i];
    if (!entity.is_object() || !layer_takes_part(document, entity)) continue;
    // Must come before entity_path, which flattens curves and would already have spent the memory
    // that a huge radius asks for.
    check_entity_before_reading(entity);
    std::optional<Path> path = entity_path(entity);
    if (!path) continue;
    check_path_bounds(entity, *path);
    path->source = i;
    auto key = std::make_pair(detail::as_text(member(entity, "layer")),
                              detail::as_text(member(entity, "color")));
    // Groups are numbered by first appearance: entities on A red, B red, A red get 0, 1, 0. The
    // size is read before the insertion, so the first group is 0, and a known key keeps its
    // number.
    auto [it, added] = groups.emplace(key, static_cast<int>(groups.size()));
    path->group = it->second;
    out.push_back(std::move(*path));
  }
  return out;
}

namespace {

// Which entities the taken paths came from.
std::vector<bool> taken_sources(const Json& document, const Paths& taken) {
  // Each path's source must index this same document's list; the access is not range checked.
  std::vector<bool> is_taken(entities_of(document).size(), false);
  for (const Path& p : taken) is_taken[p.source] = true;
  return is_taken;
}

// document_with_paths with the taken paths known by their sources alone, so that a caller can
// hand the paths themselves on.
Json document_with_results(Json document, const std::vector<bool>& is_taken, const Paths& result) {
  // The document is taken over: entities that stay as they were move into the new list, so
  // the drawing is not held twice.
  Json old_entities = std::move(document["entities"]);
  // Throws if entities is not an array, so callers must rule that out when nothing was taken.
  Json::array_t& entities = old_entities.get_ref<Json::array_t&>();
  std::set<std::string> used_ids;
  for (const Json& e : entities) used_ids.insert(entity_id(e));
  // A source with one result may give it its entity; one with several is read by each.
  std::vector<int> results_of_source(entities.size(), 0);
  for (const Path& p : result) ++results_of_source[p.source];

  // The entity each result path becomes.
  std::vector<int> pieces_of_source(entities.size(), 0);
  std::vector<Json> made;
  made.reserve(result.size());
  for (const Path& p : result) {
    Json& source = entities[p.source];
    int piece = ++pieces_of_source[p.source];
    std::string id = entity_id(source);
    if (piece > 1) {
      // Numbering starts at the piece's own number and skips ids in use. If p7 is cut into three
      // and p7-2 already exists, the second piece becomes p7-3 and the third, finding that used,
      // p7-4.
      int k = piece;
      while (used_ids.count(id + "-" + std::to_string(k))) ++k;
      id += "-" + std::to_string(k);
      used_ids.insert(id);
    }
    // The source entity is kept when the path is unchanged or still has its curve, so a circle
    // stays a circle instead of becoming its chords.
    if (p.curve || !p.changed) {
      // A circle offset by the kerf keeps its centre and takes its new radius.
      bool new_radius = p.curve && p.curve->full_circle && member(source, "type") == "circle" &&
                        num(member(source, "r"), 0) != p.curve->radius_mm;
      // Moving is allowed for a lone result because nothing reads the source again; with several
      // pieces the next one still needs it. The id and the radius comparison are taken above,
      // before the source can be emptied.
      Json kept = results_of_source[p.source] == 1 ? std::move(source) : source;
      if (piece > 1 && kept.is_object()) kept["id"] = id;
      if (new_radius) kept["r"] = common::round_half_even(p.curve->radius_mm, 6);
      made.push_back(std::move(kept));
    } else {
      made.push_back(polyline_entity(source, p, id));
    }
  }
  // Equal neighbours count as sorted, so several pieces of one source don't turn this into a
  // reordering.
  bool in_place = std::is_sorted(result.begin(), result.end(),
                                 [](const Path& a, const Path& b) { return a.source < b.source; });
  Json new_entities = Json::array();
  new_entities.get_ref<Json::array_t&>().reserve(entities.size());
  std::size_t next = 0;
  bool placed_all = false;
  for (std::size_t i = 0; i < entities.size(); ++i) {
    if (!is_taken[i]) {
      new_entities.push_back(std::move(entities[i]));
      continue;
    }
    // With taken entities 1 and 3 and results from sources 1, 1, 3, the list becomes entity 0, two
    // pieces, entity 2, one piece. A taken entity without a result simply disappears.
    if (in_place) {
      while (next < result.size() && result[next].source <= i)
        new_entities.push_back(std::move(made[next++]));
    } else if (!placed_all) {
      // With results from sources 3 then 1, both are placed at index 1, the first taken position,
      // in their new order; later taken positions add nothing.
      for (Json& e : made) new_entities.push_back(std::move(e));
      placed_all = true;
    }
  }
  if (in_place)
    while (next < result.size()) new_entities.push_back(std::move(made[next++]));
  document["entities"] = std::move(new_entities);
  return document;
}

}  // namespace

Json document_with_paths(Json document, const Paths& taken, const Paths& result) {
  // Nothing taken, nothing to write: a document without an entity list stays without one.
  if (taken.empty() && result.empty()) return document;
  std::vector<bool> is_taken = taken_sources(document, taken);
  // The flags are worked out beforehand because the document is given away in this call.
  return document_with_results(std::move(document), is_taken, result);
}

DocumentPrepResult prepare_document(Json document, const LaserPrepRequest& request) {
  Json boolean_report;
  if (request.boolean) {
    const Json& entities = entities_of(document);
    // Operands are looked up among these paths, so an entity on a locked or hidden layer is
    // reported as having no path even though its id exists.
    Paths all = document_paths(document);
    Paths operands;
    for (const std::string& id : request.boolean->ids) {
      auto it = std::find_if(all.begin(), all.end(),
                             [&](const Path& p) { return entity_id(entities[p.source]) == id; });
      if (it == all.end()) throw LaserPrepError("boolean: no path entity with id " + id);
      if (!it->closed) throw LaserPrepError("boolean: entity " + id + " is not a closed path");
      operands.push_back(*it);
    }
    laser_prep::BooleanResult r =
        laser_prep::boolean_paths(operands, request.boolean->op, request.options.curves == "arcs");
    // The result takes the first operand's place; the other operands go.
    document = document_with_paths(std::move(document), operands, r.paths);
    boolean_report = Json::object();
    boolean_report["op"] = std::string(laser_prep::boolean_op_name(request.boolean->op));
    boolean_report["operands"] = operands.size();
    // A ring comes back as two paths, one flagged as a hole, and is reported as one loop and one
    // hole.
    std::size_t holes = static_cast<std::size_t>(std::count(r.holes.begin(), r.holes.end(), true));
    boolean_report["loops"] = r.paths.size() - holes;
    boolean_report["holes"] = holes;
    boolean_report["curves_flattened"] = r.curves_flattened;
  }
  // Read again from the document because the boolean changes the entity list, and sources from
  // before it would point at the wrong entities.
  Paths taken = document_paths(document);
  // This and the source flags have to be recorded before taken is moved into prepare_paths.
  bool none_taken = taken.empty();
  std::vector<bool> is_taken = taken_sources(document, taken);
  laser_prep::PrepResult prepared = laser_prep::prepare_paths(std::move(taken), request.options);
  DocumentPrepResult out;
  // Ids are listed for the whole entity list, taken or not, so that a path's source finds its id
  // by position. This must happen before the document is moved below.
  out.report = laser_prep::report_to_json(prepared.report, entity_ids(entities_of(document)));
  if (!boolean_report.is_null()) {
    // The count is read before boolean_report is moved into the report.
    if (boolean_report["curves_flattened"].get<std::size_t>() > 0)
      out.report["notes"].push_back(
          std::to_string(boolean_report["curves_flattened"].get<std::size_t>()) +
          " circles or arcs were flattened to 0.01 mm by the boolean");
    out.report["boolean"] = std::move(boolean_report);
  }
  // With nothing taken and nothing produced the document passes through whole, which also covers
  // one that has no entity array for document_with_results to work on.
  out.document = none_taken && prepared.paths.empty()
                     ? std::move(document)
                     : document_with_results(std::move(document), is_taken, prepared.paths);
  return out;
}

}  // namespace quorlin::backend
