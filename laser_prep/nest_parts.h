// Parts of a drawing for the nester: a closed outline that lies inside no other, with
// everything inside it (holes, engravings, open paths) as one rigid body.
#pragma once

#include "laser_prep/paths.h"

#include <cstddef>
#include <vector>

namespace quorlin::laser_prep {

struct PartPaths {
  std::size_t outline = 0;          // index of the part's outline among the paths
  std::vector<std::size_t> inside;  // indices of every other path that travels with it
  std::vector<std::size_t> holes;   // the closed paths among them that are cut like the outline
};

struct PartSet {
  std::vector<PartPaths> parts;    // by outline index
  std::vector<std::size_t> loose;  // paths inside no part (open paths outside every outline)
};

// Nesting is found across all groups; a path joins the part of its nearest enclosing outline.
// A closed path inside a hole of a part (two closed paths deep) is its own part when
// part_in_part is set, and travels with the enclosing part otherwise.  Holes are the closed paths
// directly inside the outline that share its group (layer and colour).
PartSet find_parts(const Paths& paths, bool part_in_part);

}  // namespace quorlin::laser_prep
