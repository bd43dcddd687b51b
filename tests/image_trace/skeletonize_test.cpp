/*
 * Checks the thinning of binary masks to one-pixel lines, first on tiny masks with hand-written
 * results and then against a plain reference version. The reference scans the whole image in two
 * alternating sub-iterations until neither removes a pixel. Larger shapes and random blobs go
 * through both versions and must agree pixel for pixel. The neighbour order has its own test,
 * since the conditions in the reference index into it.
 */
#include "image_trace/skeletonize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace quorlin::image_trace {
namespace {

// The width comes from the first row, so rows must have equal length or later pixels shift out of
// place. No rows at all gives a 0 by 0 image.
BinaryImage mask_from_rows(const std::vector<std::string>& rows) {
  BinaryImage image;
  image.height = static_cast<int>(rows.size());
  image.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (const std::string& row : rows) {
    for (char c : row) image.pixels.push_back(c == '#' ? 1 : 0);
  }
  return image;
}

BinaryImage blank(int width, int height) {
  return BinaryImage{width, height, std::vector<std::uint8_t>(width * height, 0)};
}

// x1 and y1 are exclusive. The rectangle must lie inside the image, as nothing is clipped here;
// callers with random sizes clamp them first.
void fill_rect(BinaryImage& image, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) image.pixels[y * image.width + x] = 1;
  }
}

// Whole-image passes exactly as the thinning is defined: every foreground pixel examined
// against the state at the start of the sub-iteration, marked pixels cleared together.
BinaryImage reference_thinning(const BinaryImage& input) {
  BinaryImage image = input;
  bool changed = true;
  while (changed) {
    changed = false;
    for (int step = 0; step < 2; ++step) {
      std::vector<int> marked;
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          if (!image.get(x, y)) continue;
          auto p = detail::neighbors(image, x, y);
          // b counts set neighbours and a counts steps from 0 to 1 going once round the ring, with
          // index 7 wrapping to 0.
          int b = 0, a = 0;
          for (int k = 0; k < 8; ++k) {
            b += p[k];
            a += p[k] == 0 && p[(k + 1) % 8] == 1;
          }
          // Fewer than two neighbours means a line end or a lone pixel, and more than six means
          // the inside of a shape. When a is not 1 the pixel may join separate parts: in the
          // middle of a horizontal line, east and west give b = 2 and a = 2, so it stays.
          if (b < 2 || b > 6 || a != 1) continue;
          // Indices 0, 2, 4 and 6 are north, east, south and west. The first step takes pixels
          // open to the east or south, or to both north and west; the second step mirrors this.
          // Alternating sides keeps the skeleton near the middle.
          bool ok = step == 0 ? (p[0] * p[2] * p[4] == 0 && p[2] * p[4] * p[6] == 0)
                              : (p[0] * p[2] * p[6] == 0 && p[0] * p[4] * p[6] == 0);
          if (ok) marked.push_back(y * image.width + x);
        }
      }
      // Clearing waits until the scan is over; clearing at once would change the neighbours seen
      // by later pixels and make the result depend on scan order.
      for (int i : marked) image.pixels[i] = 0;
      // A round that changes something removes at least one pixel, so the loop must end.
      changed = changed || !marked.empty();
    }
  }
  return image;
}

TEST(Neighbors, ClockwiseFromNorthWithOutsideAsBackground) {
  // Only the north-east and west pixels are set; (0, 1) sits on the left border.
  BinaryImage image = mask_from_rows({".#.", "...", "..."});
  // Column -1 lies outside the image, so the three western entries, indices 5 to 7, read as 0.
  EXPECT_EQ(detail::neighbors(image, 0, 1), (std::array<std::uint8_t, 8>{0, 1, 0, 0, 0, 0, 0, 0}));
  image = mask_from_rows({"#.#", "#.#", ".##"});
  // P2..P9 of the centre: N, NE, E, SE, S, SW, W, NW.
  EXPECT_EQ(detail::neighbors(image, 1, 1), (std::array<std::uint8_t, 8>{0, 1, 1, 1, 1, 0, 1, 1}));
}

