// The exact SVG import: a walk over the rendered tree (containers, nested svg, use and
// symbol), carrying the current transform to millimetres, the viewport for percentages and
// the computed style, that turns every shape into entities.
#include "backend/svg/svg_exact_import.h"

#include "backend/document/document.h"
#include "backend/import_text.h"
#include "backend/svg/svg_exact_import_clip.h"
#include "backend/svg/svg_exact_import_markers.h"
#include "backend/svg/svg_exact_import_paint.h"
#include "backend/svg/svg_exact_import_text.h"
#include "backend/svg/svg_import_budget.h"
#include "backend/svg/svg_numbers.h"
#include "backend/svg/svg_path_geometry.h"
#include "backend/svg/svg_styles.h"
#include "backend/svg/svg_text.h"
#include "backend/svg/svg_transform.h"
#include "backend/svg/svg_units.h"
#include "backend/svg/svg_xml_names.h"
#include "common/number_text.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlin::backend {

namespace {

using Point = std::pair<double, double>;

constexpr const char* kLayer = "layer_01";
// Chord tolerance of flattened curves, circles and arcs, and of arcs fitted to curves.
constexpr double kToleranceMm = 0.01;
// Fitted arcs are not made shorter than this (unless their curve is): a laser slows down for
// every tiny segment.
constexpr double kMinArcChordMm = 0.2;
// Reuse through `use` nests at most this deep; deeper (or circular) references are skipped.
constexpr int kMaxUseDepth = 32;
// Clip paths inside clip paths are applied this deep at most.
constexpr int kMaxClipDepth = 8;
// Paper of a drawing that states no size at all, as the user-unit import uses.
constexpr double kDefaultWidthMm = 297, kDefaultHeightMm = 210;

// One element to visit with the state its ancestors give it.
struct Frame {
  pugi::xml_node node;
  Affine to_mm;                                    // user units of the parent -> millimetres
  std::shared_ptr<const SvgProperties> props;      // the parent's computed style
  double viewport_width = 0, viewport_height = 0;  // user units, for percentages
  int use_depth = 0;
  bool instance = false;      // reached through `use`: a symbol is drawn here
  bool has_use_size = false;  // the use sets this svg's or symbol's viewport size
  double use_width = 0, use_height = 0;
  bool walk_siblings = true;     // false for the single element a use draws
  bool marker_instance = false;  // a marker drawn at a vertex: its content is placed already
  bool clip_content = false;     // inside a clip path: geometry counts, paint does not
  // Not an element: the end of a clipped container, whose entities from clip_first on are
  // clipped to the container's clip path in the user units of to_mm.
  bool finish_clip = false;
  std::size_t clip_first = 0;
};

struct Counts {
  long long entities = 0, paths = 0, skipped = 0;
  long long invisible = 0;    // elements that draw nothing, left out
  long long approximate = 0;  // texts on a path or flowed, placed at their start
};

bool is_container(std::string_view name) { return name == "g" || name == "a" || name == "switch"; }

double finite(double value) {
  if (!std::isfinite(value)) throw std::runtime_error("number out of range");
  return value;
}

Json point_json(Point p) { return Json::array({finite(p.first), finite(p.second)}); }

// A pre-order walk of every element below (and including) start, without recursion.
template <typename Visit>
void for_each_element(const pugi::xml_node& start, Visit visit) {
  pugi::xml_node node = start;
  while (node) {
    if (node.type() == pugi::node_element) visit(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != start && !node.next_sibling()) node = node.parent();
    if (!node || node == start) break;
    node = node.next_sibling();
  }
}

std::optional<SvgBox> read_view_box(const pugi::xml_node& element) {
  const std::vector<double> v = svg_num_list(element.attribute("viewBox").value());
  if (v.size() != 4 || !(v[2] > 0) || !(v[3] > 0)) return std::nullopt;
  for (double x : v)
    if (!std::isfinite(x)) return std::nullopt;
  return SvgBox{v[0], v[1], v[2], v[3]};
}

class ExactConverter {
 public:
  ExactConverter(const pugi::xml_node& root, Json& entities, SvgCurves curves)
      : root_(root), entities_(&entities), arcs_(curves == SvgCurves::arcs) {
    for_each_element(root, [&](const pugi::xml_node& element) {
      const std::string_view id = element.attribute("id").value();
      if (!id.empty()) ids_.emplace(std::string(id), element);
      if (svg_local_name(element.name()) == "style") {
        std::string css;
        for (pugi::xml_node text = element.first_child(); text; text = text.next_sibling())
          if (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata)
            css += text.value();
        add_svg_style_rules(sheet_, css);
      }
    });
  }

