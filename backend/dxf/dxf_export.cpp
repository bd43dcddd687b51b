// DXF export: turns a prepared document into a list of DXF entities (reading and checking every
// value first), then writes a complete R2000 drawing as group-code text into one buffer and the
// buffer to the file in one piece.  Reals take the shortest text that reads back to the same
// double, so any finite value fits; the file structure (header, classes, tables, blocks,
// objects) is written here with owner handles and a true $HANDSEED, which strict readers need
// for drawings with many entities.
#include "backend/dxf/dxf_export.h"

#include "backend/output/export_geometry.h"
#include "backend/output/output_prep.h"

#include "backend/dxf/dxf_code_page.h"
#include "backend/dxf/dxf_layer_names.h"
#include "backend/dxf/dxf_y_mirror.h"
#include "common/ascii_case.h"
#include "common/bulge.h"
#include "common/file_io.h"
#include "common/number_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

namespace quorlin::backend {

namespace {

using detail::has_key;
using detail::member;
using detail::strict_number;
using detail::truthy;

// ---------------------------------------------------------------------------------------------
// The drawing in memory.

struct DxfLine {
  Vec2 a, b;
};
// The writer reads bulges[i] for each point once bulges is not empty, so the two lists must then
// have the same length; code that drops a point has to drop its bulge too.
struct DxfLwPolyline {
  std::vector<Vec2> points;
  bool closed = false;
  // One a vertex, for the segment that starts there (the closing one at the last vertex of a
  // closed polyline); empty when every segment is straight, and then no group 42 is written.
  std::vector<double> bulges;
};
struct DxfArc {
  Vec2 center;
  double radius = 0.0;
  double start_deg = 0.0;  // the arc runs counter-clockwise from start to end
  double end_deg = 0.0;
};
// Centre, major axis (from the centre to the end of the major axis), minor to major ratio in
// (0, 1], and the parameters the curve runs between counter-clockwise.
struct DxfEllipse {
  Vec2 center;
  Vec2 major;
  double ratio = 1.0;
  double start_param = 0.0;
  double end_param = 2.0 * std::numbers::pi;
};
struct DxfCircle {
  Vec2 center;
  double radius = 0.0;
};
// A curve known by its fit points alone. The writer gives no knots or control points for it, so
// the program that opens the file works out the curve itself.
struct DxfSpline {
  std::vector<Vec2> fit_points;
};
struct DxfText {
  std::string text;
  // The alignment point. It goes into group 10, and again into group 11 when the text is centred
  // or right-aligned.
  Vec2 position;
  double height = 0.0;
  int justification = 0;  // group 72: 0 left, 1 centre, 2 right, about the alignment point
};

using DxfShape =
    std::variant<DxfLine, DxfLwPolyline, DxfArc, DxfEllipse, DxfCircle, DxfSpline, DxfText>;

struct DxfEntity {
  // An index instead of a name, so many entities on one layer share a single string.
  std::size_t layer;  // index into DxfDrawing::entity_layers
  DxfShape shape;
};

// What the builder hands to mirror_y and the writer. The two layer lists serve different ends:
// table_layers become records of the LAYER table, entity_layers are the names entities carry in
// group 8. The writer counts handles from the lengths of table_layers and entities, so neither may
// change while it runs.
struct DxfDrawing {
  std::vector<std::string> table_layers;   // layer table entries after "0", in order
  std::vector<std::string> entity_layers;  // distinct layer names that entities use
  std::vector<DxfEntity> entities;
  std::map<std::string, int>
      layer_aci;                   // lower-cased table name -> ACI colour, when a record gives one
  std::string code_page = "1252";  // $DWGCODEPAGE's number, the bytes of the layer names
};

// ---------------------------------------------------------------------------------------------
// Reading the document.

bool is_allowed_layer_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

// Cleaning works on bytes, so a UTF-8 character beyond ASCII is several disallowed bytes, and a
// whole run of such bytes becomes one underscore: "Cut ä/1" gives "Cut_1". The result is plain
// ASCII.
std::string clean_layer_text(const Json& value) {
  std::string text = value.is_null() ? "" : detail::as_text(value);
  std::string out;
  out.reserve(text.size());
  bool in_run = false;
  for (unsigned char c : text) {
    if (is_allowed_layer_char(c)) {
      out.push_back(static_cast<char>(c));
      in_run = false;
    } else if (!in_run) {
      out.push_back('_');
      in_run = true;
    }
  }
  // Dots and underscores are stripped from both ends, hyphens stay. A text with nothing usable in
  // it, such as "äö", first becomes "_" and then the empty string, which callers take as a sign to
  // use a fallback.
  auto strip = [](char c) { return c == '.' || c == '_'; };
  std::size_t first = 0, last = out.size();
  while (first < last && strip(out[first])) ++first;
  while (last > first && strip(out[last - 1])) --last;
  return out.substr(first, last - first);
}

// The name, else the id, else "0". The id is passed on as the fallback as well, because a name can
// be truthy and still clean to nothing: name "äö" with id "l3" gives "l3".
std::string record_layer_name(const Json& record) {
  const Json& name = member(record, "name");
  const Json& id = member(record, "id");
  Json raw = truthy(name) ? name : truthy(id) ? id : Json("0");
  return safe_dxf_layer_name(raw, id);
}

// A flag that has_key does not find counts as set, so a record without "visible" or "printable" is
// exported.
bool record_flag(const Json& record, const char* key) {
  return !has_key(record, key) || truthy(record[key]);
}

// Layer ids to DXF names; for repeated ids the last record wins.  Keys are the ids' compact
// JSON text, so ids of any kind compare by value and kind.
std::map<std::string, std::string> layer_names_by_id(const Json& document) {
  std::map<std::string, std::string> names;
  const Json& layers = member(document, "layers");
  if (!layers.is_array()) return names;
  for (const Json& record : layers)
    if (record.is_object())
      names[common::dump_json_compact(member(record, "id"))] = record_layer_name(record);
  return names;
}

// The layer table for cleaned names: visible and printable records only, sorted by the set in byte
// order, not in the order of the document. Upper case sorts before lower case, so of "cut" and
// "Cut" the table keeps "Cut".
std::vector<std::string> table_layers(const Json& document) {
  std::set<std::string> names = {"0"};
  const Json& layers = member(document, "layers");
  if (layers.is_array())
    for (const Json& record : layers)
      if (record.is_object() && record_flag(record, "visible") && record_flag(record, "printable"))
        names.insert(record_layer_name(record));
  // DXF table names compare without regard to case: the first spelling in code order wins.
  std::set<std::string> held = {"0"};
  std::vector<std::string> out;
  // The held set starts with "0", so that name never gets through here; the writer adds layer "0"
  // itself under its fixed handle.
  for (const std::string& name : names)
    if (held.insert(common::ascii_lower(name)).second) out.push_back(name);
  return out;
}

// Laser software maps layers to operations by colour: a layer record's "#rrggbb" colour
// becomes the nearest of the seven standard ACI colours (1 red ... 7 black/white).
// Records without a colour leave their table entry at the default 7.
std::optional<int> layer_record_aci(const Json& record) {
  const Json& color = member(record, "color");
  if (!color.is_string()) return std::nullopt;
  const std::string& text = color.get_ref<const std::string&>();
  if (text.size() != 7 || text[0] != '#' ||
      text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    return std::nullopt;
  int rgb[3];
  // The three pairs of digits start at positions 1, 3 and 5. The test above has let only seven
  // characters with hex digits after the "#" through, so stoi cannot fail here.
  for (int i = 0; i < 3; ++i) rgb[i] = std::stoi(text.substr(1 + 2 * i, 2), nullptr, 16);
  // ACI 1..6 are the pure primaries and secondaries; 7 stands for both black and white.
  static constexpr int kAci[][4] = {{1, 255, 0, 0},   {2, 255, 255, 0},  {3, 0, 255, 0},
                                    {4, 0, 255, 255}, {5, 0, 0, 255},    {6, 255, 0, 255},
                                    {7, 0, 0, 0},     {7, 255, 255, 255}};
  // The rows of kAci are the eight corners of the RGB cube, so the nearest one is found by taking
  // each channel to 0 or 255, whichever is closer. For "#ff8000" the squared distance to red is
  // 128² = 16384 and to yellow 127² = 16129, so the result is 2.
  int best = 7;
  // A negative distance means that no row has been compared yet.
  long best_distance = -1;
  for (const auto& c : kAci) {
    long d = 0;
    for (int i = 0; i < 3; ++i) d += static_cast<long>(rgb[i] - c[i + 1]) * (rgb[i] - c[i + 1]);
    if (best_distance < 0 || d < best_distance) best = c[0], best_distance = d;
  }
  return best;
}

// Colours of the layer table's entries: the first exported record of each name that has one.
std::map<std::string, int> table_layer_colours(const Json& document) {
  std::map<std::string, int> out;
  const Json& layers = member(document, "layers");
  if (!layers.is_array()) return out;
  for (const Json& record : layers) {
    // The same filter as in table_layers, so a hidden or unprintable record cannot lend its colour
    // to an exported layer of the same name.
    if (!record.is_object() || !record_flag(record, "visible") || !record_flag(record, "printable"))
      continue;
    if (std::optional<int> aci = layer_record_aci(record))
      out.emplace(common::ascii_lower(record_layer_name(record)), *aci);
  }
  return out;
}

// The fallback stands in for an absent key only; a value that is present goes through
// strict_number.
double number_or(const Json& entity, const char* key, double fallback) {
  return has_key(entity, key) ? strict_number(entity[key]) : fallback;
}

// Coordinates after the second are ignored.
Vec2 read_point(const Json& p) {
  if (!p.is_array() || p.size() < 2)
    throw std::runtime_error("point is not an array of two coordinates");
  return {strict_number(p[0]), strict_number(p[1])};
}

// The user's layer names: ids to names, the table in the order of the layer list, colours;
// the names in the code page that holds most of their characters.
void use_user_layer_names(const Json& document, std::map<std::string, std::string>& ids,
                          DxfDrawing& drawing) {
  // names runs parallel to the document's layers: names[i] belongs to layers[i], and an empty
  // optional is a record to skip. That is why the loop below indexes both with the same i.
  const std::vector<std::optional<std::string>> names = user_dxf_layer_names(document);
  std::vector<std::string> written;
  for (const std::optional<std::string>& name : names)
    if (name) written.push_back(*name);
  // The page depends on all the names together, so it has to be chosen before the first one is
  // encoded.
  drawing.code_page = choose_dxf_code_page(written);
  const Json& layers = member(document, "layers");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!names[i]) continue;
    const std::string name = encode_dxf_name(*names[i], drawing.code_page);
    // Entities find their layer through this map, so they get the same encoded bytes as the table
    // entry. When an id is repeated, the later record replaces the earlier one.
    ids[common::dump_json_compact(member(layers[i], "id"))] = name;
    // Layer "0" still gets its id mapping above, but no table entry, as the writer already puts it
    // into each file.
    if (name == "0") continue;
    drawing.table_layers.push_back(name);
    if (std::optional<int> aci = layer_record_aci(layers[i]))
      drawing.layer_aci.emplace(common::ascii_lower(name), *aci);
  }
}

// Turns document entities into shapes. The constructor settles the layer names, add is then called
// once for each entity in drawing order, and take hands over the result at the end. The document's
// own y direction is kept throughout; mirroring comes later.
class DrawingBuilder {
 public:
  DrawingBuilder(const Json& document, bool native_curves, bool user_layer_names)
      : native_curves_(native_curves) {
    if (user_layer_names) {
      // This fills the id map, the table, the colours and the code page in one go, so the steps
      // for cleaned names below must not run as well.
      use_user_layer_names(document, layer_ids_, drawing_);
      return;
    }
    layer_ids_ = layer_names_by_id(document);
    drawing_.table_layers = table_layers(document);
    drawing_.layer_aci = table_layer_colours(document);
  }

