#include "common/arc_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace quorlin::common {
namespace {

constexpr double kPi = std::numbers::pi;

// Points every step radians along a circle, from start through sweep (signed), both ends kept.
std::vector<Vec2> circle_points(Vec2 center, double radius, double start, double sweep,
                                int pieces) {
  std::vector<Vec2> points;
  for (int i = 0; i <= pieces; ++i) {
    const double t = start + sweep * i / pieces;
    points.push_back({center.x + radius * std::cos(t), center.y + radius * std::sin(t)});
  }
  return points;
}

// Appends more to the chain, without repeating a point the chain already ends on.
void append(std::vector<Vec2>& to, const std::vector<Vec2>& more) {
  const bool joined = !to.empty() && !more.empty() &&
                      std::hypot(to.back().x - more.front().x, to.back().y - more.front().y) < 1e-9;
  to.insert(to.end(), more.begin() + (joined ? 1 : 0), more.end());
}

double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double l2 = dx * dx + dy * dy;
  double t = l2 == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Largest distance from any point of one chain to the other chain (both as chords).
double one_way_distance(const std::vector<Vec2>& from, const std::vector<Vec2>& to) {
  double worst = 0;
  for (const Vec2& p : from) {
    double best = INFINITY;
    for (std::size_t i = 0; i + 1 < to.size(); ++i) {
      best = std::min(best, distance_to_segment(p, to[i], to[i + 1]));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

TEST(ArcFit, KnownShapesComeBackAsTheirLinesAndArcs) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    std::vector<double> bulges;
  };
  const double q = std::tan(kPi / 8);
  // A 30 x 8 slot drawn counter-clockwise: two straights and two half circles of radius 4.
  std::vector<Vec2> slot = {{4, 0}, {26, 0}};
  append(slot, circle_points({26, 4}, 4, -kPi / 2, kPi, 40));
  append(slot, {{26, 8}, {4, 8}});
  append(slot, circle_points({4, 4}, 4, kPi / 2, kPi, 40));
  // A square with R2 corners turning clockwise (negative bulges).
  std::vector<Vec2> rounded;
  append(rounded, circle_points({2, 2}, 2, -kPi / 2, -kPi / 2, 12));
  append(rounded, circle_points({2, 8}, 2, kPi, -kPi / 2, 12));
  append(rounded, circle_points({8, 8}, 2, kPi / 2, -kPi / 2, 12));
  append(rounded, circle_points({8, 2}, 2, 0, -kPi / 2, 12));
  append(rounded, {{8, 0}, {2, 0}});
  const Case cases[] = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {0, 0, 0, 0}},
      {"collinear run", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {0}},
      {"slot", slot, {0, 1, 0, 1}},
      {"full circle", circle_points({0, 0}, 5, 0, 2 * kPi, 96), {1, 1}},
      {"quarter", circle_points({0, 0}, 10, 0, kPi / 2, 30), {q}},
      {"quarter backwards", circle_points({0, 0}, 10, kPi / 2, -kPi / 2, 30), {-q}},
      {"rounded square", rounded, {-q, 0, -q, 0, -q, 0, -q, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ArcPolyline fitted = fit_arcs(c.points, 0.01);
    ASSERT_EQ(fitted.bulges.size(), c.bulges.size());
    ASSERT_EQ(fitted.points.size(), c.bulges.size() + 1);
    EXPECT_EQ(fitted.points.front(), c.points.front());
    EXPECT_EQ(fitted.points.back(), c.points.back());
    for (std::size_t i = 0; i < c.bulges.size(); ++i) {
      EXPECT_NEAR(fitted.bulges[i], c.bulges[i], 1e-6) << "segment " << i;
    }
  }
}

TEST(ArcFit, ShortInputComesBackStraight) {
  EXPECT_TRUE(fit_arcs({}, 0.01).points.empty());
  const auto one = fit_arcs({{1, 2}}, 0.01);
  EXPECT_EQ(one.points.size(), 1u);
  EXPECT_TRUE(one.bulges.empty());
  const auto two = fit_arcs({{1, 2}, {3, 4}}, 0.01);
  EXPECT_EQ(two.points.size(), 2u);
  EXPECT_EQ(two.bulges, std::vector<double>{0.0});
}

TEST(ArcFit, AZigZagWiderThanTheToleranceKeepsItsCorners) {
  const std::vector<Vec2> zigzag = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}};
  const ArcPolyline fitted = fit_arcs(zigzag, 0.1);
  EXPECT_EQ(fitted.points, zigzag);
  EXPECT_EQ(fitted.bulges, std::vector<double>(4, 0.0));
}

