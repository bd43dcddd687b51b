// Perspective correction: homography solve, output size, bicubic resampling through the
// homography, and dimension checks on the corrected image.
#include "image_trace/perspective.h"

#include "common/number_text.h"

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace quorlin::image_trace {

namespace {

constexpr const char* kSingularMessage =
    "Cannot solve for a perspective transform from these points (degenerate/collinear corners?)";

void require_finite(const Points& points) {
  for (const Point& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      throw std::invalid_argument("Corner coordinates must be finite numbers");
}

void require_four_corners(const Points& corners) {
  if (corners.size() != 4)
    throw std::invalid_argument("Expected 4 corners (TL, TR, BR, BL), got " +
                                std::to_string(corners.size()));
  require_finite(corners);
}

double distance(const Point& p, const Point& q) { return std::hypot(q.x - p.x, q.y - p.y); }

// Rounds half-even and keeps at least 1; lengths beyond any image size are refused rather
// than overflowing the integer.
long long rounded_side(double length) {
  double rounded = std::max(1.0, std::nearbyint(length));
  if (!(rounded < 4.0e18)) throw std::invalid_argument("Corners are too far apart");
  return static_cast<long long>(rounded);
}

}  // namespace

namespace detail {

std::vector<double> solve_linear_system(const std::vector<std::vector<double>>& rows,
                                        const std::vector<double>& right_hand_side) {
  const std::size_t n = rows.size();
  if (right_hand_side.size() != n)
    throw std::invalid_argument("linear system: right-hand side has the wrong length");
  std::vector<std::vector<double>> m(n);
  for (std::size_t r = 0; r < n; ++r) {
    if (rows[r].size() != n) throw std::invalid_argument("linear system: matrix is not square");
    m[r] = rows[r];
    m[r].push_back(right_hand_side[r]);
  }
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < n; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    if (std::fabs(m[pivot][col]) < 1e-12) throw std::invalid_argument(kSingularMessage);
    std::swap(m[pivot], m[col]);
    const double pivot_value = m[col][col];
    for (double& v : m[col]) v /= pivot_value;
    for (std::size_t r = 0; r < n; ++r) {
      if (r == col || m[r][col] == 0) continue;
      const double factor = m[r][col];
      for (std::size_t k = 0; k <= n; ++k) m[r][k] -= factor * m[col][k];
    }
  }
  std::vector<double> solution(n);
  for (std::size_t r = 0; r < n; ++r) solution[r] = m[r][n];
  return solution;
}

}  // namespace detail

Point Homography::apply(const Point& point) const {
  double w = g * point.x + h * point.y + 1.0;
  if (std::fabs(w) < 1e-9) w = w < 0 ? -1e-9 : 1e-9;
  return {(a * point.x + b * point.y + c) / w, (d * point.x + e * point.y + f) / w};
}

std::array<double, 8> Homography::coeffs() const { return {a, b, c, d, e, f, g, h}; }

Homography compute_homography(const Points& src, const Points& dst) {
  if (src.size() != 4 || dst.size() != 4) {
    throw std::invalid_argument("compute_homography needs exactly 4 point pairs, got " +
                                std::to_string(src.size()) + " src / " +
                                std::to_string(dst.size()) + " dst");
  }
  require_finite(src);
  require_finite(dst);
  std::vector<std::vector<double>> rows;
  std::vector<double> rhs;
  for (std::size_t i = 0; i < 4; ++i) {
    const double x = src[i].x, y = src[i].y, X = dst[i].x, Y = dst[i].y;
    rows.push_back({x, y, 1, 0, 0, 0, -x * X, -y * X});
    rhs.push_back(X);
    rows.push_back({0, 0, 0, x, y, 1, -x * Y, -y * Y});
    rhs.push_back(Y);
  }
  std::vector<double> s = detail::solve_linear_system(rows, rhs);
  return Homography{s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]};
}

std::pair<long long, long long> suggest_output_size(const Points& corners) {
  require_four_corners(corners);
  const Point& tl = corners[0];
  const Point& tr = corners[1];
  const Point& br = corners[2];
  const Point& bl = corners[3];
  const double top = distance(tl, tr), bottom = distance(bl, br);
  const double left = distance(tl, bl), right = distance(tr, br);
  return {rounded_side(std::max(top, bottom)), rounded_side(std::max(left, right))};
}

