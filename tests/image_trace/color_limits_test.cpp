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

// Palette indices from rows of digits, one digit per pixel.
std::vector<std::uint8_t> index_rows(const std::vector<std::string>& rows) {
  std::vector<std::uint8_t> indices;
  for (const std::string& row : rows)
    for (char c : row) indices.push_back(static_cast<std::uint8_t>(c - '0'));
  return indices;
}

TEST(ColorLimits, OnePassCountsPixelsEdgesAndStartsPerIndex) {
  // Index 1: a 2x2 block (8 edges) and a U of 5 pixels (12 edges) that starts twice on its
  // top row; index 2: one pixel in the top-right corner (4 edges); index 0 the rest.
  const std::vector<std::uint8_t> indices = index_rows({
      "1100002",
      "1100000",
      "0000000",
      "0101000",
      "0111000",
  });
  const PaletteRegionCounts counts = count_palette_regions(7, 5, indices);
  struct Case {
    int index;
    std::int64_t pixels;
    std::int64_t edges;
    std::int64_t starts;
  };
  // Index 0: 25 pixels; 15 of the 24 border edges, the 13 that index 1 has inside the image
  // and index 2's 2; it starts at (2, 0) and (0, 2) only.
  const Case cases[] = {{0, 25, 15 + 13 + 2, 2}, {1, 9, 8 + 12, 3}, {2, 1, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index));
    EXPECT_EQ(counts.pixels[c.index], c.pixels);
    EXPECT_EQ(counts.edges[c.index], c.edges);
    EXPECT_EQ(counts.starts[c.index], c.starts);
  }
  // A lone column and a lone row: every pixel has its four edges on the border or the other
  // index.
  EXPECT_EQ(count_palette_regions(1, 3, index_rows({"0", "1", "0"})).edges[0], 8);
  EXPECT_EQ(count_palette_regions(3, 1, index_rows({"010"})).edges[0], 8);
  EXPECT_EQ(count_palette_regions(3, 1, index_rows({"010"})).pixels[0], 2);
  EXPECT_EQ(count_palette_regions(3, 1, index_rows({"010"})).starts[0], 2);
}

TEST(ColorLimits, BoundTakesTheFewestRegionsThatCanStartOverTheTracedIndices) {
  const std::vector<std::uint8_t> indices = index_rows({
      "1100002",
      "1100000",
      "0000000",
      "0101000",
      "0111000",
  });
  const PaletteRegionCounts counts = count_palette_regions(7, 5, indices);
  struct Case {
    std::vector<int> traced;
    int denoise_min_pixels;
    std::int64_t regions;
    std::int64_t edges;
  };
  const Case cases[] = {
      {{1, 2}, 0, 3 + 1, 8 + 12 + 4},  // the U's two starts both count
      {{1, 2}, 4, 2 + 0, 8 + 12 + 4},  // 9 pixels hold at most two specks of 4
      {{1, 2}, 10, 0, 8 + 12 + 4},    {{2}, 0, 1, 4}, {{}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("denoise " + std::to_string(c.denoise_min_pixels) + " edges " +
                 std::to_string(c.edges));
    std::array<bool, 256> traced{};
    for (int i : c.traced) traced[i] = true;
    TraceSettings settings;
    settings.denoise_min_pixels = c.denoise_min_pixels;
    const RegionTally bound = bound_layer_regions(counts, traced, settings);
    EXPECT_EQ(bound.regions, c.regions);
    EXPECT_EQ(bound.outline_points, c.edges);
  }
  // A checkerboard's five pixels each start and have four edges: every bound agrees.
  std::array<bool, 256> ones{};
  ones[1] = true;
  const PaletteRegionCounts board = count_palette_regions(3, 3, index_rows({"101", "010", "101"}));
  EXPECT_EQ(bound_layer_regions(board, ones, {}).regions, 5);
}

TEST(ColorLimits, OneLabellingCountsEveryIndexsKeptComponents) {
  // Index 1: a U of 7 pixels whose arms join through the bottom row (one component, 16
  // edges), a lone pixel (4) and a 1x3 bar (8); index 2: a diagonal pair (two of 4 each).
  const std::vector<std::uint8_t> indices = index_rows({
      "1010002",
      "1010020",
      "1110000",
      "0000111",
      "1000000",
  });
  std::array<bool, 256> traced{};
  traced[1] = traced[2] = true;
  struct Case {
    double min_area_px;
    int denoise_min_pixels;
    std::int64_t regions1, edges1, regions2, edges2;
  };
  const Case cases[] = {
      {0, 0, 3, 16 + 4 + 8, 2, 8},  // everything
      {0, 2, 2, 16 + 8, 0, 0},      // specks of one pixel dropped
      {4, 0, 1, 16, 0, 0},          // the bar's box is 3, the U's 9
      {0, 7, 1, 16, 0, 0},          // the U alone has 7 pixels
      {0, 8, 0, 0, 0, 0},           // nothing has 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("min_area " + std::to_string(c.min_area_px) + " denoise " +
                 std::to_string(c.denoise_min_pixels));
    TraceSettings settings;
    settings.min_area_px = c.min_area_px;
    settings.denoise_min_pixels = c.denoise_min_pixels;
    const PaletteKeptRegions kept = count_kept_regions(7, 5, indices, traced, settings);
    EXPECT_EQ(kept.regions[1], c.regions1);
    EXPECT_EQ(kept.edges[1], c.edges1);
    EXPECT_EQ(kept.regions[2], c.regions2);
    EXPECT_EQ(kept.edges[2], c.edges2);
    EXPECT_EQ(kept.regions[0], 0);
  }
}

