// Trace metrics for the three trace modes, their map forms and JSON files.
#include "image_trace/metrics.h"

#include "common/bulge.h"
#include "common/json_text.h"
#include "image_trace/curve_fit.h"
#include "image_trace/engine.h"
#include "image_trace/engine_centerline.h"
#include "image_trace/engine_color.h"
#include "image_trace/geometry.h"
#include "image_trace/svg_analysis.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace quorlin::image_trace {

namespace {

// What every run record starts with: the image file and the trace's pixel size and time.
struct ImageFacts {
  // Only the last component of the image path, so a run record doesn't show which folder the image
  // came from.
  std::string name;
  long long size_bytes = 0;
};

// Reads the size from disk at the time of the call. std::filesystem::file_size throws when the
// file can't be examined, so the image must still exist when the metrics are computed, not only
// when it is traced.
ImageFacts image_facts(const std::filesystem::path& image_path) {
  return {image_path.filename().string(),
          static_cast<long long>(std::filesystem::file_size(image_path))};
}

// Keeps keys in order of first appearance, which a sorted map would lose: the keys a, b, a give a
// = 2, then b = 1. The linear search suits a short list of distinct keys.
void count_in_order(OrderedCounts& counts, std::string_view key) {
  for (auto& [k, n] : counts) {
    if (k == key) {
      ++n;
      return;
    }
  }
  counts.emplace_back(std::string(key), 1);
}

// Starting from object() makes an empty list come out as {}; a default-constructed value would be
// written as null.
nlohmann::ordered_json counts_to_json(const OrderedCounts& counts) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& [k, n] : counts) j[k] = n;
  return j;
}

// A check that was not run becomes null, so its key stays in the record and can be told from a
// check that ran and failed.
nlohmann::ordered_json check_to_json(const std::optional<LaserReadiness>& check) {
  return check ? check->to_dict() : nlohmann::ordered_json(nullptr);
}

constexpr double kPi = 3.14159265358979323846;
// A turn sharper than this between one segment and the next is a kink: the laser slows there.
constexpr double kKinkRad = 30.0 * kPi / 180.0;
// Chord sagitta when fitted loops are drawn for rendering, in pixels.
constexpr double kRenderSagittaPx = 0.05;

// Kinks and length (pixels) of the closed fitted loops of a trace.
struct FittedOutline {
  // Running sums over outer loops and holes alike: measure_fitted_loop adds to them and never
  // resets them.
  long long segments = 0;
  long long kinks = 0;
  double length_px = 0.0;
};

// Takes the loop in output units. Angles don't change under uniform scaling, so only the length is
// divided by factor to get pixels. The index wraps around, so the segment from the last point to
// the first is measured too, and n points count as n segments.
void measure_fitted_loop(const Points& points, const std::vector<double>& bulges, double factor,
                         FittedOutline& out) {
  const std::size_t n = points.size();
  out.segments += static_cast<long long>(n);
  // Gives the directions of travel at the start and at the end of segment i. A straight segment
  // has the same direction at both.
  auto end_directions = [&](std::size_t i) {
    const Point a = points[i];
    const Point b = points[(i + 1) % n];
    const double chord = std::atan2(b.y - a.y, b.x - a.x);
    // A bulge is the tangent of a quarter of the arc's angle, so twice its arctangent is half that
    // angle, which is how far the arc's ends turn away from the chord. Bulge 1 is a half circle:
    // half is 90 degrees, so a chord at 0 degrees is entered at -90 and left at +90.
    const double half = 2.0 * std::atan(bulge_of(bulges, i));
    return std::pair{chord - half, chord + half};
  };
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = points[i];
    const Point b = points[(i + 1) % n];
    out.length_px +=
        common::bulge_segment_length({a.x, a.y}, {b.x, b.y}, bulge_of(bulges, i)) / factor;
    // A single point is its own successor, so there is no corner to measure.
    if (n < 2) continue;
    // Compares the direction leaving this segment with the one entering the next. Each is a chord
    // angle plus or minus a half angle, so their difference can exceed a full circle; fmod brings
    // it below 2 pi.
    double turn =
        std::fmod(std::fabs(end_directions(i).second - end_directions((i + 1) % n).first), 2 * kPi);
    // Folds to the smaller angle between the directions: leaving at 170 degrees and entering at
    // -170 differs by 340, which is really a turn of 20 and no kink. Without this, smooth joins
    // across the atan2 cut would be counted.
    if (turn > kPi) turn = 2 * kPi - turn;
    if (turn > kKinkRad) ++out.kinks;
  }
}

