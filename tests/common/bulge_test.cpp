#include "common/bulge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quorlin::common {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(Bulge, MiddlePointCentreAndRadiusFollowTheRule) {
  struct Case {
    Vec2 a, b;
    double bulge;
    Vec2 mid, center;
    double radius, sweep;
  };
  const double q = std::tan(kPi / 8);  // a quarter circle
  const Case cases[] = {
      // Half circles either way over a chord along x.
      {{0, 0}, {2, 0}, 1.0, {1, -1}, {1, 0}, 1.0, kPi},
      {{0, 0}, {2, 0}, -1.0, {1, 1}, {1, 0}, 1.0, -kPi},
      // The same chord walked backwards bulges to the other side.
      {{2, 0}, {0, 0}, 1.0, {1, 1}, {1, 0}, 1.0, kPi},
      // A chord along y: (dy, -dx) points along +x.
      {{0, 0}, {0, 2}, 1.0, {1, 1}, {0, 1}, 1.0, kPi},
      // A quarter circle of radius 1 around the origin, from (1, 0) to (0, 1).
      {{1, 0}, {0, 1}, q, {std::sqrt(0.5), std::sqrt(0.5)}, {0, 0}, 1.0, kPi / 2},
      // Three quarters of a circle around the origin, from (1, 0) to (0, -1).
      {{1, 0},
       {0, -1},
       std::tan(3 * kPi / 8),
       {-std::sqrt(0.5), std::sqrt(0.5)},
       {0, 0},
       1.0,
       3 * kPi / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bulge " << c.bulge << " from " << c.a.x << "," << c.a.y);
    const Vec2 mid = bulge_midpoint(c.a, c.b, c.bulge);
    EXPECT_NEAR(mid.x, c.mid.x, 1e-12);
    EXPECT_NEAR(mid.y, c.mid.y, 1e-12);
    const auto arc = arc_of_bulge(c.a, c.b, c.bulge);
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->center.x, c.center.x, 1e-12);
    EXPECT_NEAR(arc->center.y, c.center.y, 1e-12);
    EXPECT_NEAR(arc->radius, c.radius, 1e-12);
    EXPECT_NEAR(arc->sweep_rad, c.sweep, 1e-12);
    // Halfway along the sweep lies the middle point.
    const double t = arc->start_rad + arc->sweep_rad / 2;
    EXPECT_NEAR(arc->center.x + arc->radius * std::cos(t), c.mid.x, 1e-12);
    EXPECT_NEAR(arc->center.y + arc->radius * std::sin(t), c.mid.y, 1e-12);
    EXPECT_NEAR(bulge_segment_length(c.a, c.b, c.bulge), c.radius * std::abs(c.sweep), 1e-12);
    EXPECT_NEAR(bulge_of_sweep(c.sweep), c.bulge, 1e-12);
  }
}

TEST(Bulge, StraightSegmentsHaveNoArc) {
  EXPECT_FALSE(arc_of_bulge({0, 0}, {1, 0}, 0.0));
  EXPECT_FALSE(arc_of_bulge({0, 0}, {0, 0}, 1.0));
  EXPECT_FALSE(arc_of_bulge({0, 0}, {1, 0}, std::nan("")));
  EXPECT_FALSE(arc_of_bulge({0, 0}, {1, 0}, INFINITY));
  EXPECT_DOUBLE_EQ(bulge_segment_length({0, 0}, {3, 4}, 0.0), 5.0);
}

