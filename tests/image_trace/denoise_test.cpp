#include "image_trace/denoise.h"

#include "mask_fixture.h"

#include <gtest/gtest.h>

namespace quorlin::image_trace {
namespace {

using testing::mask;
using testing::rows_of;

struct Case {
  std::vector<std::string> in;
  int limit;
  std::vector<std::string> out;
};

BinaryImage from_rows(const std::vector<std::string>& rows) {
  BinaryImage b;
  b.height = static_cast<int>(rows.size());
  b.width = static_cast<int>(rows[0].size());
  for (const auto& r : rows)
    for (char c : r) b.pixels.push_back(c == '#');
  return b;
}

TEST(Denoise, RemoveSmallComponents) {
  const Case cases[] = {
      // A 2-pixel blob goes, a 3-pixel blob (exactly the limit) stays.
      {{"##...", ".....", "..###"}, 3, {".....", ".....", "..###"}},
      // Diagonal pixels are separate components; a straight line is one.
      {{"#....", ".#...", "..#..", "....."}, 2, {".....", ".....", ".....", "....."}},
      {{"####.", ".....", "....."}, 4, {"####.", ".....", "....."}},
      {{"####.", ".....", "....."}, 5, {".....", ".....", "....."}},
      {{"#.#", "###", "#.#"}, 7, {"#.#", "###", "#.#"}},
      {{"##", "##"}, 0, {"##", "##"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rows_of(remove_small_components(from_rows(c.in), c.limit)), c.out);
}

TEST(Denoise, FillSmallHoles) {
  const Case cases[] = {
      // Ring with a 4-pixel hole: 4 fills it, 3 does not.
      {{"####", "#..#", "#..#", "####"}, 4, {"####", "####", "####", "####"}},
      {{"####", "#..#", "#..#", "####"}, 3, {"####", "#..#", "#..#", "####"}},
      // A notch open to the border is never a hole.
      {{"#.#", "###"}, 100, {"#.#", "###"}},
      // Enclosed on four sides but touching the outside diagonally: still a hole.
      {{"###.", "#.#.", "##..", "...."}, 1, {"###.", "###.", "##..", "...."}},
      // Two holes judged separately.
      {{"#####", "#.#.#", "###.#", "#####"}, 1, {"#####", "###.#", "###.#", "#####"}},
      {{"###", "#.#", "###"}, 0, {"###", "#.#", "###"}},
  };
  for (const Case& c : cases) EXPECT_EQ(rows_of(fill_small_holes(from_rows(c.in), c.limit)), c.out);
}

TEST(Denoise, SpeckRemovedFirstEnlargesItsHole) {
  BinaryImage b = mask({"#####", "#...#", "#.#.#", "#...#", "#####"});
  const std::vector<std::string> full(5, "#####");
  // Alone, the hole around the speck has 8 pixels.
  EXPECT_EQ(rows_of(fill_small_holes(b, 8)), full);
  // Once the speck is erased its pixel joins the hole, which then has 9.
  BinaryImage cleaned = remove_small_components(b, 2);
  EXPECT_EQ(rows_of(fill_small_holes(cleaned, 8)),
            (std::vector<std::string>{"#####", "#...#", "#...#", "#...#", "#####"}));
  EXPECT_EQ(rows_of(fill_small_holes(cleaned, 9)), full);
}

TEST(Denoise, LargeRegionsNeedNoRecursion) {
  BinaryImage b;
  b.width = 2000;
  b.height = 1500;
  b.pixels.assign(static_cast<std::size_t>(b.width) * b.height, 1);
  b.pixels[0] = 0;
  EXPECT_EQ(remove_small_components(b, 3'000'000).pixels,
            std::vector<std::uint8_t>(b.pixels.size(), 0));
  BinaryImage ring = b;
  ring.pixels[0] = 1;
  for (int y = 1; y < b.height - 1; ++y)
    for (int x = 1; x < b.width - 1; ++x) ring.pixels[y * b.width + x] = 0;
  EXPECT_EQ(fill_small_holes(ring, 3'000'000).pixels,
            std::vector<std::uint8_t>(b.pixels.size(), 1));
}

}  // namespace
}  // namespace quorlin::image_trace