Points divided(const Points& points, double factor) {
  Points out;
  out.reserve(points.size());
  for (const Point& p : points) out.push_back({p.x / factor, p.y / factor});
  return out;
}

// Share of pixels where the cleaned mask (set = 255) and the rendered mask disagree about
// being above 127; the same count as comparing two grey masks, without building the first.
double mask_diff_ratio(const BinaryImage& binary, const GrayImage& rendered) {
  // as_grey has the right size but no pixel values, so this branch relies on pixel_diff_ratio
  // comparing the sizes before it reads pixels.
  if (binary.width != rendered.width || binary.height != rendered.height) {
    GrayImage as_grey{binary.width, binary.height, {}};
    return pixel_diff_ratio(as_grey, rendered);  // reports the size mismatch
  }
  // The cast comes first so that the product is formed in size_t and not in int.
  const std::size_t total = static_cast<std::size_t>(binary.width) * binary.height;
  // An image without pixels counts as equal; the division at the end would otherwise be 0 / 0.
  if (total == 0) return 0.0;
  const std::uint8_t* a = binary.pixels.data();
  const std::uint8_t* b = rendered.pixels.data();
  std::size_t differing = 0;
  std::size_t i = 0;
  // Eight pixels at a time: the top bit of each byte of a word says "ink" for both images
  // (not zero in the mask, above 127 in the rendering); the differing top bits are counted
  // by one multiply that sums the eight bytes (each 0 or 1) into the top byte.
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  for (; i + 8 <= total; i += 8) {
    std::uint64_t wa;
    std::uint64_t wb;
    // memcpy loads a word from any address without breaking alignment or aliasing rules. Byte
    // order doesn't matter, because both words are loaded alike and only the number of differing
    // bytes is used.
    std::memcpy(&wa, a + i, 8);
    std::memcpy(&wb, b + i, 8);
    // Adding 0x7f to the low seven bits sets a byte's top bit when any of them is set, and the sum
    // is at most 0xfe, so nothing carries into the next byte. OR-ing wa back in catches bytes
    // whose only set bit is the top one. 0x00 gives 0x7f (top bit clear), 0x01 gives 0x80, 0x80
    // gives 0xff.
    const std::uint64_t ink_a = (((wa & kLow7) + kLow7) | wa) & ~kLow7;
    // For a byte, above 127 is the same as having the top bit set, so the rendering needs only the
    // mask. The shift turns each differing top bit into a byte value of 1.
    const std::uint64_t differ = (ink_a ^ (wb & ~kLow7)) >> 7;
    // The sum is at most 8, so it fits the top byte: three differing pixels give 3.
    differing += static_cast<std::size_t>((differ * kOnes) >> 56);
  }
  // The last zero to seven pixels, by the same rule: with 21 pixels, two words cover 16 and this
  // loop does the other 5.
  for (; i < total; ++i) differing += (a[i] != 0) != (b[i] > 127);
  return static_cast<double>(differing) / static_cast<double>(total);
}

}  // namespace