TEST(ColorLimits, LayerTotalsRunInOrderAndStopAtTheFirstLimitPassed) {
  RegionTally tally;
  add_layer_tally(tally, 4, 40, {10, 100});
  EXPECT_EQ(tally.regions, 4);
  EXPECT_EQ(tally.outline_points, 40);
  add_layer_tally(tally, 6, 60, {10, 100});
  EXPECT_EQ(tally.regions, 10);
  try {
    add_layer_tally(tally, 1, 0, {10, 100});
    ADD_FAILURE() << "no limit reached";
  } catch (const ColorTraceTooComplex& e) {
    EXPECT_STREQ(e.what(),
                 "too many regions for colour tracing (more than 10 regions): raise the speck "
                 "size or lower the colour count");
  }
}

TEST(ColorLimits, TotalsWithinTheLimitsAreThoseAtOrBelowBoth) {
  struct Case {
    RegionTally tally;
    bool within;
  };
  const ColorTraceLimits limits{10, 100};
  const Case cases[] = {
      {{10, 100}, true}, {{11, 100}, false}, {{10, 101}, false}, {{0, 0}, true}, {{3, 500}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tally.regions) + " " + std::to_string(c.tally.outline_points));
    EXPECT_EQ(within_color_limits(c.tally, limits), c.within);
  }
}

TEST(ColorLimits, BoundIsNeverBelowTheExactCountOfRandomImages) {
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    const int w = 1 + static_cast<int>(random() % 23);
    const int h = 1 + static_cast<int>(random() % 17);
    const int colours = 2 + static_cast<int>(random() % 3);
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * h);
    for (auto& v : indices) v = static_cast<std::uint8_t>(random() % colours);
    TraceSettings settings;
    settings.min_area_px = 0;
    settings.denoise_min_pixels = static_cast<int>(random() % 4);
    settings.min_area_px = static_cast<double>(random() % 3);
    std::array<bool, 256> traced{};
    RegionTally exact;
    std::vector<std::int32_t> labels;
    std::vector<RegionTally> per_layer;
    for (int c = 1; c < colours; ++c) {
      BinaryImage layer{w, h, {}};
      for (std::uint8_t v : indices) layer.pixels.push_back(v == c);
      traced[c] = true;
      RegionTally one;
      tally_layer_regions(layer, settings, {}, one, labels);
      per_layer.push_back(one);
      exact.regions += one.regions;
      exact.outline_points += one.outline_points;
    }
    // One labelling of the indices counts what one labelling per layer mask does.
    const PaletteKeptRegions kept = count_kept_regions(w, h, indices, traced, settings);
    for (int c = 1; c < colours; ++c) {
      EXPECT_EQ(kept.regions[c], per_layer[c - 1].regions) << "index " << c;
      EXPECT_EQ(kept.edges[c], per_layer[c - 1].outline_points) << "index " << c;
    }
    EXPECT_EQ(kept.regions[0], 0);
    const PaletteRegionCounts counts = count_palette_regions(w, h, indices);
    std::int64_t pixels = 0;
    for (int c = 0; c < colours; ++c) pixels += counts.pixels[c];
    EXPECT_EQ(pixels, static_cast<std::int64_t>(w) * h);
    const RegionTally bound = bound_layer_regions(counts, traced, settings);
    SCOPED_TRACE("round " + std::to_string(round));
    // Every edge is counted, so the edge bound is exact when nothing is dropped.
    if (settings.denoise_min_pixels <= 1 && settings.min_area_px <= 1)
      EXPECT_EQ(bound.outline_points, exact.outline_points);
    EXPECT_GE(bound.outline_points, exact.outline_points);
    EXPECT_GE(bound.regions, exact.regions);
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