// An SVG arc step's bulge: the included angle from chord and radius, the large-arc flag the
// longer way round, the sweep flag its sign; ellipses and degenerate steps stay straight.
TEST(Bulge, CircularSvgArcsBecomeBulges) {
  struct Case {
    Vec2 from, to;
    double rx, ry;
    bool large_arc, sweep;
    double bulge;
  };
  const double third = std::tan(kPi / 12);  // a 60 degree turn: chord equal to the radius
  const Case cases[] = {
      {{0, 0}, {10, 0}, 5, 5, false, true, 1},
      {{0, 0}, {10, 0}, 5, 5, false, false, -1},
      {{0, 0}, {10, 0}, -5, 5, false, true, 1},
      {{0, 0}, {0, 4}, 4, 4, false, true, third},
      {{0, 0}, {0, 4}, 4, 4, true, true, std::tan(5 * kPi / 12)},
      {{0, 0}, {0, 4}, 4, 4, true, false, -std::tan(5 * kPi / 12)},
      // Radii too small for the chord grow to half of it: a half circle either way.
      {{0, 5}, {10, 5}, 1, 1, false, true, 1},
      {{0, 5}, {10, 5}, 1, 1, true, true, 1},
      {{0, 0}, {10, 0}, 5, 3, false, true, 0},
      {{0, 0}, {10, 0}, 0, 0, false, true, 0},
      {{0, 0}, {10, 0}, std::nan(""), std::nan(""), false, true, 0},
      {{2, 2}, {2, 2}, 5, 5, true, true, 0},
      {{0, 0}, {INFINITY, 0}, 5, 5, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.to.x << "," << c.to.y << " r " << c.rx << " "
                                    << c.ry << " flags " << c.large_arc << c.sweep);
    EXPECT_NEAR(circular_arc_bulge(c.from, c.to, c.rx, c.ry, c.large_arc, c.sweep), c.bulge, 1e-12);
  }
}

TEST(Bulge, BoundsTakeInEveryAxisExtremeTheArcPasses) {
  struct Case {
    Vec2 a, b;
    double bulge;
    std::array<double, 4> box;
  };
  const double q = std::tan(kPi / 8);
  const double r = std::sqrt(0.5);
  const Case cases[] = {
      // Quarter arcs of the unit circle, one per quadrant, each turning counter-clockwise.
      {{1, 0}, {0, 1}, q, {0, 0, 1, 1}},
      {{0, 1}, {-1, 0}, q, {-1, 0, 0, 1}},
      {{-1, 0}, {0, -1}, q, {-1, -1, 0, 0}},
      {{0, -1}, {1, 0}, q, {0, -1, 1, 0}},
      // Quarter arcs centred on an axis: each passes one extreme.
      {{r, -r}, {r, r}, q, {r, -r, 1, r}},
      {{r, r}, {-r, r}, q, {-r, r, r, 1}},
      {{-r, r}, {-r, -r}, q, {-1, -r, -r, r}},
      {{-r, -r}, {r, -r}, q, {-r, -1, r, -r}},
      // The same arc walked backwards (clockwise) has the same box.
      {{r, r}, {r, -r}, -q, {r, -r, 1, r}},
      // A half circle below the chord, a small arc within its chord's box but for its bulge.
      {{0, 0}, {2, 0}, 1.0, {0, -1, 2, 0}},
      {{0, 0}, {2, 0}, -1.0, {0, 0, 2, 1}},
      // Three quarters from (1, 0) to (0, -1) through (0, 1) and (-1, 0).
      {{1, 0}, {0, -1}, std::tan(3 * kPi / 8), {-1, -1, 1, 1}},
      {{0, 0}, {4, 0}, 0.0, {0, 0, 4, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.a.x << "," << c.a.y << " bulge " << c.bulge);
    const auto box = bulge_segment_bounds(c.a, c.b, c.bulge);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], c.box[i], 1e-12) << i;
  }
}

