// Trace SVG output.  Lines are joined by single line feeds, attributes written in a fixed
// order, coordinates with two fixed decimals and sizes in six-digit general form, so the
// same input always gives the same bytes.
#include "image_trace/svg_build.h"

#include "common/bulge.h"
#include "common/number_text.h"

#include <cmath>

namespace quorlin::image_trace {

namespace {

// Turns traced shapes, colour layers, centerline strokes and removed regions into complete SVG
// documents, each built up in one string. A public builder writes the start tag, lets the append
// helpers add elements to that same string, and writes the end tag last. Path data has two
// writers: one draws straight segments, the other also turns bulges into arc commands, and the
// functions in detail return the output of either as plain text. Ids are numbered by position in
// the input, so input order decides both the ids and what is painted over what.
constexpr const char* kSvgNamespace = "http://www.w3.org/2000/svg";
// The paint fragments are pasted into a tag as they stand, so each must hold whole attributes. The
// path writers add fill-rule themselves; repeating it here would put the attribute twice in one
// tag, which is invalid XML.
constexpr const char* kEngravePaint = R"(fill="#000000" stroke="none")";
constexpr const char* kStrokePaint = R"(fill="none" stroke="#000000" stroke-width="1")";
constexpr const char* kCutLayerPaint = R"(fill="none" stroke="#ff0000" stroke-width="1")";
constexpr const char* kDefaultReasonColor = "#e34234";
// Just above half a circle: a bulge of exactly 1 is drawn as the small arc.
constexpr double kHalfTurnRad = 3.14159265358979323846 + 1e-9;

// Area and merged share a colour, so in the preview only the data-reason attribute tells them
// apart. The return after the switch covers a value outside the listed reasons.
const char* reason_color(RemovalReason reason) {
  switch (reason) {
    case RemovalReason::area:
      return "#e34234";
    case RemovalReason::perimeter:
      return "#e08a00";
    case RemovalReason::bbox:
      return "#9b59b6";
    case RemovalReason::small_hole:
      return "#3498db";
    case RemovalReason::merged:
      return "#e34234";
  }
  return kDefaultReasonColor;
}

void append_point(std::string& out, const Point& p) {
  common::append_fixed(out, p.x, 2);
  out.push_back(',');
  common::append_fixed(out, p.y, 2);
}

// Appends to out, so several loops can share one d attribute. Empty points add nothing, not even a
// Z. The closed points (0,0), (10,0), (10,5) give "M0.00,0.00 L10.00,0.00 L10.00,5.00 Z": the
// first point is not repeated, because Z draws the line back to it.
void append_path_data(std::string& out, const Points& points, bool closed) {
  if (points.empty()) return;
  out.push_back('M');
  append_point(out, points.front());
  for (std::size_t i = 1; i < points.size(); ++i) {
    out += " L";
    append_point(out, points[i]);
  }
  if (closed) out += " Z";
}

// Every segment of the closed loop: a line, or the arc its bulge gives (common/bulge.h).  A
// positive bulge turns the way the angle grows in these coordinates, SVG's sweep flag 1.
void append_fitted_data(std::string& out, const Points& points, const std::vector<double>& bulges) {
  if (points.empty()) return;
  out.push_back('M');
  append_point(out, points.front());
  const std::size_t n = points.size();
  // Runs once per point, since the last segment leads back to the first point through the modulo.
  // Points (0,0) and (10,0) with bulges 1 and 1 are two half circles of radius 5: "M0.00,0.00
  // A5.00,5.00 0 0,1 10.00,0.00 A5.00,5.00 0 0,1 0.00,0.00 Z".
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % n];
    const double k = bulge_of(bulges, i);
    const auto arc = common::arc_of_bulge({a.x, a.y}, {b.x, b.y}, k);
    if (!arc) {
      // The closing line is drawn by Z.
      if (i + 1 == n) break;
      out += " L";
      append_point(out, b);
      continue;
    }
    // The closing segment comes here too when it is an arc. Z can draw only a straight line, so
    // the arc back to the first point has to be written out before it.
    out += " A";
    common::append_fixed(out, arc->radius, 2);
    out.push_back(',');
    common::append_fixed(out, arc->radius, 2);
    // The sweep is signed, so its absolute value decides the large-arc flag: three quarters of a
    // circle gives 1 in either direction. The leading 0 is the axis rotation, which has no effect
    // with equal radii.
    out += std::fabs(arc->sweep_rad) > kHalfTurnRad ? " 0 1," : " 0 0,";
    out += k > 0 ? "1 " : "0 ";
    append_point(out, b);
  }
  out += " Z";
}