// Combines three sources: counts parsed from the SVG texts, geometry judged on the shapes in
// pixels, and a redrawing of those shapes compared with the cleaned mask. The laser checks come
// last and reuse the parsed delivered SVG where they can.
RunMetrics compute_metrics(const std::filesystem::path& image_path, const TraceResult& result,
                           double tiny_area_px) {
  RunMetrics m;
  const ImageFacts facts = image_facts(image_path);
  m.image_name = facts.name;
  m.image_size_bytes = facts.size_bytes;
  m.image_width = result.image_width_px;
  m.image_height = result.image_height_px;
  m.generation_time_seconds = result.elapsed_seconds;

  // Kept until the end of the function, where the stroke and fill checks use it instead of parsing
  // the same text again.
  const SvgMetrics delivered = analyze_svg_text(result.svg);
  const SvgMetrics before = analyze_svg_text(result.svg_before_simplify);
  m.svg_file_size_bytes = delivered.file_size_bytes;
  m.svg_element_count = delivered.element_count;
  m.path_count = delivered.path_count;
  m.subpath_count = delivered.subpath_count;
  m.total_anchor_points = delivered.total_anchor_points;
  m.max_path_points = delivered.max_path_points;
  m.closed_path_count = delivered.closed_path_count;
  m.open_path_count = delivered.open_path_count;

  // Geometry is judged in pixels: calibrated shapes are brought back by the scale.
  const double factor = result.calibrated ? result.settings.scale_mm_per_px : 1.0;
  // The second condition guards the indexing of shape_bulges by shape number below. When the sizes
  // differ, the trace is treated as plain polygons and the fit-only metrics stay unset.
  const bool fitted = result.fit.has_value() && result.shape_bulges.size() == result.shapes.size();
  // A lasting empty list, so the references chosen below can bind to it without a copy or a
  // dangling temporary.
  static const std::vector<double> kStraight;
  // Fitted loops are drawn with their arcs before they are judged like polygons.
  auto pixel_loop = [&](const Points& points, const std::vector<double>& bulges) {
    // With a scale of 0.1 mm per pixel, a point at 5 mm goes back to pixel 50.
    Points pixels = factor != 1.0 ? divided(points, factor) : points;
    // Bulges are ratios and don't change with scale, so the original list goes with the divided
    // points.
    return fitted ? flatten_loop(pixels, bulges, kRenderSagittaPx) : pixels;
  };
  FittedOutline outline;
  std::vector<MaskShape> pixel_shapes;
  pixel_shapes.reserve(result.shapes.size());
  for (std::size_t s = 0; s < result.shapes.size(); ++s) {
    const Shape& shape = result.shapes[s];
    const ShapeBulges* arcs = fitted ? &result.shape_bulges[s] : nullptr;
    MaskShape ms;
    ms.first = pixel_loop(shape.outer.points, arcs ? arcs->outer : kStraight);
    // Measures the fitted loop itself, not the flattened one in ms.first, whose chords would raise
    // the segment count and split each arc's turn into small steps.
    if (arcs) measure_fitted_loop(shape.outer.points, arcs->outer, factor, outline);
    for (std::size_t h = 0; h < shape.holes.size(); ++h) {
      // A hole without a bulge list of its own is taken as straight-sided, which also keeps the
      // index h in range.
      const std::vector<double>& hole_arcs =
          arcs && h < arcs->holes.size() ? arcs->holes[h] : kStraight;
      ms.second.push_back(pixel_loop(shape.holes[h].points, hole_arcs));
      if (arcs) measure_fitted_loop(shape.holes[h].points, hole_arcs, factor, outline);
    }
    if (polygon_self_intersects(ms.first)) ++m.self_intersecting_subpath_count;
    // Only outer loops are tested for size; holes below are tested for self-crossing alone.
    if (bounding_box_area(ms.first) < tiny_area_px) ++m.tiny_subpath_count;
    for (const Points& hole : ms.second)
      if (polygon_self_intersects(hole)) ++m.self_intersecting_subpath_count;
    pixel_shapes.push_back(std::move(ms));
  }
  // Drawn at the size of the traced image, so that pixel i of the rendering and of the mask are
  // the same place.
  const GrayImage rendered =
      render_mask(result.image_width_px, result.image_height_px, pixel_shapes);
  pixel_shapes.clear();
  m.visual_diff_ratio = mask_diff_ratio(result.binary, rendered);
  // The same disagreement measured against the ink alone, since a large blank background makes the
  // overall share look small: 500 differing pixels among 1,000,000 are 0.0005, but against 20,000
  // ink pixels they are 0.025.
  if (fitted) {
    long long ink = 0;
    long long differing = 0;
    const std::size_t count = std::min(result.binary.pixels.size(), rendered.pixels.size());
    for (std::size_t i = 0; i < count; ++i) {
      const bool in_mask = result.binary.pixels[i] != 0;
      ink += in_mask;
      differing += in_mask != (rendered.pixels[i] > 127);
    }
    // A mask without ink gives 0, which avoids dividing by zero.
    m.ink_error_ratio = ink > 0 ? static_cast<double>(differing) / static_cast<double>(ink) : 0.0;
    m.segments = outline.segments;
    // Relative to length, so drawings of different size compare: 6 kinks over 1200 pixels give
    // 0.5.
    m.kinks_per_100px = outline.length_px > 0 ? 100.0 * outline.kinks / outline.length_px : 0.0;
  }

  m.dropped_tiny_regions_at_trace_time = result.dropped_tiny_count;
  for (const RemovedRegion& region : result.removed)
    count_in_order(m.removed_by_reason, to_text(region.reason));
  m.simplify_path_count_before = before.path_count;
  m.simplify_anchor_points_before = before.total_anchor_points;
  m.simplify_svg_size_before_bytes = before.file_size_bytes;
  m.max_shape_error_px = result.max_shape_error;
  for (const ShapeCandidate& candidate : result.shape_candidates)
    count_in_order(m.shape_candidates_by_kind, to_text(candidate.kind));
  m.max_recognition_error_px = result.max_recognition_error;
  m.calibrated = result.calibrated;
  m.unit = result.unit;
  // Copied from the settings even when the trace is not calibrated; read it together with the
  // calibrated flag, which decides above whether the scale is applied.
  m.scale_mm_per_px = result.settings.scale_mm_per_px;
  m.output_width = result.width;
  m.output_height = result.height;

  // Each check looks at a single-purpose document; the combined one draws every outline
  // twice and would count every segment as a duplicate.
  switch (result.settings.output_style) {
    // Both layers must be present and not empty; otherwise both checks stay unset and are written
    // as null.
    case OutputStyle::cut_and_engrave:
      if (result.svg_cut_layer && !result.svg_cut_layer->empty() && result.svg_engrave_layer &&
          !result.svg_engrave_layer->empty()) {
        m.laser_cut_check = check_laser_readiness(*result.svg_cut_layer, tiny_area_px);
        m.laser_engrave_check = check_laser_readiness(*result.svg_engrave_layer, tiny_area_px);
      }
      break;
    case OutputStyle::stroke:
      m.laser_cut_check = check_laser_readiness(delivered, result.svg, tiny_area_px);
      break;
    case OutputStyle::fill:
      m.laser_engrave_check = check_laser_readiness(delivered, result.svg, tiny_area_px);
      break;
  }
  return m;
}

