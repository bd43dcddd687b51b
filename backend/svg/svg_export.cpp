// SVG export: writes a prepared document as SVG text, one body element per line, with values
// from the document written as they are held and computed values in shortest number form.
#include "backend/svg/svg_export.h"

#include "backend/domain_errors.h"
#include "backend/output/export_geometry.h"
#include "backend/output/output_prep.h"
#include "common/bulge.h"
#include "common/number_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlin::backend {

namespace {

using detail::has_key;
using detail::member;
using detail::num;
using detail::strict_number;
using detail::truthy;

// Works in one pass over bytes, so the ampersands it writes are not escaped again, while a text
// that already holds "&lt;" comes out as "&amp;lt;" and shows literally. Multibyte UTF-8
// characters pass through unchanged because the five escaped characters are ASCII. Both quote
// kinds are covered, so the result fits attributes and element content alike.
void append_escaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#x27;";
        break;
      default:
        out.push_back(c);
    }
  }
}

// A document value as it is held: integers in digits, doubles in shortest form.  Texts are
// escaped so that an unusual colour or link can never break the attribute it sits in.
void append_held(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      out += common::dump_json_compact(value);
      break;
    case Json::value_t::number_float:
      out += common::format_shortest(value.get<double>());
      break;
    case Json::value_t::string:
      append_escaped(out, value.get_ref<const std::string&>());
      break;
    default:
      append_escaped(out, detail::as_text(value));
  }
}

void append_double(std::string& out, double value) { out += common::format_shortest(value); }

// A colour as held, except a paint server reference: the file holds no gradients or patterns,
// so "url(#g) red" draws its fallback and a bare reference black.
void append_paint(std::string& out, const Json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    const std::size_t start = text.find_first_not_of(" \t\n\r");
    if (start != std::string::npos && text.compare(start, 4, "url(") == 0) {
      // In "url(#g) red" the text after the bracket is " red", trimmed below to "red". Without a
      // closing bracket there is no fallback.
      const std::size_t close = text.find(')', start);
      std::string fallback = close == std::string::npos ? "" : text.substr(close + 1);
      const std::size_t first = fallback.find_first_not_of(" \t\n\r");
      fallback = first == std::string::npos ? "" : fallback.substr(first);
      // For an empty fallback find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
      // stays empty.
      fallback = fallback.substr(0, fallback.find_last_not_of(" \t\n\r") + 1);
      // A fallback of "none" is replaced by black as well, so "url(#g) none" still draws
      // something.
      append_escaped(out, fallback.empty() || fallback == "none" ? "#000000" : fallback);
      return;
    }
  }
  append_held(out, value);
}

// The member or the fallback when the key is missing (a present null stays null).
const Json& get_or(const Json& object, const char* key, const Json& fallback) {
  // Returns a reference, possibly to the fallback itself. A temporary fallback such as Json(5)
  // lives only until the end of the calling expression, so a result that is kept longer needs a
  // fallback with a longer life.
  auto it = object.find(key);
  return it == object.end() ? fallback : *it;
}

// Shared fallbacks for get_or. They live as long as the program, so references to them may be
// kept.
const Json kZero = 0;
const Json kBlack = "#000000";
const Json kNone = "none";
const Json kEmpty = "";
const Json kArial = "Arial";

// Checks only the shape. The kind of the two coordinates is not looked at, and further elements
// are ignored.
bool is_point(const Json& value) { return value.is_array() && value.size() >= 2; }

const Json& require_point(const Json& value) {
  if (!is_point(value)) throw std::runtime_error("point is not an array of two coordinates");
  return value;
}

// "x,y x,y ..." of a point list, every element indexed as a point.
void append_point_list(std::string& out, const Json& points) {
  bool first = true;
  for (const Json& p : points) {
    // A malformed point throws and ends the export instead of being dropped, which would change
    // the outline unnoticed.
    require_point(p);
    if (!first) out.push_back(' ');
    first = false;
    append_held(out, p[0]);
    out.push_back(',');
    append_held(out, p[1]);
  }
}

// Number of elements of a list, 0 for null and other empty values; other kinds cannot be
// indexed as a point list.
std::size_t list_size(const Json& value) {
  if (value.is_array()) return value.size();
  if (!truthy(value)) return 0;
  throw std::runtime_error("points is not a list");
}

