// Thinning, centerline extraction and median-cut quantisation on 12-megapixel synthetic
// inputs: a line drawing of 9-pixel strokes and a flat-colour logo with anti-aliased edges.
#include "image_trace/centerline.h"
#include "image_trace/color_quantize.h"
#include "image_trace/skeletonize.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace quorlin::image_trace;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Rings and slanted bars, 9 pixels thick, crossing each other.
BinaryImage line_drawing() {
  // One byte a pixel in row order, 0 for paper and 1 for ink.
  BinaryImage image{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight, 0)};
  const double rings[][3] = {{2000, 1500, 800}, {1000, 1000, 300}, {3000, 2000, 500}};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bool on = false;
      for (const auto& r : rings) {
        // Distance past the inner radius, so a ring covers r up to but not including r + 9. In row
        // 1500 the first ring is lit at x = 2805 (d = 5) and dark at x = 2809 (d = 9).
        const double d = std::hypot(x - r[0], y - r[1]) - r[2];
        on = on || (d >= 0 && d < 9);
      }
      const int bar1 = y - (200 + x / 20);
      // Both bars are nine rows tall in each column, so this steeper one is only about 7.5 pixels
      // thick measured across.
      const int bar2 = y - (2800 - x * 2 / 3);
      on = on || (bar1 >= 0 && bar1 < 9) || (bar2 >= 0 && bar2 < 9);
      image.pixels[std::size_t(y) * kWidth + x] = on;
    }
  }
  return image;
}

// Five flat colours on white with a one-pixel blend at every colour edge.
std::vector<std::uint8_t> logo() {
  const std::uint8_t colours[][3] = {{255, 255, 255}, {214, 40, 40},  {29, 53, 87},
                                     {42, 157, 143},  {244, 162, 97}, {0, 0, 0}};
  std::vector<int> label(std::size_t{kWidth} * kHeight, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int k = 0;
      // The last matching test wins, so their order matters: (1000, 1000) gets 1 here and 5 at the
      // end, which puts the black disc inside the red one.
      if (std::hypot(x - 1000, y - 1000) < 700) k = 1;
      if (x > 2000 && x < 3600 && y > 400 && y < 1400) k = 2;
      if (y > 1700 && std::abs(x - 1400) < (y - 1700)) k = 3;
      if (std::hypot((x - 3000) / 700.0, (y - 2200) / 500.0) < 1) k = 4;
      if (std::hypot(x - 1000, y - 1000) < 150) k = 5;
      label[std::size_t(y) * kWidth + x] = k;
    }
  }
  std::vector<std::uint8_t> rgb(label.size() * 3);
  for (std::size_t i = 0; i < label.size(); ++i) {
    // In column 0, label[i - 1] would be the end of the row above, so the pixel is paired with
    // itself and keeps its flat colour. Only the left neighbour is mixed in; edges between rows
    // stay hard.
    const int left = i % kWidth ? label[i - 1] : label[i];
    // The sum is done in int, so it can't wrap at 255. Red beside white gives (234, 147, 147).
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = (colours[label[i]][c] + colours[left][c]) / 2;
  }
  return rgb;
}

void BM_Skeletonize(benchmark::State& state) {
  const BinaryImage image = line_drawing();
  for (auto _ : state) benchmark::DoNotOptimize(skeletonize(image));
}
BENCHMARK(BM_Skeletonize)->Unit(benchmark::kMillisecond);

void BM_ExtractCenterlines(benchmark::State& state) {
  // Thinning runs once, before the loop, so only the extraction is timed.
  const BinaryImage skeleton = skeletonize(line_drawing());
  for (auto _ : state) benchmark::DoNotOptimize(extract_centerlines(skeleton, 5.0, 1.5));
}
BENCHMARK(BM_ExtractCenterlines)->Unit(benchmark::kMillisecond);

void BM_MedianCut(benchmark::State& state) {
  const std::vector<std::uint8_t> rgb = logo();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        median_cut_quantize(rgb.data(), rgb.size() / 3, static_cast<int>(state.range(0))));
  }
}
// Both arguments are below the logo's eleven distinct colours, six flat ones and five blends.
BENCHMARK(BM_MedianCut)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