// Works from the layers' shapes without parsing the SVG; only the text's length is taken from it.
// A shape with its holes counts as one path, while the points of the holes are added to the anchor
// points.
ColorRunMetrics compute_color_metrics(const std::filesystem::path& image_path,
                                      const ColorTraceResult& result, double tiny_area_px) {
  ColorRunMetrics m;
  const ImageFacts facts = image_facts(image_path);
  m.image_name = facts.name;
  m.image_size_bytes = facts.size_bytes;
  m.image_width = result.image_width_px;
  m.image_height = result.image_height_px;
  m.generation_time_seconds = result.elapsed_seconds;
  m.svg_file_size_bytes = static_cast<long long>(result.svg.size());
  m.color_count = static_cast<int>(result.layers.size());
  m.background_color = result.background_color;
  for (const ColorLayerResult& layer : result.layers) {
    ColorLayerMetrics lm;
    lm.color = layer.color;
    lm.pixel_count = layer.pixel_count;
    lm.path_count = static_cast<int>(layer.shapes.size());
    for (const Shape& shape : layer.shapes) {
      lm.total_anchor_points += static_cast<long long>(shape.outer.points.size());
      for (const Loop& hole : shape.holes)
        lm.total_anchor_points += static_cast<long long>(hole.points.size());
      // Tested as straight-sided polygons in the shapes' own coordinates, and for outer loops
      // only.
      if (polygon_self_intersects(shape.outer.points)) ++lm.self_intersecting_count;
      if (bounding_box_area(shape.outer.points) < tiny_area_px) ++lm.tiny_path_count;
    }
    // The totals are added before the layer record is moved into the list, because lm must not be
    // read after that.
    m.total_path_count += lm.path_count;
    m.total_anchor_points += lm.total_anchor_points;
    m.layers.push_back(std::move(lm));
  }
  return m;
}

// Counts come straight from the trace result: a path is one entry of result.paths, open or closed,
// and closed ones are also counted as loops.
CenterlineMetrics compute_centerline_metrics(const std::filesystem::path& image_path,
                                             const TraceCenterlineResult& result) {
  CenterlineMetrics m;
  const ImageFacts facts = image_facts(image_path);
  m.image_name = facts.name;
  m.image_size_bytes = facts.size_bytes;
  m.image_width = result.image_width_px;
  m.image_height = result.image_height_px;
  m.generation_time_seconds = result.elapsed_seconds;
  m.svg_file_size_bytes = static_cast<long long>(result.svg.size());
  m.path_count = static_cast<int>(result.paths.size());
  for (const CenterlinePath& path : result.paths) {
    if (path.closed) ++m.closed_loop_count;
    m.total_anchor_points += static_cast<long long>(path.points.size());
  }
  m.endpoint_count = static_cast<int>(result.endpoints.size());
  m.branch_point_count = static_cast<int>(result.branch_points.size());
  m.pruned_spur_count = result.pruned_count;
  return m;
}

