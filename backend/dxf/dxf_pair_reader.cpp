// The pair-code reader of DXF: reads LINE, CIRCLE, ARC, LWPOLYLINE, POINT, TEXT and MTEXT
// straight from the group-code pairs, with the layer table for colours and linetypes; when it
// keeps arcs, also POLYLINE with its VERTEX records, bulges included.  It
// needs nothing of the file's structure beyond sections, so it reads files the library reader
// rejects.
#include "backend/dxf/dxf_pair_reader.h"

#include "backend/document/document.h"
#include "backend/dxf/dxf_arcs.h"
#include "backend/dxf/dxf_curves.h"
#include "backend/dxf/dxf_import_limits.h"
#include "backend/dxf/dxf_pairs.h"
#include "backend/dxf/dxf_plane_axes.h"
#include "backend/dxf/dxf_points.h"
#include "backend/dxf/dxf_styles.h"
#include "backend/dxf/dxf_text.h"
#include "backend/dxf/dxf_text_placement.h"
#include "common/ascii_case.h"
#include "common/utf8.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace quorlin::backend {

namespace {

using common::ascii_upper;
using detail::is_group_code;
using detail::Pair;
using detail::PairCursor;

// The pairs of one record (up to the next code 0), looked up by group code.
class Record {
 public:
  // Drops the previous contents, so one object can serve record after record. The code 0 pair that
  // ends the record is put back, because the caller's loop needs it as the start of the next one;
  // at the end of the text the record just ends.
  void gather(PairCursor& cursor) {
    pairs_.clear();
    Pair pair;
    while (cursor.next(pair)) {
      if (pair.code == "0") {
        cursor.push_back(pair);
        return;
      }
      pairs_.push_back(pair);
    }
  }
  // The first match wins when a code is repeated. A code that is present with an empty value gives
  // an empty view, which callers can tell apart from a missing one.
  std::optional<std::string_view> first(std::string_view code) const {
    for (const Pair& pair : pairs_)
      if (pair.code == code) return pair.value;
    return std::nullopt;
  }
  // Values come in file order, so the lists for two coordinate codes can be matched by position.
  std::vector<std::string_view> all(std::string_view code) const {
    std::vector<std::string_view> values;
    for (const Pair& pair : pairs_)
      if (pair.code == code) values.push_back(pair.value);
    return values;
  }
  const std::vector<Pair>& pairs() const { return pairs_; }
  template <typename Predicate>
  long long count_if(Predicate predicate) const {
    return static_cast<long long>(std::count_if(pairs_.begin(), pairs_.end(), predicate));
  }
  // The default stands in for a missing code and is also handed to dxf_float as its fallback.
  double number(std::string_view code, double def) const {
    const auto value = first(code);
    return value ? dxf_float(std::string(*value), def) : def;
  }