  void add(const Json& e) {
    if (!e.is_object()) throw std::runtime_error("entity is not an object");
    // Set before any shape is made, because push stamps this layer on each shape. One entity may
    // push many shapes, such as the lines of a hatch, and they all share it.
    layer_ = layer_index(e);
    const Json& type_value = member(e, "type");
    // An entity without a type text, or of a type not listed below, draws nothing and is no error.
    if (!type_value.is_string()) return;
    const std::string& type = type_value.get_ref<const std::string&>();
    if (type == "line") {
      add_line(e);
    } else if (type == "polyline") {
      add_polyline(e);
    } else if (type == "hatch" || type == "fillarea") {
      const Json& points = member(e, "points");
      if (native_curves_) {
        add_outline_polyline(points);
      } else {
        // Without native curves the outline is written as separate lines, one for each segment.
        for (const Segment& s : iter_poly_segments(points, true)) push(DxfLine{s.a, s.b});
      }
      // A fill area ends with its outline; only a hatch gets lines inside it.
      if (type == "hatch") add_hatch_lines(e, points);
    } else if (type == "rect") {
      double x = number_or(e, "x", 0), y = number_or(e, "y", 0);
      double w = number_or(e, "width", 0), h = number_or(e, "height", 0);
      // The corners go round from (x, y): with x 1, y 2, width 3 and height 4 they are (1,2),
      // (4,2), (4,6), (1,6). The closed flag supplies the last side, so the first corner is not
      // repeated.
      push(DxfLwPolyline{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true, {}});
    } else if (type == "circle") {
      double r = number_or(e, "r", 0);
      // A circle whose radius is zero, negative or not a number is left out without an error.
      if (r > 0) push(DxfCircle{{number_or(e, "cx", 0), number_or(e, "cy", 0)}, r});
    } else if (type == "ellipse") {
      add_ellipse(e);
    } else if (type == "text") {
      add_text(e);
    } else if (type == "dimension") {
      add_dimension(e);
    }
  }

  // Moves the drawing out, so the builder is of no further use after this call.
  DxfDrawing take() { return std::move(drawing_); }

