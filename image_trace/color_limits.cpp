// Bounds of colour tracing: components and border edges counted per layer before its trace.
#include "image_trace/color_limits.h"

#include "image_trace/settings.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>

namespace quorlin::image_trace {

// Counts the regions and border edges a colour trace could produce and throws when the totals pass
// the limits. tally_layer_regions labels one layer's mask, while count_kept_regions applies the
// same size rules to the traced palette indices in one sweep, joining runs row by row.
// count_palette_regions and bound_layer_regions give a cheaper upper bound without labelling.
// add_layer_tally holds the throwing check, and within_color_limits asks the same question without
// throwing.
void tally_layer_regions(const BinaryImage& mask, const TraceSettings& settings,
                         const ColorTraceLimits& limits, RegionTally& tally,
                         std::vector<std::int32_t>& labels) {
  if (mask.width <= 0 || mask.height <= 0) return;
  // The header wraps the mask's pixels without copying. The cast is needed only because cv::Mat
  // takes a non-const pointer; the labelling reads this input and doesn't write it.
  const cv::Mat in(mask.height, mask.width, CV_8UC1, const_cast<std::uint8_t*>(mask.pixels.data()));
  labels.resize(mask.pixels.size());
  // Size and type match what the call produces, so OpenCV writes into the labels vector itself,
  // which the edge loop below reads directly.
  cv::Mat label_mat(mask.height, mask.width, CV_32S, labels.data());
  cv::Mat stats;
  cv::Mat centroids;
  const int count = cv::connectedComponentsWithStats(in, label_mat, stats, centroids, 4, CV_32S);

  // Which components the trace may keep: speck removal drops fewer than denoise_min_pixels
  // pixels, and an outline's area never exceeds its bounding box.
  std::vector<std::uint8_t> kept(static_cast<std::size_t>(count), 0);
  std::int64_t regions = 0;
  // Label 0 is the background, which count includes, so components start at 1.
  for (int i = 1; i < count; ++i) {
    const int* s = stats.ptr<int>(i);
    // Converting before multiplying keeps a large box from overflowing int.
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
      // Each comparison adds 0 or 1, so a lone pixel gives 4 edges and two side by side give 6.
      // The border tests come first to keep the neighbour reads inside the image.
      edges += (x == 0 || row[x - 1] != l) + (x + 1 == w || row[x + 1] != l) +
               (y == 0 || row[x - w] != l) + (y + 1 == mask.height || row[x + w] != l);
    }
  }
  add_layer_tally(tally, regions, edges, limits);
}

