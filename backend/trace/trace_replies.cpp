// Trace and perspective-correction replies: parsing, engine calls, reply objects.  The trace
// in its chosen mode, with its metrics, is image_trace/trace_in_mode's.
#include "backend/trace/trace_replies.h"

#include "backend/domain_errors.h"
#include "backend/trace/trace_entities.h"
#include "common/base64.h"
#include "common/number_text.h"
#include "image_trace/binarize.h"
#include "image_trace/image_io.h"
#include "image_trace/perspective.h"
#include "image_trace/sheet_corners.h"
#include "image_trace/trace_in_mode.h"

#include <cmath>
#include <cstdlib>
#include <future>

namespace quorlin::backend {

namespace {

using image_trace::Point;
using image_trace::TraceSettings;

// Output sizes are whole pixels when uncalibrated and millimetres when calibrated.
Json output_size(double value, bool calibrated) {
  // A calibrated size goes out unrounded; an uncalibrated one becomes an integer by llround, which
  // takes halves away from zero, so 12.5 is sent as 13. The reference image must get its size
  // through this same function, or it would not line up with the result's width and height.
  if (calibrated) return Json(value);
  return Json(static_cast<long long>(std::llround(value)));
}

// The order of the points is kept, and callers rely on it: detect_corners sends its four corners
// through here. Coordinates are rounded half-even, so 0.125 becomes 0.12.
Json point_list(const std::vector<Point>& points) {
  Json list = Json::array();
  for (const auto& p : points) list.push_back(Json::array({round2(p.x), round2(p.y)}));
  return list;
}

Json png_data_url(const std::string& png) { return common::data_url_json("image/png", png); }

// A template because the outline, colour and centerline results are separate types that share
// these member names. A result type passed here must have all six.
template <typename Result>
void put_output_members(Json& reply, const Result& r) {
  reply["width"] = output_size(r.width, r.calibrated);
  reply["height"] = output_size(r.height, r.calibrated);
  reply["calibrated"] = r.calibrated;
  reply["unit"] = r.unit;
  // These two stay in pixels even when width and height above are in millimetres.
  reply["image_width_px"] = r.image_width_px;
  reply["image_height_px"] = r.image_height_px;
}

// The parts of an outline reply that only read the trace result; they are computed side by
// side with the metrics.
struct OutlineParts {
  Json entities;  // written as text already
  std::size_t entity_count = 0;
  // Left empty by outline_parts and filled by run_trace once the mask's PNG is at hand.
  Json binarized_preview;  // written as text already; the mask the trace encoded
};

// Runs as the alongside_metrics callback of run_trace, at the same time as the metrics, so it must
// treat the result as read-only and move nothing out of it.
OutlineParts outline_parts(const image_trace::TraceResult& r, const TraceSettings& settings) {
  RecognizedMap recognized;
  // With recognition switched off both maps stay empty and each shape is written as a polyline,
  // even though the reply still lists the candidates. If two candidates name the same shape, the
  // later one wins.
  if (settings.shape_recognition_enabled)
    for (const auto& c : r.shape_candidates)
      if (!c.is_hole) recognized[static_cast<std::size_t>(c.shape_index)] = c;
  OutlineParts parts;
  if (r.fit) {
    // Hole candidates matter just for a fitted trace: the plain writer further down takes no hole
    // map and writes holes as polylines. A hole is keyed by shape and hole position together,
    // since hole numbers repeat from shape to shape.
    RecognizedHoleMap holes;
    if (settings.shape_recognition_enabled)
      for (const auto& c : r.shape_candidates)
        if (c.is_hole && c.hole_index)
          holes[{static_cast<std::size_t>(c.shape_index),
                 static_cast<std::size_t>(*c.hole_index)}] = c;
    // The writer returns finished JSON text, and raw_json wraps it so that it goes into the reply
    // without being parsed into a tree. The entity count comes back through the pointer because it
    // can't be read off the text.
    parts.entities = common::raw_json(image_trace_fitted_shapes_to_entities_text(
        r.shapes, r.shape_bulges, IMAGE_TRACE_LAYER_ID, recognized, holes, "#000000",
        &parts.entity_count));
    return parts;
  }
  parts.entities = common::raw_json(image_trace_shapes_to_entities_text(
      r.shapes, IMAGE_TRACE_LAYER_ID, recognized, "#000000", &parts.entity_count));
  return parts;
}

// The result's texts are moved into the reply: a 12-megapixel trace carries megabytes of SVG.
Json outline_reply(image_trace::TraceResult& r, const Json& metrics, OutlineParts parts,
                   const TraceSettings& settings, Json reference) {
  const std::size_t entity_count = parts.entity_count;
  // The longest outline reply has 24 members: the 22 set here, then "preprocess" and "fit", which
  // run_trace adds.
  Json reply = common::object_with_room(24);
  reply["ok"] = true;
  reply["svg"] = std::move(r.svg);
  reply["removal_preview_svg"] = std::move(r.removal_preview_svg);
  reply["removed_candidates"] = image_trace_removed_candidates(r.removed);
  // The list above is shortened by its default limit of 50, so the full number is sent beside it.
  // The shape candidates below are handled the same way.
  reply["removed_total"] = r.removed.size();
  reply["svg_before_recognition"] = std::move(r.svg_before_recognition);
  reply["shape_candidates"] = image_trace_shape_candidates(r.shape_candidates, 50, r.unit);
  reply["shape_candidates_total"] = r.shape_candidates.size();
  put_output_members(reply, r);
  reply["settings"] = settings.to_dict();
  reply["metrics"] = metrics;
  reply["layer"] = image_trace_layer_def();
  reply["reference_layer"] = image_reference_layer_def();
  reply["reference_image"] = std::move(reference);
  reply["entities"] = std::move(parts.entities);
  reply["binarized_preview"] = std::move(parts.binarized_preview);
  std::string message = std::to_string(entity_count) + " 本のパスを検出しました。";
  // Thin strokes vanish by the zero-area rule; when they are a good part of the drawing the
  // user is pointed to the mode that traces them.
  const std::size_t collapsed = image_trace::collapsed_shape_count(r.shapes);
  // True when more than a tenth of the shapes collapsed: 3 of 20 gives 30 > 20 and adds the hint,
  // 2 of 20 gives 20 > 20 and doesn't. Multiplying avoids a division, so an empty trace simply
  // compares 0 with 0 and gets no hint.
  if (collapsed * 10 > r.shapes.size())
    message += " 面積0につぶれた図形が" + std::to_string(r.shapes.size()) + "個中" +
               std::to_string(collapsed) + "個あるため、細い線には中心線モードをお試しください。";
  reply["message"] = std::move(message);
  return reply;
}

// Unlike the outline reply, this one has no single "layer" and "entities" pair: each colour
// carries its own layer definition and entities inside "color_layers", in the order of the
// result's layers.
Json build_color_trace_response(image_trace::ColorTraceResult& r, const Json& metrics,
                                const TraceSettings& settings, const std::string& raw,
                                const std::string& suffix) {
  Json layers = Json::array();
  std::size_t paths = 0;
  for (std::size_t i = 0; i < r.layers.size(); ++i) {
    const auto& layer = r.layers[i];
    Json def = image_trace_color_layer_def(static_cast<int>(i), layer.color);
    std::size_t count = 0;
    // The layer id is read from def here, so this has to come before def is moved into the item.
    // The empty map means no shape of a colour layer is written as a recognised circle, rect or
    // ellipse.
    Json entities = common::raw_json(image_trace_shapes_to_entities_text(
        layer.shapes, def["id"].get<std::string>(), {}, layer.color, &count));
    paths += count;
    Json item = Json::object();
    item["color"] = layer.color;
    item["pixel_count"] = layer.pixel_count;
    item["layer"] = std::move(def);
    item["entities"] = std::move(entities);
    layers.push_back(std::move(item));
  }
  Json reply = common::object_with_room(24);
  reply["ok"] = true;
  reply["color_mode"] = true;
  reply["svg"] = std::move(r.svg);
  put_output_members(reply, r);
  reply["background_color"] = r.background_color;
  reply["settings"] = settings.to_dict();
  reply["metrics"] = metrics;
  // Counted before the array is moved into the reply, because the message below still needs the
  // number.
  const std::size_t layer_count = layers.size();
  reply["color_layers"] = std::move(layers);
  reply["reference_layer"] = image_reference_layer_def();
  // The data URL is built here, after the trace; the task that builds it ahead of time is started
  // for outline traces alone.
  reply["reference_image"] = reference_image(raw, suffix, output_size(r.width, r.calibrated),
                                             output_size(r.height, r.calibrated));
  reply["message"] = std::to_string(layer_count) + "色のレイヤー・計" + std::to_string(paths) +
                     "本のパスを検出しました。";
  return reply;
}

Json build_centerline_trace_response(image_trace::TraceCenterlineResult& r, const Json& metrics,
                                     const TraceSettings& settings, const std::string& raw,
                                     const std::string& suffix) {
  // The entity writer takes its own small path type, so the points and the closed flag are copied
  // over and r.paths stays intact.
  std::vector<CenterlinePoints> paths;
  paths.reserve(r.paths.size());
  for (const auto& path : r.paths) paths.push_back({path.points, path.closed});
  Json layer = image_trace_centerline_layer_def();
  // Receives the number of entities written, and it is this number, not the number of paths, that
  // the message reports.
  std::size_t lines = 0;
  Json entities = common::raw_json(image_trace_centerlines_to_entities_text(
      paths, IMAGE_TRACE_CENTERLINE_LAYER_ID, "#000000", &lines));

  Json reply = common::object_with_room(24);
  reply["ok"] = true;
  reply["centerline_mode"] = true;
  reply["svg"] = std::move(r.svg);
  put_output_members(reply, r);
  reply["endpoints"] = point_list(r.endpoints);
  reply["branch_points"] = point_list(r.branch_points);
  reply["pruned_count"] = r.pruned_count;
  reply["settings"] = settings.to_dict();
  reply["metrics"] = metrics;
  reply["layer"] = std::move(layer);
  reply["entities"] = std::move(entities);
  reply["reference_layer"] = image_reference_layer_def();
  reply["reference_image"] = reference_image(raw, suffix, output_size(r.width, r.calibrated),
                                             output_size(r.height, r.calibrated));
  reply["message"] = std::to_string(lines) + "本の中心線・端点" +
                     std::to_string(r.endpoints.size()) + "件・分岐点" +
                     std::to_string(r.branch_points.size()) + "件を検出しました。";
  return reply;
}

}  // namespace

namespace {

// A form field holding a JSON object, read into a record by its from_dict; every failure is a
// 400 whose text starts with prefix.  not_object, when given, is the text for a value that is
// not an object; otherwise the record's reader says what is wrong.
template <typename Record>
Record parse_record_field(const std::string& text, const std::string& prefix,
                          const char* not_object) {
  // An empty text leaves this empty object in place, so it still goes through from_dict, and the
  // record's own reader decides what missing members mean.
  Json value = Json::object();
  if (!text.empty()) {
    try {
      value = common::parse_json_text(text);
    } catch (const std::exception& e) {
      throw DomainError(ErrorKind::bad_input, prefix + e.what());
    }
  }
  // Parsing can succeed and give an array or a number, which this catches. With a null not_object
  // such a value goes on to from_dict, whose exception is wrapped below.
  if (not_object && !value.is_object())
    throw DomainError(ErrorKind::bad_input, prefix + not_object);
  try {
    return Record::from_dict(value);
  } catch (const std::exception& e) {
    throw DomainError(ErrorKind::bad_input, prefix + e.what());
  }
}

}  // namespace

// Settings get a fixed text for a value that isn't an object; the two parsers below pass null and
// leave that wording to their records.
TraceSettings parse_trace_settings(const std::string& text) {
  return parse_record_field<TraceSettings>(text,
                                           "Invalid settings: ", "settings must be a JSON object");
}

image_trace::PreprocessSettings parse_preprocess(const std::string& text) {
  return parse_record_field<image_trace::PreprocessSettings>(text, "Invalid preprocess: ", nullptr);
}

image_trace::FitOptions parse_fit(const std::string& text) {
  return parse_record_field<image_trace::FitOptions>(text, "Invalid fit: ", nullptr);
}

namespace {

// Refuses a scale that takes the drawing's sizes out of the range of numbers.
void check_scale_in_range(const TraceSettings& settings, int width_px, int height_px) {
  // Needs the image's pixel size, so it can run only once the image has been read. The message
  // starts with "Invalid settings" because the scale, not the image, is at fault.
  try {
    image_trace::check_scale_fits(settings, width_px, height_px);
  } catch (const std::invalid_argument& e) {
    throw DomainError(ErrorKind::bad_input, std::string("Invalid settings: ") + e.what());
  }
}

// The reply with the PNG of the mask the mode traced, when it was asked for.
Json with_mask_preview(Json reply, const std::optional<std::string>& mask_png, bool mask_preview) {
  // mask_png is dereferenced without a test, so mask_preview must be the same flag that asked
  // trace_in_mode for the mask.
  if (mask_preview) reply["binarized_preview"] = png_data_url(*mask_png);
  return reply;
}

// The reply with the preprocessing report as its last member, when there is one.
template <typename Result>
Json with_preprocess(Json reply, const Result& result) {
  if (result.preprocess) reply["preprocess"] = result.preprocess->to_dict();
  return reply;
}

}  // namespace

// The steps are: choose the mode, start the side work for an outline, trace, check the scale, then
// hand the result to the builder for its type. The result is not const there, so the builders can
// move its large texts into the reply.
Json run_trace(const std::filesystem::path& image_path, const TraceSettings& settings,
               const std::string& raw, const std::string& suffix,
               const std::optional<image_trace::PreprocessSettings>& preprocess, bool mask_preview,
               const image_trace::CancelCheck& cancelled,
               const std::optional<image_trace::FitOptions>& fit) {
  // Decided once, before the trace, because the data URL task, the callback and the forced mask
  // preview all depend on it.
  const bool outline =
      image_trace::chosen_trace_mode(settings) == image_trace::TracePipeline::outline;
  // An outline reply's data URL of the upload is built while the image is traced, and its
  // entities while the metrics are computed: each of these only reads what it is given.
  std::future<Json> data_url;
  // The task holds references to raw and suffix, so it must finish before run_trace returns to the
  // caller that owns them. A future from std::async also waits in its destructor, which covers the
  // exits that don't wait explicitly.
  if (outline)
    data_url = std::async(std::launch::async, [&raw, &suffix] {
      return common::data_url_json(source_image_mime(suffix), raw);
    });
  OutlineParts parts;
  image_trace::ModeTraceOptions options;
  options.preprocess = preprocess;
  options.cancelled = cancelled;
  options.fit = fit;
  // Outline replies always show the mask they traced.
  options.mask_preview = mask_preview || outline;
  // The callback writes to parts by reference, so parts has to outlive the trace_in_mode call.
  // std::get would throw for another result type, which is why the callback is set for outline
  // mode alone.
  if (outline)
    options.alongside_metrics = [&parts, &settings](const image_trace::ModeTrace& trace) {
      parts = outline_parts(std::get<image_trace::TraceResult>(trace.result), settings);
    };
  image_trace::ModeTrace trace;
  try {
    trace = image_trace::trace_in_mode(image_path, settings, options);
  } catch (const image_trace::TraceCancelled&) {
    if (data_url.valid()) data_url.wait();
    throw;
  } catch (const std::exception& e) {
    // The future is valid just in outline mode, and calling wait on an invalid one is undefined,
    // hence the test.
    if (data_url.valid()) data_url.wait();
    throw DomainError(ErrorKind::bad_input, std::string("Image trace failed: ") + e.what());
  }
  // Tracing, metrics and entities are done by now; this last question spares a cancelled outline
  // the work of building its reply.
  if (outline) image_trace::stop_if_cancelled(cancelled);
  check_scale_in_range(settings, trace.image_width_px(), trace.image_height_px());
  // Taken while the result is still whole, before a builder moves the SVG out of it.
  const Json metrics = trace.metrics_to_dict();
  // get_if gives null when the variant holds another type, so the tests fall through from
  // centerline to colour, and what is left must be an outline.
  if (auto* result = std::get_if<image_trace::TraceCenterlineResult>(&trace.result)) {
    return with_preprocess(
        with_mask_preview(build_centerline_trace_response(*result, metrics, settings, raw, suffix),
                          trace.mask_png, mask_preview),
        *result);
  }
  if (auto* result = std::get_if<image_trace::ColorTraceResult>(&trace.result)) {
    return with_preprocess(
        with_mask_preview(build_color_trace_response(*result, metrics, settings, raw, suffix),
                          trace.mask_png, mask_preview),
        *result);
  }
  auto& result = std::get<image_trace::TraceResult>(trace.result);
  // Set after the trace, since the callback assigns the whole of parts and would wipe a preview
  // stored earlier. The mask is there because outline mode forced options.mask_preview on.
  parts.binarized_preview = png_data_url(*trace.mask_png);
  const Json size_w = output_size(result.width, result.calibrated);
  const Json size_h = output_size(result.height, result.calibrated);
  // get waits for the task if it is still running, and it can be called once only.
  Json reference = reference_image_from_url(data_url.get(), size_w, size_h);
  Json reply = with_preprocess(
      outline_reply(result, metrics, std::move(parts), settings, std::move(reference)), result);
  // Added after with_preprocess, so "fit" comes last when both are present.
  if (result.fit) reply["fit"] = result.fit->to_dict();
  return reply;
}

namespace {

// A number, or a text that reads as one (surrounding white space allowed).
double read_number(const Json& value, const char* what) {
  double number;
  if (value.is_number()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    const char* begin = text.c_str();
    char* end = nullptr;
    // The parser leaves end at the first character it did not use. The loop then skips trailing
    // white space, so "12.5 " is read as 12.5 while "12mm" stops at "m" and is refused.
    number = common::parse_double(begin, &end);
    while (end && *end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    // Refuses a text where nothing was read, one with something left over, and one made of white
    // space alone.
    if (end == begin || *end != '\0' || text.find_first_not_of(" \t\r\n") == std::string::npos)
      throw std::invalid_argument(std::string("could not convert string to float: '") + text + "'");
  } else {
    throw std::invalid_argument(std::string(what) + " must be a number");
  }
  // NaN or infinite sizes and points would only produce garbage images.
  if (!std::isfinite(number))
    throw std::invalid_argument(std::string(what) + " must be a finite number");
  return number;
}

Point read_point(const Json& value, const char* what) {
  // Members after the second are ignored, so [3, 4, 5] reads as the point (3, 4).
  if (!value.is_array() || value.size() < 2)
    throw std::invalid_argument(std::string(what) + " must be an [x, y] point");
  return Point{read_number(value[0], what), read_number(value[1], what)};
}

// "present and not 0, null or empty"
bool given(const Json& params, const char* key) {
  // False counts as missing too. A text such as "0" counts as given, as do arrays and objects;
  // read_number refuses the latter two when the value is used.
  auto it = params.find(key);
  if (it == params.end() || it->is_null()) return false;
  if (it->is_string() && it->get_ref<const std::string&>().empty()) return false;
  if (it->is_number() && it->get<double>() == 0.0) return false;
  if (it->is_boolean() && !it->get<bool>()) return false;
  return true;
}

// The value under key read as a number, or fallback when it is missing, null or 0.
double number_or(const Json& params, const char* key, double fallback) {
  auto it = params.find(key);
  if (it == params.end() || it->is_null()) return fallback;
  // The key doubles as the name in the error text. The zero test comes after reading, so the text
  // "0" gives the fallback just as the number 0 does.
  double value = read_number(*it, key);
  return value == 0.0 ? fallback : value;
}

std::string label_text(const Json& entry) {
  auto it = entry.find("label");
  if (it == entry.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  // A label of another type is shown as its JSON text, so the number 12 becomes "12" instead of
  // failing the entry.
  return common::dump_json_compact(*it);
}

}  // namespace

PerspectiveParams parse_perspective_params(const std::string& text) {
  const std::string prefix = "Invalid params: ";
  try {
    Json value = Json::object();
    if (!text.empty()) value = common::parse_json_text(text);
    if (!value.is_object()) throw std::invalid_argument("params must be a JSON object");
    auto corners = value.find("corners");
    if (corners == value.end() || !corners->is_array() || corners->size() != 4)
      throw std::invalid_argument("corners must be exactly 4 [x, y] points (TL, TR, BR, BL)");
    PerspectiveParams params;
    // Exactly four corners were confirmed above, which matches the size of the array being filled.
    for (std::size_t i = 0; i < 4; ++i) params.corners[i] = read_point((*corners)[i], "corner");
    // Moved last, because corners is an iterator into value and is still read by the loop above.
    params.raw = std::move(value);
    return params;
  } catch (const DomainError&) {
    throw;
  } catch (const std::exception& e) {
    throw DomainError(ErrorKind::bad_input, prefix + e.what());
  }
}

Json correct_perspective(const std::filesystem::path& image_path, const PerspectiveParams& params,
                         const std::optional<image_trace::PreprocessSettings>& preprocess) {
  const Json& p = params.raw;
  image_trace::Points corners(params.corners.begin(), params.corners.end());
  image_trace::RgbImage corrected;
  int flattened_radius = 0;
  std::optional<double> scale;
  try {
    // A negative value passes through here and fails the px_per_mm > 0 test below, so the size
    // then comes from the corners.
    double px_per_mm = number_or(p, "px_per_mm", 10.0);
    long long width = 0;
    long long height = 0;
    // Both sides are needed for a real scale. Without them the output size is worked out from the
    // corners, scale stays empty and no dimension check is made.
    if (given(p, "real_width_mm") && given(p, "real_height_mm") && px_per_mm > 0) {
      double real_w = read_number(p["real_width_mm"], "real_width_mm");
      double real_h = read_number(p["real_height_mm"], "real_height_mm");
      // At 10 px per mm a 210 x 297 mm sheet gives 2100 x 2970 pixels and a scale of 0.1 mm per
      // pixel. Halves go to the even number, so 2.5 becomes 2.
      double w = common::round_half_even(real_w * px_per_mm, 0);
      double h = common::round_half_even(real_h * px_per_mm, 0);
      // Each side is brought to at least one pixel before the area is checked, so a negative
      // side can't hide a huge one, and no size out of range reaches the integer cast.
      const double w1 = std::max(1.0, w);
      const double h1 = std::max(1.0, h);
      // w and h are tested themselves because max(1.0, NaN) gives 1.0 and would hide a NaN. The
      // area test is written as a negated <=, so a product that overflows to infinity is refused
      // as well.
      if (!std::isfinite(w) || !std::isfinite(h) ||
          !(w1 * h1 <= static_cast<double>(image_trace::kMaxImagePixels)))
        throw std::invalid_argument("output size too large: " + common::format_shortest(w) + "x" +
                                    common::format_shortest(h) + " px");
      width = static_cast<long long>(w1);
      height = static_cast<long long>(h1);
      scale = 1.0 / px_per_mm;
      // A tiny px_per_mm such as 1e-310 is above zero, yet its inverse overflows to infinity.
      if (!std::isfinite(*scale))
        throw DomainError(ErrorKind::bad_input, "Invalid params: px_per_mm " +
                                                    common::format_shortest(px_per_mm) +
                                                    " gives a scale out of range");
    } else {
      auto size = image_trace::suggest_output_size(corners);
      width = size.first;
      height = size.second;
    }
    corrected = image_trace::correct_perspective_file(image_path, corners, width, height);
    // Changes the corrected image in place, so the PNG, and the Otsu threshold further down, are
    // made from the flattened pixels. The returned radius is kept for the report.
    if (preprocess) flattened_radius = image_trace::flatten_as_asked(corrected, *preprocess);
  } catch (const DomainError&) {
    throw;
  } catch (const std::exception& e) {
    throw DomainError(ErrorKind::bad_input,
                      std::string("Perspective correction failed: ") + e.what());
  }

  double threshold = 5.0;
  // Has its own try block so that a bad threshold is reported as "Invalid params" and not as a
  // failed correction. It is read even when no check will follow.
  try {
    threshold = number_or(p, "warning_threshold_pct", 5.0);
  } catch (const std::exception& e) {
    throw DomainError(ErrorKind::bad_input, std::string("Invalid params: ") + e.what());
  }
  Json checks = Json::array();
  bool any_warning = false;
  std::size_t warned = 0;
  // Without a scale, pixel distances can't be turned into millimetres, so verify_points is not
  // looked at and the list stays empty.
  if (scale) {
    auto verify = p.find("verify_points");
    if (verify != p.end() && verify->is_array()) {
      std::size_t index = 0;
      for (const auto& entry : *verify) {
        // Counted before the entry is examined, so skipped entries are included and the number in
        // an error is the entry's position in the request, starting at 1.
        ++index;
        try {
          if (!entry.is_object() || !entry.contains("p1") || !entry.contains("p2") ||
              !entry.contains("expected_mm"))
            continue;
          Point p1 = read_point(entry["p1"], "p1");
          Point p2 = read_point(entry["p2"], "p2");
          double expected = read_number(entry["expected_mm"], "expected_mm");
          auto check =
              image_trace::check_dimension(p1, p2, expected, *scale, threshold, label_text(entry));
          // Values that are finite on their own can still overflow in the arithmetic, for example
          // with points very far apart. That ends the whole request, unlike an unreadable entry.
          if (!check.finite())
            throw DomainError(ErrorKind::bad_input, "Invalid params: verify_points entry " +
                                                        std::to_string(index) +
                                                        " gives a length or an error out of range");
          if (check.warning) {
            any_warning = true;
            ++warned;
          }
          checks.push_back(check.to_dict());
        } catch (const std::invalid_argument&) {
          // An unreadable entry is skipped without a message.
        }
      }
    }
  }

  std::string png = image_trace::encode_png(corrected);
  std::string message = "補正画像を生成しました(" + std::to_string(corrected.width) + "x" +
                        std::to_string(corrected.height) + "px)。";
  // If no entry could be checked the message stays silent about dimensions, so it doesn't claim
  // that they are within tolerance.
  if (!checks.empty()) {
    if (warned > 0)
      message += " 寸法誤差チェック" + std::to_string(checks.size()) + "件中" +
                 std::to_string(warned) + "件が誤差大。";
    else
      message += " 寸法誤差チェック" + std::to_string(checks.size()) + "件、いずれも許容範囲内。";
  }
  Json reply = common::object_with_room(24);
  reply["ok"] = true;
  reply["corrected_image"] = png_data_url(png);
  reply["output_width"] = corrected.width;
  reply["output_height"] = corrected.height;
  // Null tells the client that the output has no known real size.
  reply["scale_mm_per_px"] = scale ? Json(*scale) : Json(nullptr);
  reply["dimension_checks"] = std::move(checks);
  reply["any_warning"] = any_warning;
  reply["message"] = message;
  if (preprocess) {
    image_trace::PreprocessReport report{*preprocess, std::nullopt};
    // Computed afresh on the corrected image for the report; the picture sent is not binarized
    // with it.
    if (preprocess->auto_threshold == image_trace::AutoThreshold::otsu)
      report.threshold = image_trace::otsu_threshold(image_trace::luminance(corrected));
    // A requested radius of 0 is replaced in the report by the one flatten_as_asked returned; a
    // radius the request named itself is left to the settings copied into the report.
    if (preprocess->photo && preprocess->flatten_radius_px == 0)
      report.flatten_radius_px = flattened_radius;
    reply["preprocess"] = report.to_dict();
  }
  return reply;
}

Json detect_corners(const std::filesystem::path& image_path) {
  std::optional<image_trace::SheetCorners> sheet;
  try {
    // Failing to read the image throws, while an image without a recognisable sheet gives an empty
    // optional. The first becomes an error and the second a normal reply with "ok" false.
    sheet = image_trace::detect_sheet_corners_file(image_path);
  } catch (const std::exception& e) {
    throw DomainError(ErrorKind::bad_input, std::string("Corner detection failed: ") + e.what());
  }
  Json reply = Json::object();
  if (!sheet) {
    reply["ok"] = false;
    reply["message"] = "用紙の四隅を検出できませんでした。四隅を手で指定してください。";
    return reply;
  }
  reply["ok"] = true;
  reply["corners"] = point_list({sheet->corners.begin(), sheet->corners.end()});
  // Three decimals are kept, so 0.98765 is sent as 0.988.
  reply["confidence"] = common::round_half_even(sheet->confidence, 3);
  return reply;
}

}  // namespace quorlin::backend