  // The paper in millimetres and the root's transform from user units to millimetres.
  void start(double& width_mm, double& height_mm) {
    const std::optional<SvgBox> view_box = read_view_box(root_);
    const double natural_w = view_box ? view_box->width / kSvgPxPerMm : kDefaultWidthMm;
    const double natural_h = view_box ? view_box->height / kSvgPxPerMm : kDefaultHeightMm;
    const auto size = [](const pugi::xml_attribute& attr, double natural) {
      const std::optional<double> mm = svg_length_mm(attr.value(), natural);
      return attr && mm && *mm > 0 ? *mm : natural;
    };
    width_mm = size(root_.attribute("width"), natural_w);
    height_mm = size(root_.attribute("height"), natural_h);
    Frame frame;
    frame.node = root_;
    if (view_box) {
      frame.to_mm = view_box_transform(*view_box, {0, 0, width_mm, height_mm},
                                       root_.attribute("preserveAspectRatio").value());
      frame.viewport_width = view_box->width;
      frame.viewport_height = view_box->height;
    } else {
      frame.to_mm = scaling(1 / kSvgPxPerMm, 1 / kSvgPxPerMm);
      frame.viewport_width = width_mm * kSvgPxPerMm;
      frame.viewport_height = height_mm * kSvgPxPerMm;
    }
    root_frame_ = frame;
  }

  void run() {
    std::vector<Frame> stack;
    // The root's own style and children, inside its view box transform.
    budget_.take_element();
    Frame root = root_frame_;
    root.props = svg_computed_properties(root_, sheet_, nullptr);
    root_props_ = root.props;
    if (!is_hidden(*root.props)) push_children(root, stack);
    walk(stack);
  }

  const Counts& counts() const { return counts_; }

 private:
  static pugi::xml_node next_element(pugi::xml_node node) {
    while (node && node.type() != pugi::node_element) node = node.next_sibling();
    return node;
  }
  static void push_children(const Frame& parent, std::vector<Frame>& stack) {
    const pugi::xml_node child = next_element(parent.node.first_child());
    if (!child) return;
    Frame frame = parent;
    frame.node = child;
    frame.instance = false;
    frame.has_use_size = false;
    frame.walk_siblings = true;
    frame.marker_instance = false;
    stack.push_back(std::move(frame));
  }

  // Depth-first with one frame per open level: a frame's next sibling is pushed when the
  // frame is taken, its first child after it, so wide documents don't fill the stack.
  void walk(std::vector<Frame>& stack) {
    while (!stack.empty()) {
      Frame frame = std::move(stack.back());
      stack.pop_back();
      if (frame.finish_clip) {
        try {
          apply_clip(frame, frame.to_mm, frame.clip_first);
        } catch (const SvgImportTooLarge&) {
          throw;
        } catch (const std::exception&) {
          // Coordinates past Clipper's range: the container stays unclipped.
          ++counts_.skipped;
        }
        continue;
      }
      if (frame.walk_siblings)
        if (const pugi::xml_node next = next_element(frame.node.next_sibling())) {
          Frame sibling = frame;
          sibling.node = next;
          stack.push_back(std::move(sibling));
        }
      budget_.take_element();
      const std::string_view name = svg_local_name(frame.node.name());
      const bool drawn = is_container(name) || name == "svg" || name == "use" ||
                         (name == "symbol" && frame.instance) ||
                         (name == "marker" && frame.marker_instance) || is_shape(name);
      if (!drawn) continue;
      frame.props = svg_computed_properties(frame.node, sheet_, frame.props);
      if (is_hidden(*frame.props)) continue;
      if (!frame.clip_content && (svg_opacity_zero(*frame.props) ||
                                  (is_shape(name) && svg_draws_nothing(*frame.props, ids_)))) {
        ++counts_.invisible;
        continue;
      }
      try {
        if (is_shape(name)) {
          const std::size_t first = entities_->size();
          convert_shape(frame, name);
          if (frame.props->count("clip-path")) apply_clip(frame, frame.to_mm, first);
          if (!frame.clip_content) push_markers(frame, name, stack);
        } else if (name == "use") {
          if (frame.props->count("clip-path")) {
            Frame user = frame;
            user.to_mm = compose(frame.to_mm,
                                 parse_svg_transform(frame.node.attribute("transform").value()));
            push_clip_end(user, stack);
          }
          expand_use(frame, stack);
        } else {
          if (name != "marker" && !enter_viewport_or_group(frame, name)) continue;
          if (frame.props->count("clip-path")) push_clip_end(frame, stack);
          push_children(frame, stack);
        }
      } catch (const SvgImportTooLarge&) {
        throw;
      } catch (const std::exception&) {
        ++counts_.skipped;
      }
    }
  }

