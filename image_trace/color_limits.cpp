// Bounds of colour tracing: components and border edges counted per layer before its trace.
#include "image_trace/color_limits.h"

#include "image_trace/settings.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>

namespace quorlin::image_trace {

void tally_layer_regions(const BinaryImage& mask, const TraceSettings& settings,
                         const ColorTraceLimits& limits, RegionTally& tally,
                         std::vector<std::int32_t>& labels) {
  if (mask.width <= 0 || mask.height <= 0) return;
  const cv::Mat in(mask.height, mask.width, CV_8UC1, const_cast<std::uint8_t*>(mask.pixels.data()));
  labels.resize(mask.pixels.size());
  cv::Mat label_mat(mask.height, mask.width, CV_32S, labels.data());
  cv::Mat stats;
  cv::Mat centroids;
  const int count = cv::connectedComponentsWithStats(in, label_mat, stats, centroids, 4, CV_32S);

  // Which components the trace may keep: speck removal drops fewer than denoise_min_pixels
  // pixels, and an outline's area never exceeds its bounding box.
  std::vector<std::uint8_t> kept(static_cast<std::size_t>(count), 0);
  std::int64_t regions = 0;
  for (int i = 1; i < count; ++i) {
    const int* s = stats.ptr<int>(i);
    const double box = static_cast<double>(s[cv::CC_STAT_WIDTH]) * s[cv::CC_STAT_HEIGHT];
    const bool keep =
        s[cv::CC_STAT_AREA] >= settings.denoise_min_pixels && box >= settings.min_area_px;
    kept[i] = keep ? 1 : 0;
    regions += keep;
  }
  std::int64_t edges = 0;
  const int w = mask.width;
  for (int y = 0; y < mask.height; ++y) {
    const std::int32_t* row = labels.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const std::int32_t l = row[x];
      if (l == 0 || !kept[l]) continue;
      edges += (x == 0 || row[x - 1] != l) + (x + 1 == w || row[x + 1] != l) +
               (y == 0 || row[x - w] != l) + (y + 1 == mask.height || row[x + w] != l);
    }
  }
  tally.regions += regions;
  tally.outline_points += edges;
  std::string what;
  if (tally.regions > limits.max_regions)
    what = "more than " + std::to_string(limits.max_regions) + " regions";
  else if (tally.outline_points > limits.max_outline_points)
    what = "more than " + std::to_string(limits.max_outline_points) + " outline points";
  if (!what.empty())
    throw ColorTraceTooComplex("too many regions for colour tracing (" + what +
                               "): raise the speck size or lower the colour count");
}

PaletteRegionCounts count_palette_regions(int width, int height,
                                          const std::vector<std::uint8_t>& indices) {
  PaletteRegionCounts counts;
  if (width <= 0 || height <= 0) return counts;
  auto& pixels = counts.pixels;
  auto& edges = counts.edges;
  auto& starts = counts.starts;
  const std::uint8_t* above = nullptr;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * width;
    // The image's border edges: left and right of every row, above the first and below the last.
    ++edges[row[0]];
    ++edges[row[width - 1]];
    if (y == 0)
      for (int x = 0; x < width; ++x) ++edges[row[x]];
    if (y + 1 == height)
      for (int x = 0; x < width; ++x) ++edges[row[x]];
    // Pixels are counted per run of one index, so a long run costs no counter updates.
    std::uint8_t left = row[0];
    int run_start = 0;
    const bool first_up_differs = above != nullptr && above[0] != left;
    if (first_up_differs) ++edges[left], ++edges[above[0]];
    starts[left] += above == nullptr || first_up_differs;
    for (int x = 1; x < width; ++x) {
      const std::uint8_t a = row[x];
      const bool up_differs = above != nullptr && above[x] != a;
      if (up_differs) ++edges[a], ++edges[above[x]];
      if (a == left) continue;
      ++edges[a], ++edges[left];
      pixels[left] += x - run_start;
      run_start = x;
      starts[a] += above == nullptr || up_differs;
      left = a;
    }
    pixels[left] += width - run_start;
    above = row;
  }
  return counts;
}

RegionTally bound_layer_regions(const PaletteRegionCounts& counts,
                                const std::array<bool, 256>& traced,
                                const TraceSettings& settings) {
  RegionTally bound;
  const std::int64_t speck = std::max(1, settings.denoise_min_pixels);
  for (int i = 0; i < 256; ++i) {
    if (!traced[i]) continue;
    bound.outline_points += counts.edges[i];
    bound.regions += std::min({counts.starts[i], counts.pixels[i] / speck, counts.edges[i] / 4});
  }
  return bound;
}

bool within_color_limits(const RegionTally& tally, const ColorTraceLimits& limits) {
  return tally.regions <= limits.max_regions && tally.outline_points <= limits.max_outline_points;
}

}  // namespace quorlin::image_trace