// A chain that runs back over its own circle (a retraced cut) is not one arc, though every
// point lies on the circle.
TEST(ArcFit, AChainThatTurnsBackAlongItsCircleKeepsTheTurns) {
  const double degree = kPi / 180;
  std::vector<Vec2> chain = circle_points({0, 0}, 10, 0, 40 * degree, 40);
  append(chain, circle_points({0, 0}, 10, 40 * degree, -20 * degree, 20));
  append(chain, circle_points({0, 0}, 10, 20 * degree, 70 * degree, 70));
  const ArcPolyline fitted = fit_arcs(chain, 0.01);
  ASSERT_EQ(fitted.bulges.size(), 3u);
  EXPECT_GT(fitted.bulges[0], 0);
  EXPECT_LT(fitted.bulges[1], 0);
  EXPECT_GT(fitted.bulges[2], 0);
  EXPECT_NEAR(fitted.points[1].x, 10 * std::cos(40 * degree), 1e-9);
  EXPECT_NEAR(fitted.points[2].x, 10 * std::cos(20 * degree), 1e-9);
}

// Random wobbly chains: the fitted lines and arcs never stray from the chain by more than the
// tolerance, either way, and the same chain fits the same every time.
TEST(ArcFit, ResultStaysWithinTheToleranceOfRandomChains) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> turn(-0.4, 0.4), step(0.05, 1.0), wobble(-0.02, 0.02);
  for (int round = 0; round < 60; ++round) {
    std::vector<Vec2> chain = {{0, 0}};
    double heading = 0;
    const int length = 20 + round * 5;
    // Runs of constant turning (arcs), of none (lines) and of noise.
    for (int i = 0; i < length; ++i) {
      if (i % 15 == 0) heading += turn(random) * 4;
      const double curve = (i / 15) % 3 == 0 ? 0.0 : ((i / 15) % 3 == 1 ? 0.08 : -0.05);
      heading += curve + wobble(random);
      const double d = step(random);
      chain.push_back(
          {chain.back().x + d * std::cos(heading), chain.back().y + d * std::sin(heading)});
    }
    for (double tolerance : {0.01, 0.05, 0.5}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " tolerance " << tolerance);
      const ArcPolyline fitted = fit_arcs(chain, tolerance);
      ASSERT_EQ(fitted.points.size(), fitted.bulges.size() + 1);
      EXPECT_LE(fitted.points.size(), chain.size());
      for (double bulge : fitted.bulges) EXPECT_LE(std::abs(bulge), 1.0 + 1e-12);
      const auto drawn = flatten_arc_polyline(fitted, tolerance / 100);
      EXPECT_LE(one_way_distance(chain, drawn), tolerance * 1.02);
      EXPECT_LE(one_way_distance(drawn, chain), tolerance * 1.02);
      const ArcPolyline again = fit_arcs(chain, tolerance);
      EXPECT_EQ(again.points, fitted.points);
      EXPECT_EQ(again.bulges, fitted.bulges);
    }
  }
}

TEST(ArcFit, MoreToleranceNeverGivesMorePiecesOnAFlattenedCircle) {
  const auto circle = circle_points({3, -2}, 25, 0.3, 2 * kPi, 400);
  std::size_t previous = circle.size();
  for (double tolerance : {0.0001, 0.001, 0.01, 0.1, 1.0}) {
    const std::size_t pieces = fit_arcs(circle, tolerance).bulges.size();
    EXPECT_LE(pieces, previous) << tolerance;
    previous = pieces;
  }
  EXPECT_EQ(previous, 2u);
}

}  // namespace
}  // namespace quorlin::common