  static bool is_shape(std::string_view name) {
    return name == "line" || name == "rect" || name == "circle" || name == "ellipse" ||
           name == "polyline" || name == "polygon" || name == "path" || name == "text" ||
           name == "flowRoot";
  }

  // The container's entities are clipped once all of them are made: the end frame goes
  // below its children on the stack.
  void push_clip_end(const Frame& f, std::vector<Frame>& stack) {
    Frame end = f;
    end.finish_clip = true;
    end.clip_first = entities_->size();
    end.walk_siblings = false;
    stack.push_back(std::move(end));
  }

  // Clips the entities from first on to the clip path f's style names, in the user units of
  // user_to_mm.  A reference to anything but a clip path clips nothing.
  void apply_clip(const Frame& f, const Affine& user_to_mm, std::size_t first) {
    const std::string& value = f.props->at("clip-path");
    const std::size_t hash = value.find('#');
    if (value.rfind("url(", 0) != 0 || hash == std::string::npos) return;
    std::string id = value.substr(hash + 1);
    id = id.substr(0, id.find_first_of(")'\" "));
    const auto it = ids_.find(id);
    if (it == ids_.end() || svg_local_name(it->second.name()) != "clipPath" ||
        clip_depth_ >= kMaxClipDepth)
      return;
    const pugi::xml_node clip = it->second;
    Affine to_mm = user_to_mm;
    if (std::string_view(clip.attribute("clipPathUnits").value()) == "objectBoundingBox") {
      const std::optional<SvgBox> box = svg_entity_user_bounds(*entities_, first, user_to_mm);
      // Without an extent the element has no box to clip to, and is not drawn.
      if (!box) {
        entities_->get_ref<Json::array_t&>().resize(first);
        counts_.entities = static_cast<long long>(first);
        return;
      }
      to_mm = compose(to_mm, translation(box->x, box->y));
      to_mm = compose(to_mm, scaling(box->width, box->height));
    }
    to_mm = compose(to_mm, parse_svg_transform(clip.attribute("transform").value()));
    // The clip path's shapes, converted like any others into a list of their own.
    Json content = Json::array();
    Json* const saved_entities = entities_;
    const Counts saved_counts = counts_;
    entities_ = &content;
    ++clip_depth_;
    Frame inner = f;
    inner.node = clip;
    inner.to_mm = to_mm;
    inner.props = svg_computed_properties(clip, sheet_, root_props_);
    inner.clip_content = true;
    inner.marker_instance = false;
    inner.finish_clip = false;
    std::vector<Frame> stack;
    push_children(inner, stack);
    walk(stack);
    --clip_depth_;
    entities_ = saved_entities;
    counts_ = saved_counts;
    clip_svg_entities(*entities_, first, svg_entity_regions(content, 0));
    // Pieces took the ids of what they came from: the clipped part is numbered afresh.
    for (std::size_t i = first; i < entities_->size(); ++i)
      (*entities_)[i]["id"] = import_entity_id("svg", static_cast<long long>(i) + 1);
    counts_.entities = static_cast<long long>(entities_->size());
  }

