// The outline trace pipeline, image file in, result record out, and the pieces of it that
// the colour and centerline pipelines share: mask to shapes, per-shape optimisation and
// scaling to millimetres.  Knows nothing of HTTP, documents or the editor.
#pragma once

#include "image_trace/binarize.h"
#include "image_trace/cancel.h"
#include "image_trace/contours.h"
#include "image_trace/curve_fit.h"
#include "image_trace/fit_options.h"
#include "image_trace/preprocess.h"
#include "image_trace/recognize.h"
#include "image_trace/settings.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorlin::image_trace {

struct TraceResult {
  std::string svg;                     // final SVG in output_style, output unit
  std::vector<Shape> shapes;           // optimised, recognised when enabled, scaled
  std::vector<RemovedRegion> removed;  // area records, then cleanup records; pixels
  std::string removal_preview_svg;     // final unscaled shapes and removed; pixels
  int dropped_tiny_count = 0;          // removed.size()
  double width = 0.0;                  // output unit (pixels or millimetres)
  double height = 0.0;
  double elapsed_seconds = 0.0;                  // from loading the image to the last SVG
  TraceSettings settings;                        // the settings used
  BinaryImage binary;                            // mask after speck removal and hole filling
  std::string svg_before_simplify;               // shapes_before_simplify; pixels
  std::vector<Shape> shapes_before_simplify;     // after extraction and cleanup; pixels
  double max_shape_error = 0.0;                  // worst max_deviation of optimisation; pixels
  std::vector<ShapeCandidate> shape_candidates;  // scaled when calibrated
  std::string svg_before_recognition;            // optimised shapes before recognition; pixels
  double max_recognition_error = 0.0;            // worst candidate error before scaling
  bool calibrated = false;                       // output scaled to millimetres
  std::string unit;                              // "mm" when calibrated, else empty
  int image_width_px = 0;
  int image_height_px = 0;
  std::optional<std::string> svg_cut_layer;      // "cut_and_engrave" only: stroked shapes
  std::optional<std::string> svg_engrave_layer;  // "cut_and_engrave" only: filled shapes
  std::optional<PreprocessReport> preprocess;    // set when preprocessing was asked for
  std::optional<FitOptions> fit;                 // set when curve fitting was asked for
  std::vector<ShapeBulges> shape_bulges;         // fitted: the arcs of each of shapes; else empty

  // Map form, keys in field order; the mask appears as its width and height only, and
  // "preprocess", "fit" and "shape_bulges" only when set.
  nlohmann::ordered_json to_dict() const;
};

// The cleaned mask and what the vector stages made of it.
struct BinaryShapes {
  BinaryImage binary;                  // after speck removal and hole filling
  std::vector<Shape> shapes;           // extracted, cleaned, holes stripped if asked
  std::vector<RemovedRegion> removed;  // area records, then cleanup records
};

// Traces the image into closed outlines with holes.  Validates the settings (defaults when
// none are given) before touching the file; throws std::invalid_argument for bad settings
// and std::runtime_error for unreadable images.  With preprocessing the luminance is
// flattened and cut as it asks before the mask goes on.  cancelled, when given, is asked
// before decoding and between the stages; TraceCancelled is thrown as soon as it says stop.
// fit's keep_thin_strokes reaches the mask-to-shapes and optimisation stages.  With fitting
// (curves "arcs") the unsimplified outlines are fitted with lines and arcs instead of being
// simplified, recognised circles become exact arcs and the SVG draws the arcs; without it
// the result is the polygon trace, unchanged.
TraceResult trace_image(const std::filesystem::path& image_path,
                        const std::optional<TraceSettings>& settings = std::nullopt,
                        const std::optional<PreprocessSettings>& preprocess = std::nullopt,
                        const CancelCheck& cancelled = {}, const FitOptions& fit = {});

// Denoise, extract, clean up and (keep_holes false) strip holes.  Takes the mask by value so
// callers can move it in.  With keep_thin_strokes every stage keeps thin strokes: specks are
// 8-connected, diagonal pixels share outlines, simplification keeps area, and cleanup's
// box rule asks for small both ways.
BinaryShapes binary_to_shapes(BinaryImage binary, const TraceSettings& settings,
                              const FitOptions& fit = {});

// optimize_loop on the outer loop and every hole; areas recomputed from the new points.
// With keep_thin_strokes a loop that optimisation would shrink below half its area skips
// the short-segment and small-turn merging.
Shape optimize_shape(const Shape& shape, const TraceSettings& settings, const FitOptions& fit = {});

Point scale_point(const Point& point, double factor);
// Points scaled; signed_area times factor squared.
Loop scale_loop(const Loop& loop, double factor);
Shape scale_shape(const Shape& shape, double factor);
// Geometry and max_error_px scaled; params rebuilt by kind.
ShapeCandidate scale_candidate(const ShapeCandidate& candidate, double factor);

}  // namespace quorlin::image_trace