// ordered_json keeps insertion order, so the order of these statements is the order of keys in the
// saved file.
nlohmann::ordered_json RunMetrics::to_dict() const {
  nlohmann::ordered_json j;
  j["image_name"] = image_name;
  j["image_size_bytes"] = image_size_bytes;
  j["image_width"] = image_width;
  j["image_height"] = image_height;
  j["generation_time_seconds"] = generation_time_seconds;
  j["svg_file_size_bytes"] = svg_file_size_bytes;
  j["svg_element_count"] = svg_element_count;
  j["path_count"] = path_count;
  j["subpath_count"] = subpath_count;
  j["total_anchor_points"] = total_anchor_points;
  j["max_path_points"] = max_path_points;
  j["closed_path_count"] = closed_path_count;
  j["open_path_count"] = open_path_count;
  j["self_intersecting_subpath_count"] = self_intersecting_subpath_count;
  j["tiny_subpath_count"] = tiny_subpath_count;
  j["visual_diff_ratio"] = visual_diff_ratio;
  // These three are set only for fitted traces, and their keys are left out otherwise, unlike the
  // laser checks, which are written as null.
  if (ink_error_ratio) j["ink_error_ratio"] = *ink_error_ratio;
  if (segments) j["segments"] = *segments;
  if (kinks_per_100px) j["kinks_per_100px"] = *kinks_per_100px;
  j["dropped_tiny_regions_at_trace_time"] = dropped_tiny_regions_at_trace_time;
  j["removed_by_reason"] = counts_to_json(removed_by_reason);
  j["simplify_path_count_before"] = simplify_path_count_before;
  j["simplify_anchor_points_before"] = simplify_anchor_points_before;
  j["simplify_svg_size_before_bytes"] = simplify_svg_size_before_bytes;
  j["max_shape_error_px"] = max_shape_error_px;
  j["shape_candidates_by_kind"] = counts_to_json(shape_candidates_by_kind);
  j["max_recognition_error_px"] = max_recognition_error_px;
  j["calibrated"] = calibrated;
  j["unit"] = unit;
  j["scale_mm_per_px"] = scale_mm_per_px;
  j["output_width"] = output_width;
  j["output_height"] = output_height;
  j["laser_cut_check"] = check_to_json(laser_cut_check);
  j["laser_engrave_check"] = check_to_json(laser_engrave_check);
  return j;
}

nlohmann::ordered_json ColorLayerMetrics::to_dict() const {
  nlohmann::ordered_json j;
  j["color"] = color;
  j["pixel_count"] = pixel_count;
  j["path_count"] = path_count;
  j["total_anchor_points"] = total_anchor_points;
  j["self_intersecting_count"] = self_intersecting_count;
  j["tiny_path_count"] = tiny_path_count;
  return j;
}

nlohmann::ordered_json ColorRunMetrics::to_dict() const {
  nlohmann::ordered_json j;
  j["image_name"] = image_name;
  j["image_size_bytes"] = image_size_bytes;
  j["image_width"] = image_width;
  j["image_height"] = image_height;
  j["generation_time_seconds"] = generation_time_seconds;
  j["svg_file_size_bytes"] = svg_file_size_bytes;
  j["color_count"] = color_count;
  j["background_color"] = background_color;
  j["total_path_count"] = total_path_count;
  j["total_anchor_points"] = total_anchor_points;
  // Set to an array first, so a result without layers gives [] and the key is still present.
  j["layers"] = nlohmann::ordered_json::array();
  for (const ColorLayerMetrics& layer : layers) j["layers"].push_back(layer.to_dict());
  return j;
}

nlohmann::ordered_json CenterlineMetrics::to_dict() const {
  nlohmann::ordered_json j;
  j["image_name"] = image_name;
  j["image_size_bytes"] = image_size_bytes;
  j["image_width"] = image_width;
  j["image_height"] = image_height;
  j["generation_time_seconds"] = generation_time_seconds;
  j["svg_file_size_bytes"] = svg_file_size_bytes;
  j["path_count"] = path_count;
  j["closed_loop_count"] = closed_loop_count;
  j["total_anchor_points"] = total_anchor_points;
  j["endpoint_count"] = endpoint_count;
  j["branch_point_count"] = branch_point_count;
  j["pruned_spur_count"] = pruned_spur_count;
  return j;
}

// The map is built anew at each call, so the file holds the field values of that moment.
void RunMetrics::save(const std::filesystem::path& path) const {
  common::write_json_file(path, to_dict());
}

void ColorRunMetrics::save(const std::filesystem::path& path) const {
  common::write_json_file(path, to_dict());
}

void CenterlineMetrics::save(const std::filesystem::path& path) const {
  common::write_json_file(path, to_dict());
}

}  // namespace quorlin::image_trace
