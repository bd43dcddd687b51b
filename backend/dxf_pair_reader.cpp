// DXF import: the dispatcher over both readers, the pair-code reader for plain files, and the
// colour, linetype and layer mappings that give every imported entity its base fields.
#include "backend/dxf_import.h"

#include "backend/document.h"
#include "backend/dxf_library_reader.h"
#include "common/ascii_case.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace quorlin::backend {

namespace {

using detail::trim_space;
using detail::Pair;
using detail::PairCursor;

using common::ascii_upper;

// The pairs of one record (up to the next code 0), looked up by group code.
class Record {
 public:
  // Clears first, so one Record serves a whole pass. Pairs with an unreadable group code are kept
  // as well; the caller counts them afterwards through count_if.
  void gather(PairCursor& cursor) {
    pairs_.clear();
    Pair pair;
    while (cursor.next(pair)) {
      if (pair.code == "0") {
        // The code 0 pair already belongs to the next record. Handing it back lets the caller's
        // loop see it; without this, every entity directly after a gathered one would be lost.
        cursor.push_back(pair);
        return;
      }
      pairs_.push_back(pair);
    }
  }
  // Codes are compared as text. The result is empty when the code is missing, which differs from a
  // code that is present with an empty value; resolve_style tests for both.
  std::optional<std::string_view> first(std::string_view code) const {
    for (const Pair& pair : pairs_)
      if (pair.code == code) return pair.value;
    return std::nullopt;
  }
  // Keeps file order, which is what lets an LWPOLYLINE match its nth code 10 with its nth code 20.
  std::vector<std::string_view> all(std::string_view code) const {
    std::vector<std::string_view> values;
    for (const Pair& pair : pairs_)
      if (pair.code == code) values.push_back(pair.value);
    return values;
  }
  template <typename Predicate>
  long long count_if(Predicate predicate) const {
    return static_cast<long long>(std::count_if(pairs_.begin(), pairs_.end(), predicate));
  }
  // Falls back to def both when the code is missing and when dxf_float can't read its value, so
  // the result is finite as long as def is.
  double number(std::string_view code, double def) const {
    const auto value = first(code);
    return value ? dxf_float(std::string(*value), def) : def;
  }

 private:
  std::vector<Pair> pairs_;
};

// Colour and line type stay as the file's text. They are interpreted per entity, by
// dxf_color_to_hex and dxf_linetype_attrs.
struct LayerEntry {
  std::string color;
  std::string linetype;
};
using LayerTable = std::map<std::string, LayerEntry, std::less<>>;

// Walks the pairs with a small state: the open section and, inside TABLES, the open table. LAYER
// records count only inside the LAYER table, so the pair that names that table isn't mistaken for
// a layer.
LayerTable read_layer_table(std::string_view text) {
  LayerTable table;
  PairCursor cursor(text);
  std::string section, current_table;
  Pair pair;
  Record record;
  while (cursor.next(pair)) {
    if (pair.code != "0") continue;
    if (pair.value == "SECTION") {
      // The pair right after SECTION is consumed as its name. When the text ends there, the name
      // stays empty and matches no section.
      Pair name;
      section = cursor.next(name) ? std::string(name.value) : std::string();
    } else if (pair.value == "ENDSEC") {
      section.clear();
      current_table.clear();
    } else if (section == "TABLES" && pair.value == "TABLE") {
      Pair name;
      current_table = cursor.next(name) ? std::string(name.value) : std::string();
    } else if (section == "TABLES" && pair.value == "ENDTAB") {
      current_table.clear();
    } else if (section == "TABLES" && current_table == "LAYER" && pair.value == "LAYER") {
      // gather stops before the next code 0, so the loop goes on with the following LAYER or the
      // ENDTAB.
      record.gather(cursor);
      // A negative colour keeps its sign here; dxf_color_to_hex drops it later, so "-3" gives the
      // same colour as "3".
      LayerEntry entry{std::string(record.first("62").value_or("7")),
                       std::string(record.first("6").value_or("CONTINUOUS"))};
      // A layer name that occurs twice keeps its last entry.
      table[std::string(record.first("2").value_or("0"))] = std::move(entry);
    }
  }
  return table;
}

// Settles which colour and line type an entity really has: its own, else its layer's, else "7" and
// "CONTINUOUS" when the layer isn't in the table. An entity without code 62 on a layer whose
// colour is "1" gets "1", which becomes "#ff0000".
detail::DxfStyle resolve_style(const Record& record, const LayerTable& layers) {
  detail::DxfStyle style;
  style.layer_name = std::string(record.first("8").value_or("0"));
  const auto layer = layers.find(style.layer_name);
  const auto color = record.first("62");
  // Missing, empty, "0", "256" and "257" all defer to the layer; any other text is the entity's
  // own colour.
  if (!color || color->empty() || *color == "0" || *color == "256" || *color == "257")
    style.color = layer != layers.end() ? layer->second.color : "7";
  else
    style.color = std::string(*color);
  const auto linetype = record.first("6");
  // "BYBLOCK" isn't resolved here: it passes through as it stands, and dxf_linetype_attrs draws it
  // solid.
  if (!linetype || linetype->empty() || *linetype == "BYLAYER")
    style.linetype = layer != layers.end() ? layer->second.linetype : "CONTINUOUS";
  else
    style.linetype = std::string(*linetype);
  return style;
}

std::string join_lines(const std::vector<std::string_view>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += '\n';
    text += values[i];
  }
  return text;
}