  // The markers of a shape, drawn after it in the order start, middle, end.
  void push_markers(const Frame& f, std::string_view name, std::vector<Frame>& stack) {
    if (name != "path" && name != "line" && name != "polyline" && name != "polygon") return;
    if (f.use_depth >= kMaxUseDepth) return;
    const std::vector<SvgMarkerPlacement> placements =
        svg_marker_placements(f.node, name, *f.props, ids_, f.viewport_width, f.viewport_height);
    for (auto it = placements.rbegin(); it != placements.rend(); ++it) {
      Frame marker = f;
      marker.node = it->marker;
      marker.to_mm = compose(f.to_mm, it->to_user);
      // A marker's content takes its style from where the marker is defined, not from the shape.
      marker.props = root_props_;
      marker.marker_instance = true;
      marker.instance = false;
      marker.walk_siblings = false;
      marker.use_depth = f.use_depth + 1;
      stack.push_back(std::move(marker));
    }
  }
  static bool is_hidden(const SvgProperties& props) {
    const auto it = props.find("display");
    return it != props.end() && it->second == "none";
  }

  // Lengths of the element in its own user units.
  double length(const Frame& f, const char* attr, double percent_base, double fallback = 0) {
    const pugi::xml_attribute a = f.node.attribute(attr);
    if (!a) return fallback;
    return svg_length_px(a.value(), percent_base).value_or(fallback);
  }
  double diagonal(const Frame& f) const {
    return std::sqrt((f.viewport_width * f.viewport_width + f.viewport_height * f.viewport_height) /
                     2);
  }

  // Sets up the transform of a group, a nested svg or an instanced symbol; false when it
  // draws nothing (a zero-sized viewport).
  bool enter_viewport_or_group(Frame& f, std::string_view name) {
    f.to_mm = compose(f.to_mm, parse_svg_transform(f.node.attribute("transform").value()));
    if (is_container(name)) return true;
    // A nested svg, or a symbol drawn by a use (whose size and place the use has set).
    double x = 0, y = 0;
    double width = f.viewport_width, height = f.viewport_height;
    if (name == "svg") {
      x = length(f, "x", f.viewport_width);
      y = length(f, "y", f.viewport_height);
    }
    if (f.has_use_size) {
      width = f.use_width;
      height = f.use_height;
    } else {
      width = length(f, "width", f.viewport_width, f.viewport_width);
      height = length(f, "height", f.viewport_height, f.viewport_height);
    }
    if (!(width > 0) || !(height > 0)) return false;
    if (const std::optional<SvgBox> view_box = read_view_box(f.node)) {
      f.to_mm =
          compose(f.to_mm, view_box_transform(*view_box, {x, y, width, height},
                                              f.node.attribute("preserveAspectRatio").value()));
      f.viewport_width = view_box->width;
      f.viewport_height = view_box->height;
    } else {
      f.to_mm = compose(f.to_mm, translation(x, y));
      f.viewport_width = width;
      f.viewport_height = height;
    }
    return true;
  }