TEST(Skeletonize, SmallShapesThinAsDefined) {
  struct Case {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> expected;
  };
  // In the 3x3 block the first sub-iteration clears the four corners and the right and bottom edge
  // pixels. The second clears the top and left ones, and the centre then has no neighbours and
  // stays.
  const std::vector<Case> cases = {
      {"3x3 block keeps its centre", {"###", "###", "###"}, {"...", ".#.", "..."}},
      {"isolated pixel survives", {"...", ".#.", "..."}, {"...", ".#.", "..."}},
      {"one-pixel line is already thin", {"#####"}, {"#####"}},
      {"empty mask", {"....", "...."}, {"....", "...."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(skeletonize(mask_from_rows(c.input)), mask_from_rows(c.expected)) << c.name;
  }
}

TEST(Skeletonize, BarThinsToOneRowAndLeavesInputAlone) {
  BinaryImage bar = blank(50, 9);
  fill_rect(bar, 5, 2, 45, 7);  // 40 long, 5 high, rows 2..6
  const BinaryImage before = bar;
  BinaryImage skeleton = skeletonize(bar);
  // The input must be unchanged, as thinning works on its own copy.
  EXPECT_EQ(bar, before);
  int count = 0;
  for (int y = 0; y < skeleton.height; ++y) {
    for (int x = 0; x < skeleton.width; ++x) {
      if (skeleton.get(x, y)) {
        // Rows 2 to 6 are peeled from both sides, which leaves the middle row 4.
        EXPECT_EQ(y, 4) << "x " << x;
        ++count;
      }
    }
  }
  // The ends shrink a little while the bar thins, so the length is bounded and not fixed; a line
  // eaten away from its ends would fall below 30.
  EXPECT_GT(count, 30);
}

TEST(Skeletonize, KeptPixelsKeepTheirValues) {
  BinaryImage image = mask_from_rows({"###", "###", "###"});
  // Index 4 is the centre of the 3x3 image, the pixel that survives. A value other than 1 counts
  // as foreground and must not be rewritten as 1.
  image.pixels[4] = 7;
  EXPECT_EQ(skeletonize(image).pixels[4], 7);
}

TEST(Skeletonize, MatchesWholeImagePasses) {
  std::vector<std::pair<std::string, BinaryImage>> cases;
  {
    BinaryImage plus = blank(31, 31);
    fill_rect(plus, 13, 2, 18, 29);
    fill_rect(plus, 2, 13, 29, 18);
    cases.emplace_back("plus", plus);
  }
  {
    BinaryImage ring = blank(40, 40);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        // Distance is measured from the pixel's centre to the middle of the image at (20, 20),
        // which makes the ring symmetric.
        double r = std::hypot(x + 0.5 - 20, y + 0.5 - 20);
        if (r >= 10 && r <= 15) ring.pixels[y * 40 + x] = 1;
      }
    }
    cases.emplace_back("annulus", ring);
  }
  {
    BinaryImage full = blank(12, 7);
    // With no background inside the image, thinning can start only because pixels outside count as
    // background.
    fill_rect(full, 0, 0, 12, 7);
    cases.emplace_back("whole image foreground", full);
  }
  // Random blobs grown from seeds: many junctions, holes and border contacts.
  std::mt19937 rng(12345);
  for (int n = 0; n < 6; ++n) {
    BinaryImage blobs = blank(64, 48);
    for (int k = 0; k < 25; ++k) {
      int x = static_cast<int>(rng() % 60), y = static_cast<int>(rng() % 44);
      int w = 1 + static_cast<int>(rng() % 12), h = 1 + static_cast<int>(rng() % 9);
      // Starting at x = 59 with width 12 would reach 71, so the right and bottom edges are cut to
      // the image; these cut blobs touch the border.
      fill_rect(blobs, x, y, std::min(64, x + w), std::min(48, y + h));
    }
    // Flipping scattered pixels adds specks in the background and pinholes in the blobs.
    for (int k = 0; k < 200; ++k) blobs.pixels[rng() % blobs.pixels.size()] ^= 1;
    cases.emplace_back("random " + std::to_string(n), blobs);
  }
  for (const auto& [name, image] : cases) {
    EXPECT_EQ(skeletonize(image), reference_thinning(image)) << name;
  }
}

}  // namespace
}  // namespace quorlin::image_trace
