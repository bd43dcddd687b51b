// Closed outlines that reach their holes along doubled edges: a single closed path that runs out
// along a segment to a hole and comes back along the same segment reversed.  Such an edge is
// neither a duplicate cut nor an open end; the laser should cut the outer loop and the holes
// and never the edge between them.
#pragma once

#include "laser_prep/paths.h"

#include <cstddef>

namespace quorlin::laser_prep {

struct BridgeSplit {
  Paths paths;                      // each bridged path replaced by its loops, others unchanged
  std::size_t paths_split = 0;      // closed paths that had at least one doubled edge
  std::size_t bridges_dropped = 0;  // doubled edges left out
};

// Splits every closed path (and every open one that ends at its first vertex) at each pair of its
// own segments that run between the same two vertices in opposite directions (an arc pairs with
// its reverse, the bulge negated), dropping both segments.  The loops keep source, group and
// direction, the largest first; loops of fewer than three vertices (a spike out and back, a
// hole of two vertices) go, so a path may vanish.  A path without such a pair is returned as
// it was.
BridgeSplit split_bridged_paths(const Paths& paths);

// Whether split_bridged_paths would split one of the paths.
bool has_bridged_paths(const Paths& paths);

}  // namespace quorlin::laser_prep