 private:
  // Kept in file order, which the reading of bulges and of text alignment relies on.
  std::vector<Pair> pairs_;
};

struct LayerEntry {
  std::string color;
  std::string linetype;
};
using LayerTable = std::map<std::string, LayerEntry, std::less<>>;

// Makes its own pass over the text with a separate cursor, so the table is complete before the
// first entity is styled, wherever the sections stand in the file. LAYER records count only inside
// the LAYER table of the TABLES section.
LayerTable read_layer_table(std::string_view text) {
  LayerTable table;
  PairCursor cursor(text);
  std::string section, current_table;
  Pair pair;
  Record record;
  while (cursor.next(pair)) {
    if (pair.code != "0") continue;
    if (pair.value == "SECTION") {
      // Whatever pair follows SECTION is taken as its name, without a look at its code; at the end
      // of the text the name stays empty.
      Pair name;
      section = cursor.next(name) ? std::string(name.value) : std::string();
    } else if (pair.value == "ENDSEC") {
      section.clear();
      // Clearing the table name too keeps a table without ENDTAB from reaching into a later
      // section.
      current_table.clear();
    } else if (section == "TABLES" && pair.value == "TABLE") {
      Pair name;
      current_table = cursor.next(name) ? std::string(name.value) : std::string();
    } else if (section == "TABLES" && pair.value == "ENDTAB") {
      current_table.clear();
    } else if (section == "TABLES" && current_table == "LAYER" && pair.value == "LAYER") {
      // gather stops ahead of the next code 0, so the loop goes on with the next record and misses
      // none.
      record.gather(cursor);
      LayerEntry entry{std::string(record.first("62").value_or("7")),
                       std::string(record.first("6").value_or("CONTINUOUS"))};
      // A name that occurs twice keeps its last entry, and a record without a name is stored as
      // layer "0".
      table[std::string(record.first("2").value_or("0"))] = std::move(entry);
    }
  }
  return table;
}

// Colour and linetype each come from the entity first, then from its layer, then from a fixed
// default. A record with code 62 of "1" gets "1"; one with "256" on a layer listed with "3" gets
// "3", and "7" when the layer isn't listed. The numbers are compared and passed on as text, just
// as the file writes them.
detail::DxfStyle resolve_style(const Record& record, const LayerTable& layers) {
  detail::DxfStyle style;
  style.layer_name = std::string(record.first("8").value_or("0"));
  const auto layer = layers.find(style.layer_name);
  const auto color = record.first("62");
  if (!color || color->empty() || *color == "0" || *color == "256" || *color == "257")
    style.color = layer != layers.end() ? layer->second.color : "7";
  else
    style.color = std::string(*color);
  const auto linetype = record.first("6");
  if (!linetype || linetype->empty() || *linetype == "BYLAYER")
    style.linetype = layer != layers.end() ? layer->second.linetype : "CONTINUOUS";
  else
    style.linetype = std::string(*linetype);
  return style;
}

// Puts a line break between values and none at the end: "a" and "b" become two lines, a single
// value stays as it is, and no values give an empty text.
std::string join_lines(const std::vector<std::string_view>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += '\n';
    text += values[i];
  }
  return text;
}

// Points as a JSON list of [x, y] pairs.
Json json_points(const std::vector<DxfPoint>& points) {
  Json list = Json::array();
  for (const auto& [x, y] : points) list.push_back(Json::array({x, y}));
  return list;
}

// The same five points as the cross of the library reader: right along the horizontal arm, back to
// the centre, then down and up the vertical one.
Json point_cross(double x, double y) {
  return json_points({{x - 1.8, y}, {x + 1.8, y}, {x, y}, {x, y - 1.8}, {x, y + 1.8}});
}

// Passed through the whole pass. convert_minimal_entity raises curves and arcs, while
// run_minimal_reader adds the points afterwards, so during a conversion points still shows the
// state before the current entity.
struct MinimalCounts {
  long long curves = 0;
  long long arcs = 0;  // ARCs and bulged polylines kept as arcs
  long long skipped = 0;
  long long malformed = 0;      // pairs whose group code is not a number, skipped
  std::size_t points = 0;       // points of the entities added so far
  DxfTextMeasure text_measure;  // the fonts that measure aligned texts, opened once
};

// Tests bit 1 of a flag that was read as a floating-point number. The remainder by 2 to the 32nd
// brings any finite value into the range of the cast while keeping the low bits: 129 is closed,
// 128 is open. Casting a huge value directly would be undefined.
bool closed_flag(double flags) {
  return std::isfinite(flags) &&
         (static_cast<long long>(std::trunc(std::fmod(flags, 4294967296.0))) & 1) != 0;
}

// A POLYLINE that is a 2D or 3D line (no mesh or polyface, whose vertices are not a chain).
bool is_plain_polyline(const Record& record) {
  // Flags that aren't finite count as a plain line. A value of 8 has neither tested bit and
  // passes; 64 is refused.
  const double flags = record.number("70", 0.0);
  if (!std::isfinite(flags)) return true;
  return (static_cast<long long>(std::trunc(std::fmod(flags, 4294967296.0))) & (16 | 64)) == 0;
}

