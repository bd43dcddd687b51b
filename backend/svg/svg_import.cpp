// SVG import: a forgiving one-to-one reader of basic shapes, paths and text.  Lengths are
// taken as user units; transforms, grouping and inherited styles are not interpreted.  The
// exact reading (svg_exact_import) shares the XML parsing and is chosen here.
#include "backend/svg/svg_import.h"

#include "backend/document/document.h"
#include "backend/import_text.h"
#include "backend/svg/svg_exact_import.h"
#include "backend/svg/svg_import_budget.h"
#include "backend/svg/svg_numbers.h"
#include "backend/svg/svg_text.h"
#include "backend/svg/svg_xml_names.h"
#include "common/svg_path_data.h"
#include "common/utf8.h"

#include <pugixml.hpp>

#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

namespace quorlin::backend {

namespace {

using detail::trim_space;

// base_entity puts this layer on the entities of the user-unit reading; the SVG's own groups play
// no part in it.
constexpr const char* kLayer = "layer_01";

// Path data as this reading always took it: whatever is not a number or a command letter
// separates numbers ("5." is 5), arc flags are single characters (other numbers as whole ones),
// overflow reads as infinity, and drawing may start without a move; reading stops at a step it
// can't complete.
constexpr common::PathDataRules kPathRules{.skip_unknown_characters = true,
                                           .trailing_point = false,
                                           .stop_at_out_of_range = false,
                                           .number_flags = true,
                                           .require_initial_move = false};

Json number_json(double value) { return Json(value); }

// An entity must not carry infinities or NaN: they have no JSON form.
double finite(double value) {
  // While elements are converted, the walk in import_svg_document catches this error, so one bad
  // number costs its element and adds one to the skipped count instead of ending the import.
  if (!std::isfinite(value)) throw std::runtime_error("number out of range");
  return value;
}

// Integer values pass through untouched. They come from an integer default, so a missing attribute
// stays 0 rather than turning into 0.0.
Json finite_json(const Json& value) {
  if (value.is_number_float()) finite(value.get<double>());
  return value;
}

// One coordinate that is infinite or NaN makes finite throw, which loses the whole list and not
// just that point.
Json points_json(const std::vector<SvgPoint>& points) {
  Json list = Json::array();
  // Sized once: a growing list of millions of points would briefly hold two copies.
  list.get_ref<Json::array_t&>().reserve(points.size());
  for (const auto& [x, y] : points) list.push_back(Json::array({finite(x), finite(y)}));
  return list;
}

// Keeps a missing attribute (null) apart from an empty one (""). pugixml's value() gives "" for
// both, and parse_float and the font fallback depend on the difference.
const char* attr_or_null(const pugi::xml_node& element, const char* name) {
  const pugi::xml_attribute attr = element.attribute(name);
  return attr ? attr.value() : nullptr;
}

// Style keys overwrite members of the same name, so a geometry member must not share a name with
// one of the style fields.
void append_style(Json& entity, const pugi::xml_node& element) {
  Json style = svg_style_attrs(element);
  for (auto& [key, value] : style.items()) entity[key] = value;
}

// number comes from the count of entities already stored. An element that fails or is passed over
// uses up no number, so the ids of the finished list run on without gaps.
Json base_entity(long long number, const char* type) {
  Json entity = Json::object();
  entity["id"] = import_entity_id("svg", number);
  entity["type"] = type;
  entity["layer"] = kLayer;
  return entity;
}

// An odd number at the end has no partner and is dropped: "0,0 10,0 5" gives the two points (0,0)
// and (10,0).
std::vector<SvgPoint> pair_numbers(const std::vector<double>& numbers) {
  std::vector<SvgPoint> points;
  points.reserve(numbers.size() / 2);
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
    points.emplace_back(numbers[i], numbers[i + 1]);
  return points;
}

// entities rises after an entity is stored and so also drives the numbering. budget keeps its own
// entity count, which rises before storing so that the limit is met first.
struct SvgCounts {
  long long entities = 0;
  long long paths = 0;
  long long skipped = 0;
  SvgImportBudget budget;
};

std::vector<SvgPoint> approximate_path_bounded(std::string_view d, int steps,
                                               SvgImportBudget* budget);

// Adds the entity of one element, when it makes one.
void convert_element(const pugi::xml_node& element, std::string_view name, Json& entities,
                     SvgCounts& counts) {
  // A missing or unreadable attribute reads as 0; an infinite one throws and drops the element.
  const auto num = [&](const char* attr) {
    return finite_json(parse_float(attr_or_null(element, attr), Json(0)));
  };
  const long long next = counts.entities + 1;
  Json entity;
  if (name == "line") {
    entity = base_entity(next, "line");
    entity["points"] =
        Json::array({Json::array({num("x1"), num("y1")}), Json::array({num("x2"), num("y2")})});
  } else if (name == "rect") {
    entity = base_entity(next, "rect");
    entity["x"] = num("x");
    entity["y"] = num("y");
    entity["width"] = num("width");
    entity["height"] = num("height");
  } else if (name == "circle") {
    entity = base_entity(next, "circle");
    entity["cx"] = num("cx");
    entity["cy"] = num("cy");
    entity["r"] = num("r");
  } else if (name == "ellipse") {
    entity = base_entity(next, "ellipse");
    entity["cx"] = num("cx");
    entity["cy"] = num("cy");
    entity["rx"] = num("rx");
    entity["ry"] = num("ry");
  } else if (name == "polygon" || name == "polyline") {
    // A polygon is closed by repeating its first point unless the list already ends there: three
    // different corners become four points. A single point equals itself, gets no copy and is
    // turned away by the size check.
    std::vector<SvgPoint> points = pair_numbers(svg_num_list(element.attribute("points").value()));
    if (name == "polygon" && !points.empty() && points.front() != points.back())
      points.push_back(points.front());
    if (points.size() < 2) return;
    // Charged before the JSON list is built, so an oversized drawing is refused before its points
    // are held a second time.
    counts.budget.take_points(static_cast<long long>(points.size()));
    entity = base_entity(next, "polyline");
    entity["points"] = points_json(points);
  } else if (name == "path") {
    // Curves are cut into 24 pieces here. The budget is charged inside, point by point as points
    // are kept, so these points must not be charged again.
    const std::vector<SvgPoint> points =
        approximate_path_bounded(element.attribute("d").value(), 24, &counts.budget);
    if (points.size() < 2) {
      ++counts.skipped;
      return;
    }
    // Paths finish here instead of at the shared end of the function, because they also carry
    // sourceType and have a count of their own in the summary.
    entity = base_entity(next, "polyline");
    entity["points"] = points_json(points);
    entity["sourceType"] = "svg_path_polyline";
    append_style(entity, element);
    counts.budget.take_entity();
    entities.push_back(std::move(entity));
    ++counts.entities;
    ++counts.paths;
    return;
  } else if (name == "text") {
    std::string text;
    detail::collect_text(element, text);
    // trimmed is a view into text, so text has to stay alive and unchanged until the copy is made
    // below.
    const std::string_view trimmed = trim_space(text);
    if (trimmed.empty()) return;
    entity = base_entity(next, "text");
    entity["x"] = num("x");
    entity["y"] = num("y");
    entity["text"] = std::string(trimmed);
    const char* font = attr_or_null(element, "font-family");
    entity["font"] = font ? font : "Arial";
    entity["size"] = finite_json(parse_float(attr_or_null(element, "font-size"), Json(5)));
    // Just the color is taken from the element's style. The remaining style fields are fixed
    // values for text, which is why append_style is not used in this branch.
    entity["color"] = svg_style_attrs(element)["color"];
    entity["lineType"] = "solid";
    entity["dasharray"] = "";
    entity["lineWidth"] = 0.25;
    counts.budget.take_entity();
    entities.push_back(std::move(entity));
    ++counts.entities;
    return;
  } else {
    // Groups and other elements make no entity and don't count as skipped; the walk still goes on
    // to their children.
    return;
  }
  // Shared end of the shapes other than paths and text. Storing comes last, so an exception in an
  // earlier step leaves no half-built entity in the list.
  append_style(entity, element);
  counts.budget.take_entity();
  entities.push_back(std::move(entity));
  ++counts.entities;
}

void set_paper(Json& document, const pugi::xml_node& root) {
  Json width = parse_float(attr_or_null(root, "width"), Json(297));
  Json height = parse_float(attr_or_null(root, "height"), Json(210));
  const std::vector<double> view_box = svg_num_list(root.attribute("viewBox").value());
  // A view box of exactly four numbers overrides width and height, and its origin is ignored: "0 0
  // 420 297" gives a paper of 420 by 297. With another count of numbers the attributes or their
  // defaults stand.
  if (view_box.size() == 4) {
    width = view_box[2];
    height = view_box[3];
  }
  // A paper size must stay a JSON number; infinities fall back to the default paper.
  if (width.is_number_float() && !std::isfinite(width.get<double>())) width = 297;
  if (height.is_number_float() && !std::isfinite(height.get<double>())) height = 210;
  // Equal sides count as landscape. get<double> also reads the integer defaults, so both kinds of
  // number can be compared.
  const bool landscape = width.get<double>() >= height.get<double>();
  Json& paper = document["paper"];
  paper["size"] = "custom";
  paper["orientation"] = landscape ? "landscape" : "portrait";
  paper["width"] = width;
  paper["height"] = height;
}

}  // namespace

Json parse_float(const char* value, const Json& def) {
  // def comes back as it was given, while a number that was read is always a floating-point JSON
  // value: "10" gives 10.0.
  if (value == nullptr) return def;
  std::string text(trim_space(value));
  for (const char* unit : {"mm", "px"}) {
    std::size_t at;
    while ((at = text.find(unit)) != std::string::npos) text.erase(at, 2);
  }
  // Trimmed a second time because removing a unit can leave a space behind: "10 mm" becomes "10 "
  // and then 10.
  const std::optional<double> number = detail::parse_decimal(trim_space(text));
  if (!number) return def;
  return number_json(*number);
}

// The four weights add up to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8. At t = 1 the first
// three are zero, which gives p3 for finite points, but zero times an infinite coordinate is NaN.
SvgPoint point_on_cubic(SvgPoint p0, SvgPoint p1, SvgPoint p2, SvgPoint p3, double t) {
  const double mt = 1.0 - t;
  const double a = std::pow(mt, 3), b = 3 * std::pow(mt, 2) * t, c = 3 * mt * std::pow(t, 2),
               d = std::pow(t, 3);
  return {a * p0.first + b * p1.first + c * p2.first + d * p3.first,
          a * p0.second + b * p1.second + c * p2.second + d * p3.second};
}

// Same scheme with three weights: 1/4, 1/2 and 1/4 at t = 0.5.
SvgPoint point_on_quad(SvgPoint p0, SvgPoint p1, SvgPoint p2, double t) {
  const double mt = 1.0 - t;
  const double a = std::pow(mt, 2), b = 2 * mt * t, c = std::pow(t, 2);
  return {a * p0.first + b * p1.first + c * p2.first,
          a * p0.second + b * p1.second + c * p2.second};
}

namespace {

// approximate_svg_path that charges every point it keeps to budget (when given).
std::vector<SvgPoint> approximate_path_bounded(std::string_view d, int steps,
                                               SvgImportBudget* budget) {
  common::PathDataReader reader(d, kPathRules);
  std::vector<SvgPoint> out;
  // The last point drawn, kept or not: a curve's last sample, which is NaN where its
  // control points are infinite.
  SvgPoint current{0.0, 0.0};
  // current moves on even when the point is dropped as a repeat, so the next curve starts where
  // drawing really ended. The comparison is with the last kept point, so many tiny steps still
  // yield a point once they add up to more than 1e-9.
  const auto add = [&](SvgPoint p) {
    current = p;
    if (out.empty() || std::abs(p.first - out.back().first) > 1e-9 ||
        std::abs(p.second - out.back().second) > 1e-9) {
      if (budget) budget->take_points(1);
      out.push_back(p);
    }
  };
  const auto point = [](common::Vec2 p) { return SvgPoint{p.x, p.y}; };

  common::PathSegment segment;
  while (reader.next(segment)) {
    // Copied before sampling, since add changes current with each sample while the curve's start
    // has to stay fixed.
    const SvgPoint p0 = current;
    switch (segment.kind) {
      case common::PathSegmentKind::cubic:
        for (int k = 1; k <= steps; ++k)
          add(point_on_cubic(p0, point(segment.control1), point(segment.control2),
                             point(segment.to), static_cast<double>(k) / steps));
        // Hands the last sample back to the reader, so that both go on from the same point. It can
        // differ from the segment's written end by rounding, or be NaN.
        reader.set_current_point({current.first, current.second});
        break;
      case common::PathSegmentKind::quadratic:
        for (int k = 1; k <= steps; ++k)
          add(point_on_quad(p0, point(segment.control1), point(segment.to),
                            static_cast<double>(k) / steps));
        reader.set_current_point({current.first, current.second});
        break;
      default:  // moves, lines, arcs (as a straight line to their end) and closes
        // A move adds a point just as a line does, so a path with several subpaths comes back as
        // one list of points: "M0 0 L10 0 M20 0 L30 0" gives four.
        add(point(segment.to));
        break;
    }
  }
  return out;
}

}  // namespace

std::vector<SvgPoint> approximate_svg_path(std::string_view d, int steps) {
  // Without a budget the number of points has no limit; the import itself calls the bounded form.
  return approximate_path_bounded(d, steps, nullptr);
}

Json svg_style_attrs(const pugi::xml_node& element) {
  std::map<std::string, std::string> style;
  const std::string_view style_text = element.attribute("style").value();
  std::size_t pos = 0;
  // The <= lets the text after the last semicolon be read in the same way; pos then moves past the
  // end and the loop stops. Empty parts hold no colon and are ignored.
  while (pos <= style_text.size()) {
    std::size_t end = style_text.find(';', pos);
    if (end == std::string_view::npos) end = style_text.size();
    const std::string_view part = style_text.substr(pos, end - pos);
    // The first colon splits name from value, so a value may contain further colons. When a name
    // is repeated, its last value stands.
    const std::size_t colon = part.find(':');
    if (colon != std::string_view::npos)
      style[std::string(trim_space(part.substr(0, colon)))] =
          std::string(trim_space(part.substr(colon + 1)));
    pos = end + 1;
  }
  // A non-empty attribute wins over the style text, and an empty value in either place counts as
  // missing.
  const auto pick = [&](const char* name, const char* fallback) -> std::string {
    const char* attr = attr_or_null(element, name);
    if (attr != nullptr && *attr != '\0') return attr;
    const auto it = style.find(name);
    if (it != style.end() && !it->second.empty()) return it->second;
    return fallback;
  };
  const std::string stroke = pick("stroke", "#000000");
  const std::string fill = pick("fill", "none");
  const std::string dash = pick("stroke-dasharray", "");
  const char* width_attr = attr_or_null(element, "stroke-width");
  // Points into the attribute or into the style map, both of which outlive the parse below. Null
  // leads parse_float to its default of 0.25.
  const char* width_text = nullptr;
  if (width_attr != nullptr && *width_attr != '\0') {
    width_text = width_attr;
  } else if (const auto it = style.find("stroke-width"); it != style.end()) {
    width_text = it->second.c_str();
  }
  Json width = parse_float(width_text, Json(0.25));
  // A zero or non-finite width is replaced, so the stored number has a JSON form and the line a
  // width.
  if (!std::isfinite(width.get<double>()) || width.get<double>() == 0) width = 0.25;

  std::string color = stroke;
  // Entities carry no fill, so a shape without a stroke is outlined in its fill colour: stroke
  // "none" with fill "#ff0000" gives the color "#ff0000". With neither, it is black.
  if (stroke == "none") color = fill != "none" ? fill : "#000000";
  Json fields = Json::object();
  fields["color"] = color;
  fields["fill"] = "none";
  fields["lineWidth"] = width;
  fields["dasharray"] = dash;
  fields["lineType"] = "solid";
  return fields;
}

ImportResult import_svg_document(const std::string& bytes, const std::string& name,
                                 SvgGeometry geometry, SvgCurves curves) {
  const std::string text = common::decode_utf8_lossy(bytes, "\xEF\xBF\xBD", true);
  pugi::xml_document xml;
  // External entities and DTD entity definitions are never expanded by this parser.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
  // parse_ws_pcdata keeps text nodes made of blanks alone, which would otherwise be lost between
  // pieces of text. The offset reported on failure counts bytes of the decoded text, which can
  // differ from the file's when invalid bytes were replaced.
  const pugi::xml_parse_result parsed =
      xml.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!parsed)
    throw std::runtime_error(std::string(parsed.description()) + ": offset " +
                             std::to_string(parsed.offset));
  pugi::xml_node root;
  // pugixml accepts several elements at the top level, so the rule of a single root is enforced
  // here. Comments and declarations beside the root are passed over.
  for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (root) throw std::runtime_error("junk after document element");
    root = child;
  }
  if (!root) throw std::runtime_error("no element found");
  // Both readings share the decoding, parsing and root checks above; from here on they have
  // nothing in common in this function.
  if (geometry == SvgGeometry::exact) return import_svg_exact(root, name, curves);

  Json document = make_import_doc(name);
  set_paper(document, root);
  // Taken after set_paper has written to document. Nothing may add members to document while the
  // walk holds this reference.
  Json& entities = document["entities"];
  SvgCounts counts;

  // Document order, root first: a pre-order walk without recursion.
  pugi::xml_node node = root;
  while (node) {
    if (node.type() == pugi::node_element) {
      try {
        convert_element(node, svg_local_name(node.name()), entities, counts);
      } catch (const SvgImportTooLarge&) {
        // SvgImportTooLarge is itself a std::exception, so this handler has to come first;
        // otherwise going over a limit would count as one more skipped element and the import
        // would carry on.
        throw;
      } catch (const std::exception&) {
        ++counts.skipped;
      }
    }
    // The walk goes below elements that drew nothing as well, so shapes inside defs become
    // entities too.
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    // Climbing ends at the root, whose own siblings are never visited. A root without children
    // stops here at once.
    if (!node || node == root) break;
    node = node.next_sibling();
  }

  std::string summary = "SVG imported: " + std::to_string(counts.entities) +
                        " entities, paths as polylines: " + std::to_string(counts.paths) +
                        ", skipped: " + std::to_string(counts.skipped);
  return {std::move(document), std::move(summary)};
}

}  // namespace quorlin::backend
