// Bounds of colour tracing: a photo of noise, or any image quantised into speckle, would
// otherwise give one outline per speck and an SVG of hundreds of megabytes.  Before any
// colour layer is traced, the components of every layer that could survive the trace are
// counted with the crack edges of their borders (an upper bound of their outline points);
// when the running totals over the layers pass a limit, the trace stops.  Most images are
// far inside the limits, so the pass that counts each colour's pixels first bounds every
// layer's totals from above; only when that bound passes a limit are all layers labelled at
// once, by runs of one palette index, whose few numbers per run keep the memory well below
// one label per pixel.
#pragma once

#include "image_trace/binarize.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace quorlin::image_trace {

struct TraceSettings;

// No useful drawing for a laser has this many separate regions (a million shapes take a
// cutter days), nor this many outline points (two and a half per pixel of a 12-megapixel
// image).  A noise image has about three regions for every four pixels of each colour.
inline constexpr std::int64_t kMaxColorRegions = 1'000'000;
inline constexpr std::int64_t kMaxColorOutlinePoints = 30'000'000;

struct ColorTraceLimits {
  std::int64_t max_regions = kMaxColorRegions;
  std::int64_t max_outline_points = kMaxColorOutlinePoints;
};

// Thrown when the limits are passed; the message tells the user what to change.
class ColorTraceTooComplex : public std::length_error {
 public:
  using std::length_error::length_error;
};

// Running totals over the layers of one trace.
struct RegionTally {
  std::int64_t regions = 0;         // components that may become shapes
  std::int64_t outline_points = 0;  // crack edges around them
};

// Adds the mask's 4-connected foreground components that the trace may keep (at least
// denoise_min_pixels pixels and a bounding box of at least min_area_px) and their border
// edges to the tally, then throws ColorTraceTooComplex when a total passes its limit.
// `labels` is scratch reused between layers.
void tally_layer_regions(const BinaryImage& mask, const TraceSettings& settings,
                         const ColorTraceLimits& limits, RegionTally& tally,
                         std::vector<std::int32_t>& labels);

// What one pass over an image of palette indices (row-major) finds per palette index: its
// pixels, its crack edges (against other indices and the image border) and the pixels that
// start a component (no pixel of the same index left or above).
struct PaletteRegionCounts {
  std::array<std::int64_t, 256> pixels{};
  std::array<std::int64_t, 256> edges{};
  std::array<std::int64_t, 256> starts{};
};

PaletteRegionCounts count_palette_regions(int width, int height,
                                          const std::vector<std::uint8_t>& indices);

// Totals that tally_layer_regions can never exceed over the layers of one trace, the
// palette indices marked in `traced`: every crack edge of a traced index (kept components or
// not), and per index the fewest of its component starts, its pixels over the speck size and
// its edges over four.
RegionTally bound_layer_regions(const PaletteRegionCounts& counts,
                                const std::array<bool, 256>& traced, const TraceSettings& settings);

// What tally_layer_regions counts, for every palette index at once, from one labelling of
// the index image by runs (no label image; a few numbers per run): the components of each
// index that the trace may keep and their border edges.
struct PaletteKeptRegions {
  std::array<std::int64_t, 256> regions{};
  std::array<std::int64_t, 256> edges{};
};

PaletteKeptRegions count_kept_regions(int width, int height,
                                      const std::vector<std::uint8_t>& indices,
                                      const std::array<bool, 256>& traced,
                                      const TraceSettings& settings);

// Adds one layer's counts to the running totals and throws ColorTraceTooComplex, with the
// message tally_layer_regions gives, when a total passes its limit.
void add_layer_tally(RegionTally& tally, std::int64_t regions, std::int64_t outline_points,
                     const ColorTraceLimits& limits);

// Whether totals this large stay within the limits, so that no exact count can refuse.
bool within_color_limits(const RegionTally& tally, const ColorTraceLimits& limits);

}  // namespace quorlin::image_trace
