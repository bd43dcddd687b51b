// Documents to G-code operations, and the estimate's JSON figures.
#include "backend/laser/gcode_document.h"

#include "backend/output/output_prep.h"
#include "backend/text/text_entities.h"
#include "common/bulge.h"
#include "common/number_text.h"
#include "laser_prep/paths.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorlin::backend {

namespace {

using common::Vec2;
using detail::has_key;
using detail::member;
using detail::num;
using detail::read_number;
using detail::truthy;
using laser_prep::ArcPath;

constexpr double kPi = 3.14159265358979323846;

// Elements after the second are ignored, so [x, y, z] reads as a point. A value that is no array,
// is too short or has an unreadable coordinate gives nullopt instead of an error.
std::optional<Vec2> read_point(const Json& value) {
  if (!value.is_array() || value.size() < 2) return std::nullopt;
  auto x = read_number(value[0]), y = read_number(value[1]);
  if (!x || !y) return std::nullopt;
  return Vec2{*x, *y};
}

// Items that don't read as points are left out without an error, so the result can be shorter than
// the array. A value that is no array gives an empty list.
std::vector<Vec2> read_points(const Json& value) {
  std::vector<Vec2> out;
  if (!value.is_array()) return out;
  for (const Json& item : value)
    if (auto p = read_point(item)) out.push_back(*p);
  return out;
}

// A fillet arc's two ends and its bulge; a whole turn becomes two half circles.
ArcPath fillet_arc(Vec2 center, double radius, double start_deg, double end_deg, bool ccw) {
  // The sweep is measured in the direction of travel, so clockwise arcs swap the operands and a
  // positive value means forward in both cases.
  double sweep_deg = ccw ? end_deg - start_deg : start_deg - end_deg;
  sweep_deg = std::fmod(sweep_deg, 360.0);
  // fmod keeps the sign, so this brings the sweep into the range above 0 up to 360.
  // Counterclockwise from 350 to 10 gives -340, then 20. Equal angles give 0, then 360: a whole
  // turn, not an empty arc.
  if (sweep_deg <= 0.0) sweep_deg += 360.0;
  double a0 = start_deg * kPi / 180.0;
  // The direction goes back in as the sign, which the end point and the bulge both depend on.
  double sweep = (ccw ? 1.0 : -1.0) * sweep_deg * kPi / 180.0;
  auto at = [&](double a) {
    return Vec2{center.x + radius * std::cos(a), center.y + radius * std::sin(a)};
  };
  ArcPath path;
  // A whole turn ends where it starts, so a single segment would have no chord for a bulge to
  // bend. Two half turns avoid that; the second is the closing segment, which is why a closed path
  // has as many bulges as points and an open one has one fewer.
  if (sweep_deg >= 360.0) {
    path.points = {at(a0), at(a0 + sweep / 2.0)};
    path.bulges = {common::bulge_of_sweep(sweep / 2.0), common::bulge_of_sweep(sweep / 2.0)};
    path.closed = true;
  } else {
    path.points = {at(a0), at(a0 + sweep)};
    path.bulges = {common::bulge_of_sweep(sweep)};
  }
  return path;
}

std::optional<ArcPath> polyline_path(const Json& entity) {
  ArcPath path;
  path.points = read_points(member(entity, "points"));
  const Json& corner = member(entity, "cornerKind");
  auto center = read_point(member(entity, "center"));
  double radius = num(member(entity, "radius"), 0.0);
  // A fillet with a readable center and a positive radius is rebuilt from its angles, and its
  // points are ignored. A fillet lacking either falls through and is treated as a plain polyline.
  // Without "ccw" the arc runs counterclockwise.
  if (corner.is_string() && corner.get_ref<const std::string&>() == "fillet" && center &&
      radius > 0.0) {
    return fillet_arc(*center, radius, num(member(entity, "startAngleDeg"), 0.0),
                      num(member(entity, "endAngleDeg"), 0.0),
                      has_key(entity, "ccw") ? truthy(entity["ccw"]) : true);
  }
  std::size_t n = path.points.size();
  if (n < 2) return std::nullopt;
  if (n >= 3 && path.points.front() == path.points.back()) {
    // A closed outline repeats its first point; its last segment is the closing one.
    path.bulges = common::read_bulges(entity, n - 1);
    // The repeated point goes because closed already implies the segment back to the start. A, B,
    // C, A becomes three points with three bulges, the third belonging to C to A; keeping the
    // fourth point would add a segment of zero length.
    path.points.pop_back();
    path.closed = true;
  } else if (truthy(member(entity, "closed")) && n >= 2) {
    // Here the start is not repeated, so n points have n segments, the last one leading back to
    // the first point.
    path.bulges = common::read_bulges(entity, n);
    path.closed = true;
  } else {
    path.bulges = common::read_bulges(entity, n - 1);
  }
  return path;
}

// Turns one entity into a path in sheet coordinates. Unknown types and shapes without extent give
// nullopt, which gcode_job skips without an error. Text is not handled here: gcode_job first
// breaks it into pieces and passes those in.
std::optional<ArcPath> entity_path(const Json& entity) {
  const Json& type_value = member(entity, "type");
  if (!type_value.is_string()) return std::nullopt;
  const std::string& type = type_value.get_ref<const std::string&>();
  ArcPath path;
  if (type == "line") {
    path.points = read_points(member(entity, "points"));
    // The start and end members are a fallback, used when "points" gives no readable point.
    if (path.points.empty()) {
      auto a = read_point(member(entity, "start")), b = read_point(member(entity, "end"));
      if (a && b) path.points = {*a, *b};
    }
    // Four points are the least that close around an area: A, B, C, A becomes a closed triangle,
    // while A, B, A stays an open line there and back.
    if (path.points.size() >= 4 && path.points.front() == path.points.back()) {
      path.points.pop_back();
      path.closed = true;
    }
  } else if (type == "polyline") {
    auto p = polyline_path(entity);
    if (!p) return std::nullopt;
    path = *p;
  } else if (type == "rect") {
    double x = num(member(entity, "x"), 0), y = num(member(entity, "y"), 0);
    double w = num(member(entity, "width"), 0), h = num(member(entity, "height"), 0);
    // A negative width or height passes; the corners are then visited in the opposite turning
    // direction.
    if (w == 0.0 || h == 0.0) return std::nullopt;
    path.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    path.closed = true;
  } else if (type == "circle") {
    double cx = num(member(entity, "cx"), 0), cy = num(member(entity, "cy"), 0);
    double r = num(member(entity, "r"), 0);
    // Written as a negated comparison so that NaN is refused along with zero and negative radii.
    if (!(r > 0.0)) return std::nullopt;
    // Two opposite points joined by two half circles, a bulge of 1 being a half turn. With center
    // (10, 10) and radius 5 the points are (15, 10) and (5, 10).
    path.points = {{cx + r, cy}, {cx - r, cy}};
    path.bulges = {1.0, 1.0};
    path.closed = true;
  } else if (type == "ellipse") {
    double cx = num(member(entity, "cx"), 0), cy = num(member(entity, "cy"), 0);
    double rx = num(member(entity, "rx"), 0), ry = num(member(entity, "ry"), 0);
    if (!(rx > 0.0 && ry > 0.0)) return std::nullopt;
    // A bulge describes circular arcs only, so an ellipse becomes straight pieces and its bulges
    // stay empty.
    path.points = laser_prep::flatten_ellipse({cx, cy}, rx, ry);
    path.closed = true;
  } else {
    return std::nullopt;
  }
  // Catches line entities left with fewer than two points; the other branches have already refused
  // such shapes.
  if (path.points.size() < 2) return std::nullopt;
  return path;
}

// The sheet's y points down, the machine's up: points move, bulges turn their sign.
ArcPath machine_path(const ArcPath& sheet, double width, double height,
                     const laser_prep::MachineProfile& machine) {
  ArcPath out;
  out.closed = sheet.closed;
  for (const Vec2& p : sheet.points)
    out.points.push_back(laser_prep::sheet_to_machine(p, width, height, machine));
  // Mirroring y reverses the turning direction, so an unchanged bulge would bow to the wrong side
  // of its chord. The points keep their order, so bulge i still belongs to segment i.
  for (double b : sheet.bulges) out.bulges.push_back(-b);
  return out;
}

// Layer ids, the layer an entity names and the keys of operations are compared as text, so ids
// that are not JSON strings go through here first.
std::string text_of(const Json& value) {
  return value.is_string() ? value.get<std::string>() : detail::as_text(value);
}

// A missing flag counts as shown; either flag present and falsy hides the layer.
bool layer_shown(const Json& layer) {
  for (const char* key : {"visible", "printable"})
    if (has_key(layer, key) && !truthy(layer[key])) return false;
  return true;
}

laser_prep::OperationSettings read_settings(const Json& settings, const std::string& layer_id) {
  try {
    // from_dict reports bad settings as invalid_argument; rethrowing as GcodeError adds the layer
    // id, without which the message wouldn't tell which operation is meant.
    return laser_prep::OperationSettings::from_dict(settings);
  } catch (const std::invalid_argument& error) {
    throw GcodeError("operation of layer '" + layer_id + "': " + error.what());
  }
}

Json rounded(double value) { return common::round_half_even(value, 3); }

Json figures_json(const laser_prep::EstimateFigures& f) {
  Json out = Json::object();
  out["seconds"] = rounded(f.seconds);
  out["cut_mm"] = rounded(f.cut_mm);
  out["travel_mm"] = rounded(f.travel_mm);
  return out;
}

}  // namespace

