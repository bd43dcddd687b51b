// Text lines of the exact SVG reading: positioned tspans, anchors and sizes of their own,
// text on a path and flowed text.
#include "backend/svg/svg_exact_import_text.h"

#include "exact_import_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlin::backend {
namespace {

using testing::import_exact;

// One expected text entity: its exact content, the point where it starts and its font size. Rows
// list them in the order of the imported entities, since they are compared by index.
struct Line {
  std::string text;
  double x, y, size;
};

// One text element may give several entities. The rows settle when a tspan starts a new one, which
// is when it has a position or a shift of its own, and from where each takes its start and size.
TEST(SvgExactImportText, PositionedTspansBecomeLinesOfTheirOwn) {
  struct Case {
    const char* content;
    std::vector<Line> lines;
  };
  // In the second row 1.5em of size 2 is 3, so B lands at 10 + 3 = 13, and C counts from B and not
  // from A: 13 + 3 = 16. Rows without a font-size expect the default of 16. A list of x values,
  // one for each character, keeps the text in one piece at the first value.
  const Case cases[] = {
      {R"x(<text x="10" y="20" font-size="4"><tspan x="10" y="20">page 1</tspan>)x"
       R"x(<tspan x="10" y="26">Front cover</tspan></text>)x",
       {{"page 1", 10, 20, 4}, {"Front cover", 10, 26, 4}}},
      // dy moves down from the previous line, in em of the tspan's own size.
      {R"x(<text x="5" y="10" font-size="2">A<tspan x="5" dy="1.5em">B</tspan>)x"
       R"x(<tspan x="7" dy="3">C</tspan></text>)x",
       {{"A", 5, 10, 2}, {"B", 5, 13, 2}, {"C", 7, 16, 2}}},
      // A tspan without a position continues its line; a line's size is that of its first
      // characters.
      {R"x(<text x="1" y="2" font-size="3"><tspan font-size="6">Big</tspan> and small</text>)x",
       {{"Big and small", 1, 2, 6}}},
      {R"x(<text x="1" y="2" font-size="3"><tspan x="1" y="9" font-size="5">X</tspan></text>)x",
       {{"X", 1, 9, 5}}},
      // Blank lines and hidden parts draw nothing.
      {R"x(<text x="1" y="2"><tspan x="1" y="4"> </tspan><tspan x="1" y="6">K)x"
       R"x(<tspan display="none">hidden</tspan></tspan></text>)x",
       {{"K", 1, 6, 16}}},
      {R"x(<text x="1 5 9" y="2">ABC</text>)x", {{"ABC", 1, 2, 16}}},
      // A shift alone starts a line too, at the previous line's start.
      {R"x(<text x="5" y="10" font-size="2">A<tspan dy="4">B</tspan></text>)x",
       {{"A", 5, 10, 2}, {"B", 5, 14, 2}}},
      {R"x(<text x="1" y="2">Shown<tspan fill="none" stroke="none">Gone</tspan></text>)x",
       {{"Shown", 1, 2, 16}}},
  };
  for (const Case& c : cases) {
    const Json entities = import_exact(c.content).document["entities"];
    // Stops the test on a wrong count, because the loop below uses one index for both the entities
    // and the expected lines.
    ASSERT_EQ(entities.size(), c.lines.size()) << c.content;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(entities[i]["text"], c.lines[i].text) << c.content;
      EXPECT_NEAR(entities[i]["x"].get<double>(), c.lines[i].x, 1e-9) << c.content;
      EXPECT_NEAR(entities[i]["y"].get<double>(), c.lines[i].y, 1e-9) << c.content;
      EXPECT_NEAR(entities[i]["size"].get<double>(), c.lines[i].size, 1e-9) << c.content;
    }
  }
}