// An LWPOLYLINE's vertices with their bulges: a code 42 belongs to the vertex before it.
common::ArcPolyline lwpolyline_vertices(const Record& record) {
  // The x and y values are collected separately and matched by position, while bulges grows with
  // each code 10.
  common::ArcPolyline line;
  std::vector<double> xs, ys;
  for (const Pair& pair : record.pairs()) {
    if (pair.code == "10") {
      xs.push_back(dxf_float(std::string(pair.value), 0.0));
      // A placeholder that a following code 42 overwrites. The codes 10, 20, 42, 10, 20 therefore
      // give the first vertex its bulge and the second 0.
      line.bulges.push_back(0.0);
    } else if (pair.code == "20") {
      ys.push_back(dxf_float(std::string(pair.value), 0.0));
    } else if (pair.code == "42" && !line.bulges.empty()) {
      // The guard on bulges passes over a code 42 that comes before the first vertex, where there
      // is nothing to attach it to.
      line.bulges.back() = dxf_float(std::string(pair.value), 0.0);
    }
  }
  // An x without a matching y is dropped, and the resize then brings the bulges down to the number
  // of points.
  for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
    line.points.push_back({xs[i], ys[i]});
  line.bulges.resize(line.points.size());
  return line;
}

// Each record gives exactly one point and one bulge, with 0 for a missing code, so both lists have
// equal length.
common::ArcPolyline polyline_vertices(const std::vector<Record>& vertices) {
  common::ArcPolyline line;
  for (const Record& vertex : vertices) {
    line.points.push_back({vertex.number("10", 0.0), vertex.number("20", 0.0)});
    line.bulges.push_back(vertex.number("42", 0.0));
  }
  return line;
}

// Closes a polyline of the file by its first point; each vertex's bulge belongs to the segment
// after it, the last vertex's to the closing segment, and non-finite bulges are straight.
void close_bulged(common::ArcPolyline& line, bool closed) {
  // If the file already repeats the first vertex, nothing is added, and the bulge of that last
  // vertex falls away in the resize below.
  if (closed && !line.points.empty() && line.points.front() != line.points.back())
    line.points.push_back(line.points.front());
  // A closed triangle has four points by now and keeps three bulges; an open one has three points
  // and keeps two. The case for no points avoids wrapping below zero.
  line.bulges.resize(line.points.empty() ? 0 : line.points.size() - 1);
  for (double& b : line.bulges)
    if (!std::isfinite(b)) b = 0.0;
}

// Only the x and y parts of the axes are taken over, and there is no shift, so the entity is
// projected along z.
DxfMap axes_map(const detail::PlaneAxes& axes) {
  return {axes.x_axis[0], axes.x_axis[1], axes.y_axis[0], axes.y_axis[1], 0, 0};
}

Json vec_points(const std::vector<common::Vec2>& points) {
  Json list = Json::array();
  for (const common::Vec2& p : points) list.push_back(Json::array({p.x, p.y}));
  return list;
}

// What the bound still allows before the current entity; the comparison comes first because the
// unsigned difference would wrap.
std::size_t point_room(const MinimalCounts& counts) {
  return counts.points < kMaxDxfImportPoints ? kMaxDxfImportPoints - counts.points : 0;
}

