#include "image_trace/color_quantize.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quorlin::image_trace {
namespace {

// Pixels from (colour, how many) runs, in that order.
std::vector<std::uint8_t> pixels_of(const std::vector<std::pair<Rgb, int>>& runs) {
  std::vector<std::uint8_t> rgb;
  for (const auto& [color, n] : runs) {
    for (int i = 0; i < n; ++i) rgb.insert(rgb.end(), color.begin(), color.end());
  }
  return rgb;
}

TEST(MedianCut, FewColoursAreKeptExactly) {
  const Rgb red{200, 10, 10}, green{5, 180, 40}, white{255, 255, 255};
  std::vector<std::uint8_t> rgb = pixels_of({{white, 5}, {red, 3}, {green, 2}, {white, 1}});
  for (int max_colors : {3, 4, 8, 256}) {
    MedianCutPalette q = median_cut_quantize(rgb.data(), rgb.size() / 3, max_colors);
    ASSERT_EQ(q.palette.size(), 3u) << max_colors;
    // The runs add up to 5 + 3 + 2 + 1 = 11 pixels. White occurs in two of them but must share one
    // palette entry.
    ASSERT_EQ(q.indices.size(), 11u);
    for (std::size_t i = 0; i < q.indices.size(); ++i) {
      const Rgb& entry = q.palette[q.indices[i]];
      EXPECT_EQ(entry, (Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]})) << "pixel " << i;
    }
  }
}

TEST(MedianCut, BoxesSplitAtWeightedMedianAndTakeTheirMean) {
  struct Case {
    const char* name;
    std::vector<std::pair<Rgb, int>> runs;
    int max_colors;
    std::vector<Rgb> palette;
    std::vector<int> index_of_run;
  };
  const std::vector<Case> cases = {
      // Greys: the median by pixels falls after 10, so {0, 10} and {200, 210}.
      {"grey pairs",
       {{{0, 0, 0}, 1}, {{10, 10, 10}, 1}, {{200, 200, 200}, 1}, {{210, 210, 210}, 1}},
       2,
       {{5, 5, 5}, {205, 205, 205}},
       {0, 0, 1, 1}},
      // Weighted mean 2.5 rounds up to 3.
      {"mean rounds halves up",
       {{{0, 0, 0}, 3}, {{10, 10, 10}, 1}, {{250, 0, 0}, 4}},
       2,
       {{3, 3, 3}, {250, 0, 0}},
       {0, 0, 1}},
      // Equal ranges split on red first; the median falls on off-white, so white alone is
      // cut off and appended; the box {black, blue, off-white} is split next and its median
      // is clamped so off-white goes alone.
      {"lower half keeps the place, upper half appended",
       {{{0, 0, 0}, 10}, {{0, 0, 200}, 10}, {{255, 255, 255}, 100}, {{255, 255, 245}, 100}},
       3,
       {{0, 0, 100}, {255, 255, 255}, {255, 255, 245}},
       {0, 0, 1, 2}},
      // Black-and-blue art: blue is the only channel with a range, so the box splits on it.
      {"blue is searched for the widest range",
       {{{0, 0, 0}, 5}, {{0, 0, 250}, 5}},
       2,
       {{0, 0, 0}, {0, 0, 250}},
       {0, 1}},
      // One colour only: one entry whatever is asked.
      {"single colour", {{{9, 8, 7}, 6}}, 8, {{9, 8, 7}}, {0}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> rgb = pixels_of(c.runs);
    MedianCutPalette q = median_cut_quantize(rgb.data(), rgb.size() / 3, c.max_colors);
    EXPECT_EQ(q.palette, c.palette) << c.name;
    std::size_t pixel = 0;
    for (std::size_t r = 0; r < c.runs.size(); ++r) {
      for (int k = 0; k < c.runs[r].second; ++k, ++pixel) {
        EXPECT_EQ(q.indices[pixel], c.index_of_run[r]) << c.name << " run " << r;
      }
    }
  }
}

// The colours come from fixed formulas, so each run of the test sees the same pixels.
TEST(MedianCut, ManyColoursStayWithinTheLimitAndEntriesAreMeansOfTheirPixels) {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 5000; ++i) {
    rgb.push_back(static_cast<std::uint8_t>((i * 37) % 256));
    rgb.push_back(static_cast<std::uint8_t>((i * 91 + 13) % 256));
    rgb.push_back(static_cast<std::uint8_t>((i * i) % 251));
  }
  for (int max_colors : {2, 4, 8}) {
    MedianCutPalette q = median_cut_quantize(rgb.data(), 5000, max_colors);
    // With far more distinct colours than entries, the palette must be filled completely, not just
    // stay under the limit.
    ASSERT_EQ(q.palette.size(), static_cast<std::size_t>(max_colors));
    // Three channel sums for each entry, at 3 * entry + channel.
    std::vector<long> sum(3 * max_colors, 0), count(max_colors, 0);
    for (std::size_t i = 0; i < 5000; ++i) {
      ++count[q.indices[i]];
      for (int c = 0; c < 3; ++c) sum[3 * q.indices[i] + c] += rgb[3 * i + c];
    }
    for (int e = 0; e < max_colors; ++e) {
      // An entry that no pixel uses would be a wasted colour and would also make the mean below
      // divide by zero.
      ASSERT_GT(count[e], 0);
      for (int c = 0; c < 3; ++c) {
        double mean = static_cast<double>(sum[3 * e + c]) / count[e];
        // An entry is a mean rounded to a whole number, so it may differ from the exact mean by at
        // most 0.5.
        EXPECT_NEAR(q.palette[e][c], mean, 0.5) << max_colors << " entry " << e;
      }
    }
  }
}

// Counts of 0 and 257 throw, while 256 is accepted in the first test. No pixels at a valid count
// is not an error and gives an empty palette.
TEST(MedianCut, RejectsBadColourCountsAndTakesEmptyInput) {
  std::vector<std::uint8_t> rgb{1, 2, 3};
  EXPECT_THROW(median_cut_quantize(rgb.data(), 1, 0), std::invalid_argument);
  EXPECT_THROW(median_cut_quantize(rgb.data(), 1, 257), std::invalid_argument);
  MedianCutPalette q = median_cut_quantize(rgb.data(), 0, 4);
  EXPECT_TRUE(q.palette.empty());
  EXPECT_TRUE(q.indices.empty());
}

}  // namespace
}  // namespace quorlin::image_trace