// Outer then holes, non-empty pieces joined by single spaces.
void append_shape_data(std::string& out, const Shape& shape) {
  // Set once a piece is written, so a space goes between pieces but not before the first one, even
  // when the outer loop is empty.
  bool any = false;
  auto piece = [&](const Points& pts) {
    if (pts.empty()) return;
    if (any) out.push_back(' ');
    append_path_data(out, pts, true);
    any = true;
  };
  piece(shape.outer.points);
  for (const Loop& hole : shape.holes) piece(hole.points);
}

// Calls that write into one document need different prefixes, or their ids would clash. A shape
// without points still gets its element, with an empty d, so the number in an id stays the index
// in shapes.
void append_shape_paths(std::string& out, const std::vector<Shape>& shapes, const char* paint,
                        const std::string& prefix) {
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    out += "\n<path id=\"";
    out += prefix;
    out.push_back('_');
    out += std::to_string(i);
    out += "\" d=\"";
    append_shape_data(out, shapes[i]);
    out += "\" ";
    out += paint;
    // With the even-odd rule a hole inside the outer loop stays unfilled whichever way the two
    // loops wind, so the point order of holes does not matter here.
    out += " fill-rule=\"evenodd\"/>";
  }
}

// The fitted shapes as paths, shapes with a circle or ellipse primitive as that element.
void append_fitted_paths(std::string& out, const std::vector<Shape>& shapes,
                         const std::vector<ShapeBulges>& bulges,
                         const std::vector<const ShapeCandidate*>& primitive, const char* paint,
                         const std::string& prefix) {
  // Stands in for a loop that has no bulge list. Being a named vector, it lets the conditional
  // expressions below yield a reference without copying the real lists.
  static const std::vector<double> kStraight;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const std::string id = prefix + "_" + std::to_string(i);
    // primitive is indexed unchecked and must have one entry per shape; null means the shape is
    // drawn as a path. Both forms use the same id, so replacing a path by a circle does not
    // renumber anything.
    if (const ShapeCandidate* c = primitive[i]) {
      const CandidateParams& p = c->params;
      const bool circle = c->kind == ShapeKind::circle;
      out += circle ? "\n<circle id=\"" : "\n<ellipse id=\"";
      out += id;
      out += "\" cx=\"";
      common::append_fixed(out, p.cx, 2);
      out += "\" cy=\"";
      common::append_fixed(out, p.cy, 2);
      if (circle) {
        out += "\" r=\"";
        common::append_fixed(out, p.r, 2);
      } else {
        out += "\" rx=\"";
        common::append_fixed(out, p.rx, 2);
        out += "\" ry=\"";
        common::append_fixed(out, p.ry, 2);
      }
      out += "\" ";
      out += paint;
      out += "/>";
      continue;
    }
    out += "\n<path id=\"" + id + "\" d=\"";
    // bulges may be shorter than shapes, and a hole list shorter than the shape's holes. Loops
    // without an entry take kStraight instead of reading past the end.
    const ShapeBulges* arcs = i < bulges.size() ? &bulges[i] : nullptr;
    bool any = false;
    auto piece = [&](const Points& pts, const std::vector<double>& b) {
      if (pts.empty()) return;
      if (any) out.push_back(' ');
      append_fitted_data(out, pts, b);
      any = true;
    };
    piece(shapes[i].outer.points, arcs ? arcs->outer : kStraight);
    for (std::size_t h = 0; h < shapes[i].holes.size(); ++h)
      piece(shapes[i].holes[h].points, arcs && h < arcs->holes.size() ? arcs->holes[h] : kStraight);
    out += "\" ";
    out += paint;
    out += " fill-rule=\"evenodd\"/>";
  }
}

// The unit goes on width and height but not into the viewBox, which takes plain numbers. Width
// 120.5, height 80 and "mm" give width="120.5mm" height="80mm" viewBox="0 0 120.5 80", so one
// coordinate unit is one millimetre.
std::string document_start(double width, double height, const std::string& unit) {
  std::string w = common::format_general6(width);
  std::string h = common::format_general6(height);
  return std::string("<svg xmlns=\"") + kSvgNamespace + "\" width=\"" + w + unit + "\" height=\"" +
         h + unit + "\" viewBox=\"0 0 " + w + " " + h + "\">";
}

