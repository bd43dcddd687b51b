// Skeleton thinning: reduces every foreground region of a mask to lines one pixel wide with
// the two-sub-iteration thinning of Zhang and Suen (1984).
#pragma once

#include "image_trace/binarize.h"

#include <array>
#include <cstdint>

namespace quorlin::image_trace {

// The skeleton of the mask, same size.  Any non-zero pixel is foreground; pixels that
// survive keep their values.  Takes the mask by value: a caller's mask is left unchanged,
// and a mask moved in is thinned in its own buffer.
BinaryImage skeletonize(BinaryImage image);

namespace detail {

// The eight thinning neighbours P2..P9 of (x, y), clockwise from north with y down:
// (x, y-1), (x+1, y-1), (x+1, y), (x+1, y+1), (x, y+1), (x-1, y+1), (x-1, y), (x-1, y-1);
// 1 for a non-zero pixel, 0 for background or outside the image.
std::array<std::uint8_t, 8> neighbors(const BinaryImage& image, int x, int y);

}  // namespace detail

}  // namespace quorlin::image_trace
