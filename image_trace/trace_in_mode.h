// Tracing an image in the pipeline its settings choose (outline, colour or centerline) and
// measuring that trace: the one workflow behind the trace route, `tresk trace` and
// `tresk batch`.  What each caller makes of the result (reply, files, summary rows) stays
// with the caller.
#pragma once

#include "image_trace/cancel.h"
#include "image_trace/engine.h"
#include "image_trace/engine_centerline.h"
#include "image_trace/engine_color.h"
#include "image_trace/fit_options.h"
#include "image_trace/metrics.h"
#include "image_trace/preprocess.h"
#include "image_trace/result_limits.h"
#include "image_trace/settings.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace quorlin::image_trace {

// One trace in the chosen pipeline.  result and metrics always hold the alternatives of mode.
struct ModeTrace {
  using Result = std::variant<TraceResult, ColorTraceResult, TraceCenterlineResult>;
  using Metrics = std::variant<std::monostate, RunMetrics, ColorRunMetrics, CenterlineMetrics>;

  TracePipeline mode = TracePipeline::outline;  // chosen_trace_mode of the settings
  Result result;                                // the pipeline's result record, of mode
  Metrics metrics;                              // of result; monostate when not asked for
  std::optional<std::string> mask_png;          // PNG of the mask the pipeline traced, when asked

  const std::string& svg() const;  // the delivered SVG of result
  std::string& svg();
  int image_width_px() const;  // the traced image's size, pixels
  int image_height_px() const;
  // The result's map form (its to_dict).
  nlohmann::ordered_json result_to_dict() const;
  // The metrics' map form; null when they were not asked for.
  nlohmann::ordered_json metrics_to_dict() const;
};

// What a caller asks of trace_in_mode beside the settings.
struct ModeTraceOptions {
  std::optional<PreprocessSettings> preprocess;  // applied before the trace when set
  std::optional<FitOptions>
      fit;  // given to the chosen pipeline when set (the defaults change nothing)
  // Asked before the trace, between the outline pipeline's stages and before the metrics.
  CancelCheck cancelled;
  bool with_metrics = true;  // false: the trace alone (metrics stay monostate)
  // check_scale_fits on the traced size before the metrics are computed.
  bool check_scale = false;
  bool mask_preview = false;  // encode the traced mask into mask_png
  // Caller's work that only reads the finished trace, run on a second thread while the
  // metrics are computed (a 12-megapixel trace takes long to measure); not run without
  // metrics.  Its exceptions are thrown after the metrics are done.
  std::function<void(const ModeTrace&)> alongside_metrics;
  // A result past these bounds throws TraceResultTooLarge before the metrics and previews.
  TraceResultLimits result_limits;
};

// Traces image_path in chosen_trace_mode(settings) and, unless told otherwise, computes the
// metrics of that trace.  Throws what the engines and metrics throw (std::invalid_argument
// for bad settings or, with check_scale, a scale out of range; std::runtime_error for
// unreadable images; TraceCancelled when the check says stop).
ModeTrace trace_in_mode(const std::filesystem::path& image_path, const TraceSettings& settings,
                        const ModeTraceOptions& options = {});

}  // namespace quorlin::image_trace