// One polyline draws both strokes: left to right, back to the centre, then down and up. Returning
// to the centre avoids a slanted line between the strokes. Each stroke is 3.6 units long.
Json point_cross(double x, double y) {
  return detail::json_points(
      {{x - 1.8, y}, {x + 1.8, y}, {x, y}, {x, y - 1.8}, {x, y + 1.8}});
}

// Running totals of one pass. The first three feed the import summary, the last enforces the point
// limit.
struct MinimalCounts {
  long long curves = 0;
  long long skipped = 0;
  long long malformed = 0;    // pairs whose group code is not a number, skipped
  std::size_t points = 0;     // points of the entities added so far
};

// A group code: an optional minus and digits (trimmed already).
bool is_group_code(std::string_view code) {
  // The minus doesn't count towards the six-digit limit: "-5" and "999" pass, while "-", "1e3" and
  // "1234567" fail.
  if (!code.empty() && code.front() == '-') code.remove_prefix(1);
  if (code.empty() || code.size() > 6) return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

// Converts one entity record of the pair-code reader; false when it is skipped.  Without
// build it only decides whether the entity would be added.
bool convert_minimal_entity(const std::string& type, const Record& record,
                            const LayerTable& layer_table, LayerIdMap& layers, Json& document,
                            MinimalCounts& counts, bool build = true) {
  // Old-style polylines keep their vertices in separate records, which this reader doesn't
  // collect. The type is still recognised, so each one shows up in the skipped count.
  if (type == "POLYLINE") return false;
  // This branch must accept the same entities as the building code below, because its count is
  // compared with the other reader's score. A new reason to skip an entity has to be added in both
  // places.
  if (!build) {
    if (type == "LWPOLYLINE") {
      // A single vertex stays single even when closed.
      return std::min(record.all("10").size(), record.all("20").size()) >= 2;
    }
    // Called only for its exception: the points are thrown away, but unusable angles make the
    // caller count the arc as skipped, just as in a real build.
    if (type == "ARC")
      arc_points(record.number("10", 0.0), record.number("20", 0.0), record.number("40", 1.0),
                 record.number("50", 0.0), record.number("51", 360.0));
    return true;
  }
  Json& entities = document["entities"];
  // Tested before anything is built. The error type matters: run_minimal_reader passes it on and
  // ends the import, while other exceptions only skip the entity.
  if (static_cast<long long>(entities.size()) >= kMaxDxfImportEntities)
    throw DxfTooLargeError("the drawing is too large to import (more than " +
                           std::to_string(kMaxDxfImportEntities) + " entities)");
  const detail::DxfStyle style = resolve_style(record, layer_table);
  const auto num = [&](const char* code, double def = 0.0) { return record.number(code, def); };
  // ARC, CIRCLE, LWPOLYLINE and TEXT lie in their own plane; its axes map them to the drawing.
  const detail::PlaneAxes axes = type == "MTEXT" || type == "LINE" || type == "POINT"
                                     ? detail::PlaneAxes{}
                                     : detail::plane_axes(num("210"), num("220"), num("230", 1.0));
  // Takes a point from the entity's own plane to drawing x and y; depth is dropped. With extrusion
  // (0, 0, -1) the axes are (-1, 0) and (0, 1), so (3, 4) lands on (-3, 4).
  const auto place = [&](DxfPoint p) {
    return DxfPoint{p.first * axes.x_axis[0] + p.second * axes.y_axis[0],
                    p.first * axes.x_axis[1] + p.second * axes.y_axis[1]};
  };
  // True when the axes differ from the drawing's own, that is, when points have to go through
  // place.
  const bool planar = axes.x_axis[0] != 1 || axes.x_axis[1] != 0 || axes.y_axis[0] != 0 ||
                      axes.y_axis[1] != 1;
  Json entity;
  if (type == "LWPOLYLINE") {
    const auto xs = record.all("10");
    const auto ys = record.all("20");
    std::vector<DxfPoint> points;
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
      points.emplace_back(dxf_float(std::string(xs[i]), 0.0), dxf_float(std::string(ys[i]), 0.0));
    // Bit 1 of code 70 marks a closed polyline: 129 is closed, 128 is open. fmod brings the value
    // below 2^32 first, because converting a double too large for long long is undefined; the low
    // bit survives it.
    const double flags = num("70");
    const bool closed = std::isfinite(flags) && (static_cast<long long>(std::trunc(
                                                     std::fmod(flags, 4294967296.0))) & 1) != 0;
    // The entity carries no closed flag, so closing means repeating the first point: a triangle
    // becomes four points. A file that already repeats it gets no duplicate.
    if (closed && !points.empty() && points.front() != points.back())
      points.push_back(points.front());
    // Returns before dxf_base_entity, which may add a layer to the document; a skipped polyline
    // therefore leaves no empty layer behind.
    if (points.size() < 2) return false;
    if (planar)
      for (DxfPoint& p : points) p = place(p);
    // The number is the current entity count plus one, so ids run on without gaps for skipped
    // entities. This relies on the push_back at the end being the one place that adds an entity.
    entity = detail::dxf_base_entity(static_cast<long long>(entities.size()) + 1, style, layers,
                                     document);
    entity["type"] = "polyline";
    entity["points"] = detail::json_points(points);
  } else if (type == "ARC") {
    // Sampled before the base entity is made, so an arc that throws leaves no layer behind either.
    std::vector<DxfPoint> points =
        arc_points(num("10"), num("20"), num("40", 1.0), num("50"), num("51", 360.0));
    // Mapping the sampled points, not the angles, gives the right shape in a mirrored or tilted
    // plane without any angle arithmetic.
    if (planar)
      for (DxfPoint& p : points) p = place(p);
    entity = detail::dxf_base_entity(static_cast<long long>(entities.size()) + 1, style, layers,
                                     document);
    entity["type"] = "polyline";
    entity["points"] = detail::json_points(points);
    entity["sourceType"] = "dxf_arc_polyline";
    ++counts.curves;
  } else {
    entity = detail::dxf_base_entity(static_cast<long long>(entities.size()) + 1, style, layers,
                                     document);
    if (type == "LINE") {
      entity["type"] = "line";
      entity["points"] = detail::json_points({{num("10"), num("20")}, {num("11"), num("21")}});
    } else if (type == "CIRCLE") {
      // Only the centre is mapped; the radius is taken over unchanged.
      const DxfPoint center = planar ? place({num("10"), num("20")}) : DxfPoint{num("10"), num("20")};
      entity["type"] = "circle";
      entity["cx"] = center.first;
      entity["cy"] = center.second;
      entity["r"] = num("40", 1.0);
    } else if (type == "POINT") {
      entity["type"] = "polyline";
      entity["points"] = point_cross(num("10"), num("20"));
      entity["sourceType"] = "dxf_point_cross";
    } else {  // TEXT, MTEXT
      // Code 3 is read only when the record holds no code 1 at all. Several values become separate
      // lines of one text.
      auto lines = record.all("1");
      if (lines.empty()) lines = record.all("3");
      const DxfPoint at = planar ? place({num("10"), num("20")}) : DxfPoint{num("10"), num("20")};
      entity["type"] = "text";
      entity["x"] = at.first;
      entity["y"] = at.second;
      entity["text"] = join_lines(lines);
      entity["font"] = "Arial";
      entity["size"] = num("40", 5.0);
    }
  }
  // Added last, once complete, so an exception on the way can't leave a half-filled entity in the
  // document.
  entities.push_back(std::move(entity));
  return true;
}

// The types whose records are gathered. Each needs a branch in convert_minimal_entity, since any
// type not named there is treated as text.
bool is_minimal_entity_type(std::string_view type) {
  return type == "ARC" || type == "LINE" || type == "TEXT" || type == "MTEXT" ||
         type == "POINT" || type == "CIRCLE" || type == "POLYLINE" || type == "LWPOLYLINE";
}

// A JSON value read as a number, as the y mirror needs it.
std::optional<double> json_number(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_string()) {
    // NaN serves as the "unreadable" mark: dxf_float turns a parsed NaN into its default too, so a
    // NaN here can't be a real value.
    const double v = dxf_float(value.get<std::string>(), std::numeric_limits<double>::quiet_NaN());
    if (!std::isnan(v)) return v;
  }
  return std::nullopt;
}

