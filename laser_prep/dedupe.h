// Removing segments that would be cut twice: repeated segments and the overlapping parts of
// collinear segments, within one path and across paths.
#pragma once

#include "laser_prep/paths.h"

#include <cstddef>

namespace quorlin::laser_prep {

struct DedupeResult {
  Paths paths;                    // each path in place; a path that lost parts becomes open pieces
  double removed_mm = 0.0;        // total length removed
  std::size_t paths_touched = 0;  // paths that lost at least one part
  std::vector<Segment> removed;   // the removed parts, in drawing order
};

// Walks the segments in drawing order; the part of a segment that lies within tolerance_mm of
// an earlier kept segment of the same group (collinear and overlapping) is removed, as are
// leftover slivers shorter than the tolerance beside a removed part.  A closed path's segments
// are not compared with the same path's own (an open path's are).  An arc segment is compared
// with arcs only: it goes whole when an earlier kept arc has both ends and its middle point
// within tolerance_mm, either way round.  A path that lost nothing is returned unchanged (curve
// included).
DedupeResult remove_duplicates(const Paths& paths, double tolerance_mm);

}  // namespace quorlin::laser_prep
