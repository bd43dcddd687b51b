// Output preparation: cutting a document to its output range, moving and scaling it for the
// output sheet, and the bounds, layer and number helpers that both exports share.
#include "backend/output/output_prep.h"

#include "common/ascii_case.h"
#include "common/bulge.h"
#include "common/number_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

namespace quorlin::backend {

namespace detail {

namespace {

// Compares against six fixed characters, so the result depends neither on the locale nor on
// whether char is signed.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Gives the index of the first non-digit at or after i, and i itself when no digit stands there.
// parse_decimal_text relies on that to notice an empty run of digits.
std::size_t skip_digits(std::string_view s, std::size_t i) {
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i;
}

// A complete decimal floating-point text: optional sign, then "inf", "infinity", "nan" or
// digits with an optional fraction and exponent; blanks around it are allowed.
std::optional<double> parse_decimal_text(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  // Empty and blank texts end here, which also makes the s.front() below valid.
  if (s.empty()) return std::nullopt;
  bool negative = false;
  // The sign is taken off by hand because from_chars refuses a leading plus; it is put back on the
  // result at the end. A second sign, as in "+-5", stays in s and fails as a text without digits.
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (common::ascii_iequals(s, "inf") || common::ascii_iequals(s, "infinity"))
    return negative ? -HUGE_VAL : HUGE_VAL;
  if (common::ascii_iequals(s, "nan")) return negative ? -std::nan("") : std::nan("");

  std::size_t i = skip_digits(s, 0);
  std::size_t int_digits = i;
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = skip_digits(s, i + 1);
    // Counts the digits after the point without the point itself. Thus "5." has 1 + 0 digits and
    // ".5" has 0 + 1, and both pass the test below, while "." has none and does not read.
    frac_digits = j - i - 1;
    i = j;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t k = skip_digits(s, j);
    // An exponent needs digits of its own: "1e" and "1e+" do not read as 1.
    if (k == j) return std::nullopt;
    i = k;
  }
  // from_chars would stop at the first character it can't use and still report success, so "12mm"
  // would read as 12. Here i is 2 and the size is 4, so the text is refused.
  if (i != s.size()) return std::nullopt;
  double value = 0.0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars refuses overflow and underflow; strtod gives inf or 0 like a float parse.
    value = std::strtod(std::string(s).c_str(), nullptr);
  } else if (res.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<double> read_number(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_string()) return parse_decimal_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

// The fallback replaces only what does not read: with fallback 5, "abc" gives 5 but false gives 0.
double num(const Json& value, double fallback) {
  auto v = read_number(value);
  return v ? *v : fallback;
}

Json num_or(const Json& value, const Json& fallback) {
  auto v = read_number(value);
  return v ? Json(*v) : fallback;
}

double strict_number(const Json& value) {
  auto v = read_number(value);
  if (!v)
    throw NumberReadError("could not convert to a number: " + common::dump_json_compact(value));
  return *v;
}

// Texts are judged by length, not content, so "0" and "false" are true. NaN compares unequal to
// 0.0 and is therefore true as well.
bool truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return false;
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return value.get<double>() != 0.0;
    case Json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
      return !value.empty();
    default:
      return true;
  }
}

std::string as_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::null:
      return "None";
    case Json::value_t::boolean:
      return value.get<bool>() ? "True" : "False";
    case Json::value_t::number_float:
      return common::format_shortest(value.get<double>());
    default:
      return common::dump_json_compact(value);
  }
}

// The result refers into object or to one shared null, so it must not be used after object is
// destroyed or the found member is replaced. Calls can be made on a value of any type without
// checking it first.
const Json& member(const Json& object, const char* key) {
  static const Json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// Tells a key that is present with null from a missing one, which member can't do.
bool has_key(const Json& object, const char* key) {
  return object.is_object() && object.contains(key);
}

}  // namespace detail