  void expand_use(Frame& f, std::vector<Frame>& stack) {
    std::string_view ref = svg_href(f.node);
    if (ref.empty() || ref.front() != '#' || f.use_depth >= kMaxUseDepth) {
      ++counts_.skipped;
      return;
    }
    const auto it = ids_.find(std::string(ref.substr(1)));
    if (it == ids_.end()) {
      ++counts_.skipped;
      return;
    }
    // A use that references one of its own ancestors would draw itself again and again.  The
    // search stops after a few hundred levels; deeper cycles end at the use depth limit.
    int level = 0;
    for (pugi::xml_node up = f.node; up && level < 256; up = up.parent(), ++level)
      if (up == it->second) {
        ++counts_.skipped;
        return;
      }
    Frame target = f;
    target.node = it->second;
    target.instance = true;
    target.use_depth = f.use_depth + 1;
    target.walk_siblings = false;
    target.to_mm = compose(f.to_mm, parse_svg_transform(f.node.attribute("transform").value()));
    target.to_mm = compose(target.to_mm, translation(length(f, "x", f.viewport_width),
                                                     length(f, "y", f.viewport_height)));
    const std::string_view target_name = svg_local_name(target.node.name());
    const pugi::xml_attribute w = f.node.attribute("width"), h = f.node.attribute("height");
    // A use's width and height size a referenced symbol (default 100%) or svg (default: the
    // svg's own size).
    if (target_name == "symbol" || (target_name == "svg" && (w || h))) {
      const auto own = [&](const char* attr, double base) {
        if (target_name == "symbol") return base;
        return svg_length_px(target.node.attribute(attr).value(), base).value_or(base);
      };
      target.has_use_size = true;
      target.use_width =
          w ? svg_length_px(w.value(), f.viewport_width).value_or(own("width", f.viewport_width))
            : own("width", f.viewport_width);
      target.use_height =
          h ? svg_length_px(h.value(), f.viewport_height).value_or(own("height", f.viewport_height))
            : own("height", f.viewport_height);
    }
    // The instance inherits the use's style, not that of the target's own parent.
    target.props = f.props;
    stack.push_back(std::move(target));
  }

  // Entity with the common keys in their order.
  Json base_entity(const char* type) {
    budget_.take_entity();
    Json entity = Json::object();
    entity["id"] = import_entity_id("svg", counts_.entities + 1);
    entity["type"] = type;
    entity["layer"] = kLayer;
    return entity;
  }

  void append_style(Json& entity, const Frame& f) {
    const SvgProperties& p = *f.props;
    const auto get = [&](const char* name, const char* fallback) -> std::string {
      const auto it = p.find(name);
      return it != p.end() && !it->second.empty() ? it->second : fallback;
    };
    // A gradient or pattern paints with one colour here: no entity refers outside itself.
    const std::string stroke = resolve_svg_paint(get("stroke", "#000000"), ids_);
    const std::string fill = resolve_svg_paint(get("fill", "none"), ids_);
    const double scale = mean_scale(f.to_mm);
    double width_mm = 0.25;
    if (const auto it = p.find("stroke-width"); it != p.end()) {
      const std::optional<double> px = svg_length_px(it->second, diagonal(f));
      if (px && *px > 0 && std::isfinite(*px * scale) && *px * scale > 0) width_mm = *px * scale;
    }
    std::string dash;
    const std::string dash_text = get("stroke-dasharray", "");
    if (dash_text != "none") {
      for (const double v : svg_num_list(dash_text)) {
        if (!dash.empty()) dash += ' ';
        common::append_shortest(dash, finite(v * scale));
      }
    }
    entity["color"] = stroke == "none" ? (fill != "none" ? fill : "#000000") : stroke;
    entity["fill"] = "none";
    entity["lineWidth"] = width_mm;
    entity["dasharray"] = dash;
    entity["lineType"] = "solid";
  }

  void add(Json entity) {
    entities_->push_back(std::move(entity));
    ++counts_.entities;
  }

  void add_polyline(const Frame& f, const std::vector<Point>& points, const char* source_type,
                    const std::vector<double>& bulges = {}) {
    Json entity = base_entity("polyline");
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(points.size());
    for (const Point& p : points) list.push_back(point_json(p));
    entity["points"] = std::move(list);
    // Outlines of straight segments only carry no bulges, as without arcs kept.
    if (std::any_of(bulges.begin(), bulges.end(), [](double b) { return b != 0; })) {
      Json values = Json::array();
      for (const double b : bulges) values.push_back(finite(b));
      entity["bulges"] = std::move(values);
    }
    if (source_type) entity["sourceType"] = source_type;
    append_style(entity, f);
    add(std::move(entity));
  }

