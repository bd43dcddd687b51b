// Colour tracing: the image reduced to a small palette, the colour nearest the background
// dropped, and every other colour traced as one layer of filled outlines through the same
// mask-to-shapes machinery as a one-colour trace.
#pragma once

#include "image_trace/binarize.h"
#include "image_trace/color_limits.h"
#include "image_trace/color_quantize.h"
#include "image_trace/contours.h"
#include "image_trace/fit_options.h"
#include "image_trace/image_io.h"
#include "image_trace/preprocess.h"
#include "image_trace/settings.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::image_trace {

// One palette colour as a mask.
struct ColorLayer {
  std::string color;    // "#rrggbb"
  int pixel_count = 0;  // image pixels quantised to this colour
  BinaryImage binary;   // 1 exactly where the pixel took this colour
};

struct QuantizeResult {
  int width = 0;
  int height = 0;
  std::string background_color;    // the palette colour taken as background
  std::vector<ColorLayer> layers;  // kept non-background colours, largest pixel_count first
};

// One traced colour layer.
struct ColorLayerResult {
  std::string color;                   // "#rrggbb"
  std::vector<Shape> shapes;           // optimised, scaled when calibrated
  std::vector<RemovedRegion> removed;  // area and cleanup records, in pixels
  int pixel_count = 0;

  nlohmann::ordered_json to_dict() const;
};

struct ColorTraceResult {
  std::string svg;                       // one filled group per layer
  std::vector<ColorLayerResult> layers;  // paint order, largest pixel count first
  std::string background_color;          // the palette colour treated as background
  BinaryImage mask;                      // 1 where the pixel took a colour that got a layer
  double width = 0.0;                    // output size: pixels, or millimetres
  double height = 0.0;
  double elapsed_seconds = 0.0;  // from after validation to before the result
  TraceSettings settings;        // the settings used
  bool calibrated = false;       // a millimetre scale was applied
  std::string unit;              // "mm" when calibrated, else empty
  int image_width_px = 0;
  int image_height_px = 0;
  std::optional<PreprocessReport> preprocess;  // set when preprocessing was asked for

  // Map form, keys in field order; "preprocess" only when set.
  nlohmann::ordered_json to_dict() const;
};

// "#rrggbb" in lower-case digits.
std::string rgb_to_hex(const Rgb& rgb);

// Leading "#" characters removed, then characters 1-2, 3-4 and 5-6 read as hexadecimal
// channels; throws std::invalid_argument when one of them is missing or not hexadecimal.
Rgb hex_to_rgb(std::string_view text);

// The most common of the four corner colours (top left, top right, bottom left, bottom
// right); on equal counts the corner that comes first wins.  Throws std::invalid_argument
// for an image without pixels.
std::string detect_background_color(const RgbImage& image);

// Median-cut palette of at most color_count colours; the used colour nearest the background
// reference (background_color when given and non-empty, else the detected corner colour)
// is the background and gets no layer, nor does a colour with fewer than merge_min_pixels
// pixels when that is above 0.
QuantizeResult quantize_image(const RgbImage& image, int color_count,
                              const std::optional<std::string>& background_color = std::nullopt,
                              int merge_min_pixels = 0);

namespace detail {

// Quantisation without the masks: the palette index of every pixel and the kept colours.
struct QuantizedPixels {
  struct Kept {
    std::string color;
    int pixel_count = 0;
    std::uint8_t index = 0;  // palette index whose pixels form the layer
  };
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // per pixel, row-major
  PaletteRegionCounts regions;        // per palette index: pixels, edges, component starts
  std::string background_color;
  std::vector<Kept> layers;  // largest pixel_count first, as in QuantizeResult
};

QuantizedPixels quantize_pixels(const RgbImage& image, int color_count,
                                const std::optional<std::string>& background_color,
                                int merge_min_pixels);

// The layer's mask written into `mask` (resized to the image): 1 where the pixel took `index`.
void fill_layer_mask(const QuantizedPixels& quantized, std::uint8_t index,
                     std::vector<std::uint8_t>& mask);

}  // namespace detail

// Traces the image into one layer of filled outlines per kept colour.  Validates the settings
// (defaults when none are given) before touching the file; throws std::invalid_argument for
// bad settings and std::runtime_error for unreadable images.  Preprocessing, when given,
// flattens each channel before quantisation (colour tracing uses no threshold, so the
// report's threshold stays unset).  Throws ColorTraceTooComplex, before any layer is traced,
// when the layers together pass the limits (see color_limits.h).  With fit's shared_borders
// the layers are traced from one label image and every border between two of them is
// simplified once (shared_borders.h), so neighbouring layers meet exactly; keep_thin_strokes
// reaches every layer's stages.
ColorTraceResult trace_image_color(
    const std::filesystem::path& image_path,
    const std::optional<TraceSettings>& settings = std::nullopt,
    const std::optional<PreprocessSettings>& preprocess = std::nullopt,
    const ColorTraceLimits& limits = {}, const FitOptions& fit = {});

}  // namespace quorlin::image_trace
