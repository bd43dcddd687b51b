// Text entities to polylines: the text library's geometry turned into document entities, for
// the exports' `text_as`, the outline route and the command line.
#include "backend/text/text_entities.h"

#include "backend/document/document.h"
#include "backend/domain_errors.h"
#include "common/utf8.h"
#include "text/font_lookup.h"
#include "text/stroke_fonts.h"
#include "text/text_geometry.h"

#include <cmath>
#include <optional>

namespace quorlin::backend {

namespace {

using common::ArcPolyline;
using text::TextGeometry;

// Coordinates to a ten-thousandth of a millimetre, far inside the outlines' tolerance, so the
// files stay short; the same rounding of both ends keeps a loop's repeated point equal.
double rounded(double v, double per_unit) { return std::round(v * per_unit) / per_unit; }

// A JSON number is taken as it is, and a string counts only when std::stod consumes all of it:
// "2.5" gives 2.5, but "2.5mm" stops after three characters and gives the fallback. A missing key,
// null or any other type gives the fallback too.
double number_of(const Json& e, const char* key, double fallback) {
  // The conditional yields a value, not a reference into e, and binding it to v keeps that value
  // alive until the function returns.
  const Json& v = e.contains(key) ? e[key] : Json();
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    // std::stod throws on text without a leading number and on values outside double's range; the
    // empty handler lets both end at the fallback.
    try {
      std::size_t used = 0;
      const std::string& s = v.get_ref<const std::string&>();
      const double d = std::stod(s, &used);
      if (used == s.size()) return d;
    } catch (const std::exception&) {
    }
  }
  return fallback;
}

// Only a JSON string is used, so a number stored under the key gives the fallback instead of being
// converted, while an empty string is returned as it stands.
std::string text_of(const Json& e, const char* key, const std::string& fallback) {
  const Json& v = e.contains(key) ? e[key] : Json();
  return v.is_string() ? v.get<std::string>() : fallback;
}

// Shifts the line by (x, y) before rounding, so the stored coordinates are final. The id and
// sourceType come from the caller, which also adds the style.
Json path_entity(const ArcPolyline& line, double x, double y, const std::string& id,
                 const std::string& source_type) {
  Json points = Json::array();
  for (const auto& p : line.points)
    points.push_back(Json::array({rounded(p.x + x, 1e4), rounded(p.y + y, 1e4)}));
  Json entity = Json::object();
  entity["id"] = id;
  entity["type"] = "polyline";
  entity["points"] = std::move(points);
  bool curved = false;
  Json bulges = Json::array();
  // One bulge for each segment between neighbouring points, so 5 points give 4 bulges. Writing the
  // test as i + 1 < size keeps an empty line from wrapping the unsigned size below zero.
  for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
    const double b = rounded(common::bulge_at(line, i), 1e9);
    curved = curved || b != 0.0;
    bulges.push_back(b);
  }
  // The member is left out when every bulge rounds to zero, so a polyline of straight segments
  // carries points alone.
  if (curved) entity["bulges"] = std::move(bulges);
  entity["sourceType"] = source_type;
  return entity;
}

// Every loop and stroke as entities carrying the style of `style`, numbered from 1.
Json geometry_entities(const TextGeometry& g, double x, double y, const std::string& id_prefix,
                       const Json& style) {
  Json out = Json::array();
  auto add = [&](const ArcPolyline& line, const char* source) {
    Json e = path_entity(line, x, y, import_entity_id(id_prefix, static_cast<int>(out.size()) + 1),
                         source);
    // Members the style lacks stay absent instead of becoming null; the fill is not taken from the
    // style at all.
    for (const char* key : {"layer", "color", "lineWidth"}) {
      if (style.contains(key)) e[key] = style[key];
    }
    e["fill"] = "none";
    out.push_back(std::move(e));
  };
  // An outline's outer loop comes directly before its holes, and strokes follow all outlines. The
  // ids follow this order because each is taken from the size of out before the entity is added.
  for (const auto& o : g.outlines) {
    add(o.outer, "text_outline");
    for (const auto& hole : o.holes) add(hole, "text_outline");
  }
  for (const auto& s : g.strokes) add(s, "text_stroke");
  return out;
}

// Each code point becomes its own UTF-8 string, so the reply holds an array of characters, not one
// joined text.
Json code_points(const std::vector<char32_t>& list) {
  Json out = Json::array();
  for (char32_t c : list) {
    std::string s;
    common::append_utf8(s, c);
    out.push_back(s);
  }
  return out;
}

// The `align` member: "left" (also when missing), "center" or "right"; nullopt for anything
// else.
std::optional<text::TextAlign> align_of(const Json& owner) {
  const Json& v = owner.contains("align") ? owner["align"] : Json();
  // Comparing a JSON value of another type with a string is simply false, so a number or an object
  // falls through to nullopt without throwing.
  if (v.is_null() || v == "left") return text::TextAlign::left;
  if (v == "center") return text::TextAlign::center;
  if (v == "right") return text::TextAlign::right;
  return std::nullopt;
}

