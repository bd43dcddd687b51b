// Paint and visibility of the exact SVG import.
#include "backend/svg/svg_exact_import_paint.h"

#include "backend/svg/svg_styles.h"
#include "backend/svg/svg_xml_names.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <string>

namespace quorlin::backend {

namespace {

// Gradients that take their stops from another one through href go at most this deep.
constexpr int kMaxGradientHrefs = 16;

// The result is a view into the caller's text and is valid only as long as that text.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_gradient(const pugi::xml_node& node) {
  const std::string_view name = svg_local_name(node.name());
  return name == "linearGradient" || name == "radialGradient";
}

// The stop-color of a stop: its style wins over its attribute; black when it sets none.
std::string stop_colour(const pugi::xml_node& stop) {
  const SvgProperties style = parse_svg_declarations(stop.attribute("style").value());
  if (const auto it = style.find("stop-color"); it != style.end() && !it->second.empty())
    return it->second;
  const std::string_view attr = trim(stop.attribute("stop-color").value());
  return attr.empty() ? "#000000" : std::string(attr);
}

// The first stop of the gradient or of the gradients it takes its stops from; "" for none.
std::string first_stop_colour(pugi::xml_node gradient, const SvgIdMap& ids) {
  // A gradient's own stops win over those it refers to, so the href is followed only when no stop
  // child is found. The depth limit allows the first gradient and 16 references, which also ends a
  // chain that loops back on itself.
  for (int depth = 0; gradient && depth <= kMaxGradientHrefs; ++depth) {
    for (pugi::xml_node child = gradient.first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_element && svg_local_name(child.name()) == "stop")
        return stop_colour(child);
    const std::string_view ref = svg_href(gradient);
    // Only references within the document, written #id, are followed; a lone "#" names nothing.
    if (ref.size() < 2 || ref.front() != '#') break;
    const auto it = ids.find(std::string(ref.substr(1)));
    if (it == ids.end() || !is_gradient(it->second)) break;
    gradient = it->second;
  }
  return "";
}

// A number of an opacity ("0.5", "50%"); 1 when it can't be read.
double opacity_value(const SvgProperties& props, const char* name) {
  const auto it = props.find(name);
  if (it == props.end()) return 1;
  // The copy gives strtod the terminated string it needs, and keeps *end readable below.
  const std::string text(trim(it->second));
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return 1;
  // The value isn't clamped, since callers only compare it with 0: "150%" becomes 1.5 and counts
  // as visible, a negative value as invisible.
  return *end == '%' ? value / 100 : value;
}

bool shows(const SvgProperties& props, const char* paint, const char* opacity, const char* fallback,
           const SvgIdMap& ids) {
  const auto it = props.find(paint);
  // The fallback stands in for a missing or empty property and isn't resolved itself.
  const std::string value =
      it == props.end() || it->second.empty() ? fallback : resolve_svg_paint(it->second, ids);
  return value != "none" && opacity_value(props, opacity) > 0;
}

}  // namespace

std::string resolve_svg_paint(std::string_view paint, const SvgIdMap& ids) {
  paint = trim(paint);
  if (paint.substr(0, 4) != "url(") return std::string(paint);
  // For "url('#g') red" the part between the brackets is '#g', which loses its quotes below, and
  // the fallback is red. Without a closing bracket the rest of the text is the reference and there
  // is no fallback.
  const std::size_t close = paint.find(')');
  std::string_view ref =
      trim(paint.substr(4, close == std::string_view::npos ? paint.npos : close - 4));
  if (ref.size() >= 2 && (ref.front() == '\'' || ref.front() == '"') && ref.back() == ref.front())
    ref = ref.substr(1, ref.size() - 2);
  const std::string_view fallback =
      close == std::string_view::npos ? std::string_view() : trim(paint.substr(close + 1));
  const auto it =
      ref.size() > 1 && ref.front() == '#' ? ids.find(std::string(ref.substr(1))) : ids.end();
  // A gradient decides the result alone: when no stop is found the paint is "none", even if a
  // fallback colour was written.
  if (it != ids.end() && is_gradient(it->second)) {
    const std::string colour = first_stop_colour(it->second, ids);
    return colour.empty() ? "none" : colour;
  }
  if (!fallback.empty()) return std::string(fallback);
  // An existing target that isn't a gradient becomes black so that the shape remains drawn, while
  // an unknown id paints nothing.
  return it != ids.end() ? "#000000" : "none";
}

bool svg_opacity_zero(const SvgProperties& props) { return opacity_value(props, "opacity") <= 0; }

bool svg_draws_nothing(const SvgProperties& props, const SvgIdMap& ids) {
  if (const auto it = props.find("visibility");
      it != props.end() && (it->second == "hidden" || it->second == "collapse"))
    return true;
  // Both paints must fail to show. With stroke "none" and no fill property the fill counts as
  // black, so the shape is still drawn; it takes fill "none" or a fill-opacity of 0 as well to
  // drop it.
  return !shows(props, "stroke", "stroke-opacity", "#000000", ids) &&
         !shows(props, "fill", "fill-opacity", "#000000", ids);
}

}  // namespace quorlin::backend
