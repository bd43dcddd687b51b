// Hershey fonts: records read from tiny inline fonts (pen lifts, continued lines, a broken
// record keeping its place), the frame they are turned into, and the installed Latin fonts.
#include "text/hershey_fonts.h"

#include "text/text_geometry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace quorlin::text {
namespace {

// One record: number in 5 columns, pair count in 3, then the pairs (the sides included).
std::string record(int number, const std::string& pairs) {
  char head[16];
  std::snprintf(head, sizeof head, "%5d%3zu", number, pairs.size() / 2);
  return head + pairs + "\n";
}

// Space, then "!" to "G" with one short stroke each, then "H" as roman simplex draws it.
std::string tiny_font(const std::string& broken_record_for_quote = "") {
  std::string text = record(1, "JZ");  // space: 16 units wide
  for (char c = '!'; c < 'H'; ++c) {
    if (c == '"' && !broken_record_for_quote.empty()) {
      text += broken_record_for_quote;
      continue;
    }
    text += record(c, "MWRFRT");
  }
  text += record(8, "H\\LFL[ RXFX[ RLPXP");
  return text;
}

TEST(HersheyFonts, GlyphsTakeTheirPlaceInAsciiOrder) {
  const StrokeFont font = parse_jhf(tiny_font(), "hershey-tiny");
  EXPECT_EQ(font.name, "hershey-tiny");
  // "H" is 21 units from its top (F) to the baseline ([): that becomes the capital height.
  const double scale = kStrokeCapHeightUnits / 21.0;
  EXPECT_DOUBLE_EQ(font.word_spacing_units, 16 * scale);
  EXPECT_DOUBLE_EQ(font.letter_spacing_units, 0.0);
  ASSERT_EQ(font.glyphs.count(U' '), 0u);  // the space draws nothing; it is the word spacing
  ASSERT_EQ(font.glyphs.size(), 40u);      // "!" .. "H"
  const StrokeGlyph& h = font.glyphs.at(U'H');
  EXPECT_DOUBLE_EQ(h.width_units, ('\\' - 'H') * scale);
  ASSERT_EQ(h.strokes.size(), 3u);  // two lifts of the pen: three strokes
  struct Case {
    std::size_t stroke;
    std::size_t point;
    double x, y;  // y upwards from the baseline, x from the left side
  };
  const Case cases[] = {
      {0, 0, 4, 21}, {0, 1, 4, 0}, {1, 0, 16, 21}, {1, 1, 16, 0}, {2, 0, 4, 11}, {2, 1, 16, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stroke " << c.stroke << " point " << c.point);
    ASSERT_EQ(h.strokes[c.stroke].points.size(), 2u);
    EXPECT_NEAR(h.strokes[c.stroke].points[c.point].x, c.x * scale, 1e-12);
    EXPECT_NEAR(h.strokes[c.stroke].points[c.point].y, c.y * scale, 1e-12);
    EXPECT_EQ(h.strokes[c.stroke].bulges, std::vector<double>(1, 0.0));
  }
}

TEST(HersheyFonts, ARecordGoesOnOverTheNextLines) {
  std::string text = record(1, "JZ");
  for (char c = '!'; c < 'H'; ++c) text += record(c, "MWRFRT");
  // "H" broken after its sides and after its first stroke.
  text += "    8  9H\\\nLFL[ R\nXFX[ RLPXP\n";
  const StrokeFont font = parse_jhf(text, "t");
  ASSERT_EQ(font.glyphs.count(U'H'), 1u);
  EXPECT_EQ(font.glyphs.at(U'H').strokes.size(), 3u);
}

TEST(HersheyFonts, ABrokenRecordKeepsItsPlace) {
  for (const char* broken : {"   34 xx\n", "   34\n"}) {
    SCOPED_TRACE(broken);
    const StrokeFont font = parse_jhf(tiny_font(broken), "t");
    EXPECT_EQ(font.glyphs.count(U'"'), 0u);
    ASSERT_EQ(font.glyphs.count(U'#'), 1u);
    ASSERT_EQ(font.glyphs.count(U'H'), 1u);
    EXPECT_EQ(font.glyphs.at(U'H').strokes.size(), 3u);
  }
}

TEST(HersheyFonts, InstalledLatinFontsAreStrokeFonts) {
  const std::vector<std::string> names = hershey_font_names();
  if (names.empty()) GTEST_SKIP() << "hershey-fonts-data is not installed";
  ASSERT_TRUE(is_stroke_font("hershey-rowmans"));
  EXPECT_FALSE(is_stroke_font("hershey-greek"));  // Greek letters at the Latin places
  const StrokeFont& font = installed_stroke_font("hershey-rowmans");
  for (char32_t c = U'!'; c <= U'~'; ++c) EXPECT_EQ(font.glyphs.count(c), 1u) << char(c);
  const TextGeometry g = text_geometry({"Hi 42", "hershey-rowmans", 10.0, TextMode::strokes});
  EXPECT_TRUE(g.outlines.empty());
  EXPECT_EQ(g.fonts_used, std::vector<std::string>{"hershey-rowmans"});
  // "H" alone: its capital height is the stroke fonts' 0.72 em.
  const TextGeometry h = text_geometry({"H", "hershey-rowmans", 10.0, TextMode::strokes});
  double top = 0, bottom = -1e9;
  for (const auto& stroke : h.strokes) {
    for (const auto& p : stroke.points) {
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
  }
  EXPECT_NEAR(bottom, 0.0, 1e-9);
  EXPECT_NEAR(top, -7.2, 1e-9);
}

}  // namespace
}  // namespace quorlin::text
