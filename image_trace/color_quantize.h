// Colour quantisation: a deterministic median-cut palette for 8-bit RGB pixels.
//
// The variant, fixed so that the same pixels always give the same palette and indices:
// - The distinct colours of the image are counted once; a box is a set of distinct colours
//   with their pixel counts.  The first box holds every colour.
// - While there are fewer boxes than asked for, the box to split is the one with the
//   largest product (pixels in the box) x (its longest channel range); only boxes with at
//   least two distinct colours can be split; on equal products the earlier box wins.
// - A box is split on its longest channel range (on equal ranges red before green before
//   blue): its colours are ordered by that channel (then by the whole colour) and cut at
//   the pixel-weighted median, the first colour at which half of the box's pixels are
//   reached; both halves keep at least one colour.  The lower half takes the box's place,
//   the upper half is appended as a new box.
// - The palette entry of a box is the pixel-weighted mean of its colours, per channel,
//   rounded to the nearest integer (halves up); entries are in box order.
// - Every pixel takes the index of the box that holds its colour.  No dithering and no
//   k-means refinement.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorlin::image_trace {

using Rgb = std::array<std::uint8_t, 3>;

struct MedianCutPalette {
  std::vector<Rgb> palette;           // at most the asked number of entries
  std::vector<std::uint8_t> indices;  // one palette index per pixel, row-major
};

// rgb holds pixel_count pixels of three bytes each (r, g, b).  max_colors must be within
// 1-256 (std::invalid_argument otherwise).  No pixels give an empty palette.
MedianCutPalette median_cut_quantize(const std::uint8_t* rgb, std::size_t pixel_count,
                                     int max_colors);

}  // namespace quorlin::image_trace
