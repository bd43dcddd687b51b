/*
 * Checks colour tracing in stages: hex text, background detection from the corners, quantising
 * into one mask per colour, and the full trace from a PNG to shapes and SVG. The early stages take
 * in-memory images from canvas, while the full trace reads files made by write_png. Flat
 * rectangles give exact pixel counts, which decide both the expected layer order and which layers
 * survive. The background colour gets no layer, so a flat image yields none.
 */
#include "image_trace/engine_color.h"

#include "common/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlin::image_trace {
namespace {

// In hex, kRed is #dc1414 and kBlue is #1428c8, the strings expected throughout the tests.
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{220, 20, 20}, kBlue{20, 40, 200},
    kGreen{0, 255, 0};

// An image filled with `fill`, then the listed rectangles (x, y, w, h, colour) painted on.
struct Rect {
  int x, y, w, h;
  Rgb color;
};
// Pixels are interleaved RGB, row by row, so channel c of (x, y) sits at 3 * (y * width + x) + c.
// Later rectangles cover earlier ones, and none may reach outside the image.
RgbImage canvas(int width, int height, Rgb fill, const std::vector<Rect>& rects = {}) {
  RgbImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    image.pixels.insert(image.pixels.end(), fill.begin(), fill.end());
  for (const Rect& r : rects) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) {
        for (int c = 0; c < 3; ++c) image.pixels[3 * (y * width + x) + c] = r.color[c];
      }
    }
  }
  return image;
}

std::filesystem::path write_png(const RgbImage& image, const std::string& name) {
  std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / name;
  common::write_file_atomic(path, encode_png(image));
  return path;
}

TEST(ColorText, HexRoundTripsAndRejectsBadText) {
  EXPECT_EQ(rgb_to_hex({0, 0, 0}), "#000000");
  EXPECT_EQ(rgb_to_hex({255, 170, 1}), "#ffaa01");
  // Upper case, repeated or absent leading hashes, and digits after the sixth are accepted:
  // #12345678 reads as 0x12, 0x34, 0x56, which is 18, 52, 86.
  const std::vector<std::pair<std::string, Rgb>> good = {{"#FFaa00", {255, 170, 0}},
                                                         {"##0a0b0c", {10, 11, 12}},
                                                         {"abcdef", {171, 205, 239}},
                                                         {"#12345678", {18, 52, 86}}};
  for (const auto& [text, rgb] : good) EXPECT_EQ(hex_to_rgb(text), rgb) << text;
  // Too few digits, no digits, and a non-hex character or a space among the six must all throw
  // instead of giving a partial colour.
  for (const char* text : {"#fff", "", "#", "#12345g", "#12 456"}) {
    EXPECT_THROW(hex_to_rgb(text), std::invalid_argument) << text;
  }
}

TEST(DetectBackgroundColor, MostCommonCornerFirstCornerWinsTies) {
  struct Case {
    const char* name;
    Rgb top_left, top_right, bottom_left, bottom_right;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"white black white black", kWhite, kBlack, kWhite, kBlack, "#ffffff"},
      {"all differ: top left", kRed, kGreen, kBlue, kWhite, "#dc1414"},
      {"two and two: top left's colour", kBlack, kWhite, kWhite, kBlack, "#000000"},
      {"three of one", kGreen, kRed, kRed, kRed, "#dc1414"},
  };
  for (const Case& c : cases) {
    // Blue fills 16 of the 20 pixels but never wins, which shows that only the corners vote. In
    // the last case three red corners outvote the green top left, so position matters only in a
    // tie.
    RgbImage image = canvas(5, 4, kBlue,
                            {{0, 0, 1, 1, c.top_left},
                             {4, 0, 1, 1, c.top_right},
                             {0, 3, 1, 1, c.bottom_left},
                             {4, 3, 1, 1, c.bottom_right}});
    EXPECT_EQ(detect_background_color(image), c.expected) << c.name;
  }
  // In a 1x1 image all four corners are the same pixel.
  EXPECT_EQ(detect_background_color(canvas(1, 1, kRed)), "#dc1414");
}

TEST(QuantizeImage, BlackOnWhiteGivesOneLayerWithItsMask) {
  RgbImage image = canvas(6, 4, kWhite, {{1, 1, 3, 2, kBlack}});
  QuantizeResult q = quantize_image(image, 2);
  EXPECT_EQ(q.width, 6);
  EXPECT_EQ(q.height, 4);
  EXPECT_EQ(q.background_color, "#ffffff");
  ASSERT_EQ(q.layers.size(), 1u);
  EXPECT_EQ(q.layers[0].color, "#000000");
  EXPECT_EQ(q.layers[0].pixel_count, 6);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      // The rectangle covers x 1 to 3 and y 1 to 2, so 3 * 2 = 6 pixels are set, matching
      // pixel_count.
      EXPECT_EQ(q.layers[0].binary.get(x, y), (x >= 1 && x < 4 && y >= 1 && y < 3) ? 1 : 0);
    }
  }
}