// Used only to reserve memory, so a low estimate costs a reallocation and not output. One shape of
// four points gives 4 * 16 + 96 + 256 = 416 bytes; a step such as " L123.45,678.90" takes 15 of
// the 16 bytes allowed per point.
std::size_t estimate_size(const std::vector<Shape>& shapes) {
  std::size_t points = 0;
  for (const Shape& s : shapes) {
    points += s.outer.points.size();
    for (const Loop& h : s.holes) points += h.points.size();
  }
  return points * 16 + shapes.size() * 96 + 256;
}

}  // namespace

namespace detail {

std::string loop_to_path_data(const Points& points) {
  std::string out;
  append_path_data(out, points, true);
  return out;
}

std::string polyline_path_data(const Points& points, bool closed) {
  std::string out;
  append_path_data(out, points, closed);
  return out;
}

std::string fitted_loop_path_data(const Points& points, const std::vector<double>& bulges) {
  std::string out;
  append_fitted_data(out, points, bulges);
  return out;
}

}  // namespace detail

std::string shapes_to_svg(const std::vector<Shape>& shapes, double width, double height,
                          OutputStyle style, const std::string& unit) {
  std::string out = document_start(width, height, unit);
  out.reserve(estimate_size(shapes) * (style == OutputStyle::cut_and_engrave ? 2 : 1));
  if (style == OutputStyle::cut_and_engrave) {
    out += "\n<g id=\"engrave_layer\" data-purpose=\"engrave\">";
    // Both groups hold the same geometry, which is why the reserve above is doubled. The cut group
    // comes second, so its outlines are painted over the engraved fill.
    append_shape_paths(out, shapes, kEngravePaint, "engrave");
    out += "\n</g>\n<g id=\"cut_layer\" data-purpose=\"cut\">";
    append_shape_paths(out, shapes, kCutLayerPaint, "cut");
    out += "\n</g>";
  } else if (style == OutputStyle::stroke) {
    append_shape_paths(out, shapes, kStrokePaint, "shape");
  } else {
    append_shape_paths(out, shapes, kEngravePaint, "shape");
  }
  out += "\n</svg>";
  return out;
}

std::string fitted_shapes_to_svg(const std::vector<Shape>& shapes,
                                 const std::vector<ShapeBulges>& bulges,
                                 const std::vector<ShapeCandidate>& primitives, double width,
                                 double height, OutputStyle style, const std::string& unit) {
  // Pointers into the caller's primitives, valid because that vector outlives this call.
  std::vector<const ShapeCandidate*> primitive(shapes.size(), nullptr);
  for (const ShapeCandidate& c : primitives) {
    const bool round = c.kind == ShapeKind::circle || c.kind == ShapeKind::ellipse;
    // A negative index has to be dropped before the cast below, which would turn it into a huge
    // unsigned number.
    if (!round || c.is_hole || c.shape_index < 0) continue;
    const auto index = static_cast<std::size_t>(c.shape_index);
    // A circle or ellipse element cannot carry holes, so a shape with holes stays a path. An index
    // past the last shape is ignored, and of two candidates for one shape the later wins.
    if (index < shapes.size() && shapes[index].holes.empty()) primitive[index] = &c;
  }
  std::string out = document_start(width, height, unit);
  out.reserve(estimate_size(shapes) * (style == OutputStyle::cut_and_engrave ? 2 : 1));
  if (style == OutputStyle::cut_and_engrave) {
    out += "\n<g id=\"engrave_layer\" data-purpose=\"engrave\">";
    append_fitted_paths(out, shapes, bulges, primitive, kEngravePaint, "engrave");
    out += "\n</g>\n<g id=\"cut_layer\" data-purpose=\"cut\">";
    append_fitted_paths(out, shapes, bulges, primitive, kCutLayerPaint, "cut");
    out += "\n</g>";
  } else {
    append_fitted_paths(out, shapes, bulges, primitive,
                        style == OutputStyle::stroke ? kStrokePaint : kEngravePaint, "shape");
  }
  out += "\n</svg>";
  return out;
}

std::string color_shapes_to_svg(
    const std::vector<std::pair<std::string, std::vector<Shape>>>& layers, double width,
    double height, const std::string& unit) {
  // Copies the colour names but only points at the shapes. The pointer element type selects the
  // other overload, so the call below does not recurse.
  std::vector<std::pair<std::string, const std::vector<Shape>*>> in_place;
  in_place.reserve(layers.size());
  for (const auto& [colour, shapes] : layers) in_place.emplace_back(colour, &shapes);
  return color_shapes_to_svg(in_place, width, height, unit);
}

