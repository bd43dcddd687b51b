// Shared borders: the outlines of every region of a label image (one label per pixel, such as
// a quantised colour) where each border between two labels is simplified once and used, in
// opposite directions, by both regions, so neighbouring outlines meet exactly: no gap between
// them and no overlap.
//
// A border runs between junction corners: pixel corners where three or more labels meet (the
// outside of the image counts as a label), two labels touch only diagonally, or the image's
// own four corners.  A loop of a
// region's outline is cut at its junction corners into chains; a loop without any is one
// closed chain.  Every chain is keyed by its first directed edge in its canonical direction
// (the direction whose first edge has the smaller corner indices), simplified once with its
// end points kept, and reversed for the region on the other side.
#pragma once

#include "image_trace/contours.h"
#include "image_trace/fit_options.h"
#include "image_trace/settings.h"

#include <cstdint>
#include <vector>

namespace quorlin::image_trace {

// One label per pixel, row-major.
struct LabelImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> labels;
};

// Components (4-connected) of a wanted label with fewer than min_pixels pixels take the label
// most of their 4-neighbours carry (ties: the smaller label), in row-major order of their
// first pixel, so a region too small to keep leaves no gap in the region around it.
LabelImage absorb_small_regions(LabelImage image, const std::vector<std::uint8_t>& wanted,
                                double min_pixels);

// For every label of wanted, in its order: the label's outlines grouped into shapes with
// holes, outers below min_area_px recorded as removed, every border simplified once with
// simplify_epsilon_px and sorted like extract_shapes.  A loop whose chains make it cross
// itself, turn a hole outward (or, with keep_thin_strokes, keep less than half its area)
// has its chains simplified again at half the tolerance, for both regions at once.
std::vector<ExtractedShapes> extract_shared_shapes(const LabelImage& image,
                                                   const std::vector<std::uint8_t>& wanted,
                                                   const TraceSettings& settings,
                                                   const FitOptions& fit = {});

}  // namespace quorlin::image_trace