namespace {

using detail::has_key;
using detail::member;
using detail::num;
using detail::strict_number;
using detail::truthy;

double round6(double x) { return common::round_half_even(x, 6); }

// Checks the shape only: ["a", 1] passes, and strict_number throws later when the coordinate is
// read.
bool is_point(const Json& value) { return value.is_array() && value.size() >= 2; }

const std::string& type_of(const Json& entity) {
  static const std::string none;
  const Json& type = member(entity, "type");
  return type.is_string() ? type.get_ref<const std::string&>() : none;
}

// member treats a non-object as having no members, so without this check a malformed entity would
// pass as an empty one. The error is not a NumberReadError, so overlaps_range lets it through to
// the caller.
void require_object(const Json& entity) {
  if (!entity.is_object()) throw std::runtime_error("entity is not an object");
}

struct BoundsAccumulator {
  bool any = false;
  EntityBounds b;
  void add(double x, double y) {
    // The first point replaces the zeros of b; otherwise the origin would stretch the box. Points
    // (10,10) and (20,30) give 10, 10, 20, 30 and not 0, 0, 20, 30.
    if (!any) {
      b = {x, y, x, y};
      any = true;
      return;
    }
    b.x1 = std::min(b.x1, x);
    b.y1 = std::min(b.y1, y);
    b.x2 = std::max(b.x2, x);
    b.y2 = std::max(b.y2, y);
  }
  void add_point(const Json& p) { add(strict_number(p[0]), strict_number(p[1])); }
  std::optional<EntityBounds> result() const {
    // Nothing added gives no bounds, which differs from the zero-sized box of a single point.
    return any ? std::optional<EntityBounds>(b) : std::nullopt;
  }
};

// A polyline's arcs reach past its points: each bulged segment between two usable points (and
// the closing one of a `closed` polyline) adds its arc's extremes.
void add_bulge_extremes(BoundsAccumulator& acc, const Json& entity, const Json& points) {
  // With fewer than two points there is no segment, and n - 1 below would wrap around for an empty
  // list.
  if (!points.is_array() || points.size() < 2) return;
  const bool closed = truthy(member(entity, "closed"));
  const std::size_t n = points.size();
  // A closed outline of 4 points has 4 segments, an open one 3.
  const std::vector<double> bulges = common::read_bulges(entity, closed ? n : n - 1);
  for (std::size_t i = 0; i < bulges.size(); ++i) {
    const Json& a = points[i];
    // The remainder leads the closing segment back to the start: with n = 4 and i = 3 it ends at
    // point 0.
    const Json& b = points[(i + 1) % n];
    // A straight segment adds nothing, since entity_bounds has already counted its ends.
    if (bulges[i] == 0.0 || !is_point(a) || !is_point(b)) continue;
    const auto box =
        common::bulge_segment_bounds({strict_number(a[0]), strict_number(a[1])},
                                     {strict_number(b[0]), strict_number(b[1])}, bulges[i]);
    acc.add(box[0], box[1]);
    acc.add(box[2], box[3]);
  }
}

// A negative width or height extends to the other side: x = 10 with w = -4 covers 6 to 10.
std::optional<EntityBounds> box_bounds(double x, double y, double w, double h) {
  return EntityBounds{std::min(x, x + w), std::min(y, y + h), std::max(x, x + w),
                      std::max(y, y + h)};
}

// Unicode code points of UTF-8 text: every byte that does not continue a sequence.
std::size_t code_point_count(const std::string& text) {
  // Continuation bytes have 10 as their top two bits. "é" is C3 A9 in UTF-8: C3 counts, A9 masks
  // to 80 and does not, so the text counts as one.
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The points that count toward a dimension's bounds. A key added here must also be in kPointKeys,
// or it would be measured but not moved.
const std::array<const char*, 10> kDimensionPointKeys = {
    "p1", "p2", "d1", "d2", "center", "edge", "measureP1", "measureP2", "leaderStart", "leaderEnd"};

const std::array<const char*, 12> kPointKeys = {
    "start",  "end",  "p1",        "p2",        "d1",          "d2",
    "center", "edge", "measureP1", "measureP2", "leaderStart", "leaderEnd"};

// Moves first, then scales: (30, 40) with dx = -10, dy = -20 and k = 0.5 becomes (10, 10). The new
// array holds two numbers whatever the length of p.
Json transform_point(const Json& p, double dx, double dy, double k) {
  return Json::array(
      {round6((strict_number(p[0]) + dx) * k), round6((strict_number(p[1]) + dy) * k)});
}

// Works in the document's own coordinates, so it must run before the entity is transformed.
bool overlaps_range(const Json& entity, double x, double y, double w, double h) {
  std::optional<EntityBounds> b;
  try {
    b = entity_bounds(entity);
  } catch (const NumberReadError&) {
    return true;  // bounds unknown: keep the entity rather than lose it silently
  }
  // Types without bounds and entities without usable points are left out once a range is given.
  if (!b) return false;
  // Touching edges overlap: for x = 0 and w = 100, an entity starting at 100 is kept and one
  // starting at 100.5 is not.
  return !(b->x2 < x || b->x1 > x + w || b->y2 < y || b->y1 > y + h);
}

}  // namespace

std::pair<double, double> output_paper_size(const Json& paper, const Json& orientation) {
  const std::string name = common::ascii_upper(truthy(paper) ? detail::as_text(paper) : "A4");
  static const std::map<std::string, std::pair<double, double>> kSheets = {{"A4", {210.0, 297.0}},
                                                                           {"A3", {297.0, 420.0}},
                                                                           {"A2", {420.0, 594.0}},
                                                                           {"A1", {594.0, 841.0}},
                                                                           {"A0", {841.0, 1189.0}}};
  auto it = kSheets.find(name);
  // size is a copy, so the swap for landscape below leaves the table as it is.
  auto size = it == kSheets.end() ? kSheets.at("A4") : it->second;
  const std::string orient =
      common::ascii_lower(truthy(orientation) ? detail::as_text(orientation) : "portrait");
  if (orient == "landscape") std::swap(size.first, size.second);
  return size;
}

// Point coordinates are read strictly and may throw, while single fields such as x, r or width
// fall back to a default.
std::optional<EntityBounds> entity_bounds(const Json& entity) {
  require_object(entity);
  const std::string& type = type_of(entity);
  if (type == "line" || type == "hatch" || type == "fillarea" || type == "polyline") {
    BoundsAccumulator acc;
    const Json& points = member(entity, "points");
    // A missing, null or empty point list sends the entity to its start and end; when the list has
    // content, those two are ignored.
    if (truthy(points)) {
      if (points.is_array())
        for (const Json& p : points)
          if (is_point(p)) acc.add_point(p);
      if (type == "polyline") add_bulge_extremes(acc, entity, points);
    } else {
      for (const char* key : {"start", "end"})
        if (is_point(member(entity, key))) acc.add_point(member(entity, key));
    }
    return acc.result();
  }
  if (type == "rect" || type == "image") {
    return box_bounds(num(member(entity, "x"), 0.0), num(member(entity, "y"), 0.0),
                      num(member(entity, "width"), 0.0), num(member(entity, "height"), 0.0));
  }
  if (type == "circle") {
    // The absolute value keeps a negative radius from turning the box inside out.
    double r = std::fabs(num(member(entity, "r"), 0.0));
    double cx = num(member(entity, "cx"), 0.0), cy = num(member(entity, "cy"), 0.0);
    return EntityBounds{cx - r, cy - r, cx + r, cy + r};
  }
  if (type == "ellipse") {
    double rx = std::fabs(num(member(entity, "rx"), 0.0));
    double ry = std::fabs(num(member(entity, "ry"), 0.0));
    double cx = num(member(entity, "cx"), 0.0), cy = num(member(entity, "cy"), 0.0);
    return EntityBounds{cx - rx, cy - ry, cx + rx, cy + ry};
  }
  if (type == "text") {
    double x = num(member(entity, "x"), 0.0), y = num(member(entity, "y"), 0.0);
    double size = num(member(entity, "size"), 5.0);
    std::string text = has_key(entity, "text") ? detail::as_text(entity["text"]) : "";
    // An empty text counts as one character, so its box keeps a width.
    double chars = static_cast<double>(std::max<std::size_t>(1, code_point_count(text)));
    // The width is an estimate of 0.6 times the size per character, without font metrics. Four
    // characters of size 5 at (10, 20) give x from 10 to 22 and y from 15 to 25.
    return EntityBounds{x, y - size, x + chars * size * 0.6, y + size};
  }
  if (type == "dimension") {
    BoundsAccumulator acc;
    for (const char* key : kDimensionPointKeys) {
      const Json& p = member(entity, key);
      if (!truthy(p)) continue;
      // Unlike the point lists above, a dimension does not skip a malformed point. The throw makes
      // overlaps_range keep the entity.
      if (!is_point(p)) throw NumberReadError(std::string("unreadable point ") + key);
      acc.add_point(p);
    }
    const Json& tx = member(entity, "tx");
    const Json& ty = member(entity, "ty");
    // The text position counts only when both coordinates are set.
    if (!tx.is_null() && !ty.is_null()) acc.add(strict_number(tx), strict_number(ty));
    return acc.result();
  }
  return std::nullopt;
}

// Goes by member names and not by the entity's type, so a new type that uses these names is moved
// and scaled without a change here.
Json transform_entity_for_output(const Json& entity, double dx, double dy, double k) {
  require_object(entity);
  Json out = entity;
  auto points = out.find("points");
  if (points != out.end() && points->is_array())
    for (Json& p : *points)
      if (is_point(p)) p = transform_point(p, dx, dy, k);
  for (const char* key : kPointKeys) {
    auto it = out.find(key);
    if (it != out.end() && is_point(*it)) *it = transform_point(*it, dx, dy, k);
  }
  for (const char* key : {"x", "cx", "tx"}) {
    auto it = out.find(key);
    if (it != out.end()) *it = round6((num(*it, 0.0) + dx) * k);
  }
  for (const char* key : {"y", "cy", "ty"}) {
    auto it = out.find(key);
    if (it != out.end()) *it = round6((num(*it, 0.0) + dy) * k);
  }
  // Lengths are scaled but not moved: a width of 40 at k = 0.5 becomes 20. A null length stays
  // null instead of turning into 0.
  for (const char* key : {"width", "height", "r", "rx", "ry", "size", "arrowSize", "radius"}) {
    auto it = out.find(key);
    if (it != out.end() && !it->is_null()) *it = round6(num(*it, 0.0) * k);
  }
  return out;
}

// Entities are drawn unless a matching layer record says otherwise: no layer list, no layer on the
// entity or an unknown id all give true.
bool is_layer_exportable(const Json& document, const Json& entity) {
  const Json& layers = member(document, "layers");
  if (!layers.is_array() || layers.empty()) return true;
  const Json& layer_id = member(entity, "layer");
  if (!truthy(layer_id)) return true;
  // The last record with a matching id wins, so search from the end.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    // The ids are compared as JSON values, so the number 3 does not match the text "3".
    if (!it->is_object() || member(*it, "id") != layer_id) continue;
    // A flag that is missing counts as set, while one present as null, false or 0 hides the layer.
    auto flag = [&](const char* key) { return !has_key(*it, key) || truthy((*it)[key]); };
    return flag("visible") && flag("printable");
  }
  return true;
}