// Each layer pointer is dereferenced unchecked and must not be null. The layer number is part of
// the path prefix, so the first shape of layer 1 is color1_0 and cannot clash with color0_0.
std::string color_shapes_to_svg(
    const std::vector<std::pair<std::string, const std::vector<Shape>*>>& layers, double width,
    double height, const std::string& unit) {
  std::string out = document_start(width, height, unit);
  for (std::size_t li = 0; li < layers.size(); ++li) {
    const std::string& colour = layers[li].first;
    out += "\n<g id=\"color_layer_" + std::to_string(li) + "\" data-color=\"" + colour + "\">";
    std::string paint = "fill=\"" + colour + "\" stroke=\"none\"";
    append_shape_paths(out, *layers[li].second, paint.c_str(), "color" + std::to_string(li));
    out += "\n</g>";
  }
  out += "\n</svg>";
  return out;
}

std::string centerline_paths_to_svg(const std::vector<CenterlinePath>& paths, double width,
                                    double height, const Points& endpoints,
                                    const Points& branch_points, const std::string& unit,
                                    double marker_radius) {
  std::string out = document_start(width, height, unit);
  out += "\n<g id=\"centerline_paths\">";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // A path without points is skipped but keeps its number: if path 1 of three is empty, the ids
    // are centerline_0 and centerline_2.
    if (paths[i].points.empty()) continue;
    out += "\n<path id=\"centerline_" + std::to_string(i) + "\" d=\"";
    append_path_data(out, paths[i].points, paths[i].closed);
    out += R"(" fill="none" stroke="#000000" stroke-width="1"/>)";
  }
  out += "\n</g>";
  // The marker group is left out when there is nothing to mark, and otherwise follows the strokes
  // so that the dots lie on top. The radius is in viewBox units, like the coordinates.
  if (!endpoints.empty() || !branch_points.empty()) {
    std::string r = common::format_general6(marker_radius);
    auto marker = [&](const char* id, const char* kind, std::size_t i, const Point& p,
                      const char* fill) {
      out += "\n<circle id=\"";
      out += id;
      out += std::to_string(i) + "\" data-kind=\"" + kind + "\" cx=\"";
      common::append_fixed(out, p.x, 2);
      out += "\" cy=\"";
      common::append_fixed(out, p.y, 2);
      out += "\" r=\"" + r + "\" fill=\"" + fill + "\" stroke=\"none\"/>";
    };
    out += "\n<g id=\"centerline_markers\">";
    for (std::size_t i = 0; i < endpoints.size(); ++i)
      marker("endpoint_", "endpoint", i, endpoints[i], "#2e7dd7");
    for (std::size_t i = 0; i < branch_points.size(); ++i)
      marker("branch_", "branch", i, branch_points[i], "#e34234");
    out += "\n</g>";
  }
  out += "\n</svg>";
  return out;
}

std::string removal_preview_svg(const std::vector<Shape>& kept,
                                const std::vector<RemovedRegion>& removed, int width, int height) {
  std::string w = std::to_string(width);
  std::string h = std::to_string(height);
  std::string out = std::string("<svg xmlns=\"") + kSvgNamespace + "\" width=\"" + w +
                    "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">";
  out.reserve(estimate_size(kept) + removed.size() * 200);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    out += "\n<path id=\"kept_" + std::to_string(i) + "\" d=\"";
    append_shape_data(out, kept[i]);
    out += R"(" fill="#000000" stroke="none" fill-rule="evenodd"/>)";
  }
  // Written after the kept shapes so that removed regions lie over them; the partial fill opacity
  // lets the black underneath show through.
  for (std::size_t i = 0; i < removed.size(); ++i) {
    const char* colour = reason_color(removed[i].reason);
    out += "\n<path id=\"removed_" + std::to_string(i) + "\" data-reason=\"";
    out += to_text(removed[i].reason);
    out += "\" d=\"";
    append_path_data(out, removed[i].points, true);
    out += "\" fill=\"";
    out += colour;
    out += "\" fill-opacity=\"0.55\" stroke=\"";
    out += colour;
    out += "\" stroke-width=\"0.5\"/>";
  }
  out += "\n</svg>";
  return out;
}

}  // namespace quorlin::image_trace
