/*
 * Renders photos of a white sheet whose corners are known beforehand and checks that
 * detect_sheet_corners places them within two pixels, under a shadow as well, and reports nothing
 * where no sheet lies. photo() builds a picture in a fixed order: background, warped paper, uneven
 * light, blur, noise, then bytes. One generator seeded from the case goes to backdrop() first and
 * sheet() second, so a case has the same background with and without its paper. The tests share
 * one table of cases, and the last sends a picture through a PNG file.
 */
#include "image_trace/sheet_corners.h"

#include "common/file_io.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

namespace quorlin::image_trace {
namespace {

constexpr int kPhotoWidth = 1000;
constexpr int kPhotoHeight = 750;

// Background kinds of the generated photos.
enum class Backdrop { WoodGrain, Fabric, Clutter };

struct PhotoCase {
  const char* name;
  std::array<Point, 4> truth;  // TL, TR, BR, BL of the sheet in continuous coordinates
  Backdrop backdrop;
  double light_left;   // lighting factor at the left edge (1 at the right)
  double noise_sigma;  // grey levels
  double blur_sigma;   // pixels
  unsigned seed;
};

// Grey values stay floats here, so that light, blur and noise can act on them before anything is
// rounded or clipped to bytes.
cv::Mat backdrop(Backdrop kind, std::mt19937& random) {
  cv::Mat out(kPhotoHeight, kPhotoWidth, CV_32F);
  std::uniform_real_distribution<double> u(0, 1);
  const double phase = u(random) * 6;
  for (int y = 0; y < out.rows; ++y)
    for (int x = 0; x < out.cols; ++x) {
      double v = 110;
      // Wood grain stays within 110 plus or minus 35, so 75 to 145. The other kinds lie between 92
      // and 140, a ripple over a checkerboard of 9 pixel squares. Both are well below the paper's
      // 238.
      if (kind == Backdrop::WoodGrain)
        v += 25 * std::sin(y * 0.09 + 4 * std::sin(x * 0.006 + phase)) + 10 * std::sin(x * 0.31);
      else
        v += 18 * std::sin(x * 0.7 + phase) * std::sin(y * 0.7) + 12 * ((x / 9 + y / 9) % 2);
      out.at<float>(y, x) = static_cast<float>(v);
    }
  // Clutter has the fabric texture from the branch above under its discs. Their radii run from 10
  // to 60 and their greys from 40 to 190, so even the brightest is darker than blank paper.
  if (kind == Backdrop::Clutter)
    for (int i = 0; i < 25; ++i)
      cv::circle(
          out,
          {static_cast<int>(u(random) * kPhotoWidth), static_cast<int>(u(random) * kPhotoHeight)},
          static_cast<int>(10 + u(random) * 50), cv::Scalar(40 + u(random) * 150), cv::FILLED,
          cv::LINE_AA);
  return out;
}

// A white sheet (420 x 594) with a frame, a circle and lines of handwriting-like strokes.
cv::Mat sheet(std::mt19937& random) {
  cv::Mat out(594, 420, CV_32F, cv::Scalar(238));
  std::uniform_real_distribution<double> u(0, 1);
  cv::rectangle(out, {40, 40}, {380, 554}, cv::Scalar(30), 3, cv::LINE_AA);
  cv::circle(out, {210, 200}, 90, cv::Scalar(25), 4, cv::LINE_AA);
  // Eight rows of 23 short strokes. The last row starts at y = 508 and wobbles down by at most 7,
  // so the writing stays inside the frame, whose lower edge is at 554.
  for (int line = 0; line < 8; ++line)
    for (int x = 70; x < 340; x += 12) {
      const int y = 340 + line * 24;
      cv::line(out, {x, y + static_cast<int>(u(random) * 8)},
               {x + 8, y + static_cast<int>(u(random) * 8)}, cv::Scalar(40), 2, cv::LINE_AA);
    }
  return out;
}

// The sheet warped onto the backdrop so that its outline lands on `truth`, then uneven
// light, blur and noise, as a phone photo would show it.
// shadow: a hard band at `shadow` of the light crossing the photo from top to bottom through
// its middle, as an arm or a lamp casts it.
GrayImage photo(const PhotoCase& c, bool with_sheet = true, double shadow = 1.0) {
  std::mt19937 random(c.seed);
  cv::Mat image = backdrop(c.backdrop, random);
  if (with_sheet) {
    const cv::Mat paper = sheet(random);
    // Same corner order as PhotoCase::truth, since point i of one is paired with point i of the
    // other.
    const cv::Point2f src[4] = {{0, 0}, {420, 0}, {420, 594}, {0, 594}};
    cv::Point2f dst[4];
    for (int i = 0; i < 4; ++i)
      dst[i] = {static_cast<float>(c.truth[i].x), static_cast<float>(c.truth[i].y)};
    // Continuous coordinates put pixel centres at i + 0.5, OpenCV at i.
    const cv::Matx33d h = cv::getPerspectiveTransform(src, dst);
    // The transform is wrapped in two half-pixel shifts. If h merely doubled sizes, paper pixel 0
    // would have its centre at 0.5, land on 1.0 and so get index 0.5; using h directly would give
    // 0 and put the outline half a pixel off the truth.
    const cv::Matx33d to_index(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
    const cv::Matx33d from_index(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
    const cv::Matx33d m = to_index * h * from_index;
    cv::Mat warped, coverage;
    cv::warpPerspective(paper, warped, m, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    // A sheet of ones warped the same way gives the share of each photo pixel that the paper
    // covers.
    cv::warpPerspective(cv::Mat(paper.size(), CV_32F, cv::Scalar(1)), coverage, m, image.size(),
                        cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    // warped has already faded towards the zero border by the same share, so it is added without a
    // factor. A pixel covered by a quarter, over a background of 100, becomes 75 + 59.5 = 134.5.
    image = image.mul(1 - coverage) + warped;
  }
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x) {
      // With light_left 0.6 the photo's middle gets 0.6 + 0.2 - 0.05 = 0.75, which turns paper of
      // 238 into 178.5.
      double light = c.light_left + (1 - c.light_left) * x / image.cols - 0.1 * y / image.rows;
      // The band leans: its centre is at x = 350 in the top row and x = 500 at y = 375. The
      // default shadow of 1 leaves the light unchanged.
      if (std::abs(x - 0.4 * y - 350) < 110) light *= shadow;
      image.at<float>(y, x) *= static_cast<float>(light);
    }
  // The blur follows the light so that the band's edges soften too, and comes before the noise,
  // which stays sharp from pixel to pixel. The empty size lets OpenCV derive the kernel from the
  // sigma.
  cv::GaussianBlur(image, image, cv::Size(0, 0), c.blur_sigma);
  cv::Mat noise(image.size(), CV_32F);
  cv::randn(noise, 0, c.noise_sigma);
  image += noise;
  cv::Mat bytes;
  // Rounds and clamps to 0..255, which catches values the noise pushed outside.
  image.convertTo(bytes, CV_8U);
  GrayImage out{bytes.cols, bytes.rows, {}};
  out.pixels.assign(bytes.datastart, bytes.dataend);
  return out;
}

// Corners keep the order TL, TR, BR, BL of the unturned rectangle. As y grows downwards, a
// positive angle turns clockwise on screen: rotated(500, 380, 420, 560, 20) puts its first corner
// at about (398.4, 45.1).
std::array<Point, 4> rotated(double cx, double cy, double w, double h, double degrees) {
  const double a = degrees * M_PI / 180;
  std::array<Point, 4> q;
  const double xs[] = {-w / 2, w / 2, w / 2, -w / 2};
  const double ys[] = {-h / 2, -h / 2, h / 2, h / 2};
  for (int i = 0; i < 4; ++i)
    q[i] = {cx + xs[i] * std::cos(a) - ys[i] * std::sin(a),
            cy + xs[i] * std::sin(a) + ys[i] * std::cos(a)};
  return q;
}

// Every outline lies inside the 1000 x 750 photo. Its proportions need not match the paper, which
// is stretched to fit.
const PhotoCase kCases[] = {
    {"mild tilt",
     {{{220, 90}, {780, 110}, {800, 680}, {200, 660}}},
     Backdrop::WoodGrain,
     0.6,
     4,
     1.0,
     1},
    {"strong perspective",
     {{{330, 95}, {690, 120}, {905, 700}, {95, 690}}},
     Backdrop::Fabric,
     0.7,
     6,
     1.3,
     2},
    {"turned 20 degrees", rotated(500, 380, 420, 560, 20), Backdrop::Clutter, 0.55, 5, 1.2, 3},
    {"turned -35 degrees", rotated(520, 370, 380, 470, -35), Backdrop::WoodGrain, 0.8, 6, 1.5, 4},
    {"small sheet",
     {{{380, 270}, {630, 280}, {620, 500}, {370, 490}}},
     Backdrop::Clutter,
     0.65,
     5,
     1.0,
     5},
    {"near the edges",
     {{{18, 22}, {975, 12}, {985, 735}, {12, 728}}},
     Backdrop::Fabric,
     0.6,
     4,
     1.2,
     6},
    {"landscape, dim",
     {{{120, 200}, {880, 150}, {900, 600}, {100, 640}}},
     Backdrop::WoodGrain,
     0.45,
     7,
     1.4,
     7},
};

TEST(SheetCorners, FindsTheSheetWithinTwoPixelsInGeneratedPhotos) {
  for (const PhotoCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::optional<SheetCorners> found = detect_sheet_corners(photo(c));
    ASSERT_TRUE(found.has_value());
    // Corners are compared index by index, so the right four points in another order fail.
    for (int i = 0; i < 4; ++i) {
      const double error =
          std::hypot(found->corners[i].x - c.truth[i].x, found->corners[i].y - c.truth[i].y);
      EXPECT_LE(error, 2.0) << "corner " << i << " at " << found->corners[i].x << ", "
                            << found->corners[i].y;
    }
    EXPECT_GE(found->confidence, kMinSheetConfidence);
    EXPECT_LE(found->confidence, 1.0);
  }
}

TEST(SheetCorners, AShadowBandAcrossTheSheetHidesNeitherItNorItsCorners) {
  for (const PhotoCase& c : kCases) {
    // At 0.45 the paper in the band drops to about 107 before the other light, below the
    // background's middle grey of 110 outside it, so brightness alone no longer separates the two.
    for (double shadow : {0.6, 0.45}) {
      SCOPED_TRACE(std::string(c.name) + ", shadow " + std::to_string(shadow));
      const std::optional<SheetCorners> found = detect_sheet_corners(photo(c, true, shadow));
      ASSERT_TRUE(found.has_value());
      double worst = 0.0;
      for (int i = 0; i < 4; ++i)
        worst = std::max(worst, std::hypot(found->corners[i].x - c.truth[i].x,
                                           found->corners[i].y - c.truth[i].y));
      EXPECT_LE(worst, 2.0) << "confidence " << found->confidence;
      EXPECT_GE(found->confidence, kMinSheetConfidence);
    }
  }
}

TEST(SheetCorners, FindsNothingInPhotosWithoutASheet) {
  for (const PhotoCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(detect_sheet_corners(photo(c, false)).has_value());
  }
  // Pictures with no contrast at all, one of them just 4 x 4, must give an empty result and not an
  // exception.
  GrayImage flat{200, 150, std::vector<std::uint8_t>(200 * 150, 128)};
  EXPECT_FALSE(detect_sheet_corners(flat).has_value());
  GrayImage tiny{4, 4, std::vector<std::uint8_t>(16, 255)};
  EXPECT_FALSE(detect_sheet_corners(tiny).has_value());
}

TEST(SheetCorners, ReadsImageFiles) {
  // The process id keeps test runs that overlap in time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("quorlin_sheet_corners_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const PhotoCase& c = kCases[0];
  common::write_file_atomic(dir / "photo.png", encode_png(photo(c)));
  const std::optional<SheetCorners> found = detect_sheet_corners_file(dir / "photo.png");
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(found->corners[2].x, c.truth[2].x, 2.0);
  // A file that can't be read is an error, unlike a readable photo without a sheet, which gives an
  // empty optional.
  EXPECT_THROW(detect_sheet_corners_file(dir / "missing.png"), std::runtime_error);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorlin::image_trace