  // The outline of a fill area or hatch as one polyline, closed when it has at least three
  // points (its repeated first point dropped), so a laser program sees one closed cut.
  void add_outline_polyline(const Json& points) {
    std::vector<Segment> segments = iter_poly_segments(points, true);
    if (segments.empty()) return;
    std::vector<Vec2> pts;
    pts.reserve(segments.size());
    // Each segment gives its start point. For a triangle the segments A-B, B-C and C-A give A, B,
    // C, and the closed flag stands for the way back to A.
    for (const Segment& s : segments) pts.push_back(s.a);
    const Vec2 end = segments.back().b;
    const bool closed = segments.size() >= 2;
    // A single segment makes an open polyline, so its end point has to be added or it would be
    // lost.
    if (!closed) pts.push_back(end);
    push(DxfLwPolyline{std::move(pts), closed, {}});
  }

 private:
  // Finds or creates the slot of the entity's layer name. An entity without a layer, or with an id
  // the map does not hold, goes to "0". Slots are kept by name, so two ids that lead to the same
  // name share one.
  std::size_t layer_index(const Json& e) {
    std::string name = "0";
    const Json& layer = member(e, "layer");
    if (truthy(layer)) {
      auto it = layer_ids_.find(common::dump_json_compact(layer));
      if (it != layer_ids_.end()) name = it->second;
    }
    // The size before insertion is the index the new name will get. If the name is already there,
    // emplace changes nothing and returns the old slot, so the list and the map stay in step.
    auto [it, inserted] = layer_slots_.emplace(name, drawing_.entity_layers.size());
    if (inserted) drawing_.entity_layers.push_back(name);
    return it->second;
  }

  // Built in place: moving a whole variant of shapes into the list makes GCC 12 warn about
  // members of the other alternatives that it thinks are uninitialised.
  template <class Shape>
  void push(Shape shape) {
    DxfEntity& entity = drawing_.entities.emplace_back();
    entity.layer = layer_;
    entity.shape.template emplace<Shape>(std::move(shape));
  }

  void add_line(const Json& e) {
    const Json& points = member(e, "points");
    if (truthy(points)) {
      for (const Segment& s : iter_poly_segments(points, false)) push(DxfLine{s.a, s.b});
      return;
    }
    // A line given by start and end is wrapped as a list of two points, so it passes through the
    // same segment function as a line with points.
    Json pair = Json::array({member(e, "start"), member(e, "end")});
    for (const Segment& s : iter_poly_segments(pair, false)) push(DxfLine{s.a, s.b});
  }

  void add_polyline(const Json& e) {
    std::vector<Vec2> pts;
    // Needed because bulges are numbered by the original points. With three points of which the
    // middle one has a null coordinate, source is {0, 2}, and the gap shows that the kept
    // neighbours were not neighbours before.
    std::vector<std::size_t> source;  // index in `points` of each kept point
    const Json& points = member(e, "points");
    if (!points.is_null()) {
      if (!points.is_array()) throw std::runtime_error("polyline points is not a list");
      pts.reserve(points.size());
      for (std::size_t i = 0; i < points.size(); ++i) {
        const Json& p = points[i];
        if (!p.is_array() || p.size() < 2) throw std::runtime_error("polyline point is not a pair");
        // A point with a null coordinate is dropped, and its neighbours are joined directly.
        if (p[0].is_null() || p[1].is_null()) continue;
        pts.push_back({strict_number(p[0]), strict_number(p[1])});
        source.push_back(i);
      }
    }
    // A fillet corner with a centre and a positive radius becomes a true arc and its points are
    // not used. With any other radius it falls through and is drawn from its points.
    const Json& corner = member(e, "cornerKind");
    if (corner.is_string() && corner.get_ref<const std::string&>() == "fillet" &&
        !member(e, "center").is_null() && !member(e, "radius").is_null()) {
      Vec2 center = read_point(e["center"]);
      double radius = strict_number(e["radius"]);
      if (radius > 0) {
        double start = number_or(e, "startAngleDeg", 0), end = number_or(e, "endAngleDeg", 0);
        bool ccw = !has_key(e, "ccw") || truthy(e["ccw"]);
        // A DXF arc runs counter-clockwise, so a clockwise one is given with its ends swapped:
        // clockwise from 90 to 0 is the same curve as counter-clockwise from 0 to 90.
        if (!ccw) std::swap(start, end);
        push(DxfArc{center, radius, start, end});
        return;
      }
    }
    // This comes before the bulges and the closed flag are read, so neither has an effect on a
    // curve.
    if (truthy(member(e, "curveKind")) && pts.size() >= 2) {
      push(DxfSpline{std::move(pts)});
      return;
    }
    if (pts.size() < 2) return;
    const bool closed_flag = truthy(member(e, "closed"));
    // Read while pts and source still match one to one; the repeated end point may be removed only
    // after this.
    std::vector<double> bulges = vertex_bulges(e, points.size(), source, closed_flag);
    bool closed = false;
    // The comparison is exact, so ends that differ by rounding stay apart.
    if (pts.size() >= 3 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) {
      // The segment to the repeated point becomes the closing one, bulge and all.
      pts.pop_back();
      // With points A, B, C, A the bulge of C-A sits at index 2, and index 3 belongs to the
      // repeated A. Dropping the last entry leaves three bulges for the three points, with that of
      // C-A now on the closing segment.
      if (!bulges.empty()) bulges.pop_back();
      closed = true;
    }
    if (closed_flag) closed = true;
    push(DxfLwPolyline{std::move(pts), closed, std::move(bulges)});
  }

  // The bulge at each kept vertex, for the segment that starts there: a segment between two
  // points that were neighbours in `points` keeps its bulge, one across a dropped point is
  // straight, and the last vertex carries the closing segment's bulge of a `closed` polyline.
  // Empty when no segment is bulged.
  static std::vector<double> vertex_bulges(const Json& e, std::size_t count,
                                           const std::vector<std::size_t>& source, bool closed) {
    // The caller has at least two kept points, so count is at least 2 and count - 1 cannot wrap
    // round.
    const std::size_t segments = closed ? count : count - 1;
    if (!common::has_bulges(e, segments)) return {};
    const std::vector<double> bulges = common::read_bulges(e, segments);
    // Everything starts as straight. With four points of which the second was dropped, source is
    // {0, 2, 3}: out[0] stays 0 because its segment crosses the gap, and out[1] takes bulges[2].
    std::vector<double> out(source.size(), 0.0);
    for (std::size_t j = 0; j + 1 < source.size(); ++j)
      if (source[j + 1] == source[j] + 1) out[j] = bulges[source[j]];
    // The closing bulge holds only if the original last and first points were both kept; otherwise
    // the closing segment joins different points and stays straight.
    if (closed && source.back() == count - 1 && source.front() == 0) out.back() = bulges[count - 1];
    return out;
  }

  void add_ellipse(const Json& e) {
    double cx = number_or(e, "cx", 0), cy = number_or(e, "cy", 0);
    double rx = std::fabs(number_or(e, "rx", 0)), ry = std::fabs(number_or(e, "ry", 0));
    // Written so that a radius that is not a number fails too. It also keeps the divisions below
    // away from zero.
    if (!(rx > 1e-9 && ry > 1e-9)) return;
    if (native_curves_) {
      // The major axis lies along x or y; the ratio is the other radius to it.
      if (rx >= ry) {
        // The larger radius must be the major axis to keep the ratio at or below 1: radii 4 and 2
        // give the major axis (4, 0) and the ratio 0.5. With radii 2 and 4 the other branch gives
        // (0, 4) and again 0.5.
        push(DxfEllipse{{cx, cy}, {rx, 0.0}, ry / rx, 0.0, 2.0 * std::numbers::pi});
      } else {
        push(DxfEllipse{{cx, cy}, {0.0, ry}, rx / ry, 0.0, 2.0 * std::numbers::pi});
      }
      return;
    }
    Vec2 prev{cx + rx, cy};
    // Without native curves the ellipse becomes 96 chords, each 3.75 degrees of parameter. Each
    // chord starts at the very point where the one before ended, so there are no gaps between
    // them.
    for (int i = 1; i <= 96; ++i) {
      double t = 2.0 * std::numbers::pi * i / 96.0;
      Vec2 next{cx + rx * std::cos(t), cy + ry * std::sin(t)};
      push(DxfLine{prev, next});
      prev = next;
    }
  }

