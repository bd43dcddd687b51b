// Perspective correction: the projective map between a picked quadrilateral and an output
// rectangle, resampling a photo through it, and checking measured lengths against known
// ones.  Corner lists are always top left, top right, bottom right, bottom left (TL, TR,
// BR, BL) in the photo's continuous pixel coordinates.
#pragma once

#include "image_trace/contours.h"
#include "image_trace/image_io.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorlin::image_trace {

// (x, y) -> ((a x + b y + c) / w, (d x + e y + f) / w) with w = g x + h y + 1.
struct Homography {
  double a = 1.0, b = 0.0, c = 0.0;
  double d = 0.0, e = 1.0, f = 0.0;
  double g = 0.0, h = 0.0;

  // The mapped point; |w| below 1e-9 is replaced by 1e-9 with the sign of w (zero counting
  // as positive), so points on the horizon map far away instead of to infinity.
  Point apply(const Point& point) const;

  // (a, b, c, d, e, f, g, h).
  std::array<double, 8> coeffs() const;
};

// One measured-against-expected length.
struct DimensionCheck {
  std::string label;         // the caller's name for the measurement
  double measured_px = 0.0;  // distance between the two points, pixels
  double measured_mm = 0.0;  // measured_px times the scale
  double expected_mm = 0.0;  // the known real length
  double error_mm = 0.0;     // measured_mm - expected_mm, signed
  double error_pct = 0.0;    // |error| in per cent of expected_mm; 0 when expected_mm <= 0
  bool warning = false;      // error_pct above the threshold

  // True when every number above is finite (points far apart or a tiny expected length can
  // overflow the lengths and the error).
  bool finite() const;

  // Map form, keys in field order; lengths rounded to 3 places, error_pct to 2.
  nlohmann::ordered_json to_dict() const;
};

// The homography that maps each src point to the dst point at the same position.  Throws
// std::invalid_argument when either list doesn't hold exactly four points or a coordinate
// is not finite, and when the points make the system singular (e.g. four on one line).
Homography compute_homography(const Points& src, const Points& dst);

// (width, height): the longer of top and bottom, the longer of left and right, each rounded
// half-even and at least 1.  Throws std::invalid_argument unless there are four finite
// corners.
std::pair<long long, long long> suggest_output_size(const Points& corners);

// The photo resampled so that the quadrilateral of corners fills an output_width x
// output_height image (bicubic; output pixels whose source lies outside the photo are
// black).  Throws std::invalid_argument for bad corners, a size below 1 x 1 or above the
// image-size limit.
RgbImage warp_perspective(const RgbImage& image, const Points& corners, long long output_width,
                          long long output_height);

// Opens the image file and corrects it; unless both sizes are given, both come from
// suggest_output_size.  Unreadable files throw the image decoder's error unchanged.
RgbImage correct_perspective_file(const std::filesystem::path& image_path, const Points& corners,
                                  std::optional<long long> output_width = std::nullopt,
                                  std::optional<long long> output_height = std::nullopt);

DimensionCheck check_dimension(const Point& p1, const Point& p2, double expected_mm,
                               double scale_mm_per_px, double warning_threshold_pct = 5.0,
                               const std::string& label = "");

namespace detail {

// Gauss-Jordan elimination with partial pivoting (first row wins ties) on a copy of the
// square system; throws std::invalid_argument when a pivot is below 1e-12.
std::vector<double> solve_linear_system(const std::vector<std::vector<double>>& rows,
                                        const std::vector<double>& right_hand_side);

}  // namespace detail

}  // namespace quorlin::image_trace