// The advance depends on the font's metrics, so it is measured with the function under test and
// not written as a number. The checks then rest on relations: the full width for "end", half for
// "middle", zero for "start".
TEST(SvgExactImportText, AnchorsMoveTheStartBackByTheLinesAdvance) {
  SvgProperties props{{"text-anchor", "end"}};
  const double width = svg_anchor_shift_mm(props, "Wide text", "DejaVu Sans", 10);
  // Without this lower bound a width of 0 would let the rows below pass with no shift at all.
  ASSERT_GT(width, 10);
  props["text-anchor"] = "middle";
  EXPECT_NEAR(svg_anchor_shift_mm(props, "Wide text", "DejaVu Sans", 10), width / 2, 1e-9);
  props["text-anchor"] = "start";
  EXPECT_EQ(svg_anchor_shift_mm(props, "Wide text", "DejaVu Sans", 10), 0);

  struct Case {
    const char* content;
    double x;  // the start, from the anchor at x = 50
    double y;
  };
  // In the group row the anchor is set on the group and reaches the text by inheritance. In the
  // last row the rotation is about the anchor point itself, so (50, 5) stays put while the
  // baseline turns to point along +y; moving back by the width therefore leaves x at 50 and lowers
  // y to 5 - width.
  const Case cases[] = {
      {R"x(<text x="50" y="5" font-size="10" font-family="DejaVu Sans">Wide text</text>)x", 50, 5},
      {R"x(<text x="50" y="5" font-size="10" font-family="DejaVu Sans")x"
       R"x( text-anchor="end">Wide text</text>)x",
       50 - width, 5},
      {R"x(<g style="text-anchor:middle"><text x="50" y="5" font-size="10")x"
       R"x( font-family="DejaVu Sans">Wide text</text></g>)x",
       50 - width / 2, 5},
      // In a rotated text the start moves back along its own baseline.
      {R"x(<text x="50" y="5" font-size="10" font-family="DejaVu Sans" text-anchor="end")x"
       R"x( transform="rotate(90 50 5)">Wide text</text>)x",
       50, 5 - width},
  };
  for (const Case& c : cases) {
    const Json entities = import_exact(c.content).document["entities"];
    ASSERT_EQ(entities.size(), 1u) << c.content;
    EXPECT_NEAR(entities[0]["x"].get<double>(), c.x, 1e-6) << c.content;
    EXPECT_NEAR(entities[0]["y"].get<double>(), c.y, 1e-6) << c.content;
  }
}

// Such text is not laid out along its curve or within its region; only its starting point is kept,
// and the summary says so.
TEST(SvgExactImportText, TextOnAPathAndFlowedTextStartWhereTheyBegin) {
  struct Case {
    const char* content;
    std::vector<Line> lines;
  };
  // Text on a path starts at the path's first point, so "On" is at (3, 4) despite the x and y of
  // its text element, whose size 2 it still takes. Flowed text becomes one entity, its paragraphs
  // joined by line breaks and the blank one dropped; it starts at the region's left edge, one font
  // size below the top: 20 + 4 = 24.
  const Case cases[] = {
      {R"x(<defs><path id="arc" d="M 20,30 C 40,0 60,0 80,30"/></defs>)x"
       R"x(<text font-size="5"><textPath xlink:href="#arc">Along the curve</textPath></text>)x",
       {{"Along the curve", 20, 30, 5}}},
      {R"x(<path id="p" d="m 3 4 h 10"/><text x="1" y="1" font-size="2">Before)x"
       R"x(<textPath href="#p">On</textPath></text>)x",
       {{"Before", 1, 1, 2}, {"On", 3, 4, 2}}},
      {R"x(<flowRoot font-size="4"><flowRegion><rect x="10" y="20" width="50" height="30"/>)x"
       R"x(</flowRegion><flowPara>First para</flowPara><flowPara> </flowPara>)x"
       R"x(<flowPara>Second</flowPara></flowRoot>)x",
       {{"First para\nSecond", 10, 24, 4}}},
  };
  for (const Case& c : cases) {
    const ImportResult result = import_exact(c.content);
    // A reference is enough here because the result is a named local that outlives it. The other
    // tests copy the entities, as they take them from a temporary.
    const Json& entities = result.document["entities"];
    std::size_t texts = 0;
    for (const Json& e : entities) {
      // The path in the second row lies outside any defs and may be drawn too, so texts are
      // counted apart from the other entities.
      if (e["type"] != "text") continue;
      // Guards the index on the next line against surplus texts; the check after the loop catches
      // missing ones.
      ASSERT_LT(texts, c.lines.size()) << c.content;
      const Line& line = c.lines[texts++];
      EXPECT_EQ(e["text"], line.text) << c.content;
      EXPECT_NEAR(e["x"].get<double>(), line.x, 1e-9) << c.content;
      EXPECT_NEAR(e["y"].get<double>(), line.y, 1e-9) << c.content;
      EXPECT_NEAR(e["size"].get<double>(), line.size, 1e-9) << c.content;
    }
    EXPECT_EQ(texts, c.lines.size()) << c.content;
    // The count is per text element or flow root, so it is 1 even for the row that yields two
    // lines and for the one with several paragraphs.
    EXPECT_NE(result.summary.find("placed at their start (approximate): 1"), std::string::npos)
        << result.summary;
  }
}

}  // namespace
}  // namespace quorlin::backend
