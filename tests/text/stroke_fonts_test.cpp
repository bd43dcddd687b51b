// Stroke fonts: the `.lff` form read from tiny inline fonts, and the installed ones.
#include "text/stroke_fonts.h"

#include <gtest/gtest.h>

namespace quorlin::text {
namespace {

// The C0041 line copies the two strokes of 0041, so 00c1 ends up with three. In the 0042 block the
// vertex "x,1" does not parse; the test expects its whole line to be dropped while the glyph keeps
// its other stroke.
constexpr const char* kTinyFont =
    "# Format:            LibreCAD Font 1\n"
    "# LetterSpacing:     2\n"
    "# WordSpacing:       5.5\n"
    "# LineSpacingFactor: 1.5\n"
    "\n"
    "[0041] A\n"
    "0,0;3,9;6,0\n"
    "1,3;5,3\n"
    "\n"
    "[004f] O\n"
    "3,0;3,9,A1;3,0,A1\n"
    "\n"
    "[00c1] \xc3\x81\n"
    "C0041\n"
    "3,10;4,11\n"
    "\n"
    "[0042] broken vertex\n"
    "0,0;x,1\n"
    "0,0;0,9\n";

TEST(StrokeFonts, ReadsTheHeaderGlyphsArcsAndReferences) {
  const StrokeFont font = parse_lff(kTinyFont, "tiny");
  EXPECT_EQ(font.name, "tiny");
  EXPECT_DOUBLE_EQ(font.letter_spacing_units, 2.0);
  EXPECT_DOUBLE_EQ(font.word_spacing_units, 5.5);
  EXPECT_DOUBLE_EQ(font.line_spacing_factor, 1.5);
  ASSERT_EQ(font.glyphs.size(), 4u);

  struct Case {
    char32_t code;
    std::size_t strokes;
    std::size_t first_stroke_points;
    double width_units;
  };
  // Widths come from the vertices alone: O is 3 wide although its half circles of radius 4.5 reach
  // x 7.5. The accented letter gets its 6 from the copied A, as its own stroke ends at x 4, and B
  // has nothing beyond x 0.
  const Case cases[] = {{U'A', 2, 3, 6.0}, {U'O', 1, 3, 3.0}, {U'Á', 3, 3, 6.0}, {U'B', 1, 2, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.code));
    const StrokeGlyph& g = font.glyphs.at(c.code);
    ASSERT_EQ(g.strokes.size(), c.strokes);
    EXPECT_EQ(g.strokes[0].points.size(), c.first_stroke_points);
    EXPECT_DOUBLE_EQ(g.width_units, c.width_units);
  }
  // The bulge written on a vertex belongs to the segment that ends there.
  const auto& o = font.glyphs.at(U'O').strokes[0];
  EXPECT_EQ(o.bulges, (std::vector<double>{1.0, 1.0}));
  EXPECT_EQ(font.glyphs.at(U'A').strokes[0].bulges, (std::vector<double>{0.0, 0.0}));
  // Index 2 is the accent, because the referenced glyph's strokes come before the glyph's own.
  EXPECT_EQ(font.glyphs.at(U'Á').strokes[2].points.front(), (common::Vec2{3, 10}));
}

TEST(StrokeFonts, InstalledFontsCoverLatinAndJapanese) {
  const std::vector<std::string> order = stroke_font_order("");
  ASSERT_EQ(order, (std::vector<std::string>{"romans", "kst32b"}));
  EXPECT_EQ(stroke_font_order("standard").front(), "standard");
  // An unknown name gives the default order here, while load_stroke_font throws for the same name.
  EXPECT_EQ(stroke_font_order("no such font"), order);
  const StrokeFont kst = load_stroke_font("kst32b");
  EXPECT_GT(kst.glyphs.size(), 6000u);
  EXPECT_EQ(kst.glyphs.count(U'木'), 1u);
  EXPECT_EQ(load_stroke_font("romans").glyphs.count(U'Q'), 1u);
  EXPECT_THROW(load_stroke_font("no such font"), std::runtime_error);
}

}  // namespace
}  // namespace quorlin::text