// Types that keep their geometry in "points". dxf_y_extent and mirror_document_y both branch on
// this, so a type added here is measured and mirrored alike.
bool is_point_list_type(const std::string& type) {
  return type == "line" || type == "hatch" || type == "fillarea" || type == "polyline" ||
         type == "dimension";
}

}  // namespace

namespace detail {

// Derives the x and y directions of an entity's plane from its normal, by DXF's arbitrary axis
// rule. A default PlaneAxes is returned when the normal is unusable or points straight along z.
PlaneAxes plane_axes(double nx, double ny, double nz) {
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  PlaneAxes axes;
  // Written as a negation so that a NaN length is caught along with zero. Both would otherwise
  // spoil the divisions below.
  if (!(length > 0) || !std::isfinite(length)) return axes;
  nx /= length, ny /= length, nz /= length;
  if (nx == 0 && ny == 0 && nz == 1) return axes;
  // Cross product scaled to length one. out must not be the same array as a or b, since its
  // elements are written while the inputs are still being read.
  const auto cross = [](const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
    const double l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    for (int i = 0; i < 3; ++i) out[i] /= l;
  };
  const double n[3] = {nx, ny, nz};
  // Near the z axis the x axis comes from the world's y axis, otherwise from its z axis.
  const double world_y[3] = {0, 1, 0}, world_z[3] = {0, 0, 1};
  double ax[3], ay[3];
  // The reference axis must not be parallel to the normal, or the cross product would be zero and
  // the division fail. For the normal (0, 0, -1) the y axis is used and gives (-1, 0, 0); for (1,
  // 0, 0) the z axis is used and gives (0, 1, 0).
  cross(std::abs(nx) < 1.0 / 64 && std::abs(ny) < 1.0 / 64 ? world_y : world_z, n, ax);
  cross(n, ax, ay);
  // The z parts are dropped because the drawing is flat. In a plane seen edge-on, one axis
  // therefore shrinks to (0, 0).
  axes.x_axis[0] = ax[0], axes.x_axis[1] = ax[1];
  axes.y_axis[0] = ay[0], axes.y_axis[1] = ay[1];
  return axes;
}

Json json_points(const std::vector<DxfPoint>& points) {
  Json list = Json::array();
  for (const auto& [x, y] : points) list.push_back(Json::array({x, y}));
  return list;
}

// Fills what all entity kinds share; the caller adds type and geometry. It can add a layer to the
// document, so call it once the entity is certain to be kept. The source fields hold the resolved
// style as text, except the line type, which dxf_linetype_attrs normalises.
Json dxf_base_entity(long long number, const DxfStyle& style, LayerIdMap& layers,
                     Json& document) {
  const LinetypeAttrs linetype = dxf_linetype_attrs(style.linetype, style.layer_name);
  Json entity = Json::object();
  entity["id"] = import_entity_id("dxf", number);
  entity["layer"] = dxf_layer_id(style.layer_name, layers, document);
  entity["color"] = dxf_color_to_hex(style.color);
  entity["fill"] = "none";
  entity["lineWidth"] = 0.7;
  entity["lineType"] = linetype.line_type;
  entity["dasharray"] = linetype.dasharray;
  entity["sourceLinetype"] = linetype.source_linetype;
  entity["sourceLayer"] = style.layer_name;
  entity["sourceColor"] = style.color;
  return entity;
}

// The score by which import_with_readers picks a result. It looks only at the type name, not at
// the geometry, and counts 0 when there is no entity list.
long long drawable_entity_count(const Json& document) {
  static const char* const kDrawable[] = {"line",     "rect",     "text",
                                          "hatch",    "circle",   "ellipse",
                                          "fillarea", "polyline", "dimension"};
  long long count = 0;
  const auto entities = document.find("entities");
  if (entities == document.end() || !entities->is_array()) return 0;
  for (const Json& entity : *entities) {
    if (!entity.is_object()) continue;
    const auto type = entity.find("type");
    if (type == entity.end() || !type->is_string()) continue;
    const std::string& name = type->get_ref<const std::string&>();
    for (const char* drawable : kDrawable)
      if (name == drawable) {
        ++count;
        break;
      }
  }
  return count;
}

}  // namespace detail

