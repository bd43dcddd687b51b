/*
 * Checks the rule that turns a grey image into an on/off mask, and the conversions of a mask back
 * into an image or a PNG file. The rule itself is tested on a hand-written row; the file test then
 * takes the in-memory result as its reference, so it tests loading and thresholding together. The
 * PNG test does the same with to_image, whose black-on-white values are asserted separately.
 */
#include "image_trace/binarize.h"

#include "common/file_io.h"

#include "image_trace/settings.h"
#include "mask_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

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
  // A pixel is on when its value is at or below the threshold, so at 128 the value 128 is on and
  // 129 is off. Inversion flips that result, which is why 255 inverted leaves nothing on.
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

TEST(Binarize, FilesThresholdAsTheirGreyImage) {
  // Grey and RGB PNG files (decoded whole, then thresholded in place) give the mask of their
  // grey image under every threshold and inversion.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("quorlin_binarize_test_" + std::to_string(::getpid()));
  // The process id in the name keeps simultaneous runs from overwriting or deleting each other's
  // files.
  std::filesystem::create_directories(dir);
  GrayImage grey{5, 2, {0, 127, 128, 129, 255, 200, 90, 128, 3, 250}};
  RgbImage rgb{3, 2, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128, 255, 255, 255}};
  const auto grey_png = dir / "grey.png";
  const auto rgb_png = dir / "rgb.png";
  common::write_file_atomic(grey_png, encode_png(grey));
  common::write_file_atomic(rgb_png, encode_png(rgb));
  for (int threshold : {0, 76, 128, 149, 255}) {
    for (bool invert : {false, true}) {
      SCOPED_TRACE(std::to_string(threshold) + (invert ? " inverted" : ""));
      TraceSettings s;
      s.threshold = threshold;
      s.invert = invert;
      const BinaryImage from_grey = binarize_file(grey_png, s);
      EXPECT_EQ(from_grey.width, 5);
      EXPECT_EQ(from_grey.height, 2);
      EXPECT_EQ(from_grey.pixels, binarize(grey, s).pixels);
      const BinaryImage from_rgb = binarize_file(rgb_png, s);
      EXPECT_EQ(from_rgb.width, 3);
      // The reference greys come from the loader, so this test does not fix how colours are
      // weighted into grey.
      EXPECT_EQ(from_rgb.pixels, binarize(load_gray_image(rgb_png), s).pixels);
    }
  }
  std::filesystem::remove_all(dir);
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
  // The highest bit comes first, so byte 5 gives ".....#.#".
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
    // Equal bytes are a stricter demand than equal decoded pixels: both encoders must write the
    // same file.
    EXPECT_EQ(encode_png(b), encode_png(to_image(b))) << b.width;
  }
}

}  // namespace
}  // namespace quorlin::image_trace