TEST(QuantizeImage, BackgroundChoiceAndKeptLayers) {
  struct Case {
    const char* name;
    RgbImage image;
    int color_count;
    std::optional<std::string> background;
    int merge_min_pixels;
    std::string expected_background;
    std::vector<std::pair<std::string, int>> expected_layers;  // colour, pixel count
  };
  // Layers are expected largest first. In the green case the squared RGB distances are 65025 for
  // black, 104025 for red and 130050 for white, so black is dropped and white becomes an ordinary
  // layer with 100 - 9 - 16 = 75 pixels. The reported background is the palette colour, not the
  // one asked for. In the last case 7 * 7 = 49 falls short of the minimum and 5 * 10 = 50 just
  // meets it.
  const std::vector<Case> cases = {
      {"one flat colour", canvas(4, 4, kRed), 4, std::nullopt, 0, "#dc1414", {}},
      {"three colours with eight asked",
       canvas(10, 10, kWhite, {{0, 0, 2, 5, kRed}, {5, 5, 5, 5, kBlue}}),
       8,
       std::nullopt,
       0,
       "#ffffff",
       {{"#1428c8", 25}, {"#dc1414", 10}}},
      {"asked green drops the nearest palette colour, black",
       canvas(10, 10, kWhite, {{0, 0, 3, 3, kBlack}, {5, 5, 4, 4, kRed}}),
       4,
       std::string("#00ff00"),
       0,
       "#000000",
       {{"#ffffff", 75}, {"#dc1414", 16}}},
      {"empty background text means detect",
       canvas(10, 10, kWhite, {{2, 2, 3, 3, kBlack}}),
       2,
       std::string(""),
       0,
       "#ffffff",
       {{"#000000", 9}}},
      {"49 pixels are below 50, 50 are not",
       canvas(20, 20, kWhite, {{1, 1, 7, 7, kRed}, {10, 10, 5, 10, kBlue}}),
       4,
       std::nullopt,
       50,
       "#ffffff",
       {{"#1428c8", 50}}},
  };
  for (const Case& c : cases) {
    QuantizeResult q = quantize_image(c.image, c.color_count, c.background, c.merge_min_pixels);
    EXPECT_EQ(q.background_color, c.expected_background) << c.name;
    std::vector<std::pair<std::string, int>> layers;
    for (const ColorLayer& layer : q.layers) layers.emplace_back(layer.color, layer.pixel_count);
    EXPECT_EQ(layers, c.expected_layers) << c.name;
  }
}

// Both rectangles have 16 pixels, so size cannot order them. The expected order is read from the
// quantiser instead of being fixed here, which keeps the test valid if the palette order changes.
TEST(QuantizeImage, EqualCountsKeepPaletteOrder) {
  RgbImage image = canvas(10, 10, kWhite, {{0, 0, 4, 4, kBlue}, {6, 6, 4, 4, kRed}});
  // Palette order decides the tie: find which of the two colours the quantiser put first.
  MedianCutPalette palette = median_cut_quantize(image.pixels.data(), 100, 4);
  auto index_of = [&](Rgb color) {
    return std::find(palette.palette.begin(), palette.palette.end(), color) -
           palette.palette.begin();
  };
  const bool blue_first = index_of(kBlue) < index_of(kRed);
  // The colour count must match the 4 passed to median_cut_quantize above, otherwise the two
  // palettes might not be in the same order.
  QuantizeResult q = quantize_image(image, 4);
  ASSERT_EQ(q.layers.size(), 2u);
  EXPECT_EQ(q.layers[0].color, blue_first ? "#1428c8" : "#dc1414");
  EXPECT_EQ(q.layers[1].color, blue_first ? "#dc1414" : "#1428c8");
}

