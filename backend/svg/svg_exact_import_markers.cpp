// Marker placement: the shape's vertices with the directions the outline arrives and leaves
// in, then one transform per marked vertex.
#include "backend/svg/svg_exact_import_markers.h"

#include "backend/svg/svg_numbers.h"
#include "backend/svg/svg_path_geometry.h"
#include "backend/svg/svg_units.h"
#include "common/svg_path_data.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>

namespace quorlin::backend {

namespace {

// An empty direction means the outline has none on that side, as at the ends of an open line or
// beside a zero-length segment; auto_angle then uses the other side.
struct Vertex {
  common::Vec2 at;
  std::optional<double> in, out;  // directions (radians) of the outline arriving and leaving
};

// A zero vector has no direction, yet atan2(0, 0) would return 0 and pass for one pointing along
// x.
std::optional<double> direction(common::Vec2 d) {
  if (d.x == 0 && d.y == 0) return std::nullopt;
  return std::atan2(d.y, d.x);
}

common::Vec2 minus(common::Vec2 a, common::Vec2 b) { return {a.x - b.x, a.y - b.y}; }

// The first direction that is not zero.
std::optional<double> first_direction(std::initializer_list<common::Vec2> candidates) {
  for (const common::Vec2 d : candidates)
    if (std::optional<double> angle = direction(d)) return angle;
  return std::nullopt;
}

// Directions at the start and end of one segment of path data.
std::pair<std::optional<double>, std::optional<double>> segment_directions(
    const common::PathSegment& s) {
  using Kind = common::PathSegmentKind;
  const common::Vec2 chord = minus(s.to, s.from);
  switch (s.kind) {
    case Kind::cubic:
      // A control point lying on its end point gives no tangent, so the next control point is
      // tried and then the chord. With control1 equal to from, the curve leaves towards control2.
      return {first_direction({minus(s.control1, s.from), minus(s.control2, s.from), chord}),
              first_direction({minus(s.to, s.control2), minus(s.to, s.control1), chord})};
    case Kind::quadratic:
      return {first_direction({minus(s.control1, s.from), chord}),
              first_direction({minus(s.to, s.control1), chord})};
    case Kind::arc:
      if (const std::optional<SvgArcCentre> arc =
              svg_arc_centre({s.from.x, s.from.y}, s.radius_x, s.radius_y, s.rotation_deg,
                             s.large_arc, s.sweep, {s.to.x, s.to.y})) {
        // The tangent of centre + R(phi)·(rx cos t, ry sin t), turned the way the arc sweeps.
        const auto tangent = [&](double t) {
          // The derivative by t points towards growing t, so an arc swept the other way needs it
          // reversed. At t = 0 on an unrotated circle of radius 5 it is (0, 5), giving 90°, or
          // -90° for a negative sweep.
          const double sign = arc->sweep < 0 ? -1 : 1;
          const double dx = -arc->rx * std::sin(t) * sign, dy = arc->ry * std::cos(t) * sign;
          return direction({dx * std::cos(arc->phi) - dy * std::sin(arc->phi),
                            dx * std::sin(arc->phi) + dy * std::cos(arc->phi)});
        };
        return {tangent(arc->start), tangent(arc->start + arc->sweep)};
      }
      // Without a centre the arc is treated as the straight line between its ends.
      return {direction(chord), direction(chord)};
    default:
      return {direction(chord), direction(chord)};
  }
}

std::vector<Vertex> path_vertices(std::string_view d) {
  std::vector<Vertex> vertices;
  common::PathDataReader reader(d);
  common::PathSegment s;
  while (reader.next(s)) {
    // A move begins a vertex with no arriving direction and leaves the previous one without a
    // leaving direction, so subpaths don't influence each other's angles.
    if (s.kind == common::PathSegmentKind::move) {
      vertices.push_back({s.to, std::nullopt, std::nullopt});
      continue;
    }
    // A segment before any move has no vertex to attach its direction to, so reading stops and the
    // path gets no markers.
    if (vertices.empty()) break;
    const auto [out, in] = segment_directions(s);
    // Each segment completes the vertex before it and adds the one it ends on, so consecutive
    // segments share a vertex holding both directions.
    vertices.back().out = out;
    vertices.push_back({s.to, in, std::nullopt});
  }
  return vertices;
}

std::vector<Vertex> point_vertices(const std::vector<common::Vec2>& points) {
  std::vector<Vertex> vertices;
  for (std::size_t i = 0; i < points.size(); ++i) {
    Vertex v{points[i], std::nullopt, std::nullopt};
    // The first point gets no arriving direction and the last no leaving one. For (0,0), (10,0),
    // (10,10) the middle point arrives at 0 and leaves at 90°.
    if (i > 0) v.in = direction(minus(points[i], points[i - 1]));
    if (i + 1 < points.size()) v.out = direction(minus(points[i + 1], points[i]));
    vertices.push_back(v);
  }
  return vertices;
}

// The orient="auto" angle: the bisector of the arriving and leaving directions.
double auto_angle(const Vertex& v) {
  // Adding the two unit vectors avoids the jump at ±180°: arriving at 170° and leaving at -170°
  // gives 180°, where a plain mean of the angles would give 0. Arriving at 0 and leaving at 90°
  // gives 45°.
  if (v.in && v.out)
    return std::atan2(std::sin(*v.in) + std::sin(*v.out), std::cos(*v.in) + std::cos(*v.out));
  return v.in ? *v.in : v.out.value_or(0);
}

std::optional<pugi::xml_node> marker_of(const SvgProperties& props, const char* property,
                                        const SvgIdMap& ids) {
  const auto it = props.find(property);
  if (it == props.end()) return std::nullopt;
  const std::string& value = it->second;
  const std::size_t hash = value.find('#');
  // Values such as "none" end here as no marker.
  if (value.rfind("url(", 0) != 0 || hash == std::string::npos) return std::nullopt;
  std::string id = value.substr(hash + 1);
  // The id ends at the first bracket, quote or space, so url(#tip) and url('#tip') both give
  // "tip".
  id = id.substr(0, id.find_first_of(")'\" "));
  const auto found = ids.find(id);
  if (found == ids.end() ||
      std::string_view(found->second.name()).find("marker") == std::string_view::npos)
    return std::nullopt;
  return found->second;
}

Affine rotation(double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

// The fallback serves both a missing attribute and one whose length can't be read.
double attribute_number(const pugi::xml_node& node, const char* name, double fallback,
                        double percent_base) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return fallback;
  return svg_length_px(a.value(), percent_base).value_or(fallback);
}

// The transform of the marker's content drawn at vertex v, a start marker when at_start.
Affine placement(const pugi::xml_node& marker, const Vertex& v, bool at_start,
                 double stroke_width) {
  const std::string_view orient = marker.attribute("orient").value();
  double angle = 0;
  // Only a start marker is turned by the extra half turn; at middle and end vertices
  // auto-start-reverse acts as auto.
  if (orient == "auto" || orient == "auto-start-reverse") {
    angle = auto_angle(v);
    if (at_start && orient == "auto-start-reverse") angle += std::numbers::pi;
  } else if (!orient.empty()) {
    // A fixed angle is read in degrees and ignores the outline's direction; text that isn't a
    // number gives 0.
    angle = std::strtod(std::string(orient).c_str(), nullptr) * std::numbers::pi / 180;
  }
  // Unless markerUnits says userSpaceOnUse, the marker grows with the stroke, also when the
  // attribute is missing.
  const double scale = std::string_view(marker.attribute("markerUnits").value()) == "userSpaceOnUse"
                           ? 1
                           : stroke_width;
  const double width = attribute_number(marker, "markerWidth", 3, 0);
  const double height = attribute_number(marker, "markerHeight", 3, 0);
  Affine content;  // view box to the marker's viewport
  const std::vector<double> box = svg_num_list(marker.attribute("viewBox").value());
  // The sizes must be positive for the view box to be mapped onto the viewport; otherwise content
  // is left as constructed.
  if (box.size() == 4 && box[2] > 0 && box[3] > 0 && width > 0 && height > 0)
    content = view_box_transform({box[0], box[1], box[2], box[3]}, {0, 0, width, height},
                                 marker.attribute("preserveAspectRatio").value());
  // refX and refY are view box coordinates: that point lands on the vertex.
  const auto [rx, ry] = apply_affine(
      content, {attribute_number(marker, "refX", 0, 0), attribute_number(marker, "refY", 0, 0)});
  // The factors act on a point from last to first: view box, reference point to the origin, scale,
  // rotation, then the move to the vertex. Take a 3 by 3 marker with view box 0 0 10 10, reference
  // (10, 5), stroke width 2, angle 0 and vertex (100, 50). The reference becomes (3, 1.5), so the
  // content point (0, 0) goes to (-3, -1.5), (-6, -3) and finally (94, 47).
  Affine m = translation(v.at.x, v.at.y);
  m = compose(m, rotation(angle));
  m = compose(m, scaling(scale, scale));
  m = compose(m, translation(-rx, -ry));
  return compose(m, content);
}

}  // namespace

std::vector<SvgMarkerPlacement> svg_marker_placements(const pugi::xml_node& shape,
                                                      std::string_view name,
                                                      const SvgProperties& props,
                                                      const SvgIdMap& ids, double viewport_width,
                                                      double viewport_height) {
  const std::optional<pugi::xml_node> start = marker_of(props, "marker-start", ids);
  const std::optional<pugi::xml_node> mid = marker_of(props, "marker-mid", ids);
  const std::optional<pugi::xml_node> end = marker_of(props, "marker-end", ids);
  // Shapes without markers leave before their geometry is parsed.
  if (!start && !mid && !end) return {};
  std::vector<Vertex> vertices;
  if (name == "path") {
    vertices = path_vertices(shape.attribute("d").value());
  } else if (name == "line") {
    const auto at = [&](const char* attr, double base) {
      return svg_length_px(shape.attribute(attr).value(), base).value_or(0);
    };
    vertices = point_vertices({{at("x1", viewport_width), at("y1", viewport_height)},
                               {at("x2", viewport_width), at("y2", viewport_height)}});
  } else if (name == "polyline" || name == "polygon") {
    const std::vector<double> numbers = svg_num_list(shape.attribute("points").value());
    std::vector<common::Vec2> points;
    // A coordinate left without a partner at the end of the list is ignored.
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
      points.push_back({numbers[i], numbers[i + 1]});
    // Repeating the first point gives the closing edge its directions and puts the end marker on
    // the start. A triangle thus has four vertices: start and end markers share one corner, and
    // middle ones go to the other two.
    if (name == "polygon" && !points.empty()) points.push_back(points.front());
    vertices = point_vertices(points);
  }
  // Elements other than the four shapes handled above get no vertices and so no markers; the check
  // also protects the front() and back() calls below.
  if (vertices.empty()) return {};
  // Stroke width percentages refer to this normalised diagonal: a 400 by 300 viewport gives about
  // 353.6, so 1% is about 3.54.
  const double diagonal =
      std::sqrt((viewport_width * viewport_width + viewport_height * viewport_height) / 2);
  double stroke_width = 1;  // SVG's initial stroke width
  if (const auto it = props.find("stroke-width"); it != props.end())
    stroke_width = svg_length_px(it->second, diagonal).value_or(1);
  std::vector<SvgMarkerPlacement> out;
  if (start) out.push_back({*start, placement(*start, vertices.front(), true, stroke_width)});
  // The first and last vertices of the whole shape are left out, but the ends of inner subpaths
  // count as middle ones. A single vertex gets no middle marker, though it can carry both a start
  // and an end marker.
  if (mid)
    for (std::size_t i = 1; i + 1 < vertices.size(); ++i)
      out.push_back({*mid, placement(*mid, vertices[i], false, stroke_width)});
  if (end) out.push_back({*end, placement(*end, vertices.back(), false, stroke_width)});
  return out;
}

}  // namespace quorlin::backend