double stroke_width(const Json& entity, double minimum_width) {
  // With a minimum of 0.2, a line width of 0.1 becomes 0.2, while a missing one gives the default
  // of 0.25.
  return std::max(num(member(entity, "lineWidth"), 0.25), minimum_width);
}

// Leaves a space after the attribute, so calls can follow each other and the tag's end can be
// appended directly.
void append_attr_held(std::string& out, const char* name, const Json& value) {
  out += name;
  out += "=\"";
  append_held(out, value);
  out += "\" ";
}

void append_attr_double(std::string& out, const char* name, double value) {
  out += name;
  out += "=\"";
  append_double(out, value);
  out += "\" ";
}

// A polyline whose segments may be arcs, as path data: "M" to the first point, then "L" for a
// straight segment and "A" for a bulged one, ending in "Z" when the outline is closed (by its
// `closed` flag or by repeating its first point).  Points are written as held.
void append_arc_path_data(std::string& out, const Json& e, const Json& points) {
  // Needs at least one point: n - 1 would wrap around and the front and back reads below would be
  // invalid. The caller returns early for fewer than two.
  const std::size_t n = points.size();
  std::vector<Vec2> pts;
  pts.reserve(n);
  for (const Json& p : points) {
    require_point(p);
    // The numeric copies serve the arc arithmetic and the closing test. The output takes its
    // coordinates from the original values, so they are not reformatted.
    pts.push_back({strict_number(p[0]), strict_number(p[1])});
  }
  const bool closed_flag = truthy(member(e, "closed"));
  const bool repeats_first =
      n >= 3 && pts.front().x == pts.back().x && pts.front().y == pts.back().y;
  // A closed outline has one segment more than an open one: four points give four segments when
  // the flag is set, the last leading back to the first point, and three otherwise.
  const std::vector<double> bulges = common::read_bulges(e, closed_flag ? n : n - 1);
  auto append_point = [&](std::size_t i) {
    append_held(out, points[i][0]);
    out.push_back(',');
    append_held(out, points[i][1]);
  };
  out += "M";
  append_point(0);
  for (std::size_t i = 0; i < bulges.size(); ++i) {
    // Wraps to 0 only on the closing segment of a flagged outline. If that segment is an arc it is
    // written out in full, because "Z" alone would draw it straight.
    const std::size_t next = (i + 1) % n;
    auto arc = common::arc_of_bulge(pts[i], pts[next], bulges[i]);
    if (!arc) {
      // The closing segment of a closed outline is drawn by "Z".
      if (next == 0) break;
      out += " L";
    } else {
      // Positive bulges turn the way angles grow, which is SVG's sweep flag 1 on its y-down page.
      out += " A";
      // SVG wants two radii, the axis rotation, the large-arc flag and the sweep flag. A radius of
      // 5 with a sweep of 270 degrees gives "A5 5 0 1 1 ", and a sweep of -90 degrees ends in "0 0
      // 0 ".
      append_double(out, arc->radius);
      out.push_back(' ');
      append_double(out, arc->radius);
      out += std::abs(arc->sweep_rad) > std::numbers::pi ? " 0 1 " : " 0 0 ";
      out += arc->sweep_rad > 0 ? "1 " : "0 ";
    }
    append_point(next);
  }
  // An outline that repeats its first point has already been drawn back to it, and "Z" then joins
  // the two ends instead of leaving them as separate caps.
  if (closed_flag || repeats_first) out += " Z";
}

// Leaves the tag open after a space. The caller appends the stroke attributes and the closing
// "/>".
void append_segment_line(std::string& out, const Segment& s) {
  out += "<line ";
  append_attr_double(out, "x1", s.a.x);
  append_attr_double(out, "y1", s.a.y);
  append_attr_double(out, "x2", s.b.x);
  append_attr_double(out, "y2", s.b.y);
}

