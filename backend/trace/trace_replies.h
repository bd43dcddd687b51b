// Trace and perspective-correction replies: settings and parameter parsing, mode choice,
// engine calls and the reply objects.  No HTTP here; the routes pass bytes and texts in.
#pragma once

#include "common/json_text.h"
#include "image_trace/cancel.h"
#include "image_trace/contours.h"
#include "image_trace/fit_options.h"
#include "image_trace/preprocess.h"
#include "image_trace/settings.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorlin::backend {

using common::Json;

// Settings from the request's text ("" counts as {}); DomainError bad_input "Invalid settings: ..."
// for anything that isn't a valid settings object.
image_trace::TraceSettings parse_trace_settings(const std::string& text);

// Preprocessing options from the request's text ("" counts as {}); DomainError bad_input "Invalid
// preprocess: ..." for anything that isn't a valid options object, unknown members included.
image_trace::PreprocessSettings parse_preprocess(const std::string& text);

// Fitting options from the request's text ("" counts as {}); DomainError bad_input "Invalid
// fit: ..." for anything that isn't a valid options object, unknown members included.
image_trace::FitOptions parse_fit(const std::string& text);

// Traces the image file in the mode the settings choose (centerline, colour, outline) and
// builds that mode's reply; DomainError bad_input "Image trace failed: ..." when the engine or the
// metrics fail.  raw and suffix are the uploaded bytes and their lower-case extension.  With
// preprocessing the reply ends with "preprocess": what was applied and the threshold used.
// The outline reply always carries "binarized_preview"; with mask_preview the colour and
// centerline replies carry it too, as the mask that mode traced.  cancelled, when given, is
// asked between the stages (the outline engine's own, before and after the engine and the
// metrics); image_trace::TraceCancelled when it says stop.  With fit asking for curves the
// outline reply's SVG draws arcs, its entities carry bulges (recognised holes as circles),
// its metrics count segments, kinks and lost ink, and it ends with "fit": the options used.
Json run_trace(const std::filesystem::path& image_path, const image_trace::TraceSettings& settings,
               const std::string& raw, const std::string& suffix,
               const std::optional<image_trace::PreprocessSettings>& preprocess = std::nullopt,
               bool mask_preview = false, const image_trace::CancelCheck& cancelled = {},
               const std::optional<image_trace::FitOptions>& fit = std::nullopt);

// The perspective-correction params: the corners, checked before the upload is written, and the
// object they came from.  Its other members (px_per_mm, real_width_mm and real_height_mm,
// warning_threshold_pct, verify_points) are read by correct_perspective at the step that uses
// them, so that each fails in that step's words and only when that step is reached.
struct PerspectiveParams {
  std::array<image_trace::Point, 4> corners;  // TL, TR, BR, BL in source pixels
  Json raw;                                   // the whole params object, corners included
};

// The params text parsed; DomainError bad_input "Invalid params: ..." for bad JSON or corners.
PerspectiveParams parse_perspective_params(const std::string& text);

// Corrects the image file and builds the reply; DomainError bad_input "Perspective correction
// failed: ..." when the size or the correction fails.  With preprocessing the corrected image
// is flattened (each channel) and the reply ends with "preprocess": what was applied and, for
// "otsu", the threshold chosen on the corrected luminance (else null).
Json correct_perspective(
    const std::filesystem::path& image_path, const PerspectiveParams& params,
    const std::optional<image_trace::PreprocessSettings>& preprocess = std::nullopt);

// The sheet found in the image file: {"ok": true, "corners": [[x, y] x 4 as TL, TR, BR,
// BL], "confidence": 0-1} or {"ok": false, "message": ...} when there is none; DomainError
// bad_input "Corner detection failed: ..." when the image can't be read.
Json detect_corners(const std::filesystem::path& image_path);

}  // namespace quorlin::backend