// Converts one entity record of the pair-code reader; false when it is skipped.  Without
// build it only decides whether the entity would be added.
bool convert_minimal_entity(const std::string& type, const Record& record,
                            const std::vector<Record>& vertices, const DxfImportOptions& options,
                            const LayerTable& layer_table, LayerIdMap& layers, Json& document,
                            MinimalCounts& counts, bool build = true) {
  // Refused in both modes, so the score and the import agree on the types they leave out.
  if (type == "POLYLINE" && (!options.keep_arcs || !is_plain_polyline(record))) return false;
  if (type == "POINT" && options.points == DxfPoints::skip) return false;
  // From here on this mode decides by counts alone and touches neither document nor layers. Its
  // conditions have to follow those of the building branches below, otherwise the score would no
  // longer match what an import adds.
  if (!build) {
    if (type == "POLYLINE") return vertices.size() >= 2;
    if (type == "LWPOLYLINE") {
      // A single vertex stays single even when closed.
      return std::min(record.all("10").size(), record.all("20").size()) >= 2;
    }
    // The points are thrown away; the call matters only for an exception, which run_minimal_reader
    // counts as a skipped entity just as it would when building.
    if (type == "ARC")
      arc_points(record.number("10", 0.0), record.number("20", 0.0), record.number("40", 1.0),
                 record.number("50", 0.0), record.number("51", 360.0));
    return true;
  }
  Json& entities = document["entities"];
  // Checked before anything is built, so the entity that would exceed the bound ends the import.
  if (static_cast<long long>(entities.size()) >= kMaxDxfImportEntities)
    throw too_many_dxf_entities();
  const detail::DxfStyle style = resolve_style(record, layer_table);
  const auto num = [&](const char* code, double def = 0.0) { return record.number(code, def); };
  // ARC, CIRCLE, LWPOLYLINE and TEXT lie in their own plane; its axes map them to the drawing.
  const detail::PlaneAxes axes = type == "MTEXT" || type == "LINE" || type == "POINT"
                                     ? detail::PlaneAxes{}
                                     : detail::plane_axes(num("210"), num("220"), num("230", 1.0));
  // The z part is left out, which projects the point onto the drawing.
  const auto place = [&](DxfPoint p) {
    return DxfPoint{p.first * axes.x_axis[0] + p.second * axes.y_axis[0],
                    p.first * axes.x_axis[1] + p.second * axes.y_axis[1]};
  };
  // True when the axes differ from those of the drawing, that is, when points have to go through
  // place. When it is false they are written exactly as read.
  const bool planar =
      axes.x_axis[0] != 1 || axes.x_axis[1] != 0 || axes.y_axis[0] != 0 || axes.y_axis[1] != 1;
  Json entity;
  if (options.keep_arcs && (type == "LWPOLYLINE" || type == "POLYLINE")) {
    const bool closed = closed_flag(num("70"));
    common::ArcPolyline line =
        type == "LWPOLYLINE" ? lwpolyline_vertices(record) : polyline_vertices(vertices);
    close_bulged(line, closed);
    // Rejected before dxf_base_entity is called with the layer map, so a dropped polyline has no
    // effect there.
    if (line.points.size() < 2) return false;
    entity = detail::dxf_base_entity(static_cast<long long>(entities.size()) + 1, style, layers,
                                     document);
    entity["type"] = "polyline";
    if (std::any_of(line.bulges.begin(), line.bulges.end(), [](double b) { return b != 0; })) {
      // The axes are applied inside this call, so place must not be used on these points as well.
      const common::ArcPolyline placed =
          place_dxf_bulged(line, axes_map(axes), options.tolerance, point_room(counts));
      entity["points"] = vec_points(placed.points);
      set_dxf_bulges(entity, placed.bulges);
      ++counts.arcs;
    } else {
      // Without a single bulge the line is written as a plain polyline: no bulge fields, and no
      // increase of the arcs count.
      std::vector<DxfPoint> points;
      for (const common::Vec2& p : line.points) points.emplace_back(p.x, p.y);
      if (planar)
        for (DxfPoint& p : points) p = place(p);
      entity["points"] = json_points(points);
    }
  } else if (options.keep_arcs && type == "ARC" && num("40", 1.0) > 0) {
    // Missing codes give a radius of 1 and angles from 0 to 360, so an ARC with nothing but a
    // centre becomes a full unit circle. A radius that isn't positive doesn't get here and is
    // handled by the plain ARC branch further down.
    const DxfArcFields arc{{num("10"), num("20")}, num("40", 1.0), num("50"), num("51", 360.0)};
    entity = detail::dxf_base_entity(static_cast<long long>(entities.size()) + 1, style, layers,
                                     document);
    entity["type"] = "polyline";
    if (const auto placed = place_dxf_arc(arc, axes_map(axes))) {
      entity["points"] = vec_points(dxf_arc_points(*placed, options.tolerance, point_room(counts)));
      set_dxf_arc_fields(entity, *placed);
    } else {
      // The fallback when the plane doesn't let the arc stay an arc: a fine chain of points
      // without bulges is placed and then fitted. The sagitta isn't divided by a scale as in the
      // library reader, since no block placement applies here.
      const common::ArcPolyline fitted =
          place_dxf_bulged({flatten_dxf_arc(arc.center, arc.radius, arc.start_deg, arc.end_deg,
                                            0.1 * options.tolerance, point_room(counts)),
                            {}},
                           axes_map(axes), options.tolerance, point_room(counts));
      entity["points"] = vec_points(fitted.points);
      set_dxf_bulges(entity, fitted.bulges);
    }
    entity["sourceType"] = "dxf_arc_polyline";
    // Raises both counts, so in the summary a kept arc appears among the curves as well.
    ++counts.curves;
    ++counts.arcs;
  } else if (type == "LWPOLYLINE") {
    // Reached when arcs aren't kept; code 42 isn't consulted, and the vertices are joined by
    // straight lines.
    const auto xs = record.all("10");
    const auto ys = record.all("20");
    std::vector<DxfPoint> points;
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
      points.emplace_back(dxf_float(std::string(xs[i]), 0.0), dxf_float(std::string(ys[i]), 0.0));
    const double flags = num("70");
    const bool closed =
        std::isfinite(flags) &&
        (static_cast<long long>(std::trunc(std::fmod(flags, 4294967296.0))) & 1) != 0;
    // The size test comes after the closing, yet a lone vertex still fails it, because it is its
    // own first and last point and gets no partner.
    if (closed && !points.empty() && points.front() != points.back())
      points.push_back(points.front());
    if (points.size() < 2) return false;
    if (planar)
      for (DxfPoint& p : points) p = place(p);
    entity = detail::dxf_base_entity(static_cast<long long>(entities.size()) + 1, style, layers,
                                     document);
    entity["type"] = "polyline";
    entity["points"] = json_points(points);
  } else if (type == "ARC") {
    // Flattened in the arc's own plane first; the points are moved by place afterwards, so the
    // angles keep the meaning they have in that plane.
    std::vector<DxfPoint> points =
        arc_points(num("10"), num("20"), num("40", 1.0), num("50"), num("51", 360.0));
    if (planar)
      for (DxfPoint& p : points) p = place(p);
    entity = detail::dxf_base_entity(static_cast<long long>(entities.size()) + 1, style, layers,
                                     document);
    entity["type"] = "polyline";
    entity["points"] = json_points(points);
    entity["sourceType"] = "dxf_arc_polyline";
    ++counts.curves;
  } else if (type == "POINT" && options.points == DxfPoints::marker) {
    // The marker is built without dxf_base_entity and the layer map, so the point's DXF layer gets
    // no record through it.
    entity = dxf_point_marker(static_cast<long long>(entities.size()) + 1, style,
                              {num("10"), num("20")});
  } else {
    entity = detail::dxf_base_entity(static_cast<long long>(entities.size()) + 1, style, layers,
                                     document);
    if (type == "LINE") {
      entity["type"] = "line";
      entity["points"] = json_points({{num("10"), num("20")}, {num("11"), num("21")}});
    } else if (type == "CIRCLE") {
      // Only the centre goes through the plane's axes; the radius is written as read. With the
      // normal (0, 0, -1), which mirrors x, a centre of (3, 4) becomes (-3, 4).
      const DxfPoint center =
          planar ? place({num("10"), num("20")}) : DxfPoint{num("10"), num("20")};
      entity["type"] = "circle";
      entity["cx"] = center.first;
      entity["cy"] = center.second;
      entity["r"] = num("40", 1.0);
    } else if (type == "POINT") {
      entity["type"] = "polyline";
      // The coordinates of a POINT are used directly, with no plane applied.
      entity["points"] = point_cross(num("10"), num("20"));
      entity["sourceType"] = "dxf_point_cross";
    } else {  // TEXT, MTEXT
      auto lines = record.all("1");
      if (lines.empty()) lines = record.all("3");
      DxfPoint at{num("10"), num("20")};
      if (options.aligned_text) {
        DxfTextAlignment alignment;
        alignment.mtext = type == "MTEXT";
        // All pairs are offered in file order, and the helper picks out those that concern the
        // alignment.
        for (const Pair& pair : record.pairs())
          read_dxf_text_alignment(alignment, pair.code, pair.value);
        // This decoded text serves for measuring alone, so that escapes and MTEXT formatting don't
        // add to the width. The entity itself gets the joined lines as they were read.
        const std::string plain = decode_unicode_escapes(join_lines(lines));
        const common::Vec2 start =
            dxf_text_start(alignment, {at.first, at.second}, num("40", 5.0),
                           alignment.mtext ? mtext_plain_text(plain) : plain, counts.text_measure);
        at = {start.x, start.y};
      }
      // Has to follow the alignment, which shifts the point within the text's own plane; the other
      // way round the shift would run along the drawing's axes.
      if (planar) at = place(at);
      entity["type"] = "text";
      entity["x"] = at.first;
      entity["y"] = at.second;
      entity["text"] = join_lines(lines);
      entity["font"] = "Arial";
      entity["size"] = num("40", 5.0);
    }
  }
  // The single place where an entity is added. An exception in any branch above therefore leaves
  // the list unchanged.
  entities.push_back(std::move(entity));
  return true;
}

