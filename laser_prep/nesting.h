// Which closed paths lie inside which: the nesting that tells outer outlines from holes and
// what must be cut first.
#pragma once

#include "laser_prep/paths.h"

#include <vector>

namespace quorlin::laser_prep {

inline constexpr int kNoContainer = -1;

struct Nesting {
  std::vector<int> container;  // per path: the smallest closed path of its group holding it, or -1
  std::vector<int> depth;      // per path: how many closed paths of its group hold it (0 = outer)
};

// A path lies inside a closed path of its group when its bounding box lies within the other's,
// the other's area is larger, and its first vertex lies inside the other (even-odd).
Nesting find_nesting(const Paths& paths);

}  // namespace quorlin::laser_prep
