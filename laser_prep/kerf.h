// Kerf compensation: closed outlines grow and holes shrink by half the beam's cut width, so the
// part comes out at its drawn size.
#pragma once

#include "laser_prep/paths.h"

#include <cstddef>
#include <vector>

namespace quorlin::laser_prep {

// Mitred corners stay sharp up to this multiple of the offset and are squared beyond it.
inline constexpr double kKerfMiterLimit = 4.0;

struct KerfResult {
  Paths paths;                                // offset paths in place of their originals
  std::size_t offset_paths = 0;               // closed paths offset
  std::size_t open_skipped = 0;               // open paths left alone
  std::size_t curves_flattened = 0;           // circles and arcs that became polylines
  std::vector<std::size_t> vanished_sources;  // sources of holes that vanished
};

// Offsets every closed path by kerf_mm / 2: outward at even nesting depth (outer outlines),
// inward at odd depth (holes).  Each result keeps the original's direction and starts at its
// vertex nearest the original's start; a path may split into several.  A hole that closes up
// is left out of the paths and reported.
// A path with arcs is offset on its chords within kCurveToleranceMm and fitted back to arcs
// within kCurveToleranceMm.  With keep_curves a circle becomes the circle of radius r + kerf_mm / 2
// (r - kerf_mm / 2 for a hole) and an arc's offset is fitted back too; without it circles and
// arcs come back as chords.
KerfResult offset_for_kerf(const Paths& paths, double kerf_mm, bool keep_curves = false);

}  // namespace quorlin::laser_prep