// The VERTEX records after a POLYLINE, up to and with its SEQEND.
void read_vertices(PairCursor& cursor, std::vector<Record>& vertices, MinimalCounts& counts) {
  // Expects the cursor right behind the POLYLINE record. Each turn of the loop takes one whole
  // record, so the next pair read is a code 0 again.
  Pair pair;
  while (cursor.next(pair)) {
    const std::string type = pair.code == "0" ? ascii_upper(pair.value) : std::string();
    if (type != "VERTEX" && type != "SEQEND") {
      // Another record ends the list when SEQEND is missing. Its first pair is put back, so the
      // entity after the polyline isn't lost.
      cursor.push_back(pair);
      return;
    }
    Record& vertex = vertices.emplace_back();
    // SEQEND is gathered like a vertex first, which consumes its pairs and includes them in the
    // malformed count, and is then removed from the list.
    vertex.gather(cursor);
    counts.malformed += vertex.count_if([](const Pair& p) { return !is_group_code(p.code); });
    if (type == "SEQEND") {
      vertices.pop_back();
      return;
    }
  }
}

// Expects an upper-cased name. VERTEX isn't listed, so when a POLYLINE is read without its
// vertices, those records are passed over like any unknown type.
bool is_minimal_entity_type(std::string_view type) {
  return type == "ARC" || type == "LINE" || type == "TEXT" || type == "MTEXT" || type == "POINT" ||
         type == "CIRCLE" || type == "POLYLINE" || type == "LWPOLYLINE";
}

