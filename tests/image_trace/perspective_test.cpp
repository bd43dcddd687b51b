/*
 * Checks the path from four photo corners to a rectified image: compute_homography solves a linear
 * system for the map from output rectangle to photo, warp_perspective samples the photo through
 * such a map, and correct_perspective_file adds reading the image and choosing the output size.
 * Corners go top left, top right, bottom right, bottom left, and coordinates count from pixel
 * edges, so pixel x has its centre at x + 0.5. Many photos are seeded noise or plain white, so the
 * expected output can be cut from the input or written down directly. The last tests compare a
 * measured length with an expected one.
 */
#include "image_trace/perspective.h"

#include "common/file_io.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

namespace quorlin::image_trace {
namespace {

// Turns the outcome of a call into text so that EXPECT_EQ can check a whole message; a call that
// does not throw yields "(no error)", which then shows up as a plain mismatch.
std::string error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

const std::string kSingular =
    "Cannot solve for a perspective transform from these points (degenerate/collinear corners?)";

// A photo whose every pixel differs from its neighbours, so shifts and flips show.
RgbImage noise_image(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  RgbImage image{width, height,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (auto& v : image.pixels) v = static_cast<std::uint8_t>(rng());
  return image;
}

// Cuts out the rectangle that a warp at unchanged scale should reproduce. There is no bounds
// check, so the rectangle must lie within the image.
RgbImage crop(const RgbImage& image, int x0, int y0, int width, int height, bool mirror = false) {
  RgbImage out{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int sx = mirror ? x0 + width - 1 - x : x0 + x;
      for (int c = 0; c < 3; ++c)
        out.pixels.push_back(
            image.pixels[(static_cast<std::size_t>(y0 + y) * image.width + sx) * 3 + c]);
    }
  return out;
}

TEST(ComputeHomography, RectangleToRectangleIsScaleAndShift) {
  struct Case {
    Points corners;
    double w, h;
    std::array<double, 8> expected;
  };
  // The expected values are a to h in x' = (ax + by + c) / (gx + hy + 1) and y' = (dx + ey + f) /
  // (gx + hy + 1). In the second case output x = 200 goes to 0.5 * 200 + 10 = 110, the right side
  // of the photo rectangle.
  const Case cases[] = {
      {{{0, 0}, {100, 0}, {100, 50}, {0, 50}}, 100, 50, {1, 0, 0, 0, 1, 0, 0, 0}},
      {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}, 200, 100, {0.5, 0, 10, 0, 0.5, 20, 0, 0}},
      {{{100, 0}, {0, 0}, {0, 50}, {100, 50}}, 100, 50, {-1, 0, 100, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Homography hm = compute_homography({{0, 0}, {c.w, 0}, {c.w, c.h}, {0, c.h}}, c.corners);
    auto k = hm.coeffs();
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(k[i], c.expected[i], 1e-12) << "coefficient " << i;
  }
}

TEST(ComputeHomography, MapsEachSourcePointOntoItsTarget) {
  const Points src = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
  const Points quads[] = {
      {{31.5, 12}, {600, 40}, {580, 470.25}, {12, 430}},
      {{100, 100}, {300, 90}, {420, 500}, {-80, 470}},
  };
  for (const Points& dst : quads) {
    Homography hm = compute_homography(src, dst);
    for (int i = 0; i < 4; ++i) {
      Point p = hm.apply(src[i]);
      EXPECT_NEAR(p.x, dst[i].x, 1e-8);
      EXPECT_NEAR(p.y, dst[i].y, 1e-8);
    }
  }
  // Two equal corners make a degenerate map, but one that can still be solved for.
  EXPECT_NO_THROW(compute_homography(src, {{0, 0}, {0, 0}, {10, 10}, {0, 10}}));
}

TEST(ComputeHomography, BadPointListsFailWithTheirMessages) {
  const Points four = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const double nan = std::nan("");
  struct Case {
    Points src, dst;
    std::string message;
  };
  // The message names the source count first. Collinear or coincident corners fail in the solve,
  // whereas a NaN or an infinity gets a message of its own.
  const Case cases[] = {
      {{{0, 0}, {1, 0}, {1, 1}},
       four,
       "compute_homography needs exactly 4 point pairs, got 3 src / 4 dst"},
      {four,
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 2}},
       "compute_homography needs exactly 4 point pairs, got 4 src / 5 dst"},
      {four, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, kSingular},
      {four, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, kSingular},
      {four, {{0, 0}, {1, nan}, {1, 1}, {0, 1}}, "Corner coordinates must be finite numbers"},
      {four, {{0, 0}, {INFINITY, 0}, {1, 1}, {0, 1}}, "Corner coordinates must be finite numbers"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of([&] { compute_homography(c.src, c.dst); }), c.message);
}

TEST(HomographyApply, GuardsAgainstTheHorizon) {
  const Homography hm{1, 0, 0, 0, 1, 0, 1, 0};  // w = x + 1
  struct Case {
    Point in, out;
  };
  // Near w = 0 the divisor is held 1e-9 away from zero with its sign kept: w = -1e-12 becomes
  // -1e-9, so a point just past the horizon lands on the opposite side from one on it. At x = 1, w
  // = 2 is used as it is.
  const Case cases[] = {
      {{1, 4}, {0.5, 2}},
      {{-1, 2}, {-1 / 1e-9, 2 / 1e-9}},  // w == 0 counts as positive
      {{-1 - 1e-12, 1}, {(-1 - 1e-12) / -1e-9, 1 / -1e-9}},
  };
  for (const Case& c : cases) {
    Point p = hm.apply(c.in);
    EXPECT_DOUBLE_EQ(p.x, c.out.x);
    EXPECT_DOUBLE_EQ(p.y, c.out.y);
  }
}

TEST(SolveLinearSystem, PivotsAndRejectsSingularSystems) {
  // A zero on the diagonal needs the row swap.
  std::vector<double> x =
      detail::solve_linear_system({{0, 2, 1}, {1, 1, 1}, {2, 0, 3}}, {5, 6, 13});
  // Stops before the elements are read if the size is wrong. The solution 2, 1, 3 checks by hand:
  // 2 * 1 + 3 = 5, 2 + 1 + 3 = 6 and 2 * 2 + 3 * 3 = 13.
  ASSERT_EQ(x.size(), 3u);
  EXPECT_NEAR(x[0], 2, 1e-12);
  EXPECT_NEAR(x[1], 1, 1e-12);
  EXPECT_NEAR(x[2], 3, 1e-12);
  EXPECT_EQ(error_of([] { detail::solve_linear_system({{1, 2}, {2, 4}}, {1, 2}); }), kSingular);
}

TEST(SuggestOutputSize, LongerSidesRoundedHalfEven) {
  struct Case {
    Points corners;
    long long width, height;
  };
  // Width is the longer of the top and bottom sides, height the longer of left and right. Ties go
  // to the even number, so 100.5 gives 100 and 101.5 gives 102. Coincident corners still give 1 by
  // 1 rather than an empty size.
  const Case cases[] = {
      {{{0, 0}, {100.5, 0}, {100.5, 40}, {0, 40}}, 100, 40},
      {{{0, 0}, {101.5, 0}, {101.5, 40.5}, {0, 40.5}}, 102, 40},
      {{{7, 7}, {7, 7}, {7, 7}, {7, 7}}, 1, 1},
      {{{0, 0}, {30, 0}, {40, 30}, {0, 30}}, 40, 32},  // bottom 40, right sqrt(1000)
  };
  for (const Case& c : cases) {
    auto [w, h] = suggest_output_size(c.corners);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  EXPECT_THROW(suggest_output_size({{0, 0}, {1, 0}, {1, 1}}), std::invalid_argument);
  EXPECT_THROW(suggest_output_size({{0, 0}, {1, 0}, {1, INFINITY}, {0, 1}}), std::invalid_argument);
}

TEST(WarpPerspective, AxisAlignedCornersCopyPixelsExactly) {
  const RgbImage photo = noise_image(120, 80, 5);
  struct Case {
    const char* name;
    Points corners;
    RgbImage expected;
  };
  // Each quadrilateral is 100 by 50 like the output, so an output centre such as 0.5 falls on a
  // photo centre such as 10.5 and resampling must return that pixel unblended.
  const Case cases[] = {
      {"identity", {{0, 0}, {100, 0}, {100, 50}, {0, 50}}, crop(photo, 0, 0, 100, 50)},
      {"whole-pixel shift",
       {{10, 20}, {110, 20}, {110, 70}, {10, 70}},
       crop(photo, 10, 20, 100, 50)},
      {"mirror", {{100, 0}, {0, 0}, {0, 50}, {100, 50}}, crop(photo, 0, 0, 100, 50, true)},
  };
  for (const Case& c : cases) {
    RgbImage out = warp_perspective(photo, c.corners, 100, 50);
    EXPECT_EQ(out.width, 100) << c.name;
    EXPECT_EQ(out.height, 50) << c.name;
    EXPECT_TRUE(out.pixels == c.expected.pixels) << c.name;
  }
}

TEST(WarpPerspective, CornersOnThePhotoEdgeLeaveNoBlackPixels) {
  RgbImage white{90, 60, std::vector<std::uint8_t>(90 * 60 * 3, 255)};
  // Samples near the photo's edge need neighbours past it; if those were mixed in as black, the
  // white would turn grey. The diamond touches each side of the photo at one point.
  const Points quads[] = {
      {{0, 0}, {90, 0}, {90, 60}, {0, 60}},
      {{0, 10}, {90, 0}, {80, 60}, {5, 50}},
      {{45, 0}, {90, 30}, {45, 60}, {0, 30}},
  };
  for (const Points& quad : quads) {
    RgbImage out = warp_perspective(white, quad, 37, 23);
    EXPECT_EQ(out.pixels, std::vector<std::uint8_t>(37 * 23 * 3, 255));
  }
}

TEST(WarpPerspective, OutsideThePhotoIsBlackAndInsideIsNotDarkened) {
  RgbImage white{100, 50, std::vector<std::uint8_t>(100 * 50 * 3, 255)};
  // Output positions map to photo positions 50 lower: the centre of column 49 falls at -0.5,
  // outside and black, and that of column 50 at 0.5, the first photo column, which must keep its
  // full 255.
  RgbImage out = warp_perspective(white, {{-50, 0}, {50, 0}, {50, 50}, {-50, 50}}, 100, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(out.pixels[(static_cast<std::size_t>(y) * 100 + x) * 3 + 1], x < 50 ? 0 : 255)
          << x << "," << y;
}

TEST(WarpPerspective, TiltedQuadrilateralSamplesTheRightPlaces) {
  // A photo with a bright square drawn in perspective; rectifying its corners gives a
  // bright output apart from the resampled rim.
  RgbImage photo{200, 200, std::vector<std::uint8_t>(200 * 200 * 3, 0)};
  const Points quad = {{40, 30}, {170, 50}, {160, 180}, {30, 150}};
  // This map runs from the photo to the unit square, the reverse of the warp's direction, so a
  // pixel is inside the quadrilateral when its centre lands within 0 to 1 on both axes.
  Homography to_unit = compute_homography(quad, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) {
      Point u = to_unit.apply({x + 0.5, y + 0.5});
      if (u.x >= 0 && u.x <= 1 && u.y >= 0 && u.y <= 1)
        for (int c = 0; c < 3; ++c)
          photo.pixels[(static_cast<std::size_t>(y) * 200 + x) * 3 + c] = 255;
    }
  RgbImage out = warp_perspective(photo, quad, 64, 64);
  int dark = 0;
  // Three pixels on each side are left out because bright and dark mix there; the sum counts the
  // remaining pixels whose first channel is under 200.
  for (int y = 3; y < 61; ++y)
    for (int x = 3; x < 61; ++x)
      dark += out.pixels[(static_cast<std::size_t>(y) * 64 + x) * 3] < 200;
  EXPECT_EQ(dark, 0);
}

// Enlarging four times, the last output column samples just inside the right edge, and bicubic
// weights reach the column past it: the resampled part of the photo must hold that column.
TEST(WarpPerspective, EnlargingSamplesTheBicubicNeighboursPastTheRightEdge) {
  const RgbImage photo = noise_image(60, 40, 11);
  const Points quad = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  const RgbImage out = warp_perspective(photo, quad, 40, 40);
  // Adding 128 wraps modulo 256, so each value in the column moves by half the range. The change
  // is made on a copy, which leaves the photo intact for the next call.
  auto changed_column = [&](int column) {
    RgbImage copy = photo;
    for (int y = 0; y < copy.height; ++y)
      for (int c = 0; c < 3; ++c) {
        std::uint8_t& v = copy.pixels[(static_cast<std::size_t>(y) * copy.width + column) * 3 + c];
        v = static_cast<std::uint8_t>(v + 128);
      }
    return warp_perspective(copy, quad, 40, 40).pixels;
  };
  // The last output centre, 39.5, maps to 10 + 39.5 / 4 = 19.875, between the centres of columns
  // 19 and 20. Bicubic sampling takes two columns on each side, 18 to 21, so column 21 matters and
  // column 23 does not.
  EXPECT_FALSE(changed_column(21) == out.pixels) << "the column past the right edge was not read";
  EXPECT_TRUE(changed_column(23) == out.pixels) << "a column beyond the bicubic reach was read";
}

TEST(WarpPerspective, ReachesPixelsBeyondSixteenBitPositions) {
  // Positions from 32890 on exceed 32767, the largest signed 16-bit value, and must still be
  // sampled correctly while the quadrilateral covers a small part of the photo. One that spans all
  // 33000 columns is refused.
  const RgbImage photo = noise_image(33000, 4, 3);
  RgbImage out = warp_perspective(photo, {{32890, 0}, {32990, 0}, {32990, 4}, {32890, 4}}, 100, 4);
  EXPECT_TRUE(out.pixels == crop(photo, 32890, 0, 100, 4).pixels);
  EXPECT_THROW(warp_perspective(photo, {{0, 0}, {33000, 0}, {33000, 4}, {0, 4}}, 100, 4),
               std::invalid_argument);
  // Entirely outside the photo: nothing to sample, all black.
  RgbImage outside = warp_perspective(photo, {{-90, 10}, {-10, 10}, {-10, 20}, {-90, 20}}, 8, 2);
  EXPECT_EQ(outside.pixels, std::vector<std::uint8_t>(8 * 2 * 3, 0));
}

TEST(WarpPerspective, RejectsUnusableOutputSizesAndCorners) {
  const RgbImage photo = noise_image(4, 4, 1);
  const Points corners = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // The corners are valid, so the size alone causes these refusals: zero, negative, or 10^12
  // pixels in total.
  EXPECT_THROW(warp_perspective(photo, corners, 0, 4), std::invalid_argument);
  EXPECT_THROW(warp_perspective(photo, corners, 4, -1), std::invalid_argument);
  EXPECT_THROW(warp_perspective(photo, corners, 1'000'000, 1'000'000), std::invalid_argument);
  EXPECT_EQ(error_of([&] {
              warp_perspective(photo, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 4, 4);
            }),
            kSingular);
  EXPECT_THROW(warp_perspective(photo, {{0, 0}, {4, 0}, {4, 4}}, 4, 4), std::invalid_argument);
}

// Gives each test its own directory for image files. The process id and test name keep parallel
// runs apart, and TearDown removes the directory even after a failed assertion.
class CorrectPerspectiveFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("perspective_test_" + std::to_string(::getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(CorrectPerspectiveFile, SizeComesFromTheCornersUnlessBothAreGiven) {
  const RgbImage photo = noise_image(60, 40, 9);
  common::write_file_atomic(dir_ / "photo.png", encode_png(photo));
  const Points corners = {{5, 5}, {45, 5}, {45, 25}, {5, 25}};
  // The corners span 40 by 20 pixels, which becomes the output size. PNG is lossless, so the
  // pixels can be compared exactly with the crop.
  RgbImage suggested = correct_perspective_file(dir_ / "photo.png", corners);
  EXPECT_EQ(suggested.width, 40);
  EXPECT_EQ(suggested.height, 20);
  EXPECT_TRUE(suggested.pixels == crop(photo, 5, 5, 40, 20).pixels);
  // A width without a height is ignored, not used to scale the suggestion.
  RgbImage width_only = correct_perspective_file(dir_ / "photo.png", corners, 80);
  EXPECT_EQ(width_only.width, 40);
  EXPECT_EQ(width_only.height, 20);
  RgbImage both = correct_perspective_file(dir_ / "photo.png", corners, 80, 10);
  EXPECT_EQ(both.width, 80);
  EXPECT_EQ(both.height, 10);
}

TEST_F(CorrectPerspectiveFile, UnreadableImagesFail) {
  common::write_file_atomic(dir_ / "broken.png", "not an image");
  const Points corners = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  EXPECT_THROW(correct_perspective_file(dir_ / "broken.png", corners), std::runtime_error);
  EXPECT_THROW(correct_perspective_file(dir_ / "missing.png", corners), std::runtime_error);
}

TEST(CheckDimension, MeasuresAgainstTheExpectedLength) {
  struct Case {
    double expected_mm;
    double error_mm, error_pct;
    bool warning;
  };
  // The distance is 500 px, so 50 mm at 0.1 mm/px. The length error is signed and the percentage
  // is not: 52.5 expected gives -2.5 mm and 4.76 %. Without a positive expected length there is no
  // percentage and no warning, yet the length error is still reported, as in 50 - (-10) = 60.
  const Case cases[] = {
      {48, 2, 2.0 / 48 * 100, false},
      {47, 3, 3.0 / 47 * 100, true},
      {0, 50, 0, false},
      {-10, 60, 0, false},
      {52.5, -2.5, 2.5 / 52.5 * 100, false},
  };
  for (const Case& c : cases) {
    DimensionCheck check = check_dimension({0, 0}, {300, 400}, c.expected_mm, 0.1);
    EXPECT_EQ(check.measured_px, 500);
    EXPECT_DOUBLE_EQ(check.measured_mm, 50);
    EXPECT_DOUBLE_EQ(check.error_mm, c.error_mm);
    EXPECT_DOUBLE_EQ(check.error_pct, c.error_pct);
    EXPECT_EQ(check.warning, c.warning) << c.expected_mm;
  }
  // Strictly above the threshold: exactly 4 % against a 4 % threshold is no warning.
  EXPECT_FALSE(check_dimension({0, 0}, {0, 104}, 100, 1.0, 4.0).warning);
  EXPECT_TRUE(check_dimension({0, 0}, {0, 104}, 100, 1.0, 3.99).warning);
}

TEST(CheckDimension, MapFormRoundsLengthsToThreePlacesAndPercentToTwo) {
  DimensionCheck check = check_dimension({0, 0}, {300, 400}, 47, 0.1, 5.0, "width");
  EXPECT_EQ(check.to_dict().dump(),
            R"({"label":"width","measured_px":500.0,"measured_mm":50.0,"expected_mm":47.0,)"
            R"("error_mm":3.0,"error_pct":6.38,"warning":true})");
  DimensionCheck odd = check_dimension({0, 0}, {1.0005, 0}, 2.675, 1.0);
  nlohmann::ordered_json j = odd.to_dict();
  EXPECT_EQ(j["label"], "");
  EXPECT_EQ(j["measured_px"].get<double>(), 1.0);  // 1.0005 lies below the tie
  EXPECT_EQ(j["expected_mm"].get<double>(), 2.675);
  // The percentage comes from the unrounded lengths: 1.6745 / 2.675 gives 62.6, while the rounded
  // 1.0 would give 62.62.
  EXPECT_EQ(j["error_pct"].get<double>(), 62.6);  // 62.59813...
}

}  // namespace
}  // namespace quorlin::image_trace