// Joins elements with line feeds, with none before the first or after the last. The count is of
// add calls, not of lines, since one added element may span several lines. It tells whether
// anything was drawn and supplies numbers for clip path ids.
class SvgBody {
 public:
  void add(std::string element) {
    if (count_ > 0) text_.push_back('\n');
    text_ += element;
    ++count_;
  }
  std::size_t count() const { return count_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::size_t count_ = 0;
};

struct StrokeText {
  std::string color;  // escaped stroke colour
  std::string width;  // stroke width in number form
};

// Builds both values once, so that a hatch or dimension can repeat them on many lines. The colour
// is already escaped and must not be escaped again.
StrokeText stroke_of(const Json& entity, double minimum_width) {
  StrokeText s;
  append_paint(s.color, get_or(entity, "color", kBlack));
  append_double(s.width, stroke_width(entity, minimum_width));
  return s;
}

void write_text(SvgBody& body, const Json& e) {
  std::string el = "<text ";
  append_attr_held(el, "x", get_or(e, "x", kZero));
  append_attr_held(el, "y", get_or(e, "y", kZero));
  append_attr_held(el, "font-size", get_or(e, "size", Json(5)));
  append_attr_held(el, "font-family", get_or(e, "font", kArial));
  el += "fill=\"";
  append_paint(el, get_or(e, "color", kBlack));
  el += "\"";
  // Each line (a tspan with its own x) is anchored on its own, as the editor draws it.
  const Json& align = member(e, "align");
  // Any other alignment gets no attribute, which leaves SVG's default of anchoring at the start.
  if (align == "center") el += " text-anchor=\"middle\"";
  if (align == "right") el += " text-anchor=\"end\"";
  el += ">";
  std::string text = has_key(e, "text") ? detail::as_text(e["text"]) : "";
  // Each tspan repeats this x, which brings its line back to the same anchor position.
  std::string x_text;
  append_held(x_text, get_or(e, "x", kZero));
  std::size_t start = 0;
  // Splits at line feeds and runs at least once, so an empty text still gives one empty tspan. The
  // first line stays on the y of the text element, and the next moves down by 1.2 font sizes, 6
  // units at the default size of 5.
  for (bool first = true;; first = false) {
    std::size_t end = text.find('\n', start);
    el += "<tspan x=\"" + x_text + "\" dy=\"" + (first ? "0" : "1.2em") + "\">";
    append_escaped(el,
                   text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    el += "</tspan>";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  el += "</text>";
  body.add(std::move(el));
}

// The laser profile's hatch: the outline closed and the lines cut to it, no clip path.
void write_cut_hatch(SvgBody& body, const Json& e, double minimum_width) {
  // Indexed without a check because write_entity has made sure of at least three points. On a
  // const object the key must exist.
  const Json& points = e["points"];
  StrokeText stroke = stroke_of(e, minimum_width);
  std::string point_text;
  append_point_list(point_text, points);
  // A polygon closes itself, so the outline needs no repeated first point.
  body.add("<polygon points=\"" + point_text + "\" stroke=\"" + stroke.color +
           "\" stroke-width=\"" + stroke.width + "\" fill=\"none\" />");
  double angle = strict_number(get_or(e, "hatchAngle", Json(45)));
  double spacing = strict_number(get_or(e, "hatchSpacing", Json(5)));
  std::string tail = "stroke=\"" + stroke.color + "\" stroke-width=\"" + stroke.width + "\" />";
  for (const Segment& s : clipped_hatch_segments(points, angle, spacing)) {
    std::string el;
    append_segment_line(el, s);
    el += tail;
    body.add(std::move(el));
  }
}

void write_hatch(SvgBody& body, const Json& e, double minimum_width) {
  const Json& points = e["points"];
  StrokeText stroke = stroke_of(e, minimum_width);
  // Named after the number of elements already in the body: with seven there it is "clip_7". Each
  // hatch adds its definition and outline, so the next hatch in the same body gets a higher
  // number.
  std::string clip_id = "clip_" + std::to_string(body.count());
  std::string point_text;
  append_point_list(point_text, points);
  // User space units put the clip outline in the same coordinates as the hatch lines that refer to
  // it.
  body.add("<defs><clipPath id=\"" + clip_id +
           "\" clipPathUnits=\"userSpaceOnUse\"><polygon points=\"" + point_text +
           "\" /></clipPath></defs>");
  // Drawn without the clip path, which would cut away the outer half of its stroke.
  body.add("<polygon points=\"" + point_text + "\" stroke=\"" + stroke.color +
           "\" stroke-width=\"" + stroke.width + "\" fill=\"none\" />");
  double angle = strict_number(get_or(e, "hatchAngle", Json(45)));
  double spacing = strict_number(get_or(e, "hatchSpacing", Json(5)));
  std::string tail = "stroke=\"" + stroke.color + "\" stroke-width=\"" + stroke.width +
                     "\" clip-path=\"url(#" + clip_id + ")\" />";
  // These lines rely on the clip path in the tail to end at the outline.
  for (const Segment& s : hatch_line_segments(points, angle, spacing)) {
    std::string el;
    append_segment_line(el, s);
    el += tail;
    body.add(std::move(el));
  }
}

// Writes the lines and arrows first and the label last. The label is written even when the points
// for the lines are missing.
void write_dimension(SvgBody& body, const Json& e, double minimum_width) {
  StrokeText stroke = stroke_of(e, minimum_width);
  std::string tail =
      "stroke=\"" + stroke.color + "\" stroke-width=\"" + stroke.width + "\" fill=\"none\" />";
  // Static because the reference below is kept, and the arrow lambda uses it long after this
  // statement.
  static const Json kDefaultArrow = 3;
  const Json& arrow = get_or(e, "arrowSize", kDefaultArrow);
  // Writes the end points as held. Arrow strokes are computed instead and go through
  // append_segment_line.
  auto held_segment = [&](const Json& a, const Json& b) {
    require_point(a);
    require_point(b);
    std::string el = "<line ";
    append_attr_held(el, "x1", a[0]);
    append_attr_held(el, "y1", a[1]);
    append_attr_held(el, "x2", b[0]);
    append_attr_held(el, "y2", b[1]);
    body.add(el + tail);
  };
  auto arrow_strokes = [&](const Json& tip, const Json& toward) {
    for (const Segment& s : dimension_arrow_segments(tip, toward, arrow)) {
      std::string el;
      append_segment_line(el, s);
      body.add(el + tail);
    }
  };
  const Json& kind = member(e, "kind");
  // Every other kind, including a missing one, is treated as a dimension from a centre to an edge.
  bool linear = kind.is_string() && kind.get_ref<const std::string&>() == "linear";
  const Json& p1 = member(e, "p1");
  const Json& p2 = member(e, "p2");
  const Json& d1 = member(e, "d1");
  const Json& d2 = member(e, "d2");
  const Json& center = member(e, "center");
  const Json& edge = member(e, "edge");
  // All four points are needed, or no line is drawn. The first two segments lead from the measured
  // points to the dimension line, the third is that line, and each of its ends gets an arrow
  // pointing outwards.
  if (linear && truthy(p1) && truthy(p2) && truthy(d1) && truthy(d2)) {
    held_segment(p1, d1);
    held_segment(p2, d2);
    held_segment(d1, d2);
    arrow_strokes(d1, d2);
    arrow_strokes(d2, d1);
  } else if (!linear && truthy(center) && truthy(edge)) {
    // One line with a single arrow, its tip on the edge.
    held_segment(center, edge);
    arrow_strokes(edge, center);
  }
  std::string el = "<text ";
  append_attr_held(el, "x", get_or(e, "tx", kZero));
  append_attr_held(el, "y", get_or(e, "ty", kZero));
  append_attr_held(el, "font-size", get_or(e, "size", Json(4)));
  append_attr_held(el, "font-family", get_or(e, "font", kArial));
  el += "fill=\"" + stroke.color + "\" text-anchor=\"middle\"";
  const Json& angle = member(e, "textAngle");
  // Turns the label about its own anchor: an angle of 90 at (50, 20) gives "rotate(90 50 20)".
  // Without an angle the attribute is left out.
  if (!angle.is_null()) {
    el += " transform=\"rotate(";
    append_held(el, angle);
    el.push_back(' ');
    append_held(el, get_or(e, "tx", kZero));
    el.push_back(' ');
    append_held(el, get_or(e, "ty", kZero));
    el += ")\"";
  }
  el.push_back('>');
  append_escaped(el, has_key(e, "text") ? detail::as_text(e["text"]) : "");
  el += "</text>";
  body.add(std::move(el));
}

// Declared ahead because write_text_group and write_entity call each other. The default profile
// stands here only, as C++ doesn't allow the definition to repeat it.
void write_entity(SvgBody& body, const Json& e, double minimum_width, TextAs text_as,
                  SvgProfile profile = SvgProfile::standard);

// A text as one group of the paths of its outlines or strokes; nothing for a text that draws
// nothing.
void write_text_group(SvgBody& body, const Json& e, double minimum_width, TextAs text_as,
                      SvgProfile profile) {
  // Collects the paths in a body of their own, so an empty result can be noticed before a group is
  // opened. text_entity_paths must not return text entities, since write_entity would send them
  // straight back here.
  SvgBody paths;
  for (const Json& path : text_entity_paths(e, text_as))
    write_entity(paths, path, minimum_width, text_as, profile);
  if (paths.count() == 0) return;
  body.add("<g>\n" + paths.text() + "\n</g>");
}

void write_entity(SvgBody& body, const Json& e, double minimum_width, TextAs text_as,
                  SvgProfile profile) {
  const bool laser = profile == SvgProfile::laser;
  const Json& type_value = member(e, "type");
  // An entity without a type text, like one of a type not listed below, is left out without an
  // error.
  if (!type_value.is_string()) return;
  const std::string& type = type_value.get_ref<const std::string&>();
  // Adds the style and closes the tag. The element passed in must end with a space, because
  // entity_style starts directly with its first attribute.
  auto styled = [&](std::string el) {
    el += entity_style(e, minimum_width);
    el += " />";
    body.add(std::move(el));
  };
  if (type == "polyline") {
    const Json& points = member(e, "points");
    const std::size_t count = list_size(points);
    // Also keeps count - 1 below from wrapping around for an empty list.
    if (count < 2) return;
    const bool closed = truthy(member(e, "closed"));
    // Lasers join a closed outline's ends only when the path says so with Z.
    const bool ends_closed = laser && (closed || (count >= 3 && points.front() == points.back()));
    // Only a path can hold arcs or a "Z", so a polyline element is used when neither is needed.
    // The repeated point test compares JSON numbers by value, so 1 and 1.0 count as equal.
    if (ends_closed || common::has_bulges(e, closed ? count : count - 1)) {
      std::string el = "<path d=\"";
      append_arc_path_data(el, e, points);
      el += "\" ";
      styled(std::move(el));
      return;
    }
    std::string el = "<polyline points=\"";
    append_point_list(el, points);
    el += "\" ";
    styled(std::move(el));
  } else if (type == "line") {
    // Unusable points are skipped here, where a polyline would throw. The pointers refer into the
    // entity, which outlives them.
    std::vector<const Json*> pts;
    const Json& points = member(e, "points");
    if (truthy(points)) {
      if (points.is_array())
        for (const Json& p : points)
          if (is_point(p)) pts.push_back(&p);
    } else {
      // Used only when the points are missing or empty. The is_point test proves that the key
      // exists, which the indexing needs.
      for (const char* key : {"start", "end"})
        if (is_point(member(e, key))) pts.push_back(&e[key]);
    }
    if (pts.size() < 2) return;
    std::string el = "<line ";
    // The line runs from the first usable point to the last, so points between them have no
    // effect.
    append_attr_held(el, "x1", (*pts.front())[0]);
    append_attr_held(el, "y1", (*pts.front())[1]);
    append_attr_held(el, "x2", (*pts.back())[0]);
    append_attr_held(el, "y2", (*pts.back())[1]);
    styled(std::move(el));
  } else if (type == "rect") {
    std::string el = "<rect ";
    for (const char* key : {"x", "y", "width", "height"})
      append_attr_held(el, key, get_or(e, key, kZero));
    styled(std::move(el));
  } else if (type == "circle") {
    std::string el = "<circle ";
    for (const char* key : {"cx", "cy", "r"}) append_attr_held(el, key, get_or(e, key, kZero));
    styled(std::move(el));
  } else if (type == "ellipse") {
    std::string el = "<ellipse ";
    for (const char* key : {"cx", "cy", "rx", "ry"})
      append_attr_held(el, key, get_or(e, key, kZero));
    styled(std::move(el));
  } else if (type == "image") {
    // Images carry no stroke or fill, so they close their own tag instead of going through styled.
    std::string el = "<image ";
    append_attr_held(el, "href", get_or(e, "href", kEmpty));
    for (const char* key : {"x", "y", "width", "height"})
      append_attr_held(el, key, get_or(e, key, kZero));
    // A turned picture turns about the middle of its box (the editor's "rotation", degrees).
    const double turn = num(member(e, "rotation"), 0.0);
    if (turn != 0.0) {
      // At x 10 and y 20 with width 40 and height 20, the picture turns about (30, 30). A negative
      // size counts by its magnitude here.
      const double w = std::abs(num(member(e, "width"), 0.0));
      const double h = std::abs(num(member(e, "height"), 0.0));
      el += "transform=\"rotate(";
      append_held(el, member(e, "rotation"));
      el += ' ';
      el += common::format_shortest(num(member(e, "x"), 0.0) + w / 2);
      el += ' ';
      el += common::format_shortest(num(member(e, "y"), 0.0) + h / 2);
      el += ")\" ";
    }
    el += "/>";
    body.add(std::move(el));
  } else if (type == "text") {
    if (text_as == TextAs::text) {
      write_text(body, e);
    } else {
      write_text_group(body, e, minimum_width, text_as, profile);
    }
  } else if (type == "fillarea") {
    const Json& points = member(e, "points");
    if (list_size(points) < 3) return;
    StrokeText stroke = stroke_of(e, minimum_width);
    std::string el = "<polygon points=\"";
    append_point_list(el, points);
    el += "\" stroke=\"" + stroke.color + "\" stroke-width=\"" + stroke.width + "\" fill=\"";
    // The alternatives mix members with a temporary, so the result is a copy, which the reference
    // keeps alive to the end of the block.
    const Json& fill = has_key(e, "fillColor") ? e["fillColor"]
                       : has_key(e, "fill")    ? e["fill"]
                                               : Json("#dbeafe");
    append_paint(el, fill);
    el += "\" fill-opacity=\"";
    append_held(el, get_or(e, "fillOpacity", Json(0.65)));
    el += "\" />";
    body.add(std::move(el));
  } else if (type == "hatch") {
    // Establishes the three points that both hatch writers take for granted.
    if (list_size(member(e, "points")) < 3) return;
    if (laser)
      write_cut_hatch(body, e, minimum_width);
    else
      write_hatch(body, e, minimum_width);
  } else if (type == "dimension") {
    write_dimension(body, e, minimum_width);
  }
}

// The laser profile's body: one Inkscape layer group per layer of the table, in its order,
// then one per layer entities name that the table lacks, in the order they first appear
// ("0" for entities without a layer); a layer that draws nothing is left out.
void write_layer_groups(SvgBody& body, const Json& document, const Json& entities,
                        double minimum_width, TextAs text_as) {
  std::vector<std::string> order;
  std::map<std::string, std::string> labels;  // layer id -> name shown
  const auto add_layer = [&](const std::string& id, const std::string& label) {
    // emplace succeeds only for a new id, so each id is listed once and keeps its first label.
    // Registering an entity's layer later can't overwrite the name from the table.
    if (labels.emplace(id, label).second) order.push_back(id);
  };
  const Json& layers = member(document, "layers");
  if (layers.is_array())
    for (const Json& layer : layers) {
      if (!layer.is_object()) continue;
      const Json& id = member(layer, "id");
      if (!id.is_string()) continue;
      const Json& name = member(layer, "name");
      add_layer(id.get<std::string>(),
                name.is_string() ? name.get<std::string>() : id.get<std::string>());
    }
  // Entities of one layer may be scattered through the document, so each layer collects its own
  // elements first. Inside a layer they keep the document's order, while the layers follow each
  // other in the order of the list above.
  std::map<std::string, SvgBody> groups;
  for (const Json& e : entities) {
    // Tested before the layer is registered, so an entity that isn't exported adds no layer to the
    // list.
    if (!is_layer_exportable(document, e)) continue;
    const Json& layer = member(e, "layer");
    const std::string id = layer.is_string() && !layer.get_ref<const std::string&>().empty()
                               ? layer.get<std::string>()
                               : std::string("0");
    add_layer(id, id);
    write_entity(groups[id], e, minimum_width, text_as, SvgProfile::laser);
  }
  for (const std::string& id : order) {
    const auto group = groups.find(id);
    // A table layer without entities has no body, and an entity that draws nothing leaves an empty
    // one. Both are skipped.
    if (group == groups.end() || group->second.count() == 0) continue;
    std::string open = "<g id=\"";
    append_escaped(open, id);
    open += "\" inkscape:label=\"";
    append_escaped(open, labels[id]);
    // Inkscape shows a group as a layer because of this mode. The prefix is valid only because
    // build_svg declares its namespace for the laser profile.
    open += "\" inkscape:groupmode=\"layer\">";
    body.add(std::move(open));
    body.add(group->second.text());
    body.add("</g>");
  }
}

// A canvas side: the larger of the current value and the candidate; equality keeps the
// current value (and with it an integer default).
void widen(Json& side, double candidate) {
  // A candidate that is not a number compares false and leaves the side as it was.
  if (candidate > side.get<double>()) side = candidate;
}

}  // namespace

// Null selects the standard profile, and "laser" is the only text accepted; even "standard" is
// refused.
SvgProfile parse_svg_profile(const Json& value) {
  if (value.is_null()) return SvgProfile::standard;
  if (value.is_string() && value.get_ref<const std::string&>() == "laser") return SvgProfile::laser;
  throw DomainError(ErrorKind::invalid_field, "svg_profile must be \"laser\"");
}

// The result has no space at either end, so callers supply their own.
std::string entity_style(const Json& entity, double minimum_width) {
  std::string out = "stroke=\"";
  append_paint(out, get_or(entity, "color", kBlack));
  out += "\" stroke-width=\"";
  append_double(out, stroke_width(entity, minimum_width));
  out += "\" fill=\"";
  // Written even when the entity has no fill, because SVG would otherwise fill the shape with
  // black.
  append_paint(out, get_or(entity, "fill", kNone));
  out += "\"";
  const Json& dash = get_or(entity, "dasharray", kEmpty);
  if (truthy(dash)) {
    out += " stroke-dasharray=\"";
    append_held(out, dash);
    out += "\"";
  }
  return out;
}

std::string build_svg(const Json& document, const SvgExportOptions& options) {
  const Json& paper = member(document, "paper");
  if (!paper.is_null() && !paper.is_object()) throw std::runtime_error("paper is not an object");
  // Kept as JSON values, so the integer default is written as "297" and only a computed side
  // becomes a double.
  Json width = detail::num_or(member(paper, "width"), Json(297));
  Json height = detail::num_or(member(paper, "height"), Json(210));

  const Json& entities = member(document, "entities");
  if (!entities.is_null() && !entities.is_array())
    throw std::runtime_error("entities is not a list");
  // Static so that the list reference stays valid when the document has no entities.
  static const Json kNoEntities = Json::array();
  const Json& list = entities.is_array() ? entities : kNoEntities;
  for (const Json& e : list) {
    auto b = entity_bounds(e);
    if (!b) continue;
    // Leaves a margin of 5 on the right and, in the next line, at the bottom: an entity ending at
    // x 320 widens a 297 page to 325, and one ending at 290 changes nothing. The origin stays at
    // 0,0.
    widen(width, b->x2 + 5.0);
    widen(height, b->y2 + 5.0);
  }
  // Tested after the widening, so a tiny or zero paper size is replaced only when the entities
  // didn't enlarge it.
  if (width.get<double>() < 5.0) width = 297;
  if (height.get<double>() < 5.0) height = 210;

  // Output meant for print raises thinner strokes to 0.2. The value reaches them through
  // stroke_width.
  const Json& kind = member(member(document, "outputRange"), "outputKind");
  double minimum_width =
      kind.is_string() && kind.get_ref<const std::string&>() == "print" ? 0.2 : 0.0;

  SvgBody body;
  if (options.profile == SvgProfile::laser) {
    write_layer_groups(body, document, list, minimum_width, options.text_as);
  } else {
    for (const Json& e : list) {
      if (!is_layer_exportable(document, e)) continue;
      write_entity(body, e, minimum_width, options.text_as);
    }
  }

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" ";
  if (options.profile == SvgProfile::laser)
    out += "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" ";
  out += "width=\"";
  // The same numbers go into the size in millimetres and the viewBox, which makes one drawing unit
  // one millimetre. Changing only one of them would scale the drawing.
  append_held(out, width);
  out += "mm\" height=\"";
  append_held(out, height);
  out += "mm\" viewBox=\"0 0 ";
  append_held(out, width);
  out.push_back(' ');
  append_held(out, height);
  out += "\">\n";
  out += body.text();
  out += "\n</svg>\n";
  return out;
}

}  // namespace quorlin::backend
