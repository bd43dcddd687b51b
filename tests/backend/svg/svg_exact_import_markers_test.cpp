// Markers in the exact SVG reading: their content drawn at every vertex they mark.
#include "backend/svg/svg_exact_import_markers.h"

#include "exact_import_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlin::backend {
namespace {

using testing::import_exact;

using Points = std::vector<std::pair<double, double>>;

// The tip of each marker: the marker content is one line from (0, 0) to (1, 0).
TEST(SvgExactImportMarkers, MarkersAreDrawnAtTheVerticesTheyMark) {
  struct Case {
    const char* marker;  // attributes of the marker element
    const char* shape;
    Points tips;  // where each marker's (1, 0) lands, in drawing order after the shape
  };
  const Case cases[] = {
      // markerUnits strokeWidth (the default) scales by the stroke width; orient auto turns
      // the content along the line.
      {R"x(orient="auto")x",
       R"x(<line x1="10" y1="10" x2="10" y2="30" stroke-width="2")x"
       R"x( marker-end="url(#m)"/>)x",
       {{10, 32}}},
      {R"x(orient="auto" markerUnits="userSpaceOnUse")x",
       R"x(<line x1="10" y1="10" x2="30" y2="10" stroke-width="2" marker-end="url(#m)"/>)x",
       {{31, 10}}},
      // Without orient the content is not turned.
      {R"x(markerUnits="userSpaceOnUse")x",
       R"x(<line x1="10" y1="10" x2="10" y2="30" marker-start="url(#m)"/>)x",
       {{11, 10}}},
      {R"x(orient="90" markerUnits="userSpaceOnUse")x",
       R"x(<line x1="10" y1="10" x2="30" y2="10" marker-start="url(#m)"/>)x",
       {{10, 11}}},
      // auto-start-reverse turns the start marker around.
      {R"x(orient="auto-start-reverse" markerUnits="userSpaceOnUse")x",
       R"x(<line x1="10" y1="10" x2="30" y2="10" marker-start="url(#m)"/>)x",
       {{9, 10}}},
      // Start, every middle vertex, end, with the bisecting direction in the middle.
      {R"x(orient="auto" markerUnits="userSpaceOnUse")x",
       R"x(<polyline points="0,0 10,0 10,10" style="marker:url(#m)"/>)x",
       {{1, 0}, {10 + 0.7071067811865476, 0.7071067811865476}, {10, 11}}},
      // Paths: a curve's end direction is its last control point's.
      {R"x(orient="auto" markerUnits="userSpaceOnUse")x",
       R"x(<path d="M0 50 C 0 0 50 0 50 50" marker-end="url(#m)"/>)x",
       {{50, 51}}},
      // An arc's end direction is its tangent: a half circle clockwise from (0,50) to (20,50)
      // arrives going down (+y).
      {R"x(orient="auto" markerUnits="userSpaceOnUse")x",
       R"x(<path d="M0 50 A10 10 0 0 1 20 50" marker-end="url(#m)"/>)x",
       {{20, 51}}},
      // viewBox and refX, refY: the view box maps onto markerWidth × markerHeight and its
      // reference point lands on the vertex.
      {R"x(markerUnits="userSpaceOnUse" viewBox="0 0 10 10" markerWidth="2" markerHeight="2")x"
       R"x( refX="5" refY="0")x",
       R"x(<line x1="40" y1="40" x2="60" y2="40" marker-end="url(#m)"/>)x",
       {{59.2, 40}}},
  };
  for (const Case& c : cases) {
    const std::string svg = std::string("<defs><marker id=\"m\" ") + c.marker +
                            R"x(><line x1="0" y1="0" x2="1" y2="0"/></marker></defs>)x" + c.shape;
    const Json entities = import_exact(svg).document["entities"];
    ASSERT_EQ(entities.size(), c.tips.size() + 1) << svg;
    for (std::size_t i = 0; i < c.tips.size(); ++i) {
      const Json& tip = entities[i + 1]["points"][1];
      EXPECT_NEAR(tip[0].get<double>(), c.tips[i].first, 1e-9) << svg << " marker " << i;
      EXPECT_NEAR(tip[1].get<double>(), c.tips[i].second, 1e-9) << svg << " marker " << i;
    }
  }
}

TEST(SvgExactImportMarkers, OnlyMarkersAreDrawnAndOnlyOnLinesAndPaths) {
  const Json entities = import_exact(R"x(<defs><marker id="m"><circle r="1"/></marker>)x"
                                     R"x(<g id="g"><circle r="1"/></g></defs>)x"
                                     R"x(<rect width="5" height="5" marker-end="url(#m)"/>)x"
                                     R"x(<line x2="5" marker-end="url(#g)"/>)x"
                                     R"x(<line x2="5" marker-end="url(#nothing)"/>)x")
                            .document["entities"];
  EXPECT_EQ(entities.size(), 3u);
}

}  // namespace
}  // namespace quorlin::backend