Json prepare_output_document(const Json& document, const Json& output_range) {
  Json doc = document.is_null() ? Json::object() : document;
  // Without a range the copy goes back before its entities or paper are looked at, so malformed
  // ones are not reported here.
  if (output_range.is_null() || (output_range.is_object() && output_range.empty())) return doc;
  if (!output_range.is_object()) throw std::runtime_error("output range is not an object");
  if (!doc.is_object()) throw std::runtime_error("document is not an object");

  const Json& paper = member(output_range, "paper");
  const Json& orientation = member(output_range, "orientation");
  auto [sheet_w, sheet_h] = output_paper_size(paper, orientation);
  // A negative margin counts as 0. A4 portrait with a margin of 10 gives a default range of 190 by
  // 277.
  double margin = std::max(0.0, num(member(output_range, "printMargin"), 0.0));
  // A margin wider than the sheet still leaves a size of 1: 210 - 2 * 150 is -90.
  double default_w = std::max(1.0, sheet_w - 2.0 * margin);
  double default_h = std::max(1.0, sheet_h - 2.0 * margin);

  double w = num(member(output_range, "width"), default_w);
  if (w < 5.0) w = default_w;
  double h = num(member(output_range, "height"), default_h);
  if (h < 5.0) h = default_h;
  double x = num(member(output_range, "x"), 0.0);
  double y = num(member(output_range, "y"), 0.0);
  // Both values are at least 1 by now unless the text "nan" was read, which passes the comparisons
  // above. std::max returns its first argument when the comparison is false, so NaN becomes 1;
  // swapping the arguments would let it through.
  w = std::max(1.0, w);
  h = std::max(1.0, h);

  double percent = num(member(output_range, "percent"), 100.0);
  // Zero or a negative percentage would collapse or mirror the drawing, so it counts as 100.
  if (percent <= 0.0) percent = 100.0;
  double k = percent / 100.0;
  // The output sheet has its own size and does not follow w, h or k.
  double out_w = num(member(output_range, "outputWidth"), default_w);
  double out_h = num(member(output_range, "outputHeight"), default_h);

  Json kept = Json::array();
  // Refers into doc, so the loop has to finish before doc["entities"] is replaced below.
  const Json& entities = member(doc, "entities");
  if (!entities.is_null()) {
    if (!entities.is_array()) throw std::runtime_error("entities is not a list");
    for (const Json& entity : entities) {
      require_object(entity);
      // An entity that reaches into the range is kept whole; nothing is clipped at its edge. With
      // the range corner at (100, 50) and k = 0.5, the point (120, 90) lands at (10, 20).
      if (overlaps_range(entity, x, y, w, h))
        kept.push_back(transform_entity_for_output(entity, -x, -y, k));
    }
  }
  doc["entities"] = std::move(kept);

  Json new_paper = Json::object();
  new_paper["width"] = round6(out_w);
  new_paper["height"] = round6(out_h);
  // Only a missing key gives "custom"; a paper given as null is copied as null.
  new_paper["size"] = has_key(output_range, "paper") ? paper : Json("custom");
  new_paper["orientation"] = has_key(output_range, "orientation") ? orientation : Json("portrait");
  doc["paper"] = std::move(new_paper);
  // Stores the range as it was given, not with the defaults and corrections applied above.
  doc["outputRange"] = output_range;
  return doc;
}

}  // namespace quorlin::backend