  // The outline of an ellipse in user units (cx, cy, rx, ry) as a closed polyline in mm.
  std::vector<Point> ellipse_outline(const Affine& m, double cx, double cy, double rx, double ry) {
    const double stretch = std::sqrt(m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d);
    const double radius_mm = std::max(rx, ry) * stretch;
    int pieces = 8;
    if (radius_mm > kToleranceMm) {
      // A radius so vast that the count does not fit an int (or is infinite) lies far beyond
      // any sheet: it keeps the coarsest outline instead of converting an out-of-range count.
      const double wanted = std::ceil(std::numbers::pi / std::acos(1 - kToleranceMm / radius_mm));
      if (wanted < static_cast<double>(std::numeric_limits<int>::max()))
        pieces = std::max(8, static_cast<int>(wanted));
    }
    pieces = std::min(pieces, 65536);
    budget_.take_points(pieces + 1);
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(pieces) + 1);
    for (int k = 0; k < pieces; ++k) {
      const double t = 2 * std::numbers::pi * k / pieces;
      points.push_back(apply_affine(m, {cx + rx * std::cos(t), cy + ry * std::sin(t)}));
    }
    points.push_back(points.front());
    return points;
  }

  void convert_shape(Frame& f, std::string_view name) {
    f.to_mm = compose(f.to_mm, parse_svg_transform(f.node.attribute("transform").value()));
    const Affine& m = f.to_mm;
    const double vw = f.viewport_width, vh = f.viewport_height;
    if (name == "line") {
      const Point a = apply_affine(m, {length(f, "x1", vw), length(f, "y1", vh)});
      const Point b = apply_affine(m, {length(f, "x2", vw), length(f, "y2", vh)});
      budget_.take_points(2);
      Json entity = base_entity("line");
      entity["points"] = Json::array({point_json(a), point_json(b)});
      append_style(entity, f);
      add(std::move(entity));
    } else if (name == "rect") {
      convert_rect(f);
    } else if (name == "circle" || name == "ellipse") {
      const double cx = length(f, "cx", vw), cy = length(f, "cy", vh);
      double rx, ry;
      if (name == "circle") {
        rx = ry = length(f, "r", diagonal(f));
      } else {
        rx = length(f, "rx", vw, -1);
        ry = length(f, "ry", vh, -1);
        // "auto" (or a missing radius) takes the other one.
        if (rx < 0) rx = ry;
        if (ry < 0) ry = rx;
      }
      if (!(rx > 0) || !(ry > 0)) return;
      convert_ellipse(f, name == "circle", cx, cy, rx, ry);
    } else if (name == "polyline" || name == "polygon") {
      const std::vector<double> numbers = svg_num_list(f.node.attribute("points").value());
      std::vector<Point> points;
      for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
        points.push_back(apply_affine(m, {numbers[i], numbers[i + 1]}));
      if (name == "polygon" && !points.empty() && points.front() != points.back())
        points.push_back(points.front());
      if (points.size() < 2) return;
      budget_.take_points(static_cast<long long>(points.size()));
      add_polyline(f, points, nullptr);
    } else if (name == "path") {
      const std::vector<SvgOutline> outlines = path_outlines(f.node.attribute("d").value(), m);
      if (outlines.empty()) {
        ++counts_.skipped;
        return;
      }
      for (const SvgOutline& outline : outlines)
        add_polyline(f, outline.points, "svg_path_polyline", outline.bulges);
      ++counts_.paths;
    } else if (name == "text" || name == "flowRoot") {
      convert_text(f);
    }
  }

  std::vector<SvgOutline> path_outlines(std::string_view d, const Affine& m) {
    if (arcs_) return trace_svg_path_arcs(d, m, kToleranceMm, kMinArcChordMm, budget_);
    return flatten_svg_path(d, m, kToleranceMm, budget_);
  }

