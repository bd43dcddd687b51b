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
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {-1, -1}}) EXPECT_EQ(b.get(x, y), 0);
  EXPECT_EQ(b.get(1, 1), 1);
  GrayImage image = to_image(mask({"...", ".#.", "..."}));
  EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 255, 255, 255, 255}));
}

}  // namespace
}  // namespace quorlin::image_trace
