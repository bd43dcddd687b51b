// Shaping: kerning, ligatures, marks, line feeds and per-character fallback, on the fonts
// install-deps installs (DejaVu Sans for Latin, IPA Gothic for Japanese).
#include "text/shaping.h"

#include "text/glyph_outlines.h"

#include <gtest/gtest.h>

namespace quorlin::text {
namespace {

struct Shaped {
  FontChoice choice;
  FaceSet faces;
  ShapedText text;
  Shaped(const std::string& family, const std::u32string& s, double size_mm)
      : choice(family), faces(choice), text(shape_text(s, size_mm, choice, faces)) {}
};

TEST(Shaping, KerningPairMovesTheNextGlyph) {
  // Same first letter, so the second glyph's place differs only by the pair's kerning.
  const Shaped av("DejaVu Sans", U"AV", 10.0);
  const Shaped ah("DejaVu Sans", U"AH", 10.0);
  ASSERT_EQ(av.text.glyphs.size(), 2u);
  ASSERT_EQ(ah.text.glyphs.size(), 2u);
  EXPECT_LT(av.text.glyphs[1].x_mm, ah.text.glyphs[1].x_mm - 0.1);
}

TEST(Shaping, LineFeedsStartNewBaselinesAtTheLineHeight) {
  struct Case {
    std::u32string text;
    std::size_t glyph;
    double x_mm, y_mm;
  };
  const Case cases[] = {
      {U"H\nH", 1, 0.0, 10.0 * kLineHeightEm},
      {U"H\n\nH", 1, 0.0, 2 * 10.0 * kLineHeightEm},
      {U"H\r\nH", 1, 0.0, 10.0 * kLineHeightEm},
      {U"HH", 1, -1.0, 0.0},
  };
  for (const Case& c : cases) {
    const Shaped s("DejaVu Sans", decode_text(std::string(c.text.begin(), c.text.end())), 10.0);
    ASSERT_GT(s.text.glyphs.size(), c.glyph);
    const ShapedGlyph& g = s.text.glyphs[c.glyph];
    if (c.x_mm >= 0)
      EXPECT_NEAR(g.x_mm, c.x_mm, 1e-9);
    else
      EXPECT_GT(g.x_mm, 5.0);
    EXPECT_NEAR(g.y_mm, c.y_mm, 1e-9);
  }
  const Shaped two("DejaVu Sans", U"H\nHH", 10.0);
  ASSERT_EQ(two.text.line_widths_mm.size(), 2u);
  EXPECT_NEAR(two.text.line_widths_mm[1], 2 * two.text.line_widths_mm[0], 1e-9);
}

TEST(Shaping, CombiningMarkStaysOnItsBase) {
  // No precomposed x with acute exists, so the mark stays a glyph of its own.
  const Shaped s("DejaVu Sans", U"x\u0301x", 10.0);
  ASSERT_EQ(s.text.glyphs.size(), 3u);
  EXPECT_EQ(s.text.glyphs[0].face, s.text.glyphs[1].face);
  // The accent sits over the first x, so the second comes where it would without it.
  const Shaped ex("DejaVu Sans", U"xx", 10.0);
  EXPECT_NEAR(s.text.glyphs[2].x_mm, ex.text.glyphs[1].x_mm, 1e-6);
  // And the accent's own drawing lands over the first x, not after it.
  Shaped m("DejaVu Sans", U"x\u0301x", 10.0);
  double left = 1e9, right = -1e9;
  for (const Outline& o :
       outline_glyph(m.faces, m.text.glyphs[1].face, m.text.glyphs[1].glyph_id, 10.0)) {
    for (const auto& p : o.outer.points) {
      left = std::min(left, p.x + m.text.glyphs[1].x_mm);
      right = std::max(right, p.x + m.text.glyphs[1].x_mm);
    }
  }
  EXPECT_GT(left, 0.0);
  EXPECT_LT(right, ex.text.glyphs[1].x_mm);
}

TEST(Shaping, KanjiInALatinFontFallsBackToAJapaneseFont) {
  const Shaped s("DejaVu Sans", U"A木製", 10.0);
  ASSERT_EQ(s.text.glyphs.size(), 3u);
  ASSERT_EQ(s.text.faces_used.size(), 2u);
  EXPECT_EQ(s.choice.faces()[s.text.faces_used[0]].family, "DejaVu Sans");
  const std::string& cjk = s.choice.faces()[s.text.faces_used[1]].family;
  EXPECT_NE(cjk.find("IPA"), std::string::npos) << cjk;
  EXPECT_TRUE(s.text.missing.empty());
  EXPECT_EQ(s.text.glyphs[1].face, s.text.glyphs[2].face);
  // A full-width kanji advances one em.
  EXPECT_NEAR(s.text.glyphs[2].x_mm - s.text.glyphs[1].x_mm, 10.0, 0.5);
}

TEST(Shaping, CharactersNoFontDrawsAreReportedOnce) {
  const Shaped s("DejaVu Sans", U"A\U000F0001B\U000F0001", 10.0);
  EXPECT_EQ(s.text.missing, std::vector<char32_t>{0xF0001});
  EXPECT_EQ(s.text.glyphs.size(), 2u);
}

TEST(Shaping, DecodesUtf8) {
  EXPECT_EQ(decode_text("a\xe6\x9c\xa8\r\n"), U"a木\n");
  EXPECT_EQ(decode_text("\xff"), U"\uFFFD");
}

}  // namespace
}  // namespace quorlin::text
