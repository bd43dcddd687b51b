/*
 * Checks centre-line tracing from an image file to the paths, markers, mask and SVG text it
 * yields. Each drawing is painted into a grey buffer, encoded as PNG in the test temp directory
 * and passed to trace_image_centerline by path, so decoding and thresholding run along with the
 * thinning. Bars with a known middle row and pixel count make the expected numbers easy to work
 * out by hand. The last test needs no drawing, because it checks the order of failures.
 */
#include "image_trace/engine_centerline.h"

#include "common/file_io.h"
#include "image_trace/image_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlin::image_trace {
namespace {

// Pixel units, with x + w and y + h exclusive. Rectangles must lie inside the image, since the
// painting loop does no clipping.
struct Rect {
  int x, y, w, h;
};

// A grey image of `background` with the rectangles painted in `ink`, written as PNG.
std::filesystem::path write_png(const std::string& name, int width, int height,
                                const std::vector<Rect>& rects, std::uint8_t ink = 0,
                                std::uint8_t background = 255) {
  GrayImage image{width, height, std::vector<std::uint8_t>(width * height, background)};
  for (const Rect& r : rects) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) image.pixels[y * width + x] = ink;
    }
  }
  // The name is the whole identity of the file in the shared temp directory, so two images that
  // are alive in one test need different names.
  std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / name;
  common::write_file_atomic(path, encode_png(image));
  return path;
}

// The bar covers rows 2 to 6, so its middle row is 4 and the centre of that pixel lies at y = 4.5.
TEST(TraceImageCenterline, BarBecomesOneOpenPathWithTwoEndMarkers) {
  auto path = write_png("centerline_bar.png", 50, 9, {{5, 2, 40, 5}});
  TraceCenterlineResult r = trace_image_centerline(path);
  EXPECT_EQ(r.settings, TraceSettings{});
  ASSERT_EQ(r.paths.size(), 1u);
  // Fatal, because the checks below index both points.
  ASSERT_EQ(r.paths[0].points.size(), 2u);  // a straight run simplifies to its ends
  EXPECT_EQ(r.paths[0].points[0].y, 4.5);
  EXPECT_EQ(r.paths[0].points[1].y, 4.5);
  EXPECT_FALSE(r.paths[0].closed);
  EXPECT_EQ(r.endpoints, r.paths[0].points);
  EXPECT_TRUE(r.branch_points.empty());
  EXPECT_EQ(r.pruned_count, 0);
  EXPECT_EQ(r.width, 50.0);
  EXPECT_EQ(r.height, 9.0);
  EXPECT_FALSE(r.calibrated);
  EXPECT_EQ(r.unit, "");
  EXPECT_NE(r.svg.find("<path id=\"centerline_0\""), std::string::npos);
  EXPECT_NE(r.svg.find("<circle id=\"endpoint_1\" data-kind=\"endpoint\""), std::string::npos);
  EXPECT_NE(r.svg.find("r=\"1.5\""), std::string::npos);
}

TEST(TraceImageCenterline, ScaledPointsAndMarkers) {
  // A plus gives a branch point as well as end points.
  auto path = write_png("centerline_plus.png", 41, 41, {{18, 2, 5, 37}, {2, 18, 37, 5}});
  // The same file is traced twice with only the scale changed, so any difference in the results
  // comes from the scale.
  TraceSettings settings;
  TraceCenterlineResult plain = trace_image_centerline(path, settings);
  settings.scale_mm_per_px = 0.5;
  TraceCenterlineResult scaled = trace_image_centerline(path, settings);
  EXPECT_EQ(scaled.width, 20.5);
  EXPECT_EQ(scaled.height, 20.5);
  EXPECT_TRUE(scaled.calibrated);
  EXPECT_EQ(scaled.unit, "mm");
  EXPECT_EQ(scaled.image_width_px, 41);
  ASSERT_EQ(plain.branch_points.size(), 1u);
  ASSERT_EQ(scaled.paths.size(), plain.paths.size());
  // Multiplying by 0.5 is exact in binary floating point, which is why whole point lists can be
  // compared with == here.
  auto halved = [](Points points) {
    for (Point& p : points) p = {p.x * 0.5, p.y * 0.5};
    return points;
  };
  for (std::size_t i = 0; i < plain.paths.size(); ++i) {
    EXPECT_EQ(scaled.paths[i].points, halved(plain.paths[i].points));
    EXPECT_EQ(scaled.paths[i].is_spur, plain.paths[i].is_spur);
  }
  EXPECT_EQ(scaled.endpoints, halved(plain.endpoints));
  EXPECT_EQ(scaled.branch_points, halved(plain.branch_points));
  EXPECT_NE(scaled.svg.find("width=\"20.5mm\""), std::string::npos);
  EXPECT_NE(scaled.svg.find("data-kind=\"branch\""), std::string::npos);
  // The marker radius scales with the drawing: 1.5 px * 0.5 = 0.75 mm, and no marker may keep the
  // unscaled value.
  EXPECT_EQ(scaled.svg.find("r=\"1.5\""), std::string::npos);
  EXPECT_NE(scaled.svg.find("r=\"0.75\""), std::string::npos);
}