  void convert_rect(const Frame& f) {
    const Affine& m = f.to_mm;
    const double vw = f.viewport_width, vh = f.viewport_height;
    const double x = length(f, "x", vw), y = length(f, "y", vh);
    const double w = length(f, "width", vw), h = length(f, "height", vh);
    if (!(w > 0) || !(h > 0)) return;
    double rx = length(f, "rx", vw, -1), ry = length(f, "ry", vh, -1);
    if (rx < 0) rx = ry;
    if (ry < 0) ry = rx;
    rx = std::min(std::max(rx, 0.0), w / 2);
    ry = std::min(std::max(ry, 0.0), h / 2);
    // Rotations by quarter turns leave cosines of about 1e-16, not zero.
    const double eps = 1e-12 * (std::abs(m.a) + std::abs(m.b) + std::abs(m.c) + std::abs(m.d));
    const bool axis_parallel = (std::abs(m.b) <= eps && std::abs(m.c) <= eps) ||
                               (std::abs(m.a) <= eps && std::abs(m.d) <= eps);
    if (rx > 0 && ry > 0) {
      // Rounded corners: the outline as path data with quarter arcs.
      std::string d;
      const auto num = [&](double v) {
        common::append_shortest(d, v);
        d += ' ';
      };
      d += "M ";
      num(x + rx), num(y);
      d += "H ", num(x + w - rx);
      d += "A ", num(rx), num(ry), d += "0 0 1 ", num(x + w), num(y + ry);
      d += "V ", num(y + h - ry);
      d += "A ", num(rx), num(ry), d += "0 0 1 ", num(x + w - rx), num(y + h);
      d += "H ", num(x + rx);
      d += "A ", num(rx), num(ry), d += "0 0 1 ", num(x), num(y + h - ry);
      d += "V ", num(y + ry);
      d += "A ", num(rx), num(ry), d += "0 0 1 ", num(x + rx), num(y);
      d += "Z";
      for (const SvgOutline& outline : path_outlines(d, m))
        add_polyline(f, outline.points, nullptr, outline.bulges);
      return;
    }
    const Point corners[4] = {apply_affine(m, {x, y}), apply_affine(m, {x + w, y}),
                              apply_affine(m, {x + w, y + h}), apply_affine(m, {x, y + h})};
    budget_.take_points(4);
    if (axis_parallel) {
      const double x0 = std::min(corners[0].first, corners[2].first);
      const double y0 = std::min(corners[0].second, corners[2].second);
      Json entity = base_entity("rect");
      entity["x"] = finite(x0);
      entity["y"] = finite(y0);
      entity["width"] = finite(std::abs(corners[2].first - corners[0].first));
      entity["height"] = finite(std::abs(corners[2].second - corners[0].second));
      append_style(entity, f);
      add(std::move(entity));
      return;
    }
    add_polyline(f, {corners[0], corners[1], corners[2], corners[3], corners[0]}, nullptr);
  }

  void convert_ellipse(const Frame& f, bool circle, double cx, double cy, double rx, double ry) {
    const Affine& m = f.to_mm;
    // The image of the ellipse is the ellipse of M·Mᵀ with M = linear part · diag(rx, ry).
    const double p = (m.a * rx) * (m.a * rx) + (m.c * ry) * (m.c * ry);
    const double q = (m.a * rx) * (m.b * rx) + (m.c * ry) * (m.d * ry);
    const double s = (m.b * rx) * (m.b * rx) + (m.d * ry) * (m.d * ry);
    const double eps = 1e-12 * (p + s);
    const Point centre = apply_affine(m, {cx, cy});
    budget_.take_points(1);
    if (std::abs(q) <= eps) {
      if (circle && std::abs(p - s) <= eps) {
        Json entity = base_entity("circle");
        entity["cx"] = finite(centre.first);
        entity["cy"] = finite(centre.second);
        entity["r"] = finite(std::sqrt((p + s) / 2));
        append_style(entity, f);
        add(std::move(entity));
        return;
      }
      Json entity = base_entity("ellipse");
      entity["cx"] = finite(centre.first);
      entity["cy"] = finite(centre.second);
      entity["rx"] = finite(std::sqrt(p));
      entity["ry"] = finite(std::sqrt(s));
      append_style(entity, f);
      add(std::move(entity));
      return;
    }
    if (arcs_) {
      // Two half turns of the ellipse, fitted with arcs like any elliptical arc.
      std::string d = "M ";
      const auto num = [&](double v) {
        common::append_shortest(d, v);
        d += ' ';
      };
      num(cx + rx), num(cy);
      d += "A ", num(rx), num(ry), d += "0 1 1 ", num(cx - rx), num(cy);
      d += "A ", num(rx), num(ry), d += "0 1 1 ", num(cx + rx), num(cy);
      d += "Z";
      for (const SvgOutline& outline : path_outlines(d, m))
        add_polyline(f, outline.points, nullptr, outline.bulges);
      return;
    }
    add_polyline(f, ellipse_outline(m, cx, cy, rx, ry), nullptr);
  }