  void add_text(const Json& e) {
    double x = number_or(e, "x", 0), y = number_or(e, "y", 0), h = number_or(e, "size", 5);
    const Json& align = member(e, "align");
    // Any other value of align, or none, means left.
    const int justification = align == "center" ? 1 : align == "right" ? 2 : 0;
    std::string text = has_key(e, "text") ? detail::as_text(e["text"]) : "";
    std::size_t start = 0;
    // One text entity for each line, since TEXT holds a single line. An empty text still gives one
    // entity, and a line feed at the end gives an empty last one.
    for (int line = 0;; ++line) {
      std::size_t end = text.find('\n', start);
      std::string part =
          text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // Lines lie 1.2 text heights apart, with y growing downwards as in the document: at y 10 and
      // height 5 the second line is at 16. The mirroring step later turns this round together with
      // the anchors.
      push(DxfText{std::move(part), {x, y + line * h * 1.2}, h, justification});
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }

  void add_dimension(const Json& e) {
    // Static because arrow below is a reference and needs an object that outlives the expression.
    static const Json kDefaultArrow = 3;
    const Json& arrow = has_key(e, "arrowSize") ? e["arrowSize"] : kDefaultArrow;
    auto arrows = [&](const Json& tip, const Json& toward) {
      for (const Segment& s : dimension_arrow_segments(tip, toward, arrow)) push(DxfLine{s.a, s.b});
    };
    const Json& kind = member(e, "kind");
    if (kind.is_string() && kind.get_ref<const std::string&>() == "linear") {
      // For a linear dimension, the two extension lines from p1 and p2, then the dimension line
      // between d1 and d2. Each is drawn if both its ends are there, so a partly filled dimension
      // still gives what it can.
      for (auto [a, b] : {std::pair{"p1", "d1"}, std::pair{"p2", "d2"}, std::pair{"d1", "d2"}})
        if (truthy(member(e, a)) && truthy(member(e, b)))
          push(DxfLine{read_point(e[a]), read_point(e[b])});
      if (truthy(member(e, "d1")) && truthy(member(e, "d2"))) {
        // An arrow at each end, each drawn towards the other end.
        arrows(e["d1"], e["d2"]);
        arrows(e["d2"], e["d1"]);
      }
    } else if (truthy(member(e, "center")) && truthy(member(e, "edge"))) {
      // Other kinds of dimension are a line from centre to edge with one arrow, at the edge.
      push(DxfLine{read_point(e["center"]), read_point(e["edge"])});
      arrows(e["edge"], e["center"]);
    }
    std::string text = has_key(e, "text") ? detail::as_text(e["text"]) : "";
    // The text is added whatever lines were drawn, centred on (tx, ty).
    push(DxfText{std::move(text),
                 {number_or(e, "tx", 0), number_or(e, "ty", 0)},
                 number_or(e, "size", 4),
                 1});
  }

  void add_hatch_lines(const Json& e, const Json& points) {
    double angle = number_or(e, "hatchAngle", 45), spacing = number_or(e, "hatchSpacing", 5);
    // The lines are clipped to the outline afterwards, so one line can end up as several pieces,
    // or as none where it misses the shape.
    std::vector<Segment> lines = hatch_line_segments(points, angle, spacing);
    if (lines.empty()) return;
    std::vector<Vec2> outline;
    for (const Json& p : points)
      if (p.is_array() && p.size() >= 2)
        outline.push_back({strict_number(p[0]), strict_number(p[1])});
    for (const Segment& line : lines)
      for (const Segment& part : clip_nonzero(line, outline)) push(DxfLine{part.a, part.b});
  }

  // Winding number of the closed outline around p.
  static int winding_number(const std::vector<Vec2>& poly, Vec2 p) {
    // Counts the edges that pass p's height with p on their inner side. In the square (0,0),
    // (4,0), (4,4), (0,4) with p at (1,1), the right side rises past p with cross = 12 and adds 1,
    // the left side falls with cross = 4 and adds nothing, so the result is 1.
    int wn = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Vec2& a = poly[i];
      const Vec2& b = poly[(i + 1) % poly.size()];
      double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      // An edge includes its lower end and excludes its upper one. A corner exactly at p's height
      // is thus not counted for both of its edges, and a horizontal edge counts for nothing.
      if (a.y <= p.y) {
        if (b.y > p.y && cross > 0) ++wn;
      } else if (b.y <= p.y && cross < 0) {
        --wn;
      }
    }
    return wn;
  }

  // The parts of seg inside the outline under the non-zero rule, from seg.a towards seg.b;
  // neighbouring inside pieces are joined, pieces of zero length are dropped.
  static std::vector<Segment> clip_nonzero(const Segment& seg, const std::vector<Vec2>& poly) {
    // Positions along seg, 0 at its start and 1 at its end. The crossings with the outline are
    // added, and between two neighbouring positions the line is wholly inside or wholly outside.
    std::vector<double> ts = {0.0, 1.0};
    double dx = seg.b.x - seg.a.x, dy = seg.b.y - seg.a.y;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Vec2& q0 = poly[i];
      const Vec2& q1 = poly[(i + 1) % poly.size()];
      double ex = q1.x - q0.x, ey = q1.y - q0.y;
      double denom = dx * ey - dy * ex;
      // An edge parallel to the line, or one of zero length, has no single crossing; the edges
      // next to it supply the cut positions.
      if (denom == 0.0) continue;
      double wx = q0.x - seg.a.x, wy = q0.y - seg.a.y;
      // t is the crossing's position along the line, u its position along the edge. For the line
      // (-1,1) to (5,1) and the edge (4,0) to (4,4), denom is 24, t = 20/24 and u = 6/24, which is
      // the point (4,1).
      double t = (wx * ey - wy * ex) / denom;
      double u = (wx * dy - wy * dx) / denom;
      if (t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0) ts.push_back(t);
    }
    std::sort(ts.begin(), ts.end());
    std::vector<Segment> parts;
    auto at = [&](double t) { return Vec2{seg.a.x + dx * t, seg.a.y + dy * t}; };
    bool open = false;
    double open_t = 0.0;
    for (std::size_t i = 0; i + 1 < ts.size(); ++i) {
      // A line through a corner meets two edges at the same t; the empty interval between such
      // duplicates is skipped.
      if (ts[i + 1] <= ts[i]) continue;
      // The middle of the interval decides for all of it and stays clear of the outline itself.
      // The line (-1,1) to (5,1) across a square from 0 to 4 has cuts at 1/6 and 5/6; the middles
      // x = -0.5, 2 and 4.5 are outside, inside and outside, which leaves (0,1) to (4,1).
      bool inside = winding_number(poly, at((ts[i] + ts[i + 1]) / 2.0)) != 0;
      if (inside && !open) {
        // The start is noted once and kept while further inside intervals follow, which is what
        // joins neighbouring pieces.
        open = true;
        open_t = ts[i];
      } else if (!inside && open) {
        open = false;
        parts.push_back({at(open_t), at(ts[i])});
      }
    }
    // A piece still open after the last interval reaches the end of the line.
    if (open) parts.push_back({at(open_t), at(1.0)});
    std::erase_if(parts, [](const Segment& s) { return s.a.x == s.b.x && s.a.y == s.b.y; });
    return parts;
  }