TEST(TraceImageCenterline, ThresholdInvertAndCleanupApply) {
  struct Case {
    const char* name;
    std::filesystem::path image;
    TraceSettings settings;
    std::size_t paths;
    // Counted before thinning, so it is the area of the strokes: 40 * 5 = 200, plus 10 * 2 = 20
    // when the speck survives.
    long mask_pixels;  // the cleaned mask that was thinned
  };
  TraceSettings inverted;
  inverted.invert = true;
  TraceSettings denoised;
  denoised.denoise_min_pixels = 30;  // the 2x10 stroke goes, the 5x40 bar stays
  TraceSettings threshold_low;
  threshold_low.threshold = 50;  // ink of 100 is no longer foreground
  const std::vector<Case> cases = {
      {"white stroke on black, inverted", write_png("cl_inv.png", 50, 9, {{5, 2, 40, 5}}, 255, 0),
       inverted, 1, 200},
      {"speck removed", write_png("cl_speck.png", 60, 20, {{5, 2, 40, 5}, {5, 15, 10, 2}}),
       denoised, 1, 200},
      {"speck kept", write_png("cl_speck2.png", 60, 20, {{5, 2, 40, 5}, {5, 15, 10, 2}}),
       TraceSettings{}, 2, 220},
      {"light ink below the threshold", write_png("cl_light.png", 50, 9, {{5, 2, 40, 5}}, 100),
       threshold_low, 0, 0},
  };
  for (const Case& c : cases) {
    TraceCenterlineResult r = trace_image_centerline(c.image, c.settings);
    EXPECT_EQ(r.paths.size(), c.paths) << c.name;
    EXPECT_EQ(r.mask.width, r.image_width_px) << c.name;
    EXPECT_EQ(r.mask.height, r.image_height_px) << c.name;
    // Counting the value 1 also pins the mask's encoding; foreground stored as 255 would give 0.
    EXPECT_EQ(std::count(r.mask.pixels.begin(), r.mask.pixels.end(), 1), c.mask_pixels) << c.name;
  }
}

TEST(TraceImageCenterline, BlankImageGivesEmptyPathGroupAndNoMarkers) {
  TraceCenterlineResult r = trace_image_centerline(write_png("centerline_blank.png", 12, 7, {}));
  EXPECT_TRUE(r.paths.empty());
  EXPECT_TRUE(r.endpoints.empty());
  // The path group is written even when it holds nothing, while marker groups are left out, so the
  // whole text can be compared.
  EXPECT_EQ(
      r.svg,
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"7\" viewBox=\"0 0 12 7\">\n"
      "<g id=\"centerline_paths\">\n</g>\n</svg>");
}

// The two exception types show which check ran first. std::invalid_argument does not derive from
// std::runtime_error, so reading the missing file first would miss the catch below and fail the
// test.
TEST(TraceImageCenterline, BadSettingsFailBeforeTheFileIsRead) {
  TraceSettings settings;
  settings.centerline_min_branch_length_px = -1.0;
  try {
    trace_image_centerline("/nonexistent/image.png", settings);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "centerline_min_branch_length_px must be >= 0: -1.0");
  }
  // With default settings validation passes, and the missing file is what raises the error.
  EXPECT_THROW(trace_image_centerline("/nonexistent/image.png"), std::runtime_error);
}

}  // namespace
}  // namespace quorlin::image_trace
