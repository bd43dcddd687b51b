#include "image_trace/color_limits.h"

#include "common/file_io.h"
#include "image_trace/engine_color.h"
#include "image_trace/settings.h"
#include "mask_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <random>

namespace quorlin::image_trace {
namespace {

using testing::mask;

TEST(ColorLimits, CountsTheComponentsATraceMayKeepAndTheirBorderEdges) {
  // A 2x2 block (8 edges), a 1x3 bar (8 edges), a lone pixel (4 edges) and a diagonal pair,
  // which is two 4-connected components of one pixel each.
  const BinaryImage m = mask({
      "##..#.",
      "##..#.",
      "....#.",
      "#.....",
      ".....#",
      "....#.",
  });
  struct Case {
    double min_area_px;
    int denoise_min_pixels;
    std::int64_t regions;
    std::int64_t edges;
  };
  const Case cases[] = {
      {0, 0, 5, 8 + 8 + 4 + 4 + 4},
      {2, 0, 2, 8 + 8},  // a bar of one pixel width still has a 3-pixel box
      {4, 0, 1, 8 + 0},  // the bar's box is 3: dropped; the block's is 4: kept
      {0, 4, 1, 8},      // speck removal keeps only the block
      {0, 3, 2, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("min_area " + std::to_string(c.min_area_px) + " denoise " +
                 std::to_string(c.denoise_min_pixels));
    TraceSettings settings;
    settings.min_area_px = c.min_area_px;
    settings.denoise_min_pixels = c.denoise_min_pixels;
    RegionTally tally{10, 100};
    std::vector<std::int32_t> labels;
    tally_layer_regions(m, settings, {}, tally, labels);
    EXPECT_EQ(tally.regions, 10 + c.regions);
    EXPECT_EQ(tally.outline_points, 100 + c.edges);
  }
}

TEST(ColorLimits, LimitsStopTheTraceWithAMessageForTheUser) {
  TraceSettings settings;
  const BinaryImage m = mask({"#.#.#", ".....", "#.#.#"});  // six regions, 24 edges
  struct Case {
    ColorTraceLimits limits;
    const char* message;  // empty: within the limits
  };
  const Case cases[] = {
      {{6, 24}, ""},
      {{5, 24},
       "too many regions for colour tracing (more than 5 regions): raise the speck size or lower "
       "the colour count"},
      {{6, 23},
       "too many regions for colour tracing (more than 23 outline points): raise the speck size or "
       "lower the colour count"},
  };
  settings.min_area_px = 0;
  for (const Case& c : cases) {
    RegionTally tally;
    std::vector<std::int32_t> labels;
    if (std::string(c.message).empty()) {
      EXPECT_NO_THROW(tally_layer_regions(m, settings, c.limits, tally, labels));
      continue;
    }
    try {
      tally_layer_regions(m, settings, c.limits, tally, labels);
      ADD_FAILURE() << "no limit reached";
    } catch (const ColorTraceTooComplex& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(ColorLimits, NoiseImageIsRefusedAndOrdinaryImagesAreNot) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("quorlin_color_limits_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  RgbImage noise{120, 90, std::vector<std::uint8_t>(120 * 90 * 3)};
  std::mt19937 random(5);
  for (auto& v : noise.pixels) v = static_cast<std::uint8_t>(random());
  common::write_file_atomic(dir / "noise.png", encode_png(noise));
  RgbImage blocks{120, 90, std::vector<std::uint8_t>(120 * 90 * 3, 255)};
  for (int y = 20; y < 70; ++y)
    for (int x = 10; x < 110; ++x) blocks.pixels[3 * (y * 120 + x) + (x < 60 ? 0 : 2)] = 0;
  common::write_file_atomic(dir / "blocks.png", encode_png(blocks));

  TraceSettings settings;
  settings.color_mode_enabled = true;
  settings.color_count = 8;
  settings.min_area_px = 0;
  const ColorTraceLimits small{500, 100'000};
  EXPECT_THROW(trace_image_color(dir / "noise.png", settings, std::nullopt, small),
               ColorTraceTooComplex);
  EXPECT_EQ(trace_image_color(dir / "blocks.png", settings, std::nullopt, small).layers.size(), 2u);
  // The noise at full limits is still small enough to trace.
  EXPECT_FALSE(trace_image_color(dir / "noise.png", settings).layers.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorlin::image_trace
