// Parts from the inside-of nesting of all paths.
#include "laser_prep/nest_parts.h"

#include "laser_prep/nesting.h"

#include <map>

namespace quorlin::laser_prep {

PartSet find_parts(const Paths& paths, bool part_in_part) {
  // Holes and engravings of other layers or colours travel with their part too.
  Paths one_group = paths;
  // find_nesting compares only paths of equal group, so the copy is put into one group; the
  // untouched groups in paths still decide below which paths are holes.
  for (Path& p : one_group) p.group = 0;
  Nesting nesting = find_nesting(one_group);
  auto is_root = [&](std::size_t i) {
    if (!paths[i].closed) return false;
    int depth = nesting.depth[i];
    return depth == 0 || (part_in_part && depth % 2 == 0);
  };
  PartSet out;
  std::map<std::size_t, std::size_t> part_of_root;
  // Outlines take their slots first, because a path inside a part may come before its outline in
  // the list.
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (is_root(i)) {
      part_of_root[i] = out.parts.size();
      out.parts.push_back({i, {}, {}});
    }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (is_root(i)) continue;
    int root = nesting.container[i];
    // Climbs to the nearest part outline: an open path inside a hole goes from the hole (depth 1)
    // to the outline around it (depth 0).
    while (root != kNoContainer && !is_root(static_cast<std::size_t>(root)))
      root = nesting.container[static_cast<std::size_t>(root)];
    if (root == kNoContainer) {
      out.loose.push_back(i);
      continue;
    }
    PartPaths& part = out.parts[part_of_root[static_cast<std::size_t>(root)]];
    part.inside.push_back(i);
    if (paths[i].closed && nesting.container[i] == root &&
        paths[i].group == paths[part.outline].group)
      part.holes.push_back(i);
  }
  return out;
}

}  // namespace quorlin::laser_prep
