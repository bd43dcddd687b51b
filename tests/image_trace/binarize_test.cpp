#include "image_trace/binarize.h"

#include "image_trace/settings.h"
#include "mask_fixture.h"

#include <gtest/gtest.h>

namespace quorlin::image_trace {
namespace {

using testing::mask;
using testing::rows_of;

TEST(Binarize, ThresholdAndInvert) {
  GrayImage grey{5, 1, {0, 127, 128, 129, 255}};
  struct Case {
    int threshold;
    bool invert;
    std::string row;
  };
  const Case cases[] = {
      {128, false, "###.."}, {128, true, "...##"}, {255, false, "#####"},
      {255, true, "....."},  {0, false, "#...."},  {0, true, ".####"},
  };
  for (const Case& c : cases) {
    TraceSettings s;
    s.threshold = c.threshold;
    s.invert = c.invert;
    BinaryImage b = binarize(grey, s);
    EXPECT_EQ(rows_of(b), std::vector<std::string>{c.row}) << c.threshold << " " << c.invert;
  }
}

TEST(Binarize, OutsideReadsAsBackgroundAndToImageIsBlackOnWhite) {
  BinaryImage b = mask({"#.", ".#"});
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {-1, -1}})
    EXPECT_EQ(b.get(x, y), 0);
  EXPECT_EQ(b.get(1, 1), 1);
  GrayImage image = to_image(mask({"...", ".#.", "..."}));
  EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 255, 255, 255, 255}));
}

TEST(Binarize, MaskPngDecodesToTheBlackOnWhiteImage) {
  // Every pattern of eight pixels in a packed byte, in a row of 2,051 pixels (its last byte
  // partly used), and the same row shifted by three.
  std::string patterns;
  for (int byte = 0; byte < 256; ++byte)
    for (int bit = 7; bit >= 0; --bit) patterns += (byte >> bit) & 1 ? '#' : '.';
  patterns += "#.#";
  const std::string shifted = patterns.substr(3) + "..#";
  // Rows of 1, 8, 9 and 11 pixels: whole bytes and partly used last bytes.
  for (const BinaryImage& b :
       {mask({"#", "."}), mask({"#..##..#", ".#.#.#.#"}), mask({"#.......#", "........."}),
        mask({"##.#.##.#.#", "#.........#"}), mask({patterns, shifted})}) {
    GrayImage back = decode_gray_image(encode_png(b), "mask.png");
    EXPECT_EQ(back.pixels, to_image(b).pixels) << b.width;
    EXPECT_EQ(encode_png(b), encode_png(to_image(b))) << b.width;
  }
}

}  // namespace
}  // namespace quorlin::image_trace
