// Joining open paths whose ends lie within a tolerance into chains, and closing chains whose
// two ends meet.
#pragma once

#include "laser_prep/paths.h"

#include <cstddef>

namespace quorlin::laser_prep {

struct JoinResult {
  Paths paths;             // chains at the place of their first member, other paths unchanged
  std::size_t joined = 0;  // end-to-end joins between two paths
  std::size_t closed = 0;  // chains (or single paths) closed because their ends met
};

// Pairs of free ends within tolerance_mm are joined nearest first (ties by path order), each
// end at most once, the two ends moved to their midpoint; paths are reversed as the chain
// needs, and each chain keeps the direction of its first member.  Only paths of one group are
// joined; closed paths pass through.  A chain closes only when it has at least three vertices.
JoinResult join_paths(const Paths& paths, double tolerance_mm);

// join_paths with the arcs kept: an open path that is one arc of a circle (a fillet) joins as
// its two ends and a bulge (two halves past half a circle), so that the chain carries the arc as
// a bulged segment.  Such a path left unjoined comes back as it was, its curve kept.
JoinResult join_paths_keeping_arcs(const Paths& paths, double tolerance_mm);

}  // namespace quorlin::laser_prep