// Every mode except strokes maps to outlines, including TextAs::text, so callers that want text
// left alone must test for it first, as replace_texts does.
text::TextMode mode_of(TextAs mode) {
  return mode == TextAs::strokes ? text::TextMode::strokes : text::TextMode::outlines;
}

}  // namespace

// The match is exact and case-sensitive: "Outlines" is refused.
TextAs parse_text_as(const Json& value) {
  if (value.is_null()) return TextAs::text;
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s == "text") return TextAs::text;
    if (s == "outlines") return TextAs::outlines;
    if (s == "strokes") return TextAs::strokes;
  }
  throw DomainError(ErrorKind::invalid_field,
                    "text_as must be \"text\", \"outlines\" or \"strokes\"");
}

// Reads a stored entity forgivingly: a missing or unusable member takes a default (Arial, size 5,
// left, position 0, 0), where text_outline_reply refuses a bad one.
Json text_entity_paths(const Json& e, TextAs mode) {
  text::TextRequest request;
  request.text = text_of(e, "text", "");
  request.font = text_of(e, "font", "Arial");
  request.size_mm = number_of(e, "size", 5.0);
  request.mode = mode_of(mode);
  request.align = align_of(e).value_or(text::TextAlign::left);
  // A font this machine doesn't know is drawn in the default family, as a browser would.
  if (!text::is_known_family(request.font) &&
      !(mode == TextAs::strokes && text::is_stroke_font(request.font))) {
    request.font.clear();
  }
  try {
    const TextGeometry g = text::text_geometry(request);
    const std::string prefix =
        e.contains("id") && e["id"].is_string() ? e["id"].get<std::string>() : "text";
    return geometry_entities(g, number_of(e, "x", 0.0), number_of(e, "y", 0.0), prefix, e);
  } catch (const text::TextInputError&) {
    return Json::array();
  }
}

Json replace_texts(const Json& document, TextAs mode) {
  Json out = document;
  // The early return also covers a document without an entities array, which comes back as an
  // unchanged copy.
  if (mode == TextAs::text || !out.is_object() || !out.contains("entities") ||
      !out["entities"].is_array()) {
    return out;
  }
  Json entities = Json::array();
  for (const Json& e : out["entities"]) {
    if (e.is_object() && e.contains("type") && e["type"] == "text") {
      // The paths take the text's place in the order of entities. A text that yields no paths
      // disappears from the copy.
      for (Json& path : text_entity_paths(e, mode)) entities.push_back(std::move(path));
    } else {
      entities.push_back(e);
    }
  }
  out["entities"] = std::move(entities);
  return out;
}

// Members are checked one after another, so the first bad one decides the error. Missing font,
// mode and align have defaults; text and size_mm are required.
Json text_outline_reply(const Json& body) {
  if (!body.is_object())
    throw DomainError(ErrorKind::invalid_field, "the request must be a JSON object");
  text::TextRequest request;
  // This local does not get in the way of text::TextMode below, because a name before :: is looked
  // up only among namespaces and types.
  const Json& text = body.contains("text") ? body["text"] : Json();
  if (!text.is_string()) throw DomainError(ErrorKind::invalid_field, "text must be a string");
  request.text = text.get<std::string>();
  const Json& font = body.contains("font") ? body["font"] : Json();
  if (!font.is_null() && !font.is_string())
    throw DomainError(ErrorKind::invalid_field, "font must be a string");
  request.font = font.is_string() ? font.get<std::string>() : "";
  const Json& size = body.contains("size_mm") ? body["size_mm"] : Json();
  // A numeric string such as "5" is refused here, although number_of accepts it in a stored
  // entity.
  if (!size.is_number()) throw DomainError(ErrorKind::invalid_field, "size_mm must be a number");
  request.size_mm = size.get<double>();
  const Json& mode = body.contains("mode") ? body["mode"] : Json();
  if (mode.is_null() || mode == "outlines") {
    request.mode = text::TextMode::outlines;
  } else if (mode == "strokes") {
    request.mode = text::TextMode::strokes;
  } else {
    throw DomainError(ErrorKind::invalid_field, "mode must be \"outlines\" or \"strokes\"");
  }
  const std::optional<text::TextAlign> align = align_of(body);
  if (!align) {
    throw DomainError(ErrorKind::invalid_field, "align must be \"left\", \"center\" or \"right\"");
  }
  request.align = *align;
  TextGeometry g;
  try {
    g = text::text_geometry(request);
  } catch (const text::TextInputError& e) {
    throw DomainError(ErrorKind::invalid_field, e.what());
  }
  Json reply = Json::object();
  reply["ok"] = true;
  // The y offset moves the baseline down by one text size: a point at y = -3 with size_mm 10 is
  // written at 7. The empty style leaves layer, color and lineWidth out.
  reply["entities"] = geometry_entities(g, 0.0, request.size_mm, "text", Json::object());
  reply["missing"] = code_points(g.missing);
  reply["font_used"] = g.fonts_used;
  reply["outline_fallback"] = code_points(g.outline_fallback);
  reply["length_mm"] = g.length_mm;
  return reply;
}

Json font_list() {
  Json out = Json::object();
  out["families"] = text::installed_families();
  out["stroke_fonts"] = text::stroke_font_names();
  return out;
}

}  // namespace quorlin::backend