  // Compact JSON text of a layer id to the name written in the file.
  std::map<std::string, std::string> layer_ids_;
  // Layer name to its index in entity_layers, kept in step by layer_index.
  std::map<std::string, std::size_t> layer_slots_;
  bool native_curves_ = false;
  DxfDrawing drawing_;
  // The slot of the entity that add is working on.
  std::size_t layer_ = 0;
};

DxfDrawing build_drawing(const Json& document, bool native_curves, bool user_layer_names) {
  DrawingBuilder builder(document, native_curves, user_layer_names);
  // A document without entities gives a drawing with just its layers; an "entities" value of any
  // other kind than a list is an error.
  const Json& entities = member(document, "entities");
  if (!entities.is_null() && !entities.is_array())
    throw std::runtime_error("entities is not a list");
  if (entities.is_array())
    for (const Json& e : entities)
      if (is_layer_exportable(document, e)) builder.add(e);
  return builder.take();
}

// The drawing mirrored about y = sum / 2 for CAD's upward y axis.  Texts keep reading left to
// right (only their anchors move, so the lines of a text now run downwards as in the editor);
// an arc stays an arc running counter-clockwise, from the mirror of its end to the mirror of its
// start, and so does an ellipse (its parameters mirrored); a mirror turns every bulge the other
// way.
void mirror_y(DxfDrawing& drawing, double sum) {
  // sum is twice the height of the mirror axis: with sum 100, the axis lies at 50 and y 30 goes to
  // 70.
  const auto flip = [sum](Vec2& p) { p.y = sum - p.y; };
  for (DxfEntity& entity : drawing.entities) {
    // A shape without a branch here would compile and stay unmirrored, so a new kind of shape
    // needs one.
    std::visit(
        [&](auto& shape) {
          using Shape = std::decay_t<decltype(shape)>;
          if constexpr (std::is_same_v<Shape, DxfLine>) {
            flip(shape.a);
            flip(shape.b);
          } else if constexpr (std::is_same_v<Shape, DxfLwPolyline>) {
            for (Vec2& p : shape.points) flip(p);
            for (double& b : shape.bulges) b = -b;
          } else if constexpr (std::is_same_v<Shape, DxfArc>) {
            flip(shape.center);
            // Both ends change places and sign: an arc from 0 to 90 becomes one from -90 to 0,
            // still counter-clockwise. The old start must be saved before it is overwritten.
            const double start = shape.start_deg;
            shape.start_deg = -shape.end_deg;
            shape.end_deg = -start;
          } else if constexpr (std::is_same_v<Shape, DxfEllipse>) {
            // The point at parameter t of the mirrored curve is the mirror of the point at -t.
            flip(shape.center);
            shape.major.y = -shape.major.y;
            const double start = shape.start_param;
            // Taking the parameters from a full turn instead of negating them leaves a whole
            // ellipse at 0 to 2 pi, and the quarter from 0 to pi/2 becomes 3 pi/2 to 2 pi.
            shape.start_param = 2.0 * std::numbers::pi - shape.end_param;
            shape.end_param = 2.0 * std::numbers::pi - start;
          } else if constexpr (std::is_same_v<Shape, DxfCircle>) {
            flip(shape.center);
          } else if constexpr (std::is_same_v<Shape, DxfSpline>) {
            for (Vec2& p : shape.fit_points) flip(p);
          } else if constexpr (std::is_same_v<Shape, DxfText>) {
            flip(shape.position);
          }
        },
        entity.shape);
  }
}

// ---------------------------------------------------------------------------------------------
// Writing the file.

// Handles of the fixed drawing structure; layer records and entities follow from kFirstFree.
enum Handle : int {
  kBlockRecordTable = 0x1,
  kLayerTable = 0x2,
  kStyleTable = 0x3,
  kLinetypeTable = 0x5,
  kViewTable = 0x6,
  kUcsTable = 0x7,
  kVportTable = 0x8,
  kAppidTable = 0x9,
  kDimstyleTable = 0xA,
  kRootDictionary = 0xC,
  kGroupDictionary = 0xD,
  kPlotStyleDictionary = 0xE,
  kPlotStylePlaceholder = 0xF,
  kLayerZero = 0x10,
  kStandardStyle = 0x11,
  kAcadAppid = 0x12,
  kLinetypeByBlock = 0x14,
  kLinetypeByLayer = 0x15,
  kLinetypeContinuous = 0x16,
  kMlineStyleDictionary = 0x17,
  kStandardMlineStyle = 0x18,
  kLayoutDictionary = 0x1A,
  kPaperSpaceRecord = 0x1B,
  kPaperSpaceBlock = 0x1C,
  kPaperSpaceBlockEnd = 0x1D,
  kPaperLayout = 0x1E,
  kModelSpaceRecord = 0x1F,
  kModelSpaceBlock = 0x20,
  kModelSpaceBlockEnd = 0x21,
  kModelLayout = 0x22,
  kStandardDimstyle = 0x27,
  kActiveVport = 0x29,
  // Layer records count up from here, so any new fixed handle must be unused and stay below this
  // value, or two objects would share a handle.
  kFirstFree = 0x30,
};

// Group-code text: each group as its code right-aligned in three columns, a line feed, the
// value and a line feed, appended to one string.
class GroupText {
 public:
  // Keeps a reference to the caller's string, which must outlive this object.
  explicit GroupText(std::string& out) : out_(out) {}

  // The value is written as it stands. It must not contain a line feed, since the next line would
  // then be read as a group code.
  void str(int gc, std::string_view value) {
    code(gc);
    out_.append(value);
    out_.push_back('\n');
  }
  void integer(int gc, long long value) {
    code(gc);
    out_.append(std::to_string(value));
    out_.push_back('\n');
  }
  void hex(int gc, int value) {
    static const char kHex[] = "0123456789ABCDEF";
    char digits[16];
    int n = 0;
    auto v = static_cast<unsigned>(value);
    // Digits come out lowest first and are written back in reverse: 0x1F is stored as F, 1 and
    // written "1F". The loop runs at least once, so zero is written as "0", which stands for "no
    // owner" in group 330.
    do {
      digits[n++] = kHex[v & 0xF];
      v >>= 4;
    } while (v != 0);
    code(gc);
    while (n > 0) out_.push_back(digits[--n]);
    out_.push_back('\n');
  }
  void real(int gc, double value) {
    // Tested here and not only on input, because finite values can still overflow on the way, as
    // in x + width. The test comes before the group code, so no half group is left behind.
    if (!std::isfinite(value))
      throw DxfValueError(
          "a value of the drawing is out of the range a DXF file can hold (group code " +
          std::to_string(gc) + ")");
    code(gc);
    common::append_shortest(out_, value);
    out_.push_back('\n');
  }
  void section(const char* name) {
    str(0, "SECTION");
    str(2, name);
  }
  void section_end() { str(0, "ENDSEC"); }

