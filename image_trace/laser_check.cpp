// Laser readiness of an SVG text: geometry counts over its sub-paths and markup counts over
// the raw text, combined into one verdict.
#include "image_trace/laser_check.h"

#include "common/ascii_case.h"
#include "common/bulge.h"
#include "common/number_text.h"
#include "image_trace/geometry.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorlin::image_trace {

namespace {

// Rounds half-even on the exact binary value.  The common case is done in floating point:
// below 2^52 every tie n + 0.5 is a double and rounding the product is monotonic, so unless
// y = x * 10^p lands exactly on a tie it lies between the same two ties as the exact
// product, and nearbyint(y) / 10^p is the double the decimal text reads back as.  Exact
// ties, unusual precisions and huge magnitudes go to the decimal routine.
double round_exact(double x, int precision) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (precision >= 0 && precision <= 15 && std::isfinite(x)) {
    const double scale = kPow10[precision];
    const double y = x * scale;
    if (std::fabs(y) < 4.0e15) {
      const double r = std::nearbyint(y);
      if (std::fabs(y - r) != 0.5) return r / scale;
    }
  }
  return common::round_half_even(x, precision);
}

bool point_less(const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

bool has_nan(const detail::SegmentKey& key) {
  return std::isnan(key.first.x) || std::isnan(key.first.y) || std::isnan(key.second.x) ||
         std::isnan(key.second.y);
}

bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}

bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// True when text at i starts with word (given in lower case), compared case-insensitively.
bool starts_with_ci(std::string_view text, std::size_t i, std::string_view word) {
  if (i + word.size() > text.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (common::ascii_lower(text[i + k]) != word[k]) return false;
  return true;
}

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_space(text[i])) ++i;
  return i;
}

// "<", optional white space when space_after_bracket, then the word.
int count_tags(std::string_view text, std::string_view word, bool space_after_bracket) {
  int count = 0;
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    std::size_t j = space_after_bracket ? skip_space(text, i + 1) : i + 1;
    if (starts_with_ci(text, j, word)) {
      ++count;
      i = j + word.size() - 1;
    }
  }
  return count;
}

// "transform" not preceded by a letter, digit or underscore, "=", and a double-quoted value.
int count_transform_attributes(std::string_view text) {
  static constexpr std::string_view kWord = "transform";
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!starts_with_ci(text, i, kWord) || (i > 0 && is_word(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t j = skip_space(text, i + kWord.size());
    if (j < text.size() && text[j] == '=') {
      j = skip_space(text, j + 1);
      if (j < text.size() && text[j] == '"') {
        std::size_t close = text.find('"', j + 1);
        if (close != std::string_view::npos) {
          ++count;
          i = close + 1;
          continue;
        }
      }
    }
    ++i;
  }
  return count;
}

// name, optional white space, ":", optional white space, value.
int count_declarations(std::string_view text, std::string_view name, std::string_view value) {
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (starts_with_ci(text, i, name)) {
      std::size_t j = skip_space(text, i + name.size());
      if (j < text.size() && text[j] == ':') {
        j = skip_space(text, j + 1);
        if (starts_with_ci(text, j, value)) {
          ++count;
          i = j + value.size();
          continue;
        }
      }
    }
    ++i;
  }
  return count;
}

}  // namespace

namespace {

using common::Vec2;

Vec2 to_vec(const Point& p) { return {p.x, p.y}; }

double bulge_of(const SubPath& sub, std::size_t segment) {
  return segment < sub.bulges.size() ? sub.bulges[segment] : 0.0;
}

// The sub-path's outline with its arcs drawn as chords, a sixty-fourth of a circle at most
// each, for the tests of area and self-crossing.
Points outline_of(const SubPath& sub) {
  if (sub.bulges.empty()) return sub.points;
  Points out;
  std::vector<Vec2> arc;
  out.push_back(sub.points.front());
  for (std::size_t i = 0; i + 1 < sub.points.size(); ++i) {
    const Vec2 a = to_vec(sub.points[i]);
    const Vec2 b = to_vec(sub.points[i + 1]);
    const auto circle = common::arc_of_bulge(a, b, bulge_of(sub, i));
    const double sagitta = circle ? circle->radius * (1 - std::cos(std::numbers::pi / 64)) : 0.0;
    arc.clear();
    common::append_bulge_points(a, b, bulge_of(sub, i), sagitta, arc);
    for (const Vec2& p : arc) out.push_back(Point{p.x, p.y});
  }
  // An arc drawn back to the start ends where the outline began: one vertex, not a touch.
  if (out.size() > 1 && out.back().x == out.front().x && out.back().y == out.front().y)
    out.pop_back();
  return out;
}

}  // namespace

