// Lines of SVG text for the exact import: a walk over the text's content that starts a line
// at every positioned tspan, and the shaping that measures a line for its anchor.
#include "backend/svg/svg_exact_import_text.h"

#include "backend/import_text.h"
#include "backend/svg/svg_text.h"
#include "backend/svg/svg_units.h"
#include "backend/svg/svg_xml_names.h"
#include "common/svg_path_data.h"
#include "text/font_lookup.h"
#include "text/shaping.h"

#include <pugixml.hpp>

#include <algorithm>
#include <optional>

namespace quorlin::backend {

namespace {

// Text elements nest at most this deep; deeper content is left out.
constexpr int kMaxTextDepth = 64;

// The first length of a list attribute ("10 20 30" gives 10), with "em" taken of font_px;
// nothing when the attribute is missing or unreadable.
std::optional<double> first_length(const pugi::xml_node& node, const char* attr, double base,
                                   double font_px) {
  const pugi::xml_attribute a = node.attribute(attr);
  if (!a) return std::nullopt;
  std::string_view list = a.value();
  const std::size_t start = list.find_first_not_of(" ,\t\n\r");
  if (start == std::string_view::npos) return std::nullopt;
  list.remove_prefix(start);
  // A list of one value has no separator, so find_first_of gives npos and the whole text is kept.
  list = list.substr(0, list.find_first_of(" ,\t\n\r"));
  // With a font size of 20, "1.5em" is cut to "1.5" and gives 30. A bare "em" or an unreadable
  // number before it falls through to the plain reading below.
  if (list.size() > 2 && list.substr(list.size() - 2) == "em")
    if (const std::optional<double> em = svg_length_px(list.substr(0, list.size() - 2), base))
      return *em * font_px;
  return svg_length_px(list, base);
}

// Holds a pen (x_, y_), at most one open line and the finished lines. One object serves one
// element: call run_text or run_flow, then take. The style sheet and id map are held by reference
// and must outlive it.
class LineCollector {
 public:
  LineCollector(const SvgStyleSheet& sheet, const SvgIdMap& ids, double vw, double vh)
      : sheet_(sheet), ids_(ids), vw_(vw), vh_(vh) {}

  void run_text(const pugi::xml_node& text, const std::shared_ptr<const SvgProperties>& props) {
    const double font_px = svg_font_size_px(*props);
    x_ = first_length(text, "x", vw_, font_px).value_or(0);
    y_ = first_length(text, "y", vh_, font_px).value_or(0);
    walk(text, props, 0);
    // The last line has no following tspan to close it, so without this call it would be lost.
    flush();
  }

  void run_flow(const pugi::xml_node& flow, const std::shared_ptr<const SvgProperties>& props) {
    // The region's first rectangle gives the top left; the first baseline sits one font size
    // below it, further paragraphs a line each.
    double left = 0, top = 0;
    for (pugi::xml_node region = flow.first_child(); region; region = region.next_sibling())
      if (svg_local_name(region.name()) == "flowRegion")
        for (pugi::xml_node shape = region.first_child(); shape; shape = shape.next_sibling())
          if (svg_local_name(shape.name()) == "rect") {
            left = svg_length_px(shape.attribute("x").value(), vw_).value_or(0);
            top = svg_length_px(shape.attribute("y").value(), vh_).value_or(0);
            // A null node has no next sibling, so this ends the outer loop too and the first
            // rectangle found wins.
            region = pugi::xml_node();
            break;
          }
    std::string text;
    for (pugi::xml_node para = flow.first_child(); para; para = para.next_sibling()) {
      const std::string_view name = svg_local_name(para.name());
      if (name != "flowPara" && name != "flowDiv") continue;
      std::string part;
      detail::collect_text(para, part);
      const std::string_view trimmed = detail::trim_space(part);
      if (trimmed.empty()) continue;
      // Blank paragraphs were skipped above, so "A", " ", "B" becomes "A\nB" with no empty line
      // between.
      if (!text.empty()) text += '\n';
      text += trimmed;
    }
    if (text.empty()) return;
    // A region top of 10 and a font size of 16 put the first baseline at 26.
    lines_.push_back({text, left, top + svg_font_size_px(*props), props, true});
  }

  // Moves the lines out, so call it once, after the run.
  std::vector<SvgTextLine> take() { return std::move(lines_); }