// def is returned untouched, even when it is NaN, which json_number depends on.
double dxf_float(const std::string& value, double def) {
  const std::optional<double> number = detail::parse_decimal(trim_space(value));
  // Infinities and NaN have no JSON form; they read as unreadable.
  if (!number || !std::isfinite(*number)) return def;
  return *number;
}

std::string dxf_color_to_hex(const std::string& value) {
  const std::optional<double> number = detail::parse_decimal(trim_space(value));
  if (!number || !std::isfinite(*number)) return "#000000";
  // Fractions are cut and the sign is dropped: "-3" gives 3, hence "#00a000".
  const double magnitude = std::abs(std::trunc(*number));
  // Must come before the switch: converting a double outside the range of int is undefined.
  if (magnitude > 1000.0) return "#000000";
  switch (static_cast<int>(magnitude)) {
    case 1: return "#ff0000";
    case 2: return "#ffff00";
    case 3: return "#00a000";
    case 4: return "#00a0ff";
    case 5: return "#0000ff";
    case 6: return "#ff00ff";
    case 7: return "#000000";
    case 8: return "#808080";
    case 9: return "#c0c0c0";
    case 18: return "#000000";
    case 211: return "#ff00ff";
    default: return "#000000";
  }
}

// Tests run from most to least specific and the first match wins. Names are matched by parts and
// in upper case, so variants such as "center2" are recognised too.
LinetypeAttrs dxf_linetype_attrs(const std::string& linetype, const std::string& layer_name) {
  const std::string lt = ascii_upper(trim_space(linetype));
  const std::string layer = ascii_upper(trim_space(layer_name));
  const auto has = [](const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
  };
  // The layer outranks the line type: a "CENTER" line on a layer called "AUX" is drawn as
  // construction, while its source line type stays "CENTER".
  if (has(layer, "ADD") || has(layer, "AUX") || has(layer, "HOJO") || has(layer, "CONSTR") ||
      has(layer, "補助"))
    return {"construction", "5 5", lt.empty() ? "BYLAYER" : lt};
  if (lt.empty() || lt == "BYBLOCK" || lt == "BYLAYER" || lt == "CONTINUOUS")
    return {"solid", "", lt.empty() ? "CONTINUOUS" : lt};
  if (has(lt, "CENTER") || has(lt, "CHAIN")) return {"center1", "16 4 3 4", lt};
  if (has(lt, "PHANTOM") || has(lt, "DOUBLE")) return {"center2", "20 4 3 4 3 4", lt};
  // Has to precede the dash test: "DASHDOT" contains both words and is meant to end up here as
  // "dot".
  if (has(lt, "DOT")) return {"dot", "2 5", lt};
  // front() is valid because an empty line type has already returned above.
  if (has(lt, "DASH") || lt.front() == '_') return {"dash", "10 5", lt};
  return {"solid", "", lt};
}

