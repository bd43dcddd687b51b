// Preprocessing of photos and scans before the threshold: evening out uneven lighting by
// dividing the image by an estimate of its paper background, and choosing the threshold
// from the histogram.  One record holds the options, declared like the trace settings.
//
// Background estimate: the paper is the light side, so a closing (grey maximum, then
// minimum, over a square of the radius, the minimum continuing past the image with its edge
// values) wipes out ink narrower than the radius, and a box blur of the same radius smooths
// what remains; the lower of the closing and its blur is the estimate.  Both run on a copy reduced
// by an integer factor (a block maximum, itself part of the closing), since the background varies
// slowly; the estimate is brought back to full size by bilinear interpolation.  Maximum and minimum
// filters use the van Herk / Gil-Werman scheme and the blur running sums, so the cost per
// pixel does not grow with the radius.
#pragma once

#include "image_trace/binarize.h"
#include "image_trace/image_io.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quorlin::image_trace {

struct TraceSettings;

// Where the threshold that cuts the mask comes from.
enum class AutoThreshold {
  none,  // the trace settings' threshold
  otsu,  // Otsu's threshold of the (flattened) luminance
};

// "none", "otsu"; parse_auto_threshold is the inverse (empty for any other text).
std::string_view to_text(AutoThreshold choice);
std::optional<AutoThreshold> parse_auto_threshold(std::string_view text);

// Every option with its default; field order is the key order of the JSON form.  The
// defaults change nothing.
struct PreprocessSettings {
  int flatten_radius_px = 0;  // background smoothing radius; 0 = no flattening
  AutoThreshold auto_threshold = AutoThreshold::none;

  // Throws std::invalid_argument with the message of the first broken rule and its value.
  void validate() const;

  // Both fields in field order.
  nlohmann::ordered_json to_dict() const;

  // Known keys take their value, missing keys keep defaults, an unknown key or a value of
  // the wrong JSON type throws std::invalid_argument naming it; the record is validated, a
  // text naming no auto_threshold choice reported in its place among the rules.
  static PreprocessSettings from_dict(const nlohmann::ordered_json& map);

  friend bool operator==(const PreprocessSettings&, const PreprocessSettings&) = default;
};

// Radii above this are refused: a larger background window than a 12-megapixel image's
// half width evens out nothing more.
inline constexpr int kMaxFlattenRadiusPx = 4000;

// What a trace applied: the options and the threshold that cut the (flattened) luminance.
struct PreprocessReport {
  PreprocessSettings applied;
  std::optional<int> threshold;  // the cut used; unset where no threshold is used (colour)

  // The options' map followed by "threshold" (null when unset).
  nlohmann::ordered_json to_dict() const;
};

// The mask of a preprocessed image and what was applied.
struct PreprocessedMask {
  BinaryImage mask;
  PreprocessReport report;
};

// One 8-bit plane (every `step`-th byte of `pixels`, rows of width * step bytes) divided by
// its background estimate in place: v * 255 / background, rounded, at most 255 (the factor
// 255 / background is interpolated between the reduced copy's pixels).  radius
// <= 0 leaves the plane unchanged.
void flatten_plane(std::uint8_t* pixels, int width, int height, int step, int radius_px);

// The image with its background evened out (every channel separately for colour).
void flatten_background(GrayImage& image, int radius_px);
void flatten_background(RgbImage& image, int radius_px);

// luma_601 of every pixel.
GrayImage luminance(const RgbImage& image);

// Otsu's threshold of the luminance: the cut t (foreground v <= t) that maximises the
// between-class variance of the histogram; the lowest such t wins ties.  An image of one
// value gives that value.
int otsu_threshold(const GrayImage& image);

// The luminance flattened as asked, the threshold chosen as asked (settings.threshold for
// none), and the mask cut with it and settings.invert.
PreprocessedMask binarize_preprocessed(GrayImage grey, const TraceSettings& settings,
                                       const PreprocessSettings& preprocess);

PreprocessedMask binarize_preprocessed_file(const std::filesystem::path& path,
                                            const TraceSettings& settings,
                                            const PreprocessSettings& preprocess);

}  // namespace quorlin::image_trace
