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
  int flatten_radius_px = 0;  // background smoothing radius; 0 = no flattening (photo: chosen)
  AutoThreshold auto_threshold = AutoThreshold::none;
  // The image is a photo: the lighting is estimated from paper pixels only (and always evened
  // out, with a radius chosen from the image when flatten_radius_px is 0), and shapes are
  // recognised by fitting (photo_recognition of recognize.h) instead of by vertex count.
  bool photo = false;
  // Foreground specks smaller than this are erased before tracing, in mm² at the settings'
  // scale (no effect without one); 0 = off.
  double speck_area_mm2 = 0.0;

  // Throws std::invalid_argument with the message of the first broken rule and its value.
  void validate() const;

  // The fields in field order; photo and speck_area_mm2 only when set, so that the replies of
  // the options before them stay as they were.
  nlohmann::ordered_json to_dict() const;

  // The radius the flattening uses on a width x height image: flatten_radius_px, or for a
  // photo without one kPhotoRadiusShare of the shorter side (at least 4 px); 0 = none.
  int flatten_radius_for(int width, int height) const;

  // speck_area_mm2 in whole pixels at scale_mm_per_px (rounded up); 0 when off or unscaled.
  int speck_min_pixels(double scale_mm_per_px) const;

  // Known keys take their value, missing keys keep defaults, an unknown key or a value of
  // the wrong JSON type throws std::invalid_argument naming it; the record is validated, a
  // text naming no auto_threshold choice reported in its place among the rules.
  static PreprocessSettings from_dict(const nlohmann::ordered_json& map);

  friend bool operator==(const PreprocessSettings&, const PreprocessSettings&) = default;
};

// Radii above this are refused: a larger background window than a 12-megapixel image's
// half width evens out nothing more.
inline constexpr int kMaxFlattenRadiusPx = 4000;

// Speck areas above this are refused: a square centimetre is a shape, not grain.
inline constexpr double kMaxSpeckAreaMm2 = 100.0;

// The photo radius: a paper estimate this local follows a shadow's edge, and ink is excluded
// rather than smoothed away, so it need not be wider than the widest filled shape.
inline constexpr double kPhotoRadiusShare = 1.0 / 100.0;

// What a trace applied: the options and the threshold that cut the (flattened) luminance.
struct PreprocessReport {
  PreprocessSettings applied;
  std::optional<int> threshold;  // the cut used; unset where no threshold is used (colour)
  std::optional<int> flatten_radius_px =
      std::nullopt;  // photo: the radius used, when it was chosen
  std::optional<int> specks_removed =
      std::nullopt;  // speck filter: specks erased; unset when it is off
  std::optional<double> speck_area_removed_mm2 = std::nullopt;  // speck filter: their total area

  // The options' map followed by "threshold" (null when unset) and the set ones of the rest.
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

// The paper estimate of a photo, one plane as in flatten_plane.  Ink is what lies clearly
// below the brightest pixel within the radius (a third of the way from the ink's mean ratio
// to the paper's, the classes of Otsu's cut of the ratio): a rim
// as wide as the radius along the inside of every shape, and all of a thinner one.  The inside
// of a wide filled shape passes for paper there, but it is enclosed by its own rim, so paper is
// what is not ink and is reached from the image's border without crossing ink; a shadow
// reaches the border and counts.  The estimate is the mean of the paper pixels around each
// pixel, over the smallest of the radius, twice it, four times it, ... that holds enough paper;
// a second pass finds ink and paper again against that estimate, which follows a shadow's
// edge (the brightest pixel runs past it into the shadow) and inside a filled shape is the
// paper's brightness around it, so that paper enclosed by ink counts without being reached
// from the border there, and takes the mean once more, over half the radius.
// The plane is divided by that estimate as in flatten_plane.  radius <= 0 changes nothing.
void flatten_paper_plane(std::uint8_t* pixels, int width, int height, int step, int radius_px);

// The image flattened as the options ask (photo: the paper estimate at flatten_radius_for);
// the radius used, 0 when none.
int flatten_as_asked(GrayImage& image, const PreprocessSettings& preprocess);
int flatten_as_asked(RgbImage& image, const PreprocessSettings& preprocess);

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