LaserReadiness check_laser_readiness(const SvgMetrics& metrics, std::string_view svg_text,
                                     double tiny_area_px, double short_segment_min_px,
                                     int duplicate_precision) {
  LaserReadiness r;
  r.closed_path_count = metrics.closed_path_count;
  r.open_path_count = metrics.open_path_count;

  std::vector<detail::SegmentKey> keys;
  keys.reserve(static_cast<std::size_t>(metrics.total_anchor_points));
  const bool count_short = short_segment_min_px > 0;
  for (const std::vector<SubPath>& path : metrics.subpaths_by_path) {
    for (const SubPath& sub : path) {
      const auto edges = detail::subpath_edges(sub);
      for (std::size_t i = 0; i < edges.size(); ++i) {
        const auto& [a, b] = edges[i];
        // The close after an arc that came back to the start draws nothing.
        if (!sub.bulges.empty() && i + 1 == sub.points.size() && a.x == b.x && a.y == b.y) continue;
        const double bulge = bulge_of(sub, i);
        // An arc is keyed by its nearer end and its middle point, so it matches itself walked
        // either way and never the straight segment between its ends.
        const Vec2 mid = common::bulge_midpoint(to_vec(a), to_vec(b), bulge);
        detail::SegmentKey key =
            bulge == 0.0 ? detail::segment_key(a, b, duplicate_precision)
                         : detail::segment_key(point_less(b, a) ? b : a, Point{mid.x, mid.y},
                                               duplicate_precision);
        // NaN ends never equal anything, not even themselves, so they are never duplicates.
        if (!has_nan(key)) keys.push_back(key);
        const double length = common::bulge_segment_length(to_vec(a), to_vec(b), bulge);
        if (count_short && length < short_segment_min_px) ++r.short_segment_count;
      }
      const Points outline = outline_of(sub);
      if (polygon_self_intersects(outline)) ++r.self_intersecting_count;
      if (bounding_box_area(outline) < tiny_area_px) ++r.tiny_path_count;
    }
  }
  std::sort(keys.begin(), keys.end(), [](const auto& u, const auto& v) {
    if (point_less(u.first, v.first)) return true;
    if (point_less(v.first, u.first)) return false;
    return point_less(u.second, v.second);
  });
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t j = i + 1;
    while (j < keys.size() && keys[j] == keys[i]) ++j;
    if (j - i > 1) ++r.duplicate_line_count;
    i = j;
  }

  r.embedded_image_count = count_tags(svg_text, "image", true);
  r.leftover_transform_count = count_transform_attributes(svg_text);
  r.unnecessary_mask_count = count_tags(svg_text, "mask", false);
  r.unnecessary_clip_path_count = count_tags(svg_text, "clippath", false);
  r.hidden_element_count = count_declarations(svg_text, "display", "none") +
                           count_declarations(svg_text, "visibility", "hidden");

  r.ok = r.open_path_count == 0 && r.duplicate_line_count == 0 && r.self_intersecting_count == 0 &&
         r.tiny_path_count == 0 && r.short_segment_count == 0 && r.embedded_image_count == 0 &&
         r.leftover_transform_count == 0 && r.unnecessary_mask_count == 0 &&
         r.unnecessary_clip_path_count == 0 && r.hidden_element_count == 0;
  return r;
}

namespace detail {

SegmentKey segment_key(const Point& a, const Point& b, int precision) {
  Point ra{round_exact(a.x, precision), round_exact(a.y, precision)};
  Point rb{round_exact(b.x, precision), round_exact(b.y, precision)};
  // Smaller end first; "not greater" keeps the first end on equal points.
  if (point_less(rb, ra)) return {rb, ra};
  return {ra, rb};
}

std::vector<std::pair<Point, Point>> subpath_edges(const SubPath& subpath) {
  std::vector<std::pair<Point, Point>> edges;
  const Points& p = subpath.points;
  if (p.size() < 2) return edges;
  edges.reserve(p.size());
  for (std::size_t i = 0; i + 1 < p.size(); ++i) edges.emplace_back(p[i], p[i + 1]);
  if (subpath.closed && p.size() >= 3) edges.emplace_back(p.back(), p.front());
  return edges;
}

}  // namespace detail

nlohmann::ordered_json LaserReadiness::to_dict() const {
  nlohmann::ordered_json j;
  j["closed_path_count"] = closed_path_count;
  j["open_path_count"] = open_path_count;
  j["duplicate_line_count"] = duplicate_line_count;
  j["self_intersecting_count"] = self_intersecting_count;
  j["tiny_path_count"] = tiny_path_count;
  j["short_segment_count"] = short_segment_count;
  j["embedded_image_count"] = embedded_image_count;
  j["leftover_transform_count"] = leftover_transform_count;
  j["unnecessary_mask_count"] = unnecessary_mask_count;
  j["unnecessary_clip_path_count"] = unnecessary_clip_path_count;
  j["hidden_element_count"] = hidden_element_count;
  j["ok"] = ok;
  return j;
}

LaserReadiness check_laser_readiness(std::string_view svg_text, double tiny_area_px,
                                     double short_segment_min_px, int duplicate_precision) {
  return check_laser_readiness(analyze_svg_text(svg_text), svg_text, tiny_area_px,
                               short_segment_min_px, duplicate_precision);
}

}  // namespace quorlin::image_trace