 private:
  void code(int gc) {
    if (gc < 10)
      out_.append("  ");
    else if (gc < 100)
      out_.push_back(' ');
    out_.append(std::to_string(gc));
    out_.push_back('\n');
  }

  std::string& out_;
};

// Writes the sections of the file in their fixed order. Handles tie the parts together: the table,
// block and object methods refer to one another through the Handle values, so each handle that is
// referred to must also be written by one of them.
class DxfFileWriter {
 public:
  explicit DxfFileWriter(GroupText& w) : w_(w) {}

  void write(const DxfDrawing& drawing) {
    int layer_count = static_cast<int>(drawing.table_layers.size());
    // The first handle after the last one in use. With 2 layers and 3 entities the layers take
    // 0x30 and 0x31, the entities 0x32 to 0x34, and the seed is 0x35. It is worked out beforehand
    // because the header comes first in the file.
    int handseed = kFirstFree + layer_count + static_cast<int>(drawing.entities.size());
    header(handseed, drawing.code_page);
    classes();
    tables(drawing.table_layers, drawing.layer_aci);
    blocks();
    w_.section("ENTITIES");
    // Must leave exactly as many handles to the layers as tables() uses up; both count from
    // kFirstFree.
    int handle = kFirstFree + layer_count;
    for (const DxfEntity& e : drawing.entities)
      std::visit(
          [&](const auto& shape) { entity(handle++, drawing.entity_layers[e.layer], shape); },
          e.shape);
    w_.section_end();
    objects();
    str(0, "EOF");
  }

 private:
  void str(int gc, std::string_view value) { w_.str(gc, value); }
  void integer(int gc, long long value) { w_.integer(gc, value); }
  void hex(int gc, int value) { w_.hex(gc, value); }
  void real(int gc, double value) { w_.real(gc, value); }
  // A point is three groups ten apart, x, y and z: 10, 20, 30 or 11, 21, 31. The drawing is flat,
  // so z is 0.
  void point(int gc, Vec2 p) {
    real(gc, p.x);
    real(gc + 10, p.y);
    real(gc + 20, 0.0);
  }
  // Start of a record: type, handle, owner.
  void record(const char* type, int handle, int owner) {
    str(0, type);
    hex(5, handle);
    hex(330, owner);
  }

  void header(int handseed, const std::string& code_page) {
    w_.section("HEADER");
    str(9, "$ACADVER");
    str(1, "AC1015");
    // Tells readers how to decode the layer names, so it must be the page they were encoded with.
    // Text entities do not depend on it, as dxf_text writes them in ASCII.
    str(9, "$DWGCODEPAGE");
    str(3, "ANSI_" + code_page);
    str(9, "$INSBASE");
    point(10, {0.0, 0.0});
    // In the DXF format unit 4 is the millimetre, and $MEASUREMENT 1 below means metric.
    // Coordinates are written without scaling.
    str(9, "$INSUNITS");
    integer(70, 4);
    str(9, "$MEASUREMENT");
    integer(70, 1);
    str(9, "$HANDSEED");
    hex(5, handseed);
    w_.section_end();
  }

  void classes() {
    w_.section("CLASSES");
    // The object types in the OBJECTS section that are not built into the format and must be
    // declared here; objects() writes all three.
    const char* rows[][3] = {
        {"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", "ObjectDBX Classes"},
        {"ACDBPLACEHOLDER", "AcDbPlaceHolder", "ObjectDBX Classes"},
        {"LAYOUT", "AcDbLayout", "ObjectDBX Classes"}};
    for (const auto& row : rows) {
      str(0, "CLASS");
      str(1, row[0]);
      str(2, row[1]);
      str(3, row[2]);
      integer(90, 0);
      integer(280, 0);
      integer(281, 0);
    }
    w_.section_end();
  }

  // The count must match the number of records that follow. Tables have no owner, hence the 0 in
  // group 330.
  void table(const char* name, int handle, int count) {
    str(0, "TABLE");
    str(2, name);
    hex(5, handle);
    hex(330, 0);
    str(100, "AcDbSymbolTable");
    integer(70, count);
  }
  void table_record(const char* type, int handle, int owner, const char* subclass) {
    record(type, handle, owner);
    str(100, "AcDbSymbolTableRecord");
    str(100, subclass);
  }

  void tables(const std::vector<std::string>& layers, const std::map<std::string, int>& layer_aci) {
    w_.section("TABLES");

    table("VPORT", kVportTable, 1);
    table_record("VPORT", kActiveVport, kVportTable, "AcDbViewportTableRecord");
    str(2, "*Active");
    integer(70, 0);
    real(10, 0.0), real(20, 0.0), real(11, 1.0), real(21, 1.0);
    // The opening view is centred on (148.5, 105). With the height 210 and the aspect ratio 1.414
    // written below, it is about 297 wide.
    real(12, 148.5), real(22, 105.0), real(13, 0.0), real(23, 0.0);
    real(14, 10.0), real(24, 10.0), real(15, 10.0), real(25, 10.0);
    real(16, 0.0), real(26, 0.0), real(36, 1.0), real(17, 0.0), real(27, 0.0), real(37, 0.0);
    real(40, 210.0), real(41, 1.414), real(42, 50.0), real(43, 0.0), real(44, 0.0);
    real(50, 0.0), real(51, 0.0);
    integer(71, 0), integer(72, 1000), integer(73, 1), integer(74, 3), integer(75, 0);
    integer(76, 0), integer(77, 0), integer(78, 0);
    str(0, "ENDTAB");

    table("LTYPE", kLinetypeTable, 3);
    for (auto [handle, name] :
         {std::pair{kLinetypeByBlock, "ByBlock"}, std::pair{kLinetypeByLayer, "ByLayer"},
          std::pair{kLinetypeContinuous, "Continuous"}}) {
      table_record("LTYPE", handle, kLinetypeTable, "AcDbLinetypeTableRecord");
      str(2, name);
      integer(70, 0);
      // name is a plain character pointer; the std::string makes this a comparison of the text and
      // not of addresses.
      str(3, name == std::string("Continuous") ? "Solid line" : "");
      integer(72, 65);
      integer(73, 0);
      real(40, 0.0);
    }
    str(0, "ENDTAB");

    // One more than the list, for layer "0", which is written first under its fixed handle.
    table("LAYER", kLayerTable, static_cast<int>(layers.size()) + 1);
    layer_record(kLayerZero, "0");
    int handle = kFirstFree;
    for (const std::string& name : layers) {
      // Looked up in lower case because the builder stores its keys that way; a layer without an
      // entry gets colour 7.
      auto colour = layer_aci.find(common::ascii_lower(name));
      layer_record(handle++, name, colour == layer_aci.end() ? 7 : colour->second);
    }
    str(0, "ENDTAB");

    table("STYLE", kStyleTable, 1);
    table_record("STYLE", kStandardStyle, kStyleTable, "AcDbTextStyleTableRecord");
    // Text entities refer to this style by name in group 7, and the dimension style below by its
    // handle.
    str(2, "Standard");
    integer(70, 0);
    real(40, 0.0), real(41, 1.0), real(50, 0.0);
    integer(71, 0);
    real(42, 2.5);
    str(3, "txt");
    str(4, "");
    str(0, "ENDTAB");

    table("VIEW", kViewTable, 0);
    str(0, "ENDTAB");
    table("UCS", kUcsTable, 0);
    str(0, "ENDTAB");

    table("APPID", kAppidTable, 1);
    table_record("APPID", kAcadAppid, kAppidTable, "AcDbRegAppTableRecord");
    str(2, "ACAD");
    integer(70, 0);
    str(0, "ENDTAB");

    table("DIMSTYLE", kDimstyleTable, 1);
    str(100, "AcDbDimStyleTable");
    str(0, "DIMSTYLE");
    // For this reason the record is written group by group here instead of through table_record.
    hex(105, kStandardDimstyle);  // dimension styles carry their handle in group 105
    hex(330, kDimstyleTable);
    str(100, "AcDbSymbolTableRecord");
    str(100, "AcDbDimStyleTableRecord");
    str(2, "Standard");
    integer(70, 0);
    real(40, 1.0), real(41, 2.5), real(42, 0.625), real(43, 3.75), real(44, 1.25);
    real(140, 2.5), real(141, 2.5), real(147, 0.625);
    hex(340, kStandardStyle);
    str(0, "ENDTAB");

    // Each space is linked both ways: the block record names its layout in group 340, and the
    // layout names the block record in its last group 330. The blocks in the BLOCKS section have
    // the same record as owner.
    table("BLOCK_RECORD", kBlockRecordTable, 2);
    table_record("BLOCK_RECORD", kModelSpaceRecord, kBlockRecordTable, "AcDbBlockTableRecord");
    str(2, "*Model_Space");
    hex(340, kModelLayout);
    table_record("BLOCK_RECORD", kPaperSpaceRecord, kBlockRecordTable, "AcDbBlockTableRecord");
    str(2, "*Paper_Space");
    hex(340, kPaperLayout);
    str(0, "ENDTAB");

    w_.section_end();
  }

