/*
 * Checks the steps that simplify a closed loop of points, first one by one on small loops and then
 * chained through optimize_loop. Loops are cyclic: the last point joins the first without being
 * repeated, so the duplicate, length and angle rules also apply across that seam. Expected loops
 * are compared exactly, which pins the order and the start vertex as well as the points.
 * max_deviation is checked with distances worked out by hand, then against a brute-force version
 * on loops that optimize_loop has simplified.
 */
#include "image_trace/pathopt.h"

#include "image_trace/settings.h"
#include "mask_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

namespace quorlin::image_trace {
namespace {

using testing::pts;

TEST(PathOpt, RemoveDuplicatePoints) {
  // Points are compared with their neighbours, the last with the first included: the closing {0,
  // 0} of the first loop goes, while the alternating loop keeps its repeats because no two
  // adjacent points are equal.
  const std::pair<Points, Points> cases[] = {
      {pts({{0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 0}}), pts({{0, 0}, {1, 0}, {1, 1}})},
      {pts({{0, 0}, {0, 0}}), pts({{0, 0}})},
      {pts({{3, 3}}), pts({{3, 3}})},
      {pts({{0, 0}, {1, 0}, {0, 0}, {1, 0}}), pts({{0, 0}, {1, 0}, {0, 0}, {1, 0}})},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(remove_duplicate_points(in), out);
}

TEST(PathOpt, MergeShortSegments) {
  struct Case {
    Points in;
    double min_len;
    Points out;
  };
  // In the first loop {0.4, 0} lies 0.4 from the last kept point and goes. {0, 0.3} is 3.7 from
  // {0, 4} but 0.3 from the start, so the closing edge drops it.
  const Case cases[] = {
      {pts({{0, 0}, {0.4, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0.3}}), 1.0,
       pts({{0, 0}, {4, 0}, {4, 4}, {0, 4}})},
      // Only one point would remain: the input comes back.
      {pts({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}), 1.0,
       pts({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}})},
      // A distance of exactly min_len keeps the point.
      {pts({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 1.0, pts({{0, 0}, {1, 0}, {1, 1}, {0, 1}})},
      {pts({{0, 0}, {1, 0}, {3, 0}, {3, 3}, {0, 3}}), 1.0,
       pts({{0, 0}, {1, 0}, {3, 0}, {3, 3}, {0, 3}})},
      {pts({{0, 0}, {0.4, 0}, {4, 0}, {4, 4}}), 0.0, pts({{0, 0}, {0.4, 0}, {4, 0}, {4, 4}})},
  };
  for (const Case& c : cases) EXPECT_EQ(merge_short_segments(c.in, c.min_len), c.out);
}

TEST(PathOpt, MergeCollinearByAngle) {
  struct Case {
    Points in;
    double angle;
    Points out;
  };
  // The mid point {2, 0.05} turns by 2 * atan(0.05 / 2), about 2.86 degrees, which is why 3.0
  // drops it and 2.0 keeps it.
  const Case cases[] = {
      {pts({{0, 0}, {2, 0.05}, {4, 0}, {4, 4}, {0, 4}}), 3.0,
       pts({{0, 0}, {4, 0}, {4, 4}, {0, 4}})},
      {pts({{0, 0}, {2, 0.05}, {4, 0}, {4, 4}, {0, 4}}), 2.0,
       pts({{0, 0}, {2, 0.05}, {4, 0}, {4, 4}, {0, 4}})},
      // Inner points turn 0, the ends 180: only two would remain.
      {pts({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), 5.0, pts({{0, 0}, {1, 0}, {2, 0}, {3, 0}})},
      // A turn equal to the angle is kept: every corner of a square turns 90.
      {pts({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 90.0, pts({{0, 0}, {1, 0}, {1, 1}, {0, 1}})},
      // Turns are measured before anything is dropped: both mid points go.
      {pts({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}), 1.0, pts({{0, 0}, {2, 0}, {2, 2}, {0, 2}})},
  };
  for (const Case& c : cases) EXPECT_EQ(merge_collinear_by_angle(c.in, c.angle), c.out);
}

TEST(PathOpt, NormalizeStartAndRound) {
  // The loop is rotated, not reordered, to start at the lowest y and then the lowest x: {1, 0}
  // beats {2, 0} on x, and {0, 2} loses on y despite its smaller x.
  EXPECT_EQ(normalize_start_point(pts({{3, 1}, {1, 0}, {0, 2}, {2, 0}})),
            pts({{1, 0}, {0, 2}, {2, 0}, {3, 1}}));
  EXPECT_EQ(normalize_start_point(pts({{1, 1}, {0, 0}, {0, 0}})), pts({{0, 0}, {0, 0}, {1, 1}}));
  struct Case {
    double in;
    int precision;
    double out;
  };
  // Exact ties go to the even digit, so 0.125 gives 0.12 and 0.375 gives 0.38, but 2.675 is stored
  // slightly below the tie and goes down to 2.67.
  const Case cases[] = {{2.675, 2, 2.67}, {0.125, 2, 0.12},  {0.375, 2, 0.38},
                        {0.5, 0, 0.0},    {1.5, 0, 2.0},     {2.5, 0, 2.0},
                        {3.5, 0, 4.0},    {-0.004, 2, -0.0}, {1.23456789, 6, 1.234568}};
  for (const Case& c : cases)
    EXPECT_EQ(round_coordinates(pts({{c.in, 0}}), c.precision)[0].x, c.out)
        << c.in << " " << c.precision;
}

TEST(PathOpt, OptimizeLoopWithDefaults) {
  TraceSettings s;
  EXPECT_EQ(optimize_loop(pts({{1.004, 2}, {5, 2}, {5, 6}, {1, 6}}), s),
            pts({{1.0, 2.0}, {5.0, 2.0}, {5.0, 6.0}, {1.0, 6.0}}));
  // Start chosen on exact values, then rounding may make two vertices equal: both stay.
  EXPECT_EQ(optimize_loop(pts({{5, 5}, {1.001, 0.001}, {1.002, 0.002}, {0, 5}}), s),
            pts({{1.0, 0.0}, {1.0, 0.0}, {0.0, 5.0}, {5.0, 5.0}}));
  TraceSettings machining = settings_from_profile("machining", nlohmann::ordered_json::object());
  EXPECT_EQ(optimize_loop(pts({{0, 4}, {0, 0}, {0.5, 0}, {2, 0.05}, {4, 0}, {4, 4}}), machining),
            pts({{0.0, 0.0}, {4.0, 0.0}, {4.0, 4.0}, {0.0, 4.0}}));
}

TEST(PathOpt, MaxDeviation) {
  const Points square = pts({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  EXPECT_EQ(max_deviation(square, square), 0.0);
  EXPECT_EQ(max_deviation(pts({{0, 0}, {2, 0.5}, {4, 0}, {4, 4}, {0, 4}}), square), 0.5);
  EXPECT_EQ(max_deviation({}, square), 0.0);
  EXPECT_EQ(max_deviation(square, pts({{0, 0}})), 0.0);
  // Segments are clamped at their ends; a two-point loop has an edge each way.
  EXPECT_EQ(max_deviation(pts({{7, 4}}), pts({{0, 0}, {4, 0}})), 5.0);
}

// The plain definition: every vertex against every edge.
double deviation_by_definition(const Points& original, const Points& optimized) {
  double worst = 0.0;
  for (const Point& p : original) {
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < optimized.size(); ++i) {
      const Point& a = optimized[i];
      const Point& b = optimized[(i + 1) % optimized.size()];
      double bx = b.x - a.x, by = b.y - a.y, len2 = bx * bx + by * by;
      // Rounding can leave equal neighbours in the loop, so an edge may have zero length; t = 0
      // then measures to the point itself instead of dividing by zero.
      double t = len2 == 0 ? 0 : std::clamp(((p.x - a.x) * bx + (p.y - a.y) * by) / len2, 0.0, 1.0);
      nearest = std::min(nearest, std::hypot(p.x - (a.x + t * bx), p.y - (a.y + t * by)));
    }
    worst = std::max(worst, nearest);
  }
  return worst;
}

TEST(PathOpt, MaxDeviationMatchesItsDefinitionOnWobblyLoops) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> wobble(-3.0, 3.0);
  for (int round = 0; round < 40; ++round) {
    Points loop;
    // In the last round 410 points lie less than 1 px apart before a wobble of up to 3 px, so the
    // longer loops fold back on themselves.
    int count = 20 + round * 10;
    for (int i = 0; i < count; ++i) {
      double angle = 6.283185307179586 * i / count;
      loop.push_back({100 + 60 * std::cos(angle) + wobble(random),
                      100 + 40 * std::sin(angle) + wobble(random)});
    }
    // The periods 4, 7 and 3 share no factor, so the 40 rounds are 40 different combinations:
    // lengths 0 to 3, angles 0 to 18 degrees, precisions 0 to 2.
    TraceSettings s;
    s.min_segment_length_px = round % 4;
    s.collinear_angle_deg = round % 7 * 3.0;
    s.coord_precision = round % 3;
    Points optimized = optimize_loop(loop, s);
    EXPECT_DOUBLE_EQ(max_deviation(loop, optimized), deviation_by_definition(loop, optimized))
        << round;
  }
}

}  // namespace
}  // namespace quorlin::image_trace