void add_layer_tally(RegionTally& tally, std::int64_t regions, std::int64_t outline_points,
                     const ColorTraceLimits& limits) {
  // The totals are updated before the check, so after a throw they include the refused layer.
  // Reaching a limit exactly is still allowed.
  tally.regions += regions;
  tally.outline_points += outline_points;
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
    // The first pixel has no left neighbour, so it is handled before the loop. An edge between two
    // indices counts once for each of them.
    const bool first_up_differs = above != nullptr && above[0] != left;
    if (first_up_differs) ++edges[left], ++edges[above[0]];
    starts[left] += above == nullptr || first_up_differs;
    for (int x = 1; x < width; ++x) {
      const std::uint8_t a = row[x];
      const bool up_differs = above != nullptr && above[x] != a;
      if (up_differs) ++edges[a], ++edges[above[x]];
      // A pixel that continues a run is never a start, whatever lies above it.
      if (a == left) continue;
      ++edges[a], ++edges[left];
      // For a row A A B B B, A receives 2 at x = 2 and B receives 5 - 2 = 3 after the loop.
      pixels[left] += x - run_start;
      run_start = x;
      // A U shape counts two starts for one component, one per arm, so starts can exceed the
      // component count but not fall below it.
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
  // At least 1, since it is a divisor below.
  const std::int64_t speck = std::max(1, settings.denoise_min_pixels);
  for (int i = 0; i < 256; ++i) {
    if (!traced[i]) continue;
    bound.outline_points += counts.edges[i];
    // Each term bounds the kept components, which need a start, speck pixels and four edges
    // apiece. With 40 starts, 90 pixels, speck 10 and 200 edges, the bound is min(40, 9, 50) = 9.
    bound.regions += std::min({counts.starts[i], counts.pixels[i] / speck, counts.edges[i] / 4});
  }
  return bound;
}

namespace {

// One component as far as it has been labelled; merged into its root when runs join.
struct RunComponent {
  // Position in the same vector; a root holds its own. Only a root's box and counts are complete.
  std::int32_t parent;
  std::int32_t x0, x1, y0, y1;  // bounding box, inclusive
  std::int64_t pixels;
  std::int64_t edges;
};

// A run of one palette index in a row, [start, end), and its component.
struct Run {
  std::int32_t start, end;
  // The component created for this run, which may since have been joined under another root.
  std::int32_t component;
  std::uint8_t index;
};

std::int32_t find_root(std::vector<RunComponent>& parts, std::int32_t i) {
  while (parts[i].parent != i) {
    parts[i].parent = parts[parts[i].parent].parent;
    i = parts[i].parent;
  }
  return i;
}

void join(std::vector<RunComponent>& parts, std::int32_t a, std::int32_t b) {
  a = find_root(parts, a);
  b = find_root(parts, b);
  // In a ring, the bottom run meets two arms already joined through the top; without this return
  // the counts would be added twice.
  if (a == b) return;
  // The lower position becomes the root, so a root is the first run of its component in scan
  // order.
  if (b < a) std::swap(a, b);
  RunComponent& root = parts[a];
  const RunComponent& other = parts[b];
  root.x0 = std::min(root.x0, other.x0);
  root.x1 = std::max(root.x1, other.x1);
  root.y0 = std::min(root.y0, other.y0);
  root.y1 = std::max(root.y1, other.y1);
  root.pixels += other.pixels;
  root.edges += other.edges;
  parts[b].parent = a;
}

}  // namespace

PaletteKeptRegions count_kept_regions(int width, int height,
                                      const std::vector<std::uint8_t>& indices,
                                      const std::array<bool, 256>& traced,
                                      const TraceSettings& settings) {
  PaletteKeptRegions kept;
  if (width <= 0 || height <= 0) return kept;
  std::vector<RunComponent> parts;
  // Runs parallel to parts. Only runs of equal index are joined, so a root's entry holds for its
  // whole component.
  std::vector<std::uint8_t> part_index;
  std::vector<Run> above_runs;
  std::vector<Run> runs;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * width;
    const std::uint8_t* above = y > 0 ? row - width : nullptr;
    const std::uint8_t* below = y + 1 < height ? row + width : nullptr;
    runs.clear();
    std::size_t a = 0;  // first run above that may still overlap
    for (int start = 0; start < width;) {
      const std::uint8_t index = row[start];
      int end = start + 1;
      while (end < width && row[end] == index) ++end;
      if (traced[index]) {
        // A run has its two ends as edges, and each pixel those above and below of another
        // index or past the image.
        std::int64_t edges = 2;
        for (int x = start; x < end; ++x)
          edges +=
              (above == nullptr || above[x] != index) + (below == nullptr || below[x] != index);
        const auto id = static_cast<std::int32_t>(parts.size());
        parts.push_back({id, start, end - 1, y, y, end - start, edges});
        part_index.push_back(index);
        runs.push_back({start, end, id, index});
        // Runs above of the same index that share a column (4-connected) join this one.
        while (a < above_runs.size() && above_runs[a].end <= start) ++a;
        // A separate cursor is used because the last overlapping run above may also reach the next
        // run in this row.
        for (std::size_t k = a; k < above_runs.size() && above_runs[k].start < end; ++k)
          if (above_runs[k].index == index) join(parts, id, above_runs[k].component);
      }
      start = end;
    }
    std::swap(runs, above_runs);
  }
  const auto speck = static_cast<std::int64_t>(settings.denoise_min_pixels);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const RunComponent& c = parts[i];
    // Joined parts have already added their counts to their root.
    if (c.parent != static_cast<std::int32_t>(i)) continue;
    // Bounds are inclusive: columns 2 to 4 are 3 wide.
    const double box = static_cast<double>(c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1);
    if (c.pixels < speck || box < settings.min_area_px) continue;
    ++kept.regions[part_index[i]];
    kept.edges[part_index[i]] += c.edges;
  }
  return kept;
}

bool within_color_limits(const RegionTally& tally, const ColorTraceLimits& limits) {
  return tally.regions <= limits.max_regions && tally.outline_points <= limits.max_outline_points;
}

}  // namespace quorlin::image_trace