 private:
  // Visits content in document order. The pen and the open line are shared by all depths, so a
  // position set in a nested tspan still holds for the text after it.
  void walk(const pugi::xml_node& node, const std::shared_ptr<const SvgProperties>& props,
            int depth) {
    if (depth > kMaxTextDepth) return;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        append(child.value(), props);
        continue;
      }
      if (child.type() != pugi::node_element) continue;
      const std::string_view name = svg_local_name(child.name());
      if (name != "tspan" && name != "textPath" && name != "a") continue;
      // Computed from the parent's style, so inherited properties pass down through the recursion.
      const std::shared_ptr<const SvgProperties> own =
          svg_computed_properties(child, sheet_, props);
      // Hidden content is skipped before the position attributes are read, so it neither splits
      // the open line nor moves the pen.
      if (const auto it = own->find("display"); it != own->end() && it->second == "none") continue;
      if (svg_draws_nothing(*own, ids_)) continue;
      if (name == "textPath") {
        // Closes the text before the path first, which keeps the lines in document order.
        flush();
        add_on_path(child, own);
        continue;
      }
      const double font_px = svg_font_size_px(*own);
      const std::optional<double> x = first_length(child, "x", vw_, font_px);
      const std::optional<double> y = first_length(child, "y", vh_, font_px);
      const std::optional<double> dx = first_length(child, "dx", vw_, font_px);
      const std::optional<double> dy = first_length(child, "dy", vh_, font_px);
      // Absolute values replace the pen before the offsets are added: from (10, 20), x="10"
      // dy="12" starts the next line at (10, 32). A tspan with none of the four continues the open
      // line.
      if (x || y || dx || dy) {
        flush();
        if (x) x_ = *x;
        if (y) y_ = *y;
        x_ += dx.value_or(0);
        y_ += dy.value_or(0);
      }
      walk(child, own, depth + 1);
    }
  }

  void append(std::string_view text, const std::shared_ptr<const SvgProperties>& props) {
    // Blank text can't open a line, so the line takes its style and start from the first visible
    // characters. Once a line is open, blanks are kept, since they may separate words of
    // neighbouring spans.
    if (!open_) {
      if (detail::trim_space(text).empty()) return;
      open_ = true;
      line_ = {std::string(), x_, y_, props, false};
    }
    line_.text += text;
  }

  void flush() {
    if (!open_) return;
    open_ = false;
    const std::string_view trimmed = detail::trim_space(line_.text);
    if (trimmed.empty()) return;
    // The trimmed view points into line_.text, so a separate string is built before the old text
    // is replaced.
    line_.text = std::string(trimmed);
    lines_.push_back(std::move(line_));
  }

  // Text on a path starts where the path does.
  void add_on_path(const pugi::xml_node& on_path,
                   const std::shared_ptr<const SvgProperties>& props) {
    std::string text;
    detail::collect_text(on_path, text);
    const std::string_view trimmed = detail::trim_space(text);
    if (trimmed.empty()) return;
    // The pen serves as the start when the reference isn't a known "#id" or its path data yields
    // no segment. Path data "M10 20 L50 20" gives (10, 20).
    double x = x_, y = y_;
    const std::string_view ref = svg_href(on_path);
    if (ref.size() > 1 && ref.front() == '#')
      if (const auto it = ids_.find(std::string(ref.substr(1))); it != ids_.end()) {
        common::PathDataReader reader(it->second.attribute("d").value());
        common::PathSegment first;
        if (reader.next(first)) {
          x = first.to.x;
          y = first.to.y;
        }
      }
    lines_.push_back({std::string(trimmed), x, y, props, true});
  }

  const SvgStyleSheet& sheet_;
  const SvgIdMap& ids_;
  double vw_, vh_;
  double x_ = 0, y_ = 0;  // where the next positioned line starts
  bool open_ = false;
  SvgTextLine line_;
  std::vector<SvgTextLine> lines_;
};

}  // namespace

double svg_font_size_px(const SvgProperties& props) {
  // Zero and negative sizes also fall back to 16, so the result is always positive and usable as
  // the "em" factor.
  if (const auto it = props.find("font-size"); it != props.end())
    if (const std::optional<double> px = svg_length_px(it->second, 16); px && *px > 0) return *px;
  return 16;
}

std::vector<SvgTextLine> svg_text_lines(const pugi::xml_node& element,
                                        const std::shared_ptr<const SvgProperties>& props,
                                        const SvgStyleSheet& sheet, const SvgIdMap& ids,
                                        double viewport_width, double viewport_height) {
  LineCollector collector(sheet, ids, viewport_width, viewport_height);
  if (svg_local_name(element.name()) == "flowRoot")
    collector.run_flow(element, props);
  else
    collector.run_text(element, props);
  return collector.take();
}

double svg_anchor_shift_mm(const SvgProperties& props, const std::string& text,
                           const std::string& font, double size_mm) {
  const auto it = props.find("text-anchor");
  // Returns before any font is looked up, as a start anchor needs no measuring.
  if (it == props.end() || (it->second != "middle" && it->second != "end")) return 0;
  const text::FontChoice choice(font);
  text::FaceSet faces(choice);
  const text::ShapedText shaped = text::shape_text(text::decode_text(text), size_mm, choice, faces);
  // Text with line feeds is measured by its widest line: widths of 30 and 50 give a shift of 25
  // for "middle" and 50 for "end".
  const double width =
      shaped.line_widths_mm.empty()
          ? 0
          : *std::max_element(shaped.line_widths_mm.begin(), shaped.line_widths_mm.end());
  return it->second == "middle" ? width / 2 : width;
}

}  // namespace quorlin::backend
