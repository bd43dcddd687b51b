// Clip paths in the exact SVG reading: what is cut is what a renderer shows.
#include "backend/svg/svg_exact_import_clip.h"

#include "exact_import_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace quorlin::backend {
namespace {

using testing::import_exact;

struct Box {
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
};

Box bounds(const Json& entities) {
  Box b;
  for (const Json& e : entities)
    for (const Json& p : e["points"]) {
      b.x1 = std::min(b.x1, p[0].get<double>());
      b.y1 = std::min(b.y1, p[1].get<double>());
      b.x2 = std::max(b.x2, p[0].get<double>());
      b.y2 = std::max(b.y2, p[1].get<double>());
    }
  return b;
}

TEST(SvgExactImportClip, ClipPathsCutWhatTheyClip) {
  struct Case {
    const char* content;
    std::size_t pieces;
    Box box;  // of every piece's points
  };
  const char* defs = R"x(<defs>
      <clipPath id="left"><rect x="0" y="0" width="50" height="100"/></clipPath>
      <clipPath id="moved" transform="translate(10 0)"><rect width="50" height="100"/></clipPath>
      <clipPath id="half" clipPathUnits="objectBoundingBox"><rect width="0.5" height="1"/></clipPath>
      <clipPath id="two"><rect x="0" y="0" width="10" height="100"/>
        <rect x="20" y="0" width="10" height="100"/></clipPath>
      <clipPath id="used"><use href="#strip"/></clipPath>
      <rect id="strip" x="0" y="0" width="5" height="100"/>
    </defs>)x";
  const Case cases[] = {
      // A circle about x = 50 keeps its left half, closed.
      {R"x(<circle cx="50" cy="50" r="10" clip-path="url(#left)"/>)x", 1, {40, 40, 50, 60}},
      // A line is cut at the boundary, not closed.
      {R"x(<line x1="20" y1="5" x2="80" y2="5" clip-path="url(#left)"/>)x", 1, {20, 5, 50, 5}},
      // The clip path's own transform.
      {R"x(<line x1="0" y1="5" x2="80" y2="5" clip-path="url(#moved)"/>)x", 1, {10, 5, 60, 5}},
      // The clipped element's transform carries its clip path with it.
      {R"x(<line x1="0" y1="5" x2="80" y2="5" transform="translate(5 0)")x"
       R"x( clip-path="url(#left)"/>)x",
       1,
       {5, 5, 55, 5}},
      // Object bounding box units: half of the rectangle's own width.
      {R"x(<rect x="20" y="10" width="40" height="10" clip-path="url(#half)"/>)x",
       1,
       {20, 10, 40, 20}},
      // Two regions cut a line in two pieces.
      {R"x(<line x1="0" y1="5" x2="40" y2="5" clip-path="url(#two)"/>)x", 2, {0, 5, 30, 5}},
      {R"x(<line x1="0" y1="5" x2="40" y2="5" clip-path="url(#used)"/>)x", 1, {0, 5, 5, 5}},
      // On a group, every shape inside is clipped.
      {R"x(<g clip-path="url(#left)"><line x1="0" y1="5" x2="80" y2="5"/>)x"
       R"x(<line x1="30" y1="9" x2="90" y2="9"/></g>)x",
       2,
       {0, 5, 50, 9}},
      // Wholly outside: nothing is left.
      {R"x(<line x1="60" y1="5" x2="80" y2="5" clip-path="url(#left)"/>)x", 0, {}},
  };
  for (const Case& c : cases) {
    const Json entities = import_exact(std::string(defs) + c.content).document["entities"];
    ASSERT_EQ(entities.size(), c.pieces) << c.content;
    for (std::size_t i = 0; i < entities.size(); ++i)
      EXPECT_EQ(entities[i]["id"], "svg_0000" + std::to_string(i + 1)) << c.content;
    if (c.pieces == 0) continue;
    // Circles are cut as chords within the reading's tolerance of 0.01 mm.
    const Box b = bounds(entities);
    EXPECT_NEAR(b.x1, c.box.x1, 0.011) << c.content;
    EXPECT_NEAR(b.y1, c.box.y1, 0.011) << c.content;
    EXPECT_NEAR(b.x2, c.box.x2, 0.011) << c.content;
    EXPECT_NEAR(b.y2, c.box.y2, 0.011) << c.content;
  }
}

TEST(SvgExactImportClip, WhatLiesWhollyInsideKeepsItsShape) {
  const Json entities =
      import_exact(R"x(<clipPath id="all"><rect width="100" height="100"/></clipPath>)x"
                   R"x(<circle cx="50" cy="50" r="10" stroke="red" clip-path="url(#all)"/>)x"
                   R"x(<text x="5" y="5" clip-path="url(#all)">in</text>)x"
                   R"x(<text x="500" y="5" clip-path="url(#all)">out</text>)x")
          .document["entities"];
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_EQ(entities[0]["type"], "circle");
  EXPECT_EQ(entities[0]["color"], "red");
  EXPECT_EQ(entities[1]["text"], "in");
}

TEST(SvgExactImportClip, ACutOutlineIsAClosedPolylineWithTheStyleOfItsShape) {
  const Json entities =
      import_exact(R"x(<clipPath id="top"><rect width="100" height="50"/></clipPath>)x"
                   R"x(<rect x="10" y="40" width="20" height="20" stroke="blue" stroke-width="2")x"
                   R"x( clip-path="url(#top)"/>)x")
          .document["entities"];
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0]["type"], "polyline");
  EXPECT_EQ(entities[0]["color"], "blue");
  EXPECT_EQ(entities[0]["lineWidth"], 2.0);
  const Json& points = entities[0]["points"];
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points.front(), points.back());
  const Box b = bounds(entities);
  EXPECT_NEAR(b.y1, 40, 1e-6);
  EXPECT_NEAR(b.y2, 50, 1e-6);
}

// Clip paths that clip themselves, markers that mark themselves and coordinates past the
// clipping's range end without running away or failing the import.
TEST(SvgExactImportClip, HostileClipsAndMarkersEnd) {
  const char* cases[] = {
      R"x(<clipPath id="c"><rect width="5" height="5" clip-path="url(#c)"/></clipPath>)x"
      R"x(<line x2="10" clip-path="url(#c)"/>)x",
      R"x(<clipPath id="c"><use href="#l"/></clipPath><line id="l" x2="10" clip-path="url(#c)"/>)x",
      R"x(<marker id="m" orient="auto"><path d="M0 0 L1 0" marker-end="url(#m)"/></marker>)x"
      R"x(<path d="M0 0 L5 0" marker-end="url(#m)"/>)x",
      R"x(<clipPath id="c"><rect width="5" height="5"/></clipPath>)x"
      R"x(<line x1="-1e300" x2="1e300" clip-path="url(#c)"/>)x",
      R"x(<clipPath id="c"><rect width="5" height="5"/></clipPath>)x"
      R"x(<g clip-path="url(#c)"><line x1="-1e300" x2="1e300"/></g>)x",
      R"x(<clipPath id="o" clipPathUnits="objectBoundingBox"><rect width="1" height="1"/>)x"
      R"x(</clipPath><line x1="1" y1="1" x2="1" y2="1" clip-path="url(#o)"/>)x",
  };
  for (const char* c : cases) {
    const ImportResult result = import_exact(c);
    EXPECT_TRUE(result.document["entities"].is_array()) << c;
    EXPECT_LT(result.document["entities"].size(), 200u) << c;
  }
}

}  // namespace
}  // namespace quorlin::backend