// The map remembers the id given to each name, so a layer is added once, at its first use. Map and
// document belong together: a map filled for another document would return ids this one doesn't
// hold.
std::string dxf_layer_id(const std::string& name, LayerIdMap& map, Json& document) {
  const std::string key = name.empty() ? "0" : name;
  const auto found = map.find(key);
  if (found != map.end()) return found->second;
  Json& layers = document["layers"];
  if (!layers.is_array()) layers = Json::array();
  const long long count = static_cast<long long>(layers.size());
  char id[32];
  // The number comes from the layers already present, so the third layer gets "dxf_layer_03".
  // import_dxf_document_minimal empties the list first to make the numbering start at 01.
  std::snprintf(id, sizeof id, "dxf_layer_%02lld", std::min(count + 1, 99LL));
  Json layer = Json::object();
  layer["id"] = id;
  layer["name"] = key;
  layer["visible"] = true;
  layer["printable"] = true;
  layer["locked"] = false;
  layer["group"] = "main";
  layer["order"] = count + 1;
  layer["scale"] = 1;
  layer["scaleDrawing"] = 1;
  layer["scaleReal"] = 1;
  layers.push_back(std::move(layer));
  map.emplace(key, id);
  return id;
}

// Samples the arc counterclockwise from start to end, in degrees, with both ends included. From
// 350 to 10, end becomes 370 and the span 20; that asks for 3 pieces, raised to the minimum of 4,
// giving points at 350, 355, 360, 365 and 370.
std::vector<DxfPoint> arc_points(double cx, double cy, double r, double start, double end,
                                 int steps) {
  if (!std::isfinite(start) || !std::isfinite(end))
    throw std::runtime_error("arc angle out of range");
  // Adding full turns one by one keeps the usual results exact; absurd angle pairs would
  // never finish that way, so they jump straight to the first end past the start.
  for (int turns = 0; end < start && turns < 1000; ++turns) end += 360.0;
  // Reached with end still below start only after the loop's 1000 turns.
  if (end < start) end += 360.0 * std::ceil((start - end) / 360.0);
  // At very large magnitudes adding turns can vanish in rounding, leaving end below start; such an
  // arc is refused.
  if (end < start) throw std::runtime_error("arc angle out of range");
  const double span = end - start;
  const double pieces = std::trunc(std::abs(span) / 10.0) + 1.0;
  // About one piece per 10 degrees, at most 96 or steps, whichever is lower, and at least 4 even
  // when steps is smaller.
  const int n = std::max(4, static_cast<int>(std::min({96.0, pieces, static_cast<double>(steps)})));
  constexpr double kDegToRad = std::numbers::pi / 180.0;
  std::vector<DxfPoint> points;
  points.reserve(static_cast<std::size_t>(n) + 1);
  // n pieces need n + 1 points, hence the inclusive bound.
  for (int i = 0; i <= n; ++i) {
    const double a = (start + span * i / n) * kDegToRad;
    points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return points;
}

namespace {

// A missing or non-text type reads as an empty string, which matches no branch in the callers, so
// such entities are left alone.
std::string entity_type_of(const Json& entity) {
  const auto type = entity.find("type");
  return type != entity.end() && type->is_string() ? type->get<std::string>() : std::string();
}

// Lowest and highest y of the content, when it holds any.
std::optional<std::pair<double, double>> dxf_y_extent(const Json& document) {
  auto entities = document.find("entities");
  if (entities == document.end() || !entities->is_array()) return std::nullopt;
  // The first value sets both bounds. Starting from 0 without this flag would stretch the range of
  // a drawing that lies wholly above or below zero.
  bool any = false;
  double low = 0, high = 0;
  const auto collect = [&](const Json& value) {
    if (const auto y = json_number(value)) {
      if (!any || *y < low) low = *y;
      if (!any || *y > high) high = *y;
      any = true;
    }
  };
  for (const Json& entity : *entities) {
    if (!entity.is_object()) continue;
    const std::string type = entity_type_of(entity);
    if (is_point_list_type(type)) {
      const auto points = entity.find("points");
      if (points == entity.end() || !points->is_array()) continue;
      for (const Json& point : *points)
        if (point.is_array() && point.size() >= 2) collect(point[1]);
    } else if (type == "text" || type == "image" || type == "circle" || type == "ellipse") {
      // Circles and ellipses count by their centre, without the radius. The extent only places the
      // mirror line, and one line shared by all entities keeps their relative positions whatever
      // its exact height.
      if (entity.contains("cy")) collect(entity["cy"]);
      if (entity.contains("y")) collect(entity["y"]);
    } else if (type == "rect") {
      if (entity.contains("y")) {
        const auto y = json_number(entity["y"]);
        collect(entity["y"]);
        const auto height = entity.contains("height") ? json_number(entity["height"]) : std::nullopt;
        // A rectangle counts with both edges; a missing or unreadable height is taken as 0.
        if (y) collect(Json(*y + height.value_or(0.0)));
      }
    }
  }
  if (!any) return std::nullopt;
  return std::pair{low, high};
}

}  // namespace

// Lowest plus highest y is the sum that maps the content onto its own range: for 10 to 50 it is
// 60, so 10 becomes 50 and 50 becomes 10. Without content it is 0.
double dxf_y_mirror_sum(const Json& document) {
  const auto extent = dxf_y_extent(document);
  return extent ? extent->first + extent->second : 0.0;
}

void mirror_document_y(Json& document, double s) {
  auto entities = document.find("entities");
  if (entities == document.end() || !entities->is_array()) return;
  const auto type_of = entity_type_of;
  // A value that can't be read as a number counts as 0 and so becomes s. String values come back
  // as numbers.
  const auto mirrored = [&](const Json& value) { return s - json_number(value).value_or(0.0); };
  for (Json& entity : *entities) {
    if (!entity.is_object()) continue;
    const std::string type = type_of(entity);
    if (is_point_list_type(type)) {
      const auto points = entity.find("points");
      if (points == entity.end() || !points->is_array()) continue;
      for (Json& point : *points)
        if (point.is_array() && point.size() >= 2) point[1] = mirrored(point[1]);
    } else if (type == "circle" || type == "ellipse") {
      if (entity.contains("cy")) entity["cy"] = mirrored(entity["cy"]);
    } else if (type == "text" || type == "image") {
      if (entity.contains("y")) entity["y"] = mirrored(entity["y"]);
    } else if (type == "rect") {
      if (entity.contains("y")) {
        const double height =
            entity.contains("height") ? json_number(entity["height"]).value_or(0.0) : 0.0;
        // y is the edge with the lower value, so after mirroring the height has to come off as
        // well. With s = 60, y = 10 and height 15, the result is 35: the span 10 to 25 becomes 35
        // to 50.
        entity["y"] = mirrored(entity["y"]) - height;
      }
    }
  }
}

// DXF counts y upwards, SVG downwards. Apply it once per document, since a second call would flip
// the drawing back. A document without any y values is left as it is.
void transform_dxf_y_for_svg(Json& document) {
  if (const auto extent = dxf_y_extent(document)) mirror_document_y(document, extent->first + extent->second);
}

namespace {

// The pair-code reader's entity pass; without build it only counts the entities it would add.
long long run_minimal_reader(const std::string& text, const LayerTable& layer_table,
                             LayerIdMap& layers, Json& document, MinimalCounts& counts,
                             bool build) {
  long long added = 0;
  PairCursor cursor(text);
  Pair pair;
  Record record;
  bool expect_section_name = false;
  bool in_blocks = false;
  while (cursor.next(pair)) {
    // Leaves expect_section_name set, so an unreadable pair between SECTION and its name doesn't
    // lose the name.
    if (!is_group_code(pair.code)) {
      ++counts.malformed;
      continue;
    }
    // Only the pair directly after SECTION can name it; a code 2 elsewhere, such as a block name,
    // must not change in_blocks.
    if (expect_section_name && pair.code == "2") in_blocks = ascii_upper(pair.value) == "BLOCKS";
    expect_section_name = false;
    if (pair.code != "0") continue;
    const std::string type = ascii_upper(pair.value);
    if (type == "SECTION") expect_section_name = true;
    if (type == "ENDSEC") in_blocks = false;
    // Pairs of other records need no skipping: the loop passes over them until the next code 0.
    if (!is_minimal_entity_type(type)) continue;
    // Gathered even inside BLOCKS, so that malformed pairs are counted there too.
    record.gather(cursor);
    counts.malformed += record.count_if([](const Pair& p) { return !is_group_code(p.code); });
    // Block definitions are drawn only through references, which this reader doesn't expand.
    if (in_blocks) continue;
    try {
      // Without build the document isn't touched, not even to create its entity list.
      const std::size_t before = build ? document["entities"].size() : 0;
      if (convert_minimal_entity(type, record, layer_table, layers, document, counts, build))
        ++added;
      else
        ++counts.skipped;
      if (build && document["entities"].size() > before) {
        const Json& added_entity = document["entities"].back();
        const auto points = added_entity.find("points");
        // Entities without a point list, such as circles and texts, count as one point.
        counts.points += points != added_entity.end() && points->is_array() ? points->size() : 1;
        if (counts.points > kMaxDxfImportPoints)
          throw DxfTooLargeError("the drawing is too large to import (more than " +
                                 std::to_string(kMaxDxfImportPoints) + " points)");
      }
    } catch (const DxfTooLargeError&) {
      // Exceeding a limit ends the whole import; any other standard exception costs just the
      // entity that raised it.
      throw;
    } catch (const std::exception&) {
      ++counts.skipped;
    }
  }
  return added;
}

// What the pair-code reader would score, without building its document.
long long minimal_reader_score(const std::string& bytes) {
  // Decoded with the same arguments as in import_dxf_document_minimal, so that both passes see the
  // same pairs and the score matches the entities a build would add.
  const std::string text = detail::decode_utf8_lossy(bytes, "", false);
  Json scratch = Json::object();
  LayerIdMap layers;
  MinimalCounts counts;
  // An empty layer table is enough: the counting pass returns before styles are resolved.
  return run_minimal_reader(text, LayerTable{}, layers, scratch, counts, false);
}

}  // namespace

ImportResult import_dxf_document_minimal(const std::string& bytes, const std::string& name) {
  const std::string text = detail::decode_utf8_lossy(bytes, "", false);
  Json document = make_import_doc(name);
  // Must be empty before the pass, because layer ids are numbered from the length of this list.
  document["layers"] = Json::array();
  const LayerTable layer_table = read_layer_table(text);
  LayerIdMap layers;
  MinimalCounts counts;
  run_minimal_reader(text, layer_table, layers, document, counts, true);
  // Layers are created by the entities that use them, so the defaults come in only when no entity
  // was added.
  if (document["layers"].empty()) document["layers"] = default_import_layers();
  const long long entity_count = static_cast<long long>(document["entities"].size());
  std::string summary = "DXF minimal imported: " + std::to_string(entity_count) +
                        " entities, curves as polylines: " + std::to_string(counts.curves) +
                        ", skipped: " + std::to_string(counts.skipped);
  if (counts.malformed > 0)
    summary += ", malformed pairs skipped: " + std::to_string(counts.malformed);
  return {std::move(document), std::move(summary)};
}

namespace {

// Why no DXF reader can read the bytes, or nothing when they look like DXF text: a DXF file is
// group-code pairs starting with a code (comments first allowed); binary DXF, UTF-16 text and
// other formats are named, and a file that ends inside a section is truncated.
std::optional<std::string> unreadable_reason(const std::string& bytes) {
  static constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";
  // Also true for a file of zero bytes, since all_of holds on an empty range.
  if (std::all_of(bytes.begin(), bytes.end(),
                  [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }))
    return "the file is empty";
  if (bytes.rfind(kBinarySentinel, 0) == 0) return "binary DXF is not supported";
  // The zero-byte test covers just the first 512 bytes, enough to recognise UTF-16 text or a
  // binary format without scanning a large file.
  const std::string_view head = std::string_view(bytes).substr(0, 512);
  if (head.rfind("\xFF\xFE", 0) == 0 || head.rfind("\xFE\xFF", 0) == 0 ||
      head.find('\0') != std::string_view::npos)
    return "the file is UTF-16 or binary data, not DXF text (save it as ASCII DXF)";
  // Group codes and section names are ASCII: the raw bytes serve without a decoded copy.
  std::string_view raw = bytes;
  if (raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.remove_prefix(3);  // a UTF-8 byte order mark
  PairCursor cursor(raw);
  Pair pair;
  bool first = true;
  bool expect_section_name = false;
  std::string open_section;
  bool ended = false;
  while (cursor.next(pair)) {
    // Stays in the "first" state through leading 999 comments. A file holding nothing else is
    // therefore reported below as having no group-code pairs.
    if (first && pair.code != "999") {
      if (!is_group_code(pair.code))
        return "the file is not a DXF file (it does not start with a group code)";
      first = false;
    }
    if (expect_section_name && pair.code == "2") open_section = ascii_upper(pair.value);
    expect_section_name = false;
    if (pair.code != "0") continue;
    const std::string value = ascii_upper(pair.value);
    if (value == "SECTION") {
      expect_section_name = true;
      // Marks a section as open before its name is known, so a file cut off right here still
      // counts as truncated.
      open_section = "?";
    } else if (value == "ENDSEC") {
      open_section.clear();
    } else if (value == "EOF") {
      ended = true;
      // Whatever follows EOF is not examined.
      break;
    }
  }
  if (first) return "the file is not a DXF file (it holds no group-code pairs)";
  // A missing EOF alone is accepted if the last section was closed. A file that stops inside
  // ENTITIES is reported as "it ends inside the ENTITIES section".
  if (!ended && !open_section.empty())
    return "the file is truncated (it ends inside the " +
           (open_section == "?" ? std::string("unnamed") : open_section) + " section)";
  return std::nullopt;
}

using LibraryReader = std::function<ImportResult(const std::string& bytes, const std::string& name)>;

ImportResult import_with_readers(const std::string& bytes, const std::string& name,
                                 const LibraryReader& library_reader) {
  // Runs before either reader, so the user gets one clear reason instead of two reader failures.
  if (const auto reason = unreadable_reason(bytes)) throw std::runtime_error(*reason);
  std::vector<ImportResult> results;
  std::vector<std::string> failures;
  try {
    results.push_back(library_reader(bytes, name));
  } catch (const DxfTooLargeError&) {
    throw;
  } catch (const std::exception& error) {
    failures.push_back(std::string(kLibraryReaderLabel) + ": " + error.what());
  }
  // If the library reader failed, the pair-code reader is built without counting first. On equal
  // scores the library's result stands, as the comparison is strict. A failure here is only noted
  // when the library already delivered a result.
  try {
    // The pair-code reader's document is only built when it would beat the library's: every
    // entity it adds is drawable, so counting them gives its score.
    if (results.empty() ||
        minimal_reader_score(bytes) > detail::drawable_entity_count(results.front().document))
      results.push_back(import_dxf_document_minimal(bytes, name));
  } catch (const DxfTooLargeError&) {
    throw;
  } catch (const std::exception& error) {
    failures.push_back(std::string("minimal: ") + error.what());
  }
  const auto joined = [&](const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < failures.size(); ++i) {
      if (i > 0) text += separator;
      text += failures[i];
    }
    return text;
  };
  if (results.empty())
    throw std::runtime_error(failures.empty() ? std::string("DXF import failed") : joined("; "));

  std::size_t best = 0;
  // Starts below zero so that a result without any drawable entity can still be chosen; on a tie
  // the earlier one stays.
  long long best_score = -1;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const long long score = detail::drawable_entity_count(results[i].document);
    if (score > best_score) {
      best = i;
      best_score = score;
    }
  }
  ImportResult kept = std::move(results[best]);
  // Only the chosen document is mirrored, and only here, so readers have to deliver y as the file
  // has it.
  transform_dxf_y_for_svg(kept.document);
  kept.summary += " / Y-axis converted";
  // A reader that failed while the other succeeded is still named in the summary.
  if (!failures.empty()) kept.summary += " / " + joined(" / ");
  return kept;
}

}  // namespace

ImportResult import_dxf_document(const std::string& bytes, const std::string& name,
                                 const std::filesystem::path& uploads_dir) {
  // Wraps the library reader to supply uploads_dir. Capturing by reference is fine because the
  // reader is called before this function returns.
  return import_with_readers(bytes, name, [&](const std::string& b, const std::string& n) {
    return import_dxf_document_library(b, n, uploads_dir);
  });
}

ImportResult import_dxf_bytes(const std::string& bytes, const std::string& name) {
  return import_with_readers(bytes, name, read_dxf_library);
}

}  // namespace quorlin::backend