  // One text entity per line of the text (svg_exact_import_text.h), each at its own baseline
  // start with its own size and font, moved back along the baseline for its anchor.
  void convert_text(const Frame& f) {
    const Affine& m = f.to_mm;
    for (const SvgTextLine& line :
         svg_text_lines(f.node, f.props, sheet_, ids_, f.viewport_width, f.viewport_height)) {
      const SvgProperties& p = *line.props;
      const double size_mm = svg_font_size_px(p) * mean_scale(m);
      const std::string font = font_family(p);
      Point at = apply_affine(m, {line.x, line.y});
      if (const double shift = svg_anchor_shift_mm(p, line.text, font, size_mm); shift != 0) {
        const double run = std::hypot(m.a, m.b);
        if (run > 0) {
          at.first -= shift * m.a / run;
          at.second -= shift * m.b / run;
        }
      }
      budget_.take_points(1);
      Json entity = base_entity("text");
      entity["x"] = finite(at.first);
      entity["y"] = finite(at.second);
      entity["text"] = line.text;
      entity["font"] = font;
      entity["size"] = finite(size_mm);
      Frame styled = f;
      styled.props = line.props;
      Json style = Json::object();
      append_style(style, styled);
      entity["color"] = style["color"];
      entity["lineType"] = "solid";
      entity["dasharray"] = "";
      entity["lineWidth"] = 0.25;
      add(std::move(entity));
      if (line.approximate) ++counts_.approximate;
    }
  }

  // The first family of the style's list, without quotes ("Arial" when it names none).
  static std::string font_family(const SvgProperties& p) {
    const auto it = p.find("font-family");
    if (it == p.end()) return "Arial";
    std::string_view family = it->second;
    family = family.substr(0, family.find(','));
    family = detail::trim_space(family);
    if (family.size() >= 2 && (family.front() == '\'' || family.front() == '"') &&
        family.back() == family.front())
      family = family.substr(1, family.size() - 2);
    return family.empty() ? "Arial" : std::string(family);
  }

  pugi::xml_node root_;
  Json* entities_;  // where entities go: the document's, or a clip path's own while it is made
  SvgStyleSheet sheet_;
  SvgIdMap ids_;
  std::shared_ptr<const SvgProperties> root_props_;
  int clip_depth_ = 0;
  Frame root_frame_;
  Counts counts_;
  SvgImportBudget budget_;
  bool arcs_ = false;
};

}  // namespace

ImportResult import_svg_exact(const pugi::xml_node& root, const std::string& name,
                              SvgCurves curves) {
  Json document = make_import_doc(name);
  Json& entities = document["entities"];
  ExactConverter converter(root, entities, curves);
  double width_mm = 0, height_mm = 0;
  converter.start(width_mm, height_mm);
  Json& paper = document["paper"];
  paper["size"] = "custom";
  paper["orientation"] = width_mm >= height_mm ? "landscape" : "portrait";
  paper["width"] = width_mm;
  paper["height"] = height_mm;
  converter.run();
  const Counts& counts = converter.counts();
  std::string summary = "SVG imported: " + std::to_string(counts.entities) +
                        " entities, paths as polylines: " + std::to_string(counts.paths) +
                        ", skipped: " + std::to_string(counts.skipped);
  // Notes only when there is something to say, so other summaries read as they always did.
  if (counts.invisible > 0) summary += ", invisible: " + std::to_string(counts.invisible);
  if (counts.approximate > 0)
    summary += ", texts on a path or flowed, placed at their start (approximate): " +
               std::to_string(counts.approximate);
  return {std::move(document), std::move(summary)};
}

}  // namespace quorlin::backend
