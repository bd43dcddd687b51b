// What the exact SVG reading leaves out because it draws nothing, and the colour a gradient
// paints with.
#include "backend/svg/svg_exact_import_paint.h"

#include "exact_import_fixture.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

namespace quorlin::backend {
namespace {

using testing::import_exact;

// Every row is imported on its own and checked twice, by the number of entities and by the summary
// text. The rows come largely in contrasting pairs, so a rule that drops too much fails as surely
// as one that drops too little: opacity 0 removes the rectangle while 0.01 keeps it.
TEST(SvgExactImportPaint, ElementsThatDrawNothingAreLeftOutAndCounted) {
  struct Case {
    const char* content;
    int entities;   // imported
    // A group with opacity 0 adds one here however many shapes it holds, whereas under a group
    // with hidden visibility the count falls on the shapes, since one of them may turn visible
    // again.
    int invisible;  // counted in the summary
  };
  // A shape counts as invisible only when neither its stroke nor its fill paints. With fill="none"
  // and no stroke given, the rectangle stays for its default outline; add stroke="red"
  // stroke-opacity="0" and nothing is left to draw. Stroke, fill and their opacities also reach a
  // shape from its group, as the circle row shows.
  const Case cases[] = {
      {R"x(<rect width="5" height="5" opacity="0"/>)x", 0, 1},
      {R"x(<rect width="5" height="5" style="opacity:0.0"/>)x", 0, 1},
      {R"x(<rect width="5" height="5" opacity="0.01"/>)x", 1, 0},
      {R"x(<rect width="5" height="5" opacity="0%"/>)x", 0, 1},
      // A group of opacity 0 hides all it holds, counted once; its opacity is not inherited
      // as a value (a child's own opacity 1 does not bring it back).
      {R"x(<g opacity="0"><line x2="1"/><rect width="1" height="1" opacity="1"/></g>)x", 0, 1},
      {R"x(<g opacity="0.5"><line x2="1"/></g>)x", 1, 0},
      {R"x(<line x2="1" visibility="hidden"/>)x", 0, 1},
      {R"x(<line x2="1" style="visibility:collapse"/>)x", 0, 1},
      // Visibility is inherited, and a child may make itself visible again.
      {R"x(<g visibility="hidden"><line x2="1"/><line x2="2" visibility="visible"/></g>)x", 1, 1},
      {R"x(<g visibility="hidden"><g visibility="inherit"><line x2="1"/></g></g>)x", 0, 1},
      {R"x(<rect width="5" height="5" stroke="none" fill="none"/>)x", 0, 1},
      {R"x(<g fill="none"><rect width="5" height="5" stroke="none"/></g>)x", 0, 1},
      {R"x(<rect width="5" height="5" stroke="none"/>)x", 1, 0},  // black fill by default
      {R"x(<rect width="5" height="5" fill="none"/>)x", 1, 0},    // the default outline
      {R"x(<rect width="5" height="5" stroke="red" stroke-opacity="0" fill="none"/>)x", 0, 1},
      {R"x(<rect width="5" height="5" stroke="red" stroke-opacity="0"/>)x", 1, 0},
      {R"x(<rect width="5" height="5" stroke-opacity="0" fill="red" fill-opacity="0"/>)x", 0, 1},
      {R"x(<rect width="5" height="5" stroke="none" fill-opacity="0"/>)x", 0, 1},
      {R"x(<g stroke-opacity="0" fill="none"><circle r="2"/></g>)x", 0, 1},
      {R"x(<rect width="5" height="5" stroke="none" fill-opacity="0.2"/>)x", 1, 0},
      {R"x(<text x="1" y="1" fill="none" stroke="none">Hi</text>)x", 0, 1},
      {R"x(<defs><line id="l" x2="1"/></defs><use href="#l" opacity="0"/>)x", 0, 1},
      // A gradient without stops paints nothing.
      {R"x(<linearGradient id="g"/><rect width="5" height="5" stroke="none" fill="url(#g)"/>)x", 0,
       1},
  };
  for (const Case& c : cases) {
    const ImportResult result = import_exact(c.content);
    EXPECT_EQ(result.document["entities"].size(), static_cast<std::size_t>(c.entities))
        << c.content;
    // The summary is compared whole, so each row also requires that an invisible element is not
    // reported as skipped. A new row whose content raises the polyline or skipped count would fail
    // here, because both are fixed at 0.
    std::string summary = "SVG imported: " + std::to_string(c.entities) +
                          " entities, paths as polylines: 0, skipped: 0";
    // The invisible part is present only when something was left out, so a row expecting 0
    // requires the summary to end right after the skipped count.
    if (c.invisible > 0) summary += ", invisible: " + std::to_string(c.invisible);
    EXPECT_EQ(result.summary, summary) << c.content;
  }
}

// The colour is read from the imported outline, so these rows cover the whole way from the
// attribute or style, through the reference and its links, to the entity.
TEST(SvgExactImportPaint, AGradientPaintsWithItsFirstStopColour) {
  struct Case {
    const char* content;
    const char* color;
  };
  // The style of a stop wins over its attribute, hence #00ff00 and not #123456 for "styled".
  // "linked" and "chain" have no stops of their own: "chain" leads to "linked", which leads to
  // "stops" and its first colour, #ff0000. Both href and xlink:href are followed.
  const char* defs = R"x(<defs>
      <linearGradient id="stops"><stop offset="0" stop-color="#ff0000"/>
        <stop offset="1" stop-color="#0000ff"/></linearGradient>
      <radialGradient id="styled"><stop style="stop-color:#00ff00;stop-opacity:1"
        stop-color="#123456"/></radialGradient>
      <linearGradient id="linked" xlink:href="#stops" x1="0" x2="1"/>
      <linearGradient id="chain" href="#linked"/>
      <linearGradient id="plain"><stop offset="0"/></linearGradient>
      <pattern id="dots"><circle r="1"/></pattern>
    </defs>)x";
  // A reference that yields no gradient colour takes the fallback written after it, such as orange
  // or teal. Without a fallback, the pattern, which exists, gives black, while the missing id
  // paints nothing, so its rectangle disappears.
  const Case cases[] = {
      {R"x(<rect width="5" height="5" stroke="url(#stops)"/>)x", "#ff0000"},
      {R"x(<rect width="5" height="5" style="stroke:url(#styled)"/>)x", "#00ff00"},
      {R"x(<rect width="5" height="5" stroke="url(#linked)"/>)x", "#ff0000"},
      {R"x(<rect width="5" height="5" stroke="url('#chain')"/>)x", "#ff0000"},
      {R"x(<rect width="5" height="5" stroke="url(#plain)"/>)x", "#000000"},
      // Without a stroke the outline takes the fill's colour.
      {R"x(<rect width="5" height="5" stroke="none" fill="url(#styled)"/>)x", "#00ff00"},
      {R"x(<rect width="5" height="5" stroke="url(#dots)"/>)x", "#000000"},
      {R"x(<rect width="5" height="5" stroke="url(#dots) orange"/>)x", "orange"},
      {R"x(<rect width="5" height="5" stroke="url(#missing) teal"/>)x", "teal"},
      {R"x(<rect width="5" height="5" stroke="none" fill="url(#missing)"/>)x", ""},
  };
  for (const Case& c : cases) {
    const Json entities = import_exact(std::string(defs) + c.content).document["entities"];
    // A row without an expected colour means that no entity may come out. The loop must go on to
    // the next row here, as there is no first entity to read.
    if (*c.color == 0) {
      EXPECT_TRUE(entities.empty()) << c.content;
      continue;
    }
    // This has to be an assertion that stops the test, because the next line reads the first
    // entity. It also shows that the definitions, including the circle in the pattern, draw
    // nothing themselves.
    ASSERT_EQ(entities.size(), 1u) << c.content;
    EXPECT_EQ(entities[0]["color"], c.color) << c.content;
  }
}

// The resolver is called directly with a hand-made id map, which shows its return values without
// the import's own handling of stroke and fill.
TEST(SvgExactImportPaint, PaintValuesResolveAgainstTheDocumentsIds) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(R"x(<svg><linearGradient id="g"><stop stop-color="red"/>
    </linearGradient><circle id="c"/></svg>)x"));
  // The nodes put in the map are handles into the parsed tree and do not own it, so the document
  // must outlive the map.
  SvgIdMap ids;
  ids.emplace("g", doc.child("svg").child("linearGradient"));
  ids.emplace("c", doc.child("svg").child("circle"));
  EXPECT_EQ(resolve_svg_paint("url(#g)", ids), "red");
  EXPECT_EQ(resolve_svg_paint(" url( #g ) ", ids), "red");
  // An id that exists but is no gradient resolves to black, unlike an unknown id, which resolves
  // to "none". Values that are not references come back unchanged.
  EXPECT_EQ(resolve_svg_paint("url(#c)", ids), "#000000");
  EXPECT_EQ(resolve_svg_paint("url(#nothing)", ids), "none");
  EXPECT_EQ(resolve_svg_paint("#abc", ids), "#abc");
  EXPECT_EQ(resolve_svg_paint("none", ids), "none");
}

}  // namespace
}  // namespace quorlin::backend