RgbImage warp_perspective(const RgbImage& image, const Points& corners, long long output_width,
                          long long output_height) {
  require_four_corners(corners);
  if (output_width < 1 || output_height < 1)
    throw std::invalid_argument("Output size must be at least 1x1 pixels");
  if (output_width > kMaxImagePixels / output_height)
    throw std::invalid_argument("Output size " + std::to_string(output_width) + "x" +
                                std::to_string(output_height) + " is too large");
  const double W = static_cast<double>(output_width);
  const double H = static_cast<double>(output_height);
  // Output coordinates to source coordinates: the direction inverse-map resampling wants.
  const Homography map = compute_homography({{0, 0}, {W, 0}, {W, H}, {0, H}}, corners);

  // Our coordinates put pixel centres at i + 0.5; OpenCV puts them at i.  Shift into the
  // continuous frame, apply the map, and shift back: M = T(-0.5) * H * T(+0.5).
  const double r0[3] = {map.a, map.b, 0.5 * map.a + 0.5 * map.b + map.c};
  const double r1[3] = {map.d, map.e, 0.5 * map.d + 0.5 * map.e + map.f};
  const double r2[3] = {map.g, map.h, 0.5 * map.g + 0.5 * map.h + 1.0};
  cv::Matx33d m(r0[0] - 0.5 * r2[0], r0[1] - 0.5 * r2[1], r0[2] - 0.5 * r2[2], r1[0] - 0.5 * r2[0],
                r1[1] - 0.5 * r2[1], r1[2] - 0.5 * r2[2], r2[0], r2[1], r2[2]);

  RgbImage out;
  out.width = static_cast<int>(output_width);
  out.height = static_cast<int>(output_height);
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);

  // OpenCV's resampler holds source positions in 16-bit integers and can't reach past
  // 32767 pixels.  When the map has no horizon across the output rectangle, every output
  // pixel samples inside the picked quadrilateral, so only its bounding box plus the bicubic
  // neighbourhood is handed over; the result is the same as resampling the whole photo.
  int x0 = 0, y0 = 0, x1 = image.width, y1 = image.height;
  // w is affine and 1 at the origin: positive at the other three corners means positive
  // over the whole rectangle.
  const bool no_horizon =
      map.g * W + 1.0 > 0 && map.g * W + map.h * H + 1.0 > 0 && map.h * H + 1.0 > 0;
  if (no_horizon) {
    double min_x = corners[0].x, max_x = corners[0].x, min_y = corners[0].y, max_y = corners[0].y;
    for (const Point& p : corners) {
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
    auto clamp_to = [](double v, int limit) {
      return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    x0 = clamp_to(std::floor(min_x) - 3, image.width);
    x1 = clamp_to(std::ceil(max_x) + 4, image.width);
    y0 = clamp_to(std::floor(min_y) - 3, image.height);
    y1 = clamp_to(std::ceil(max_y) + 4, image.height);
  }
  constexpr int kMaxResampleSide = 32000;
  if (x1 - x0 > kMaxResampleSide || y1 - y0 > kMaxResampleSide)
    throw std::invalid_argument("The picked area is too large to resample (more than " +
                                std::to_string(kMaxResampleSide) + " pixels across)");
  if (x0 < x1 && y0 < y1) {
    const cv::Mat photo(image.height, image.width, CV_8UC3,
                        const_cast<std::uint8_t*>(image.pixels.data()));
    const cv::Mat src = photo(cv::Rect(x0, y0, x1 - x0, y1 - y0));
    for (int k = 0; k < 3; ++k) {
      m(0, k) -= x0 * m(2, k);
      m(1, k) -= y0 * m(2, k);
    }
    cv::Mat dst(out.height, out.width, CV_8UC3, out.pixels.data());
    // Neighbours beyond the edge repeat the edge pixel, so pixels inside the photo are not
    // darkened by the fill; the fill is applied below by source position.
    cv::warpPerspective(src, dst, m, dst.size(), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                        cv::BORDER_REPLICATE);
  }

  const double src_w = image.width, src_h = image.height;
  // Without a horizon the output is the convex quadrilateral of the corners; when they all
  // lie on the photo, every pixel centre samples strictly inside it and nothing is filled.
  bool corners_on_photo = no_horizon;
  for (const Point& p : corners)
    corners_on_photo = corners_on_photo && p.x >= 0 && p.x <= src_w && p.y >= 0 && p.y <= src_h;
  if (corners_on_photo) return out;
  for (int y = 0; y < out.height; ++y) {
    std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(y) * out.width * 3;
    const double cy = y + 0.5;
    for (int x = 0; x < out.width; ++x) {
      const Point p = map.apply({x + 0.5, cy});
      if (!(p.x >= 0 && p.x < src_w && p.y >= 0 && p.y < src_h)) {
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 0;
      }
    }
  }
  return out;
}

RgbImage correct_perspective_file(const std::filesystem::path& image_path, const Points& corners,
                                  std::optional<long long> output_width,
                                  std::optional<long long> output_height) {
  RgbImage image = load_rgb_image(image_path);
  if (!output_width || !output_height) {
    auto [w, h] = suggest_output_size(corners);
    output_width = w;
    output_height = h;
  }
  return warp_perspective(image, corners, *output_width, *output_height);
}

DimensionCheck check_dimension(const Point& p1, const Point& p2, double expected_mm,
                               double scale_mm_per_px, double warning_threshold_pct,
                               const std::string& label) {
  DimensionCheck check;
  check.label = label;
  check.measured_px = distance(p1, p2);
  check.measured_mm = check.measured_px * scale_mm_per_px;
  check.expected_mm = expected_mm;
  check.error_mm = check.measured_mm - expected_mm;
  check.error_pct = expected_mm > 0 ? std::fabs(check.error_mm / expected_mm * 100.0) : 0.0;
  check.warning = check.error_pct > warning_threshold_pct;
  return check;
}

bool DimensionCheck::finite() const {
  return std::isfinite(measured_px) && std::isfinite(measured_mm) && std::isfinite(expected_mm) &&
         std::isfinite(error_mm) && std::isfinite(error_pct);
}

nlohmann::ordered_json DimensionCheck::to_dict() const {
  nlohmann::ordered_json j;
  j["label"] = label;
  j["measured_px"] = common::round_half_even(measured_px, 3);
  j["measured_mm"] = common::round_half_even(measured_mm, 3);
  j["expected_mm"] = common::round_half_even(expected_mm, 3);
  j["error_mm"] = common::round_half_even(error_mm, 3);
  j["error_pct"] = common::round_half_even(error_pct, 2);
  j["warning"] = warning;
  return j;
}

}  // namespace quorlin::image_trace