  void layer_record(int handle, const std::string& name, int aci = 7) {
    table_record("LAYER", handle, kLayerTable, "AcDbLayerTableRecord");
    str(2, name);
    integer(70, 0);
    integer(62, aci);
    str(6, "Continuous");
    // The lineweight -3 is the format's value for "default".
    integer(370, -3);
    hex(390, kPlotStylePlaceholder);
  }

  void block(const char* name, int begin, int end, int owner, bool paper) {
    // The block and its end mark are two records with handles of their own and the same owner.
    // Nothing stands between them, as the drawing's shapes go into the ENTITIES section. Group 67
    // marks both as paper space where needed.
    record("BLOCK", begin, owner);
    str(100, "AcDbEntity");
    if (paper) integer(67, 1);
    str(8, "0");
    str(100, "AcDbBlockBegin");
    str(2, name);
    integer(70, 0);
    point(10, {0.0, 0.0});
    str(3, name);
    str(1, "");
    record("ENDBLK", end, owner);
    str(100, "AcDbEntity");
    if (paper) integer(67, 1);
    str(8, "0");
    str(100, "AcDbBlockEnd");
  }

  void blocks() {
    w_.section("BLOCKS");
    block("*Model_Space", kModelSpaceBlock, kModelSpaceBlockEnd, kModelSpaceRecord, false);
    block("*Paper_Space", kPaperSpaceBlock, kPaperSpaceBlockEnd, kPaperSpaceRecord, true);
    w_.section_end();
  }

  void dictionary(int handle, int owner,
                  std::initializer_list<std::pair<const char*, int>> entries) {
    // Each entry is a name in group 3 followed by the handle of its object in group 350.
    record("DICTIONARY", handle, owner);
    str(100, "AcDbDictionary");
    integer(281, 1);
    for (auto [name, target] : entries) {
      str(3, name);
      hex(350, target);
    }
  }

  void layout(int handle, const char* name, int tab_order, int block_record) {
    record("LAYOUT", handle, kLayoutDictionary);
    str(100, "AcDbPlotSettings");
    str(1, "");
    str(2, "none_device");
    str(4, "");
    str(6, "");
    for (int gc = 40; gc <= 49; ++gc) real(gc, 0.0);
    real(140, 0.0), real(141, 0.0), real(142, 1.0), real(143, 1.0);
    integer(70, 688);
    integer(72, 1), integer(73, 0), integer(74, 5);
    str(7, "");
    integer(75, 16);
    real(147, 1.0), real(148, 0.0), real(149, 0.0);
    str(100, "AcDbLayout");
    str(1, name);
    integer(70, 1);
    integer(71, tab_order);
    real(10, 0.0), real(20, 0.0), real(11, 420.0), real(21, 297.0);
    point(12, {0.0, 0.0});
    real(14, 0.0), real(24, 0.0), real(34, 0.0), real(15, 0.0), real(25, 0.0), real(35, 0.0);
    real(146, 0.0);
    point(13, {0.0, 0.0});
    real(16, 1.0), real(26, 0.0), real(36, 0.0), real(17, 0.0), real(27, 1.0), real(37, 0.0);
    integer(76, 1);
    // The second group 330 of this object: the first, from record, is the owner, while this one
    // belongs to the AcDbLayout part and names the block the layout shows.
    hex(330, block_record);
  }

  void objects() {
    w_.section("OBJECTS");
    // The root dictionary has to be the first object of the section, as readers start from it. The
    // handles it lists are those of the objects written below.
    dictionary(kRootDictionary, 0,
               {{"ACAD_GROUP", kGroupDictionary},
                {"ACAD_LAYOUT", kLayoutDictionary},
                {"ACAD_MLINESTYLE", kMlineStyleDictionary},
                {"ACAD_PLOTSTYLENAME", kPlotStyleDictionary}});
    dictionary(kGroupDictionary, kRootDictionary, {});
    dictionary(kLayoutDictionary, kRootDictionary,
               {{"Layout1", kPaperLayout}, {"Model", kModelLayout}});
    dictionary(kMlineStyleDictionary, kRootDictionary, {{"Standard", kStandardMlineStyle}});

    record("MLINESTYLE", kStandardMlineStyle, kMlineStyleDictionary);
    str(100, "AcDbMlineStyle");
    str(2, "Standard");
    integer(70, 0);
    str(3, "");
    integer(62, 256);
    real(51, 90.0), real(52, 90.0);
    // The number of elements that follow; it must match the offsets in the loop.
    integer(71, 2);
    for (double offset : {0.5, -0.5}) {
      real(49, offset);
      integer(62, 256);
      str(6, "BYLAYER");
    }

    record("ACDBDICTIONARYWDFLT", kPlotStyleDictionary, kRootDictionary);
    str(100, "AcDbDictionary");
    integer(281, 1);
    str(3, "Normal");
    hex(350, kPlotStylePlaceholder);
    str(100, "AcDbDictionaryWithDefault");
    hex(340, kPlotStylePlaceholder);
    record("ACDBPLACEHOLDER", kPlotStylePlaceholder, kPlotStyleDictionary);

    layout(kModelLayout, "Model", 0, kModelSpaceRecord);
    layout(kPaperLayout, "Layout1", 1, kPaperSpaceRecord);
    w_.section_end();
  }