// The pair-code reader's entity pass; without build it only counts the entities it would add.
long long run_minimal_reader(const std::string& text, const DxfImportOptions& options,
                             const LayerTable& layer_table, LayerIdMap& layers, Json& document,
                             MinimalCounts& counts, bool build) {
  long long added = 0;
  PairCursor cursor(text);
  Pair pair;
  Record record;
  std::vector<Record> vertices;
  // Holds for one pair: the name counts only if it is the next pair after SECTION with a numeric
  // group code. Malformed pairs in between don't disturb this, as they are passed over before the
  // flag is cleared.
  bool expect_section_name = false;
  bool in_blocks = false;
  while (cursor.next(pair)) {
    if (!is_group_code(pair.code)) {
      ++counts.malformed;
      continue;
    }
    if (expect_section_name && pair.code == "2") in_blocks = ascii_upper(pair.value) == "BLOCKS";
    expect_section_name = false;
    if (pair.code != "0") continue;
    const std::string type = ascii_upper(pair.value);
    if (type == "SECTION") expect_section_name = true;
    if (type == "ENDSEC") in_blocks = false;
    if (!is_minimal_entity_type(type)) continue;
    // Records inside BLOCKS are gathered too, so the cursor moves past them and their malformed
    // pairs are counted before they are left out.
    record.gather(cursor);
    counts.malformed += record.count_if([](const Pair& p) { return !is_group_code(p.code); });
    vertices.clear();
    if (type == "POLYLINE" && options.keep_arcs) read_vertices(cursor, vertices, counts);
    // Block definitions are drawn only through references, which this reader doesn't expand.
    if (in_blocks) continue;
    try {
      // When scoring, the document has no entity list, so it isn't looked at.
      const std::size_t before = build ? document["entities"].size() : 0;
      if (convert_minimal_entity(type, record, vertices, options, layer_table, layers, document,
                                 counts, build))
        ++added;
      else
        ++counts.skipped;
      // Charges the points once the entity is in the list; the size comparison shows whether the
      // conversion really added one.
      if (build && document["entities"].size() > before) {
        const Json& added_entity = document["entities"].back();
        const auto points = added_entity.find("points");
        // A circle or a text has no point list and counts as one point, so every added entity
        // moves the count forward.
        counts.points += points != added_entity.end() && points->is_array() ? points->size() : 1;
        // Exceeding the bound is noticed after the entity has been added, which does no harm
        // because the error ends the import and the document isn't returned.
        if (counts.points > kMaxDxfImportPoints) throw too_many_dxf_points();
      }
    } catch (const DxfTooLargeError&) {
      throw;
    } catch (const std::exception&) {
      // Costs one entity: the cursor already stands behind the record, so the loop goes on with
      // the next.
      ++counts.skipped;
    }
  }
  return added;
}

}  // namespace