// The two blue rectangles share one layer of 64 + 16 = 80 pixels but are traced as two shapes.
// Red, with 20 * 10 = 200, comes first.
TEST(TraceImageColor, LayersShapesAndSvgGroups) {
  auto path = write_png(
      canvas(40, 30, kWhite, {{2, 2, 20, 10, kRed}, {10, 15, 8, 8, kBlue}, {30, 20, 4, 4, kBlue}}),
      "color_three.png");
  ColorTraceResult r = trace_image_color(path);
  EXPECT_EQ(r.settings, TraceSettings{});
  EXPECT_EQ(r.background_color, "#ffffff");
  ASSERT_EQ(r.layers.size(), 2u);
  EXPECT_EQ(r.layers[0].color, "#dc1414");
  EXPECT_EQ(r.layers[0].pixel_count, 200);
  EXPECT_EQ(r.layers[0].shapes.size(), 1u);
  EXPECT_EQ(r.layers[1].color, "#1428c8");
  EXPECT_EQ(r.layers[1].pixel_count, 80);
  EXPECT_EQ(r.layers[1].shapes.size(), 2u);
  EXPECT_EQ(r.width, 40.0);
  EXPECT_EQ(r.height, 30.0);
  EXPECT_FALSE(r.calibrated);
  EXPECT_EQ(r.unit, "");
  EXPECT_EQ(r.image_width_px, 40);
  EXPECT_EQ(r.image_height_px, 30);
  // The mask the layers are traced from: every kept colour, and nothing of the background.
  EXPECT_EQ(r.mask.width, 40);
  EXPECT_EQ(r.mask.height, 30);
  // 200 red plus 80 blue pixels.
  EXPECT_EQ(std::count(r.mask.pixels.begin(), r.mask.pixels.end(), 1), 280);
  // One pixel from each rectangle; (33, 23) is the last pixel of the small blue one, so a mask cut
  // short by one would fail.
  EXPECT_EQ(r.mask.get(2, 2) + r.mask.get(10, 15) + r.mask.get(33, 23), 3);
  EXPECT_EQ(r.mask.get(0, 0) + r.mask.get(25, 25), 0);
  // Largest colour painted first.
  const auto red_group = r.svg.find("<g id=\"color_layer_0\" data-color=\"#dc1414\">");
  const auto blue_group = r.svg.find("<g id=\"color_layer_1\" data-color=\"#1428c8\">");
  ASSERT_NE(red_group, std::string::npos);
  ASSERT_NE(blue_group, std::string::npos);
  // SVG paints in document order, so the group found earlier in the text lies underneath.
  EXPECT_LT(red_group, blue_group);
  // The second shape of the second layer, with both numbers counted from 0.
  EXPECT_NE(r.svg.find("id=\"color1_1\""), std::string::npos);
}

TEST(TraceImageColor, ScaleToMillimetres) {
  auto path = write_png(canvas(200, 100, kWhite, {{20, 10, 50, 40, kBlack}}), "color_scale.png");
  TraceSettings settings;
  ColorTraceResult plain = trace_image_color(path, settings);
  settings.scale_mm_per_px = 0.1;
  ColorTraceResult scaled = trace_image_color(path, settings);
  EXPECT_DOUBLE_EQ(scaled.width, 20.0);
  EXPECT_DOUBLE_EQ(scaled.height, 10.0);
  EXPECT_TRUE(scaled.calibrated);
  EXPECT_EQ(scaled.unit, "mm");
  EXPECT_EQ(scaled.image_width_px, 200);
  ASSERT_EQ(scaled.layers.size(), 1u);
  ASSERT_EQ(plain.layers[0].shapes.size(), 1u);
  const Points& a = plain.layers[0].shapes[0].outer.points;
  const Points& b = scaled.layers[0].shapes[0].outer.points;
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    // 0.1 has no exact binary form, so these comparisons allow a few units of rounding instead of
    // asking for equality.
    EXPECT_DOUBLE_EQ(b[i].x, a[i].x * 0.1);
    EXPECT_DOUBLE_EQ(b[i].y, a[i].y * 0.1);
  }
  // Scaling changes the output lengths but not which shapes are discarded, so both runs must list
  // the same removals.
  EXPECT_EQ(scaled.layers[0].removed, plain.layers[0].removed);
  EXPECT_NE(scaled.svg.find("width=\"20mm\" height=\"10mm\" viewBox=\"0 0 20 10\""),
            std::string::npos);
}

TEST(TraceImageColor, FlatImageHasNoLayersAndSmallSpecksAreRemoved) {
  ColorTraceResult flat = trace_image_color(write_png(canvas(8, 8, kBlue), "color_flat.png"));
  EXPECT_TRUE(flat.layers.empty());
  EXPECT_EQ(flat.background_color, "#1428c8");
  // No layers means no group element at all, not an empty one.
  EXPECT_EQ(flat.svg.find("<g"), std::string::npos);

  // A 1-pixel red speck falls under the default min_area_px; the layer stays, empty.
  ColorTraceResult speck =
      trace_image_color(write_png(canvas(8, 8, kWhite, {{3, 3, 1, 1, kRed}}), "color_speck.png"));
  // The speck is dropped while shapes are filtered, after quantising, so its colour still has a
  // layer and an SVG group, and the reason is kept in removed.
  ASSERT_EQ(speck.layers.size(), 1u);
  EXPECT_TRUE(speck.layers[0].shapes.empty());
  ASSERT_EQ(speck.layers[0].removed.size(), 1u);
  EXPECT_EQ(to_text(speck.layers[0].removed[0].reason), "area");
  EXPECT_NE(speck.svg.find("<g id=\"color_layer_0\""), std::string::npos);
}

// The path does not exist, so getting std::invalid_argument proves that the settings are checked
// before the file is opened. The default settings in the last line pass that check and reach the
// read error.
TEST(TraceImageColor, BadSettingsFailBeforeTheFileIsRead) {
  TraceSettings settings;
  settings.color_count = 3;
  try {
    trace_image_color("/nonexistent/image.png", settings);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "color_count must be 2, 4, or 8: 3");
  }
  EXPECT_THROW(trace_image_color("/nonexistent/image.png"), std::runtime_error);
}

}  // namespace
}  // namespace quorlin::image_trace