laser_prep::MachineProfile parse_machine_profile(const Json& machine) {
  // No machine given means the default profile, not an error.
  if (machine.is_null()) return {};
  try {
    return laser_prep::MachineProfile::from_dict(machine);
  } catch (const std::invalid_argument& error) {
    throw GcodeError(std::string("machine: ") + error.what());
  }
}

// Walks the layers in document order, settles which are operations and with what settings, and
// gathers their paths in machine coordinates. Layers of kind "cut" are moved to the end of the
// job.
laser_prep::GcodeJob gcode_job(const Json& document, const Json& operations,
                               const laser_prep::MachineProfile& machine, const std::string& name,
                               std::optional<double> front_y_mm) {
  if (!operations.is_null() && !operations.is_object())
    throw GcodeError("operations must be a JSON object keyed by layer id");
  const Json& layers_value = member(document, "layers");
  static const Json no_layers = Json::array();
  const Json& layers = layers_value.is_array() ? layers_value : no_layers;
  // A key that matches no layer is refused up front; the loop below goes by layers and would
  // otherwise pass over it unnoticed.
  if (operations.is_object()) {
    for (auto it = operations.begin(); it != operations.end(); ++it) {
      bool found = std::any_of(layers.begin(), layers.end(), [&](const Json& layer) {
        return layer.is_object() && text_of(member(layer, "id")) == it.key();
      });
      if (!found) throw GcodeError("operations: the document has no layer '" + it.key() + "'");
    }
  }
  const Json& paper = member(document, "paper");
  double width = num(member(paper, "width"), 297.0), height = num(member(paper, "height"), 210.0);
  // This height is what y is mirrored about in machine_path. export_gcode applies the same
  // replacement when it maps the toolpath back, and the two must stay alike.
  if (front_y_mm) height = *front_y_mm;
  const Json& entities_value = member(document, "entities");
  laser_prep::GcodeJob job;
  job.name = name;
  std::vector<laser_prep::GcodeOperation> cuts;
  for (const Json& layer : layers) {
    if (!layer.is_object()) continue;
    std::string id = text_of(member(layer, "id"));
    const Json* settings = nullptr;
    // Settings passed with the call win over those stored in the layer. The pointer stays null
    // when there are neither, and the layer's kind then decides.
    if (operations.is_object() && operations.contains(id))
      settings = &operations[id];
    else if (has_key(layer, kLayerCutSettingsKey))
      settings = &layer[kLayerCutSettingsKey];
    const Json& kind_value = member(layer, "operation");
    std::string kind = kind_value.is_string() ? kind_value.get<std::string>() : "";
    bool laser_kind = kind == "cut" || kind == "engrave" || kind == "score";
    if (settings == nullptr && !laser_kind) continue;
    // Without a mode of their own, engrave layers fill and the others follow the outlines.
    Json given = settings ? *settings : Json::object();
    // given is a copy, so the default mode changes neither the document nor operations. A value
    // that is no object is left alone for read_settings to judge.
    if (given.is_object() && !given.contains("mode") && kind == "engrave") given["mode"] = "fill";
    laser_prep::GcodeOperation op;
    op.layer_id = id;
    op.name = has_key(layer, "name") ? text_of(layer["name"]) : id;
    op.settings = read_settings(given, id);
    // Tested after the settings are read, so bad settings on a hidden layer still stop the export.
    if (!layer_shown(layer)) continue;
    if (entities_value.is_array()) {
      for (const Json& entity : entities_value) {
        if (!entity.is_object() || text_of(member(entity, "layer")) != id) continue;
        if (member(entity, "type") == "text") {
          // A text burns as what the exports would write for it: its outlines where they are
          // filled or cut out, single-line strokes where a line operation scores it.
          const bool strokes =
              kind == "score" && op.settings.mode == laser_prep::OperationMode::line;
          for (const Json& piece :
               text_entity_paths(entity, strokes ? TextAs::strokes : TextAs::outlines)) {
            // Pieces of a text take the same way as drawn entities, and those that give no path
            // are dropped.
            if (auto path = entity_path(piece))
              op.paths.push_back(machine_path(*path, width, height, machine));
          }
          continue;
        }
        if (auto path = entity_path(entity))
          op.paths.push_back(machine_path(*path, width, height, machine));
      }
    }
    // A layer that is an operation only by its kind takes part when it holds something.
    if (settings == nullptr && op.paths.empty()) continue;
    // The layer's kind decides this, not its settings: a layer with settings but another kind
    // keeps its place among the rest.
    bool is_cut = kind == "cut";
    (is_cut ? cuts : job.operations).push_back(std::move(op));
  }
  // Cuts follow the other operations, so marking comes before parts are cut loose. Layers of kind
  // cut, engrave, cut, score give the order engrave, score, cut, cut.
  for (auto& op : cuts) job.operations.push_back(std::move(op));
  return job;
}

