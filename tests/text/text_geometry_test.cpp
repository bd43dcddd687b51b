// Text to geometry: request checks naming the field, modes, fallbacks and lengths.
#include "text/text_geometry.h"

#include "text/stroke_fonts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlin::text {
namespace {

TEST(TextGeometry, BadRequestsNameTheirField) {
  struct Case {
    TextRequest request;
    std::string field;
  };
  const Case cases[] = {
      {{"", "", 5.0, TextMode::outlines}, "text"},
      {{"A", "", 0.0, TextMode::outlines}, "size_mm"},
      {{"A", "", -1.0, TextMode::outlines}, "size_mm"},
      {{"A", "", kMaxSizeMm * 2, TextMode::outlines}, "size_mm"},
      {{"A", "", std::nan(""), TextMode::strokes}, "size_mm"},
      {{"A", "No Such Family Quorlin", 5.0, TextMode::outlines}, "font"},
      {{"A", "No Such Family Quorlin", 5.0, TextMode::strokes}, "font"},
      {{"A", "kst32b", 5.0, TextMode::outlines}, "font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " " + c.request.font);
    try {
      text_geometry(c.request);
      ADD_FAILURE() << "accepted";
    } catch (const TextInputError& e) {
      EXPECT_EQ(e.field(), c.field);
    }
  }
}

TEST(TextGeometry, KnownNamesAreAccepted) {
  for (const std::string font :
       {"", "Arial", "sans-serif", "DejaVu Serif", "IPAGothic", "dejavu sans"}) {
    SCOPED_TRACE(font);
    EXPECT_FALSE(text_geometry({"A", font, 5.0, TextMode::outlines}).outlines.empty());
  }
  EXPECT_FALSE(text_geometry({"A", "kst32b", 5.0, TextMode::strokes}).strokes.empty());
}

TEST(TextGeometry, OutlinesReportTheFontsUsed) {
  const TextGeometry g =
      text_geometry({"Quorlin 木製コースター", "DejaVu Sans", 5.0, TextMode::outlines});
  ASSERT_EQ(g.fonts_used.size(), 2u);
  EXPECT_EQ(g.fonts_used[0], "DejaVu Sans");
  EXPECT_NE(g.fonts_used[1].find("IPA"), std::string::npos);
  EXPECT_TRUE(g.missing.empty());
  EXPECT_TRUE(g.strokes.empty());
  EXPECT_GT(g.length_mm, 100.0);
}

TEST(TextGeometry, StrokesAreOpenAndAboutHalfTheOutlineLength) {
  const std::string text = "Quorlin 木製コースター";
  const TextGeometry outlines = text_geometry({text, "", 10.0, TextMode::outlines});
  const TextGeometry strokes = text_geometry({text, "", 10.0, TextMode::strokes});
  EXPECT_TRUE(strokes.outlines.empty());
  EXPECT_TRUE(strokes.outline_fallback.empty());
  EXPECT_EQ(strokes.fonts_used, (std::vector<std::string>{"romans", "kst32b"}));
  for (const auto& s : strokes.strokes) {
    ASSERT_GE(s.points.size(), 2u);
    EXPECT_EQ(s.bulges.size(), s.points.size() - 1);
  }
  EXPECT_GT(strokes.length_mm, 0.0);
  EXPECT_LE(strokes.length_mm, 0.5 * outlines.length_mm);
  // Strokes hang from the baseline upwards in the y-down plane, like the outlines.
  double top = 0;
  for (const auto& s : strokes.strokes) {
    for (const auto& p : s.points) top = std::min(top, p.y);
  }
  EXPECT_NEAR(top, -10.0 * kStrokeCapHeightEm * 10.5 / kStrokeCapHeightUnits, 1.5);
}

TEST(TextGeometry, StrokesMirrorIntoThePageArcsAndAll) {
  // Standard's "O" is two half circles from y 2.5 to 6.5 whose arcs reach y 0 and 9.
  const TextGeometry g = text_geometry({"O", "standard", 10.0, TextMode::strokes});
  ASSERT_EQ(g.strokes.size(), 1u);
  const double scale = 10.0 * kStrokeCapHeightEm / kStrokeCapHeightUnits;
  double top = 1e9, bottom = -1e9;
  for (const auto& p : common::flatten_arc_polyline(g.strokes[0], 0.001)) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  EXPECT_NEAR(bottom, 0.0, 0.01);
  EXPECT_NEAR(top, -9.0 * scale, 0.01);
}

TEST(TextGeometry, StrokeGlyphsAdvanceByWidthAndLetterSpacing) {
  // Roman simplex's "I" is one stroke at x 0, 0 wide; the letter spacing is 3 units.
  const TextGeometry g = text_geometry({"II I", "romans", 9.0, TextMode::strokes});
  ASSERT_EQ(g.strokes.size(), 3u);
  const double scale = 9.0 * kStrokeCapHeightEm / kStrokeCapHeightUnits;
  EXPECT_NEAR(g.strokes[0].points[0].x, 0.0, 1e-9);
  EXPECT_NEAR(g.strokes[1].points[0].x, 3.0 * scale, 1e-9);
  EXPECT_NEAR(g.strokes[2].points[0].x, (6.0 + 6.75) * scale, 1e-9);
}

TEST(TextGeometry, EachStrokeLineMovesByItsShareOfItsOwnAdvance) {
  // "II I" advances 3 + 3 + 6.75 + 3 units, "I" alone 3: a centred line moves left by half of
  // its own advance, a right-aligned one by all of it.
  const double scale = 9.0 * kStrokeCapHeightEm / kStrokeCapHeightUnits;
  struct Case {
    TextAlign align;
    double first_line_x, second_line_x;  // where each line's first stroke starts
  };
  const Case cases[] = {
      {TextAlign::left, 0.0, 0.0},
      {TextAlign::center, -15.75 / 2 * scale, -1.5 * scale},
      {TextAlign::right, -15.75 * scale, -3.0 * scale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.align));
    TextRequest request{"II I\nI", "romans", 9.0, TextMode::strokes};
    request.align = c.align;
    const TextGeometry g = text_geometry(request);
    ASSERT_EQ(g.strokes.size(), 4u);
    EXPECT_NEAR(g.strokes[0].points[0].x, c.first_line_x, 1e-9);
    EXPECT_NEAR(g.strokes[2].points[0].x, c.first_line_x + (6.0 + 6.75) * scale, 1e-9);
    EXPECT_NEAR(g.strokes[3].points[0].x, c.second_line_x, 1e-9);
  }
}

// The leftmost x of each line's outlines (lines told apart by their baseline).
std::vector<double> line_lefts(const TextGeometry& g, double size_mm) {
  std::vector<double> lefts;
  for (const Outline& o : g.outlines) {
    double bottom = -1e9, left = 1e9;
    for (const auto& p : o.outer.points) {
      bottom = std::max(bottom, p.y);
      left = std::min(left, p.x);
    }
    const auto line =
        static_cast<std::size_t>(std::max(0.0, std::floor(bottom / (size_mm * 1.2) + 0.5)));
    if (lefts.size() <= line) lefts.resize(line + 1, 1e9);
    lefts[line] = std::min(lefts[line], left);
  }
  return lefts;
}

TEST(TextGeometry, OutlineLinesAlignOnTheirOwnAdvance) {
  // Centred lines move by half of what right-aligned ones move, and a short line less than a
  // long one.
  auto lefts = [](TextAlign align) {
    TextRequest request{"WWWW\nil", "DejaVu Sans", 10.0, TextMode::outlines};
    request.align = align;
    return line_lefts(text_geometry(request), 10.0);
  };
  const std::vector<double> left = lefts(TextAlign::left), center = lefts(TextAlign::center),
                            right = lefts(TextAlign::right);
  ASSERT_EQ(left.size(), 2u);
  ASSERT_EQ(center.size(), 2u);
  ASSERT_EQ(right.size(), 2u);
  for (std::size_t line = 0; line < 2; ++line) {
    const double half = left[line] - center[line], whole = left[line] - right[line];
    EXPECT_GT(half, 0.5);
    EXPECT_NEAR(whole, 2 * half, 1e-9);
  }
  EXPECT_GT(left[0] - center[0], 3 * (left[1] - center[1]));
}

TEST(TextGeometry, CharactersNoStrokeFontHasFallBackToOutlines) {
  const TextGeometry g = text_geometry({"A\u2603B", "", 10.0, TextMode::strokes});
  EXPECT_EQ(g.outline_fallback, std::vector<char32_t>{0x2603});
  EXPECT_FALSE(g.outlines.empty());
  EXPECT_TRUE(g.missing.empty());
  // The B comes after the snowman's outline, not on top of it.
  double snowman_right = -1e9, b_left = 1e9;
  for (const auto& o : g.outlines) {
    for (const auto& p : o.outer.points) snowman_right = std::max(snowman_right, p.x);
  }
  const auto& b = g.strokes.back();
  for (const auto& p : b.points) b_left = std::min(b_left, p.x);
  EXPECT_GT(b_left, snowman_right);
}

}  // namespace
}  // namespace quorlin::text
