// Tracing in the chosen pipeline and measuring that trace: the mode choice, the cancel checks
// around the stages and the work done beside the metrics.
#include "image_trace/trace_in_mode.h"

#include "image_trace/image_io.h"

#include <nlohmann/json.hpp>

#include <future>
#include <type_traits>
#include <utility>

namespace quorlin::image_trace {

namespace {

// Runs one image through the outline, colour or centerline pipeline and, on request, measures the
// trace, encodes its mask and runs the caller's side work. The result sits in a variant, and the
// helpers and accessors visit it to reach the record that is there, so callers need not branch on
// the mode. Cancel, size and scale checks come before any metrics or mask encoding. When side work
// is wanted it shares the finished trace with the metrics on two threads, so the trace must stay
// unchanged until both are done.
ModeTrace::Result traced(const std::filesystem::path& image_path, TracePipeline mode,
                         const TraceSettings& settings, const ModeTraceOptions& options) {
  const FitOptions fit = options.fit.value_or(FitOptions{});
  switch (mode) {
    case TracePipeline::centerline:
      return trace_image_centerline(image_path, settings, options.preprocess, fit);
    case TracePipeline::color:
      return trace_image_color(image_path, settings, options.preprocess, {}, fit);
    case TracePipeline::outline:
      break;
  }
  // Only this pipeline is handed the cancel check; a stop requested during a colour or centerline
  // trace is noticed once that trace has returned.
  return trace_image(image_path, settings, options.preprocess, options.cancelled, fit);
}

ModeTrace::Metrics measured(const std::filesystem::path& image_path,
                            const ModeTrace::Result& result) {
  return std::visit(
      [&image_path](const auto& r) -> ModeTrace::Metrics {
        using R = std::decay_t<decltype(r)>;
        // Chosen at compile time for each alternative, so every metrics function gets its own
        // result type. The final else takes whatever is left, so a new result type would land
        // there.
        if constexpr (std::is_same_v<R, TraceResult>)
          return compute_metrics(image_path, r);
        else if constexpr (std::is_same_v<R, ColorTraceResult>)
          return compute_color_metrics(image_path, r);
        else
          return compute_centerline_metrics(image_path, r);
      },
      result);
}

// The outline pipeline keeps its mask as binary, the others as mask.
const BinaryImage& traced_mask(const ModeTrace::Result& result) {
  return std::visit(
      [](const auto& r) -> const BinaryImage& {
        // Returns a reference into the result, without copying the mask; it holds only while that
        // result lives and is not reassigned.
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, TraceResult>)
          return r.binary;
        else
          return r.mask;
      },
      result);
}

}  // namespace

const std::string& ModeTrace::svg() const {
  return std::visit([](const auto& r) -> const std::string& { return r.svg; }, result);
}

std::string& ModeTrace::svg() {
  return std::visit([](auto& r) -> std::string& { return r.svg; }, result);
}

int ModeTrace::image_width_px() const {
  return std::visit([](const auto& r) { return r.image_width_px; }, result);
}

int ModeTrace::image_height_px() const {
  return std::visit([](const auto& r) { return r.image_height_px; }, result);
}

nlohmann::ordered_json ModeTrace::result_to_dict() const {
  return std::visit([](const auto& r) { return r.to_dict(); }, result);
}

nlohmann::ordered_json ModeTrace::metrics_to_dict() const {
  return std::visit(
      [](const auto& m) -> nlohmann::ordered_json {
        // The nullptr becomes a JSON null, which differs from an empty object.
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, std::monostate>)
          return nullptr;
        else
          return m.to_dict();
      },
      metrics);
}

ModeTrace trace_in_mode(const std::filesystem::path& image_path, const TraceSettings& settings,
                        const ModeTraceOptions& options) {
  ModeTrace trace;
  trace.mode = chosen_trace_mode(settings);
  stop_if_cancelled(options.cancelled);
  trace.result = traced(image_path, trace.mode, settings, options);
  stop_if_cancelled(options.cancelled);
  // A result no drawing can use goes no further than this: no metrics, previews or reply.
  std::visit([&options](const auto& r) { check_result_size(r, options.result_limits); },
             trace.result);
  // Has to follow the trace, because the size it checks is read from the result.
  if (options.check_scale)
    check_scale_fits(settings, trace.image_width_px(), trace.image_height_px());
  if (!options.with_metrics) {
    if (options.mask_preview) trace.mask_png = encode_png(traced_mask(trace.result));
    return trace;
  }
  if (!options.mask_preview && !options.alongside_metrics) {
    trace.metrics = measured(image_path, trace.result);
    return trace;
  }
  // The side work only reads the trace, and the metrics are written only after it is done.
  auto side = std::async(std::launch::async, [&trace, &options] {
    // Runs on its own thread and holds references to trace and options. The caller's function sees
    // metrics still at monostate and mask_png still unset, as both are filled in after the join.
    std::optional<std::string> png;
    if (options.mask_preview) png = encode_png(traced_mask(trace.result));
    if (options.alongside_metrics) options.alongside_metrics(trace);
    return png;
  });
  // Kept in a local because the side thread may be reading trace at this moment; writing
  // trace.metrics directly would be a data race.
  ModeTrace::Metrics metrics;
  try {
    metrics = measured(image_path, trace.result);
  } catch (...) {
    // Uses wait and not get, so an exception from the side work cannot replace the metrics' own,
    // which is rethrown.
    side.wait();
    throw;
  }
  // Joins the side work and rethrows its exception, if any; the computed metrics are then dropped
  // with the trace.
  trace.mask_png = side.get();
  trace.metrics = std::move(metrics);
  return trace;
}

}  // namespace quorlin::image_trace