TEST(Bulge, ChordsStayWithinTheSagittaAndEndOnTheEndPoint) {
  struct Case {
    double bulge, sagitta;
    std::size_t chords;
  };
  // A half circle of radius 10: 2 acos(1 - s / 10) per chord.
  const Case cases[] = {{1.0, 0.01, 36}, {1.0, 0.25, 8}, {-1.0, 0.25, 8},
                        {1.0, 100.0, 2}, {0.0, 0.01, 1}, {0.1, 1000.0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bulge " << c.bulge << " sagitta " << c.sagitta);
    const Vec2 a{0, 0}, b{20, 0};
    std::vector<Vec2> points;
    append_bulge_points(a, b, c.bulge, c.sagitta, points);
    ASSERT_EQ(points.size(), c.chords);
    EXPECT_EQ(points.back(), b);
    const auto arc = arc_of_bulge(a, b, c.bulge);
    Vec2 previous = a;
    for (const Vec2& p : points) {
      if (arc) {
        EXPECT_NEAR(std::hypot(p.x - arc->center.x, p.y - arc->center.y), arc->radius, 1e-9);
        // The chord's middle stays within the sagitta of the circle.
        const Vec2 middle{(p.x + previous.x) / 2, (p.y + previous.y) / 2};
        const double inside =
            arc->radius - std::hypot(middle.x - arc->center.x, middle.y - arc->center.y);
        EXPECT_LE(inside, std::min(c.sagitta, arc->radius) + 1e-9);
      }
      previous = p;
    }
  }
}

TEST(Bulge, MirroringYAndNegatingTheBulgeDrawsTheMirroredArc) {
  const Vec2 a{3, 1}, b{-2, 5};
  for (double bulge : {0.3, -0.7, 1.0, 2.5}) {
    std::vector<Vec2> drawn, mirrored;
    append_bulge_points(a, b, bulge, 0.01, drawn);
    append_bulge_points({a.x, -a.y}, {b.x, -b.y}, -bulge, 0.01, mirrored);
    ASSERT_EQ(drawn.size(), mirrored.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_NEAR(drawn[i].x, mirrored[i].x, 1e-9);
      EXPECT_NEAR(drawn[i].y, -mirrored[i].y, 1e-9);
    }
  }
}

TEST(Bulge, ReadsTheEntitysListOneNumberASegment) {
  struct Case {
    const char* entity;
    std::size_t segments;
    std::vector<double> bulges;
    bool any;
  };
  const Case cases[] = {
      {R"({"type":"polyline"})", 2, {0, 0}, false},
      {R"({"bulges":[1, -0.5]})", 2, {1, -0.5}, true},
      // Shorter lists are straight for the rest; a closing segment may have its own element.
      {R"({"bulges":[0.25]})", 3, {0.25, 0, 0}, true},
      {R"({"bulges":[0, 0, 1]})", 3, {0, 0, 1}, true},
      {R"({"bulges":[0, 0, 1]})", 2, {0, 0}, false},
      // Integers are numbers too; what is not a number is straight.
      {R"({"bulges":[1, "1", null, true]})", 4, {1, 0, 0, 0}, true},
      {R"({"bulges":"1"})", 1, {0}, false},
      {R"({"bulges":[0, 0]})", 2, {0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    const Json entity = Json::parse(c.entity);
    EXPECT_EQ(read_bulges(entity, c.segments), c.bulges);
    EXPECT_EQ(has_bulges(entity, c.segments), c.any);
  }
}

TEST(Bulge, FlattensAPolylineSegmentBySegment) {
  ArcPolyline slot{{{0, 0}, {10, 0}, {10, 4}, {0, 4}, {0, 0}}, {0, 1, 0, 1}};
  const auto points = flatten_arc_polyline(slot, 0.01);
  EXPECT_EQ(points.front(), (Vec2{0, 0}));
  EXPECT_EQ(points.back(), (Vec2{0, 0}));
  double max_x = 0, min_x = 0;
  for (const Vec2& p : points) {
    max_x = std::max(max_x, p.x);
    min_x = std::min(min_x, p.x);
  }
  // Bulge 1 from (10, 0) to (10, 4) turns through +x; from (0, 4) to (0, 0) through -x.
  EXPECT_NEAR(max_x, 12.0, 0.01);
  EXPECT_NEAR(min_x, -2.0, 0.01);
  EXPECT_EQ(bulge_at(slot, 3), 1.0);
  EXPECT_EQ(bulge_at(slot, 7), 0.0);
}

}  // namespace
}  // namespace quorlin::common
