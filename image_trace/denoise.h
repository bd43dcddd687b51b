// Pixel-level mask cleanup by whole 4-connected components: erasing small foreground specks
// and filling small enclosed background holes.  No erosion or dilation ever shaves an edge.
#pragma once

#include "image_trace/binarize.h"

namespace quorlin::image_trace {

// Foreground components with fewer than min_pixels pixels become background.  min_pixels
// <= 0 returns the input unchanged.  Takes the mask by value so callers can move it in.
// count_diagonal: components are 8-connected, so a one-pixel line at an angle counts as one
// component rather than as specks of one or two pixels.
BinaryImage remove_small_components(BinaryImage binary, int min_pixels,
                                    bool count_diagonal = false);

// Background components not 4-connected to the image border with at most max_pixels pixels
// become foreground.  max_pixels <= 0 returns the input unchanged.
BinaryImage fill_small_holes(BinaryImage binary, int max_pixels);

}  // namespace quorlin::image_trace