// The program must have been written from this same job: its estimates and open path counts are
// matched to the operations by index.
Json estimate_json(const laser_prep::GcodeJob& job, const laser_prep::GcodeProgram& program) {
  Json out = figures_json(program.estimate.total);
  Json layers = Json::array();
  for (std::size_t i = 0; i < job.operations.size(); ++i) {
    const laser_prep::GcodeOperation& op = job.operations[i];
    Json record = Json::object();
    record["layer"] = op.layer_id;
    record["name"] = op.name;
    record["mode"] = std::string(laser_prep::to_text(op.settings.mode));
    Json figures = figures_json(program.estimate.operations[i]);
    // The figures are copied in beside the layer's own members, so a record is flat and uses the
    // same names as the totals.
    for (auto it = figures.begin(); it != figures.end(); ++it) record[it.key()] = it.value();
    record["open_paths"] = program.open_fill_paths[i];
    layers.push_back(std::move(record));
  }
  out["layers"] = std::move(layers);
  return out;
}

// Joins motions that share an operation and a burn state into runs of points, mapped back from
// machine to sheet coordinates.
Json toolpath_json(const laser_prep::GcodeProgram& program, double sheet_width_mm,
                   double sheet_height_mm, const laser_prep::MachineProfile& machine) {
  using laser_prep::MotionKind;
  auto sheet = [&](Vec2 p) {
    Vec2 q = laser_prep::machine_to_sheet(p, sheet_width_mm, sheet_height_mm, machine);
    return Json::array({common::round_half_even(q.x, 3), common::round_half_even(q.y, 3)});
  };
  Json runs = Json::array();
  Vec2 at{0.0, 0.0};
  Json* run = nullptr;
  for (const laser_prep::Motion& m : program.motions) {
    // Skipped before the run is compared, so a stop neither splits a run nor moves the position.
    if (m.kind == MotionKind::stop) continue;
    // A rapid move counts as travel even when its laser flag is on.
    bool burn = m.laser_on && m.kind != MotionKind::rapid;
    if (run == nullptr || (*run)["burn"] != burn || (*run)["operation"] != m.operation) {
      Json next = Json::object();
      next["operation"] = m.operation;
      next["burn"] = burn;
      // A new run begins at the current position, where the run before it ended, so the drawn path
      // has no gap.
      next["points"] = Json::array({sheet(at)});
      runs.push_back(std::move(next));
      // Taken anew after each push_back, since a growing array can move its elements and leave the
      // old pointer dangling.
      run = &runs.back();
    }
    std::vector<Vec2> points;
    if (m.kind == MotionKind::arc_cw || m.kind == MotionKind::arc_ccw) {
      double a0 = std::atan2(at.y - m.center.y, at.x - m.center.x);
      double sweep = std::atan2(m.to.y - m.center.y, m.to.x - m.center.x) - a0;
      // The difference of two atan2 angles can have the wrong sign for the direction of the arc.
      // Counterclockwise from 170 to -170 degrees gives -340, corrected to 20; the reverse way
      // clockwise gives 340, corrected to -20.
      if (m.kind == MotionKind::arc_ccw && sweep <= 0.0) sweep += 2.0 * kPi;
      if (m.kind == MotionKind::arc_cw && sweep >= 0.0) sweep -= 2.0 * kPi;
      // The arc is worked out in machine coordinates and its points are mapped afterwards; a sweep
      // sign taken from this side would be wrong in the mirrored sheet.
      common::append_bulge_points(at, m.to, common::bulge_of_sweep(sweep), 0.05, points);
    } else {
      points.push_back(m.to);
    }
    for (const Vec2& p : points) (*run)["points"].push_back(sheet(p));
    // The position is kept unrounded and in machine coordinates, so the rounding in sheet()
    // doesn't build up from motion to motion.
    at = m.to;
  }
  return runs;
}

GcodeExport export_gcode(const Json& document, const Json& operations,
                         const laser_prep::MachineProfile& machine, const std::string& name,
                         std::optional<double> front_y_mm) {
  laser_prep::GcodeJob job = gcode_job(document, operations, machine, name, front_y_mm);
  laser_prep::GcodeProgram program;
  // gcode_job stays outside the try because it reports its own refusals as GcodeError; here the
  // writer's invalid_argument is turned into the same type.
  try {
    program = laser_prep::write_gcode(job, machine);
  } catch (const std::invalid_argument& error) {
    throw GcodeError(error.what());
  }
  const Json& paper = member(document, "paper");
  // The same defaults and front_y_mm rule as in gcode_job: with another size the toolpath would be
  // mapped back to a different place than the shapes came from.
  double width = num(member(paper, "width"), 297.0), height = num(member(paper, "height"), 210.0);
  if (front_y_mm) height = *front_y_mm;
  return {program.text, estimate_json(job, program),
          toolpath_json(program, width, height, machine)};
}

}  // namespace quorlin::backend