  void entity_head(const char* type, int handle, const std::string& layer, const char* subclass) {
    // The owner is the model space record, which is what places the entity in the drawing and not
    // on the paper sheet.
    record(type, handle, kModelSpaceRecord);
    str(100, "AcDbEntity");
    str(8, layer);
    str(100, subclass);
  }

  // One overload for each kind of shape, chosen by std::visit in write(). A new kind in DxfShape
  // does not compile without an overload here.
  void entity(int h, const std::string& layer, const DxfLine& e) {
    entity_head("LINE", h, layer, "AcDbLine");
    point(10, e.a);
    point(11, e.b);
  }
  void entity(int h, const std::string& layer, const DxfLwPolyline& e) {
    entity_head("LWPOLYLINE", h, layer, "AcDbPolyline");
    integer(90, static_cast<int>(e.points.size()));
    integer(70, e.closed ? 1 : 0);
    for (std::size_t i = 0; i < e.points.size(); ++i) {
      real(10, e.points[i].x);
      real(20, e.points[i].y);
      // Group 42 belongs to the vertex written just before it. Once one segment is bulged, each
      // vertex gets the group, with 0 for straight ones.
      if (!e.bulges.empty()) real(42, e.bulges[i]);
    }
  }
  void entity(int h, const std::string& layer, const DxfEllipse& e) {
    entity_head("ELLIPSE", h, layer, "AcDbEllipse");
    point(10, e.center);
    point(11, e.major);
    // The normal points up, so the parameters run counter-clockwise; mirror_y relies on this when
    // it swaps the ends and leaves the normal alone.
    real(210, 0.0), real(220, 0.0), real(230, 1.0);
    real(40, e.ratio);
    real(41, e.start_param);
    real(42, e.end_param);
  }
  void entity(int h, const std::string& layer, const DxfArc& e) {
    // An arc has two parts: centre and radius under AcDbCircle, then the angles under AcDbArc. The
    // order of the groups follows from that.
    entity_head("ARC", h, layer, "AcDbCircle");
    point(10, e.center);
    real(40, e.radius);
    str(100, "AcDbArc");
    real(50, e.start_deg);
    real(51, e.end_deg);
  }
  void entity(int h, const std::string& layer, const DxfCircle& e) {
    entity_head("CIRCLE", h, layer, "AcDbCircle");
    point(10, e.center);
    real(40, e.radius);
  }
  void entity(int h, const std::string& layer, const DxfSpline& e) {
    entity_head("SPLINE", h, layer, "AcDbSpline");
    real(210, 0.0), real(220, 0.0), real(230, 1.0);
    integer(70, 8);  // planar
    integer(71, 3);
    // Groups 72 and 73 are the counts of knots and control points, both 0; group 74 must equal the
    // number of fit points written below.
    integer(72, 0);
    integer(73, 0);
    integer(74, static_cast<int>(e.fit_points.size()));
    real(42, 1e-10), real(43, 1e-10), real(44, 1e-10);
    for (const Vec2& p : e.fit_points) point(11, p);
  }
  void entity(int h, const std::string& layer, const DxfText& e) {
    entity_head("TEXT", h, layer, "AcDbText");
    point(10, e.position);
    real(40, e.height);
    str(1, dxf_text(e.text));
    str(7, "Standard");
    // For text that is not left-aligned, readers place it by the second point, group 11, so it
    // must be written along with group 72.
    if (e.justification != 0) {
      integer(72, e.justification);
      point(11, e.position);
    }
    // The format has this marker twice in a TEXT: the vertical alignment in group 73 belongs to
    // the second part.
    str(100, "AcDbText");
    integer(73, 0);
  }

  // Text for an R2000 file: characters outside printable ASCII become \U+XXXX escapes (UTF-16
  // units), which CAD readers decode whatever the drawing's code page; control characters
  // would otherwise break the line structure of the file.
  static std::string dxf_text(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    auto escape_unit = [&](unsigned unit) {
      out += "\\U+";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
    };
    for (std::size_t i = 0; i < text.size();) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c < 0x7F) {
        out.push_back(static_cast<char>(c));
        ++i;
        continue;
      }
      // The lead byte gives the length and the top bits, and each following byte adds six more:
      // "é" is C3 A9, so 3 shifted by six with 0x29 added gives 0xE9, written \U+00E9.
      unsigned cp = c;
      std::size_t len = 1;
      if (c >= 0xF0 && c < 0xF8)
        cp = c & 0x07, len = 4;
      else if (c >= 0xE0)
        cp = c & 0x0F, len = 3;
      else if (c >= 0xC0)
        cp = c & 0x1F, len = 2;
      // A sequence cut off by the end of the text is escaped byte by byte, so the loop below does
      // not read past the end.
      if (i + len > text.size()) len = 1, cp = c;
      for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      i += len;
      // An escape holds four hex digits, so a character above FFFF is split into a surrogate pair:
      // 1F600 less 10000 is F600, which gives D83D and DE00.
      if (cp > 0xFFFF) {
        cp -= 0x10000;
        escape_unit(0xD800 + (cp >> 10));
        escape_unit(0xDC00 + (cp & 0x3FF));
      } else {
        escape_unit(cp);
      }
    }
    return out;
  }

  GroupText& w_;
};

}  // namespace

std::string safe_dxf_layer_name(const Json& raw, const Json& fallback) {
  std::string name = clean_layer_text(raw);
  if (name.empty() && !fallback.is_null()) name = clean_layer_text(fallback);
  if (name.empty()) return "0";
  // Cut to 31 bytes after cleaning. The text is ASCII by then, so the cut cannot split a
  // character.
  return name.substr(0, 31);
}

// Gives the cleaned name, not the user's own spelling. It builds the map of all layers on each
// call, so it suits single lookups rather than a loop over many entities.
std::string export_layer_name(const Json& document, const Json& entity) {
  const Json& layer = member(entity, "layer");
  if (!truthy(layer)) return "0";
  auto names = layer_names_by_id(document);
  auto it = names.find(common::dump_json_compact(layer));
  return it == names.end() ? "0" : it->second;
}

std::string dxf_file_text(const Json& document, const DxfExportOptions& options) {
  // The whole document is read before any text is made, so a bad value stops the export early.
  // Mirroring comes after that, because hatches, arrows and text lines are worked out in the
  // document's own y direction.
  DxfDrawing drawing = build_drawing(document, options.native_curves, options.user_layer_names);
  if (options.y_up) mirror_y(drawing, dxf_y_mirror_sum(document));
  std::string out;
  // About 40 bytes per coordinate pair and 120 per entity head: one allocation for most files.
  out.reserve(16384 + drawing.entities.size() * 160);
  GroupText text(out);
  DxfFileWriter(text).write(drawing);
  return out;
}

void build_dxf(const Json& document, const std::filesystem::path& path,
               const DxfExportOptions& options) {
  // The text is complete before the file function is called, so an export that fails on a value
  // does not touch the path.
  common::write_file_atomic(path, dxf_file_text(document, options));
}

}  // namespace quorlin::backend
