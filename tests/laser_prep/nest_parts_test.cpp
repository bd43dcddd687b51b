#include "laser_prep/nest_parts.h"

#include "fixtures.h"

#include <gtest/gtest.h>

namespace quorlin::laser_prep {
namespace {

using testing::open_path;
using testing::square;

TEST(NestParts, PlateWithHolesAndEngravingIsOnePartSmallPartInAHoleOnlyWithPartInPart) {
  // Plate 0-100 with a hole 10-60; engraving (other group) at 70-80; a loose open line; a small
  // square inside the hole.
  Paths paths = {square(0, 0, 100, 0), square(10, 10, 50, 1), square(70, 70, 10, 2),
                 open_path({{200, 0}, {210, 0}}, 3), square(20, 20, 10, 4)};
  paths[2].group = 1;
  struct Case {
    bool part_in_part;
    std::size_t parts;
    std::size_t plate_inside;
  } cases[] = {{false, 1, 3}, {true, 2, 2}};
  for (const Case& c : cases) {
    PartSet set = find_parts(paths, c.part_in_part);
    ASSERT_EQ(set.parts.size(), c.parts) << c.part_in_part;
    EXPECT_EQ(set.parts[0].outline, 0u);
    EXPECT_EQ(set.parts[0].inside.size(), c.plate_inside);
    EXPECT_EQ(set.parts[0].holes, std::vector<std::size_t>{1});
    EXPECT_EQ(set.loose, std::vector<std::size_t>{3});
  }
}

}  // namespace
}  // namespace quorlin::laser_prep
