// Trace and perspective-correction replies: settings and parameter parsing, mode choice,
// engine calls and the reply objects.  No HTTP here; the routes pass bytes and texts in.
#pragma once

#include "common/json_text.h"
#include "image_trace/contours.h"
#include "image_trace/settings.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorlin::backend {

using common::Json;

// Settings from the request's text ("" counts as {}); HttpError 400 "Invalid settings: ..."
// for anything that isn't a valid settings object.
image_trace::TraceSettings parse_trace_settings(const std::string& text);

// Traces the image file in the mode the settings choose (centerline, colour, outline) and
// builds that mode's reply; HttpError 400 "Image trace failed: ..." when the engine or the
// metrics fail.  raw and suffix are the uploaded bytes and their lower-case extension.
Json run_trace(const std::filesystem::path& image_path, const image_trace::TraceSettings& settings,
               const std::string& raw, const std::string& suffix);

struct VerifyPoint {
  std::string label;
  image_trace::Point p1;
  image_trace::Point p2;
  double expected_mm = 0.0;
};

struct PerspectiveParams {
  std::array<image_trace::Point, 4> corners;  // TL, TR, BR, BL in source pixels
  Json raw;                                   // the whole params object, read lazily
};

// The params text parsed; HttpError 400 "Invalid params: ..." for bad JSON or corners.
PerspectiveParams parse_perspective_params(const std::string& text);

// Corrects the image file and builds the reply; HttpError 400 "Perspective correction
// failed: ..." when the size or the correction fails.
Json correct_perspective(const std::filesystem::path& image_path, const PerspectiveParams& params);

}  // namespace quorlin::backend
