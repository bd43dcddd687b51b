#include "image_trace/laser_check.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace quorlin::image_trace {
namespace {

std::string doc(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>";
}

// The path data goes in unescaped, so it must not contain a double quote. An empty string gives a
// path element without sub-paths.
std::string path(const std::string& d) { return "<path d=\"" + d + "\"/>"; }

// The right side, (10,0) to (10,10), is the one that neighbouring squares in later tests draw a
// second time.
const std::string kSquare = path("M0,0 L10,0 L10,10 L0,10 Z");

TEST(CheckLaserReadiness, CleanClosedOutlinesAreReady) {
  LaserReadiness r = check_laser_readiness(doc(kSquare + path("M20,0 L30,0 L30,10 L20,10 Z")));
  EXPECT_EQ(r.closed_path_count, 2);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(check_laser_readiness(doc("<rect width=\"5\" height=\"5\"/>")).ok);
}

TEST(CheckLaserReadiness, GeometryCounts) {
  struct Case {
    const char* name;
    std::string svg;
    int open, duplicate, self_intersecting, tiny, short_segments;
  };
  const Case cases[] = {
      {"squares sharing a side", doc(kSquare + path("M10,0 L20,0 L20,10 L10,10 Z")), 0, 1, 0, 0, 0},
      {"segment drawn three times counts once, reverse included", doc(path("M0,0 L5,5 L0,0 L5,5")),
       1, 1, 1, 0, 0},
      {"ends equal after rounding to 2 places",
       doc(path("M0,0 L4,0 L4,4 Z") + path("M0.001,0 L3.999,0.004 L2,-3 Z")), 0, 1, 0, 0, 0},
      {"horizontal line is tiny and open", doc(path("M0,0 L50,0")), 1, 0, 0, 1, 0},
      {"closed two-point sub-path has one edge", doc(path("M0,0 L10,10 Z")), 0, 0, 0, 0, 0},
      {"bow-tie", doc(path("M0,0 L10,10 L10,0 L0,10 Z")), 0, 0, 1, 0, 0},
      {"open sub-path tested as a closed polygon", doc(path("M0,0 L10,10 L10,0 L0,10")), 1, 0, 1, 0,
       0},
      {"small but not tiny", doc(path("M0,0 L2,0 L2,2 L0,2 Z")), 0, 0, 0, 0, 0},
      {"tiny square", doc(path("M0,0 L1.9,0 L1.9,2 L0,2 Z")), 0, 0, 0, 1, 0},
      {"short segments, closing edge included",
       doc(path("M0,0 L10,0 L10,10 L0.03,10 L0,10 L0,0.04 Z")), 0, 0, 0, 0, 2},
      {"a path without sub-paths is open", doc(path("")), 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    LaserReadiness r = check_laser_readiness(c.svg);
    EXPECT_EQ(r.open_path_count, c.open) << c.name;
    EXPECT_EQ(r.duplicate_line_count, c.duplicate) << c.name;
    EXPECT_EQ(r.self_intersecting_count, c.self_intersecting) << c.name;
    EXPECT_EQ(r.tiny_path_count, c.tiny) << c.name;
    EXPECT_EQ(r.short_segment_count, c.short_segments) << c.name;
    EXPECT_FALSE(r.ok &&
                 (c.open + c.duplicate + c.self_intersecting + c.tiny + c.short_segments) > 0)
        << c.name;
  }
}

// Circular arcs count as the arcs they draw: a disc of two half circles is one clean closed
// outline, not a back-and-forth line over itself.
TEST(CheckLaserReadiness, CircularArcsAreCheckedAsArcs) {
  struct Case {
    const char* d;
    int duplicates, self_intersecting, tiny, short_segments;
  };
  const Case cases[] = {
      // A disc of radius 5 as two half circles, closed; drawn either way round.
      {"M0,0 A5,5 0 0 1 10,0 A5,5 0 0 1 0,0 Z", 0, 0, 0, 0},
      {"M0,0 A5,5 0 0 0 10,0 A5,5 0 0 0 0,0 Z", 0, 0, 0, 0},
      // A half disc: an arc and its chord are two different cuts.
      {"M0,0 A5,5 0 0 1 10,0 L0,0 Z", 0, 0, 0, 0},
      // The same half circle twice, once backwards: one arc cut twice.
      {"M0,0 A5,5 0 0 1 10,0 M10,0 A5,5 0 0 0 0,0", 1, 0, 0, 0},
      // A large arc and its small partner between the same ends are two cuts.
      {"M0,0 A6,6 0 1 1 10,0 A6,6 0 0 1 0,0 Z", 0, 0, 0, 0},
      // Radii too small for the chord grow to half of it: a half circle, not a line.
      {"M0,0 A1,1 0 0 1 10,0 L0,0 Z", 0, 0, 0, 0},
      // A tiny disc is tiny by its area, and its arcs are long enough.
      {"M0,0 A0.5,0.5 0 0 1 1,0 A0.5,0.5 0 0 1 0,0 Z", 0, 0, 1, 0},
      // An arc shorter than the limit is a short segment.
      {"M0,0 L10,0 L10,10 L0,10 L0,0.01 A0.02,0.02 0 0 1 0,0 Z", 0, 0, 0, 1},
      // An arc is as long as its turn, not its chord: nearly a whole circle over a short chord.
      {"M0,0 A2,2 0 1 1 0.04,0", 0, 0, 0, 0},
      // Elliptical arcs stay their chords, as before: a line there and back, flat, closed by a
      // segment of no length.
      {"M0,0 A5,3 0 0 1 10,0 A5,3 0 0 1 0,0 Z", 1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const LaserReadiness r = check_laser_readiness(doc(path(c.d)));
    EXPECT_EQ(r.duplicate_line_count, c.duplicates);
    EXPECT_EQ(r.self_intersecting_count, c.self_intersecting);
    EXPECT_EQ(r.tiny_path_count, c.tiny);
    EXPECT_EQ(r.short_segment_count, c.short_segments);
  }
}

TEST(CheckLaserReadiness, ThresholdsAreParameters) {
  // The box is 1 x 1 and the shortest edge, (1,1) to (0.9,1), is about 0.1 long. That is tiny but
  // not short under the defaults; with limits 0.5 and 0.2 the two results swap.
  const std::string svg = doc(path("M0,0 L1,0 L1,1 L0.9,1 L0,1 Z"));
  LaserReadiness defaults = check_laser_readiness(svg);
  EXPECT_EQ(defaults.tiny_path_count, 1);
  EXPECT_EQ(defaults.short_segment_count, 0);
  LaserReadiness tuned = check_laser_readiness(svg, 0.5, 0.2);
  EXPECT_EQ(tuned.tiny_path_count, 0);
  EXPECT_EQ(tuned.short_segment_count, 1);
  // A short-segment limit of zero or below turns up nothing, since no length is less than it.
  EXPECT_EQ(check_laser_readiness(svg, 0.5, 0.0).short_segment_count, 0);
  EXPECT_EQ(check_laser_readiness(svg, 0.5, -1.0).short_segment_count, 0);
}

TEST(CheckLaserReadiness, MarkupCounts) {
  struct Case {
    const char* name;
    std::string svg;
    int images, transforms, masks, clip_paths, hidden;
  };
  const Case cases[] = {
      {"image elements, any case and spacing", doc("<image href=\"a.png\"/>< IMAGE/></image>"), 2,
       0, 0, 0, 0},
      {"transform attributes, not gradientTransform",
       doc("<g transform=\"scale(2)\"><g TRANSFORM = \"x\"/><linearGradient "
           "gradientTransform=\"r\"/>"
           "<g data-transform=\"y\"/><g transform='z'/></g>"),
       0, 3, 0, 0, 0},
      {"masks and clip paths",
       doc("<defs><mask id=\"m\"/><clipPath id=\"c\"/><CLIPPATH/></defs><g mask=\"url(#m)\"/>"), 0,
       0, 1, 2, 0},
      {"hidden declarations anywhere in the text",
       doc("<style>.x{display : none} .y{visibility:HIDDEN}</style><g style=\"display:none\"/>"
           "<g style=\"display:block\"/>"),
       0, 0, 0, 0, 3},
  };
  for (const Case& c : cases) {
    LaserReadiness r = check_laser_readiness(c.svg);
    EXPECT_EQ(r.embedded_image_count, c.images) << c.name;
    EXPECT_EQ(r.leftover_transform_count, c.transforms) << c.name;
    EXPECT_EQ(r.unnecessary_mask_count, c.masks) << c.name;
    EXPECT_EQ(r.unnecessary_clip_path_count, c.clip_paths) << c.name;
    EXPECT_EQ(r.hidden_element_count, c.hidden) << c.name;
    EXPECT_FALSE(r.ok) << c.name;
  }
}

TEST(CheckLaserReadiness, AnalysedOverloadGivesTheSameVerdict) {
  // A shared side and an image element make both a geometry count and a markup count nonzero, so
  // the overloads are not merely agreeing on zeros.
  const std::string svg = doc(kSquare + path("M10,0 L20,0 L20,10 L10,10 Z") + "<image/>");
  EXPECT_EQ(check_laser_readiness(analyze_svg_text(svg), svg, 2.0).to_dict(),
            check_laser_readiness(svg, 2.0).to_dict());
}

TEST(CheckLaserReadiness, MapFormKeysInFieldOrder) {
  nlohmann::ordered_json j = check_laser_readiness(doc(kSquare + "<mask/>")).to_dict();
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  const std::vector<std::string> expected = {
      "closed_path_count",           "open_path_count",          "duplicate_line_count",
      "self_intersecting_count",     "tiny_path_count",          "short_segment_count",
      "embedded_image_count",        "leftover_transform_count", "unnecessary_mask_count",
      "unnecessary_clip_path_count", "hidden_element_count",     "ok"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(j["closed_path_count"], 1);
  EXPECT_EQ(j["unnecessary_mask_count"], 1);
  EXPECT_EQ(j["ok"], false);
}

TEST(SegmentKey, RoundsHalfEvenOnTheBinaryValueAndOrdersEnds) {
  struct Case {
    Point a, b;
    int precision;
    Point first, second;
  };
  const Case cases[] = {
      {{2.675, 0}, {0, 0}, 2, {0, 0}, {2.67, 0}},         // 2.675 is just below the tie
      {{0.125, 1}, {0.375, 1}, 2, {0.12, 1}, {0.38, 1}},  // exact ties go to even
      {{5, 5}, {5, 4}, 0, {5, 4}, {5, 5}},                // x equal: smaller y first
      {{-0.004, 1}, {0.004, 1}, 2, {-0.0, 1}, {0.0, 1}},
      {{1234.5678, 2.5}, {3.5, 0.5}, 0, {4, 0}, {1235, 2}},
      {{1234.5678, 1}, {0, 0}, -2, {0, 0}, {1200, 0}},
  };
  for (const Case& c : cases) {
    detail::SegmentKey key = detail::segment_key(c.a, c.b, c.precision);
    EXPECT_EQ(key.first, c.first);
    EXPECT_EQ(key.second, c.second);
    EXPECT_EQ(detail::segment_key(c.b, c.a, c.precision), key);
  }
}

TEST(SegmentKey, RoundingAgreesWithDecimalTextNearTies) {
  // Values one ulp either side of decimal ties, at several magnitudes and both signs.
  for (double base : {0.005, 0.015, 0.125, 2.675, 1.005, 100.245, 12345.675, 4503599627370.5}) {
    for (double v : {std::nextafter(base, 0.0), base, std::nextafter(base, 1e300)}) {
      for (double signed_v : {v, -v}) {
        for (int precision : {0, 1, 2, 3}) {
          char text[64];
          std::snprintf(text, sizeof text, "%.*f", precision, signed_v);
          detail::SegmentKey key = detail::segment_key({signed_v, 0}, {signed_v, 0}, precision);
          EXPECT_EQ(key.first.x, std::strtod(text, nullptr)) << text;
        }
      }
    }
  }
  // Decimal ties and their neighbours at random magnitudes up to 1e13.
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const int precision = static_cast<int>(rng() % 4);
    const double magnitude = std::pow(10.0, static_cast<double>(rng() % 14));
    double v =
        std::floor(static_cast<double>(rng() % 1000000) / 1e6 * magnitude * 1000) / 1000 + 0.0005;
    if (rng() % 2) v = std::nextafter(v, (rng() % 2) ? 0.0 : 1e300);
    if (rng() % 2) v = -v;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", precision, v);
    ASSERT_EQ(detail::segment_key({v, 0}, {v, 0}, precision).first.x, std::strtod(text, nullptr))
        << text << " from " << v;
  }
}

TEST(SubpathEdges, ClosingEdgeOnlyForClosedSubPathsOfThreePoints) {
  struct Case {
    SubPath sub;
    std::size_t edges;
  };
  // With two points a closing edge would only retrace the single edge backwards, so closing adds
  // an edge from three points on.
  const Case cases[] = {
      {{{{0, 0}}, true}, 0},
      {{{{0, 0}, {1, 0}}, true}, 1},
      {{{{0, 0}, {1, 0}, {1, 1}}, false}, 2},
      {{{{0, 0}, {1, 0}, {1, 1}}, true}, 3},
  };
  for (const Case& c : cases) {
    auto edges = detail::subpath_edges(c.sub);
    EXPECT_EQ(edges.size(), c.edges);
    if (c.edges == 3) {
      // The closing edge comes last and runs from the final point back to the first.
      EXPECT_EQ(edges.back().first, (Point{1, 1}));
      EXPECT_EQ(edges.back().second, (Point{0, 0}));
    }
  }
}

}  // namespace
}  // namespace quorlin::image_trace
