#include "laser_prep/job_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorlin::laser_prep {
namespace {

using common::Vec2;

Motion line_to(double x, double y, double feed, bool on = true) {
  Motion m;
  m.kind = MotionKind::line;
  m.to = {x, y};
  m.feed_mm_min = feed;
  m.laser_on = on;
  return m;
}

Motion rapid_to(double x, double y) {
  Motion m;
  m.kind = MotionKind::rapid;
  m.to = {x, y};
  return m;
}

MachineProfile machine(double accel, double rate_mm_min = 6000.0, double delta = 0.01) {
  MachineProfile p;
  p.accel_mm_s2 = accel;
  p.max_rate_mm_min = rate_mm_min;
  p.junction_deviation_mm = delta;
  return p;
}

// Time of a trapezoid written out by hand: accelerate, cruise, decelerate.
double by_hand(double length, double v0, double v1, double v, double a) {
  double d_acc = (v * v - v0 * v0) / (2 * a), d_dec = (v * v - v1 * v1) / (2 * a);
  return (v - v0) / a + (v - v1) / a + (length - d_acc - d_dec) / v;
}

struct SingleLineCase {
  const char* name;
  double length_mm;
  double feed_mm_min;
  double accel;
  double expected_seconds;
};

TEST(JobEstimate, SingleLinesRunTrapezoidsAndTriangles) {
  const SingleLineCase cases[] = {
      // 50 mm/s at 1000 mm/s^2: 1.25 mm up, 97.5 mm at speed, 1.25 mm down.
      {"trapezoid", 100.0, 3000.0, 1000.0, 0.05 + 97.5 / 50.0 + 0.05},
      // 1 mm cannot reach 50 mm/s: the peak is sqrt(a L) = 31.623 mm/s.
      {"triangle", 1.0, 3000.0, 1000.0, 2.0 * std::sqrt(1000.0 * 1.0) / 1000.0},
      // The feed above the maximum rate is held to 100 mm/s: 5 mm up and down, 90 at speed.
      {"held to the maximum rate", 100.0, 9000.0, 1000.0, 0.1 + 90.0 / 100.0 + 0.1},
  };
  for (const auto& c : cases) {
    JobEstimate e = estimate_job({line_to(c.length_mm, 0, c.feed_mm_min)}, machine(c.accel), 1);
    EXPECT_NEAR(e.total.seconds, c.expected_seconds, 1e-9) << c.name;
    EXPECT_NEAR(e.total.cut_mm, c.length_mm, 1e-12) << c.name;
  }
}

TEST(JobEstimate, RapidsRunAtTheMaximumRateAndCountAsTravel) {
  // Diagonal: each axis may run 100 mm/s, so the move runs 100 sqrt 2 with a sqrt 2 acceleration.
  JobEstimate e = estimate_job({rapid_to(100, 100)}, machine(1000.0), 1);
  double v = 100.0 * std::sqrt(2.0), a = 1000.0 * std::sqrt(2.0), L = 100.0 * std::sqrt(2.0);
  EXPECT_NEAR(e.total.seconds, by_hand(L, 0, 0, v, a), 1e-9);
  EXPECT_NEAR(e.total.travel_mm, L, 1e-9);
  EXPECT_EQ(e.total.cut_mm, 0.0);
}

TEST(JobEstimate, SquareCornersAreTakenAtTheJunctionDeviationSpeed) {
  const double a = 1000.0, delta = 0.01, side = 10.0, v = 50.0;
  std::vector<Motion> square = {line_to(10, 0, 3000), line_to(10, 10, 3000), line_to(0, 10, 3000),
                                line_to(0, 0, 3000)};
  std::vector<PlannedBlock> blocks = plan_motions(square, machine(a, 6000, delta));
  ASSERT_EQ(blocks.size(), 4u);
  // theta = 90 degrees; the junction's direction is diagonal, where the axes allow a sqrt 2.
  double sin_half = std::sin(M_PI / 4.0);
  double v_j = std::sqrt(a * std::sqrt(2.0) * delta * sin_half / (1.0 - sin_half));
  EXPECT_NEAR(v_j, 5.8431, 1e-4);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(blocks[i].exit_mm_s, v_j, 1e-9) << i;
  EXPECT_EQ(blocks[3].exit_mm_s, 0.0);
  double expected =
      by_hand(side, 0, v_j, v, a) + 2 * by_hand(side, v_j, v_j, v, a) + by_hand(side, v_j, 0, v, a);
  EXPECT_NEAR(estimate_job(square, machine(a, 6000, delta), 1).total.seconds, expected, 1e-9);
}

TEST(JobEstimate, ACornerOf60DegreesIsLimitedByItsAngle) {
  // Heading turns by 60 degrees: theta = 120, sin(theta / 2) = 0.866; the junction's direction
  // (-0.5, 0.866) lets the axes give a / 0.866.
  const double a = 1000.0, delta = 0.01;
  double turn = M_PI / 3.0;
  std::vector<PlannedBlock> blocks = plan_motions(
      {line_to(10, 0, 3000), line_to(10 + 10 * std::cos(turn), 10 * std::sin(turn), 3000)},
      machine(a, 6000, delta));
  double sin_half = std::sin(M_PI / 3.0);
  double v_j = std::sqrt(a / sin_half * delta * sin_half / (1.0 - sin_half));
  EXPECT_NEAR(v_j, 8.6395, 1e-4);
  EXPECT_NEAR(blocks[0].exit_mm_s, v_j, 1e-9);
}

TEST(JobEstimate, StraightJunctionsSetNoLimitAndReversalsStop) {
  std::vector<PlannedBlock> straight =
      plan_motions({line_to(50, 0, 3000), line_to(100, 0, 3000)}, machine(1000.0));
  EXPECT_NEAR(straight[0].exit_mm_s, 50.0, 1e-9);
  std::vector<PlannedBlock> back =
      plan_motions({line_to(50, 0, 3000), line_to(0, 0, 3000)}, machine(1000.0));
  EXPECT_EQ(back[0].exit_mm_s, 0.0);
}

TEST(JobEstimate, LookAheadEndsAtTheBufferAndStopsHalt) {
  // 40 collinear 1 mm moves at 100 mm/s with 100 mm/s^2: while block i runs, the buffer ends 14
  // blocks later, so nothing leaves faster than sqrt(2 a 14 mm); seeing the whole chain would
  // allow sqrt(2 a 19 mm) in the middle.
  std::vector<Motion> chain;
  for (int i = 1; i <= 40; ++i) chain.push_back(line_to(i, 0, 6000));
  std::vector<PlannedBlock> blocks = plan_motions(chain, machine(100.0));
  ASSERT_EQ(blocks.size(), 40u);
  double cap = std::sqrt(2.0 * 100.0 * 14.0);
  double fastest = 0.0;
  for (const auto& b : blocks) fastest = std::max(fastest, b.exit_mm_s);
  EXPECT_NEAR(fastest, cap, 1e-9);
  EXPECT_NEAR(blocks[19].exit_mm_s, cap, 1e-9);
  EXPECT_NEAR(blocks[0].exit_mm_s, std::sqrt(2.0 * 100.0 * 1.0), 1e-9);   // from rest
  EXPECT_NEAR(blocks[38].exit_mm_s, std::sqrt(2.0 * 100.0 * 1.0), 1e-9);  // one block to stop
  // A buffer sync between two straight moves brings the head to rest there.
  Motion stop;
  stop.kind = MotionKind::stop;
  std::vector<PlannedBlock> synced =
      plan_motions({line_to(50, 0, 3000), stop, line_to(100, 0, 3000)}, machine(1000.0));
  EXPECT_EQ(synced[0].exit_mm_s, 0.0);
  EXPECT_EQ(synced[1].entry_mm_s, 0.0);
}

TEST(JobEstimate, ArcsAreCutAsGrblCutsThem) {
  // A half circle of radius 10: GRBL's segment count floor(0.5 * pi * 10 / sqrt(0.002 * 19.998)).
  Motion arc;
  arc.kind = MotionKind::arc_ccw;
  arc.to = {-10, 0};
  arc.center = {0, 0};
  arc.feed_mm_min = 600;
  arc.laser_on = true;
  std::vector<PlannedBlock> blocks = plan_motions({arc}, machine(1000.0), {10, 0});
  std::size_t segments =
      static_cast<std::size_t>(std::floor(0.5 * M_PI * 10.0 / std::sqrt(0.002 * (20.0 - 0.002))));
  EXPECT_EQ(blocks.size(), segments);
  double length = 0.0;
  for (const auto& b : blocks) length += b.length_mm;
  EXPECT_NEAR(length, M_PI * 10.0, 0.01);
}

TEST(JobEstimate, FiguresAddUpPerOperation) {
  std::vector<Motion> moves = {rapid_to(10, 0), line_to(20, 0, 600)};
  moves[1].operation = 1;
  Motion back = rapid_to(0, 0);
  back.operation = 1;
  moves.push_back(back);
  JobEstimate e = estimate_job(moves, machine(1000.0), 2);
  EXPECT_NEAR(e.operations[0].travel_mm, 10.0, 1e-12);
  EXPECT_NEAR(e.operations[1].cut_mm, 10.0, 1e-12);
  EXPECT_NEAR(e.operations[1].travel_mm, 20.0, 1e-12);
  EXPECT_NEAR(e.total.seconds, e.operations[0].seconds + e.operations[1].seconds, 1e-12);
}

}  // namespace
}  // namespace quorlin::laser_prep