// The number of entities an import with the same options would add. It is found without a layer
// table, as styles don't influence the decision, and the bounds on entities and points aren't
// applied, so a file too large to import still gets its full count.
long long dxf_pair_reader_score(const std::string& bytes, const DxfImportOptions& options) {
  // The same decoding as in the import, so both work on identical pairs.
  const std::string text = common::decode_utf8_lossy(bytes, "", false);
  Json scratch = Json::object();
  LayerIdMap layers;
  MinimalCounts counts;
  return run_minimal_reader(text, options, LayerTable{}, layers, scratch, counts, false);
}

ImportResult import_dxf_document_minimal(const std::string& bytes, const std::string& name,
                                         const DxfImportOptions& options) {
  const std::string text = common::decode_utf8_lossy(bytes, "", false);
  Json document = make_import_doc(name);
  // Starts empty, to be filled as entities are converted.
  document["layers"] = Json::array();
  // Must be complete before the entity pass, because each style is resolved at the moment its
  // entity is built.
  const LayerTable layer_table = read_layer_table(text);
  LayerIdMap layers;
  MinimalCounts counts;
  run_minimal_reader(text, options, layer_table, layers, document, counts, true);
  // Comes after all entities have been added and before the test for an empty layer list, so a
  // layer it adds makes the default ones unnecessary.
  add_dxf_point_layer(document);
  if (document["layers"].empty()) document["layers"] = default_import_layers();
  const long long entity_count = static_cast<long long>(document["entities"].size());
  std::string summary = "DXF minimal imported: " + std::to_string(entity_count) +
                        " entities, curves as polylines: " + std::to_string(counts.curves) +
                        ", skipped: " + std::to_string(counts.skipped);
  if (options.keep_arcs) summary += ", arcs kept: " + std::to_string(counts.arcs);
  if (counts.malformed > 0)
    summary += ", malformed pairs skipped: " + std::to_string(counts.malformed);
  return {std::move(document), std::move(summary)};
}

}  // namespace quorlin::backend
