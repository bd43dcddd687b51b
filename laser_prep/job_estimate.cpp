// Job time estimate: GRBL's planner modelled over a list of moves (see the header for the model).
#include "laser_prep/job_estimate.h"

#include <algorithm>
#include <cmath>

namespace quorlin::laser_prep {

namespace {

using common::Vec2;

// Turns a list of moves into seconds and millimetres by imitating GRBL's speed planning.
// make_blocks cuts the moves into straight blocks, each with its speed, acceleration and highest
// entry speed. plan_motions walks them in order, finds each exit speed by looking a limited number
// of blocks ahead and hands it on as the next entry speed, and estimate_job sums the times. Feeds
// and rates arrive in mm/min and are planned in mm/s.
constexpr double kPi = 3.14159265358979323846;

// A straight piece before planning.
struct Block {
  double length_mm = 0.0;
  Vec2 unit;
  double nominal_mm_s = 0.0;
  double accel_mm_s2 = 0.0;
  double max_entry_sqr = 0.0;  // largest entry speed squared
  bool laser_on = false;
  std::size_t operation = 0;
};

// GRBL's limit_value_by_axis_maximum with the same limit on x and y.
double axis_limited(double limit, Vec2 unit) {
  // A diagonal move may exceed the limit of a single axis: with both unit parts at 0.707, a limit
  // of 100 gives about 141.
  double out = 1e300;
  if (std::fabs(unit.x) > 0.0) out = std::min(out, limit / std::fabs(unit.x));
  if (std::fabs(unit.y) > 0.0) out = std::min(out, limit / std::fabs(unit.y));
  return out;
}

// The chords GRBL cuts an arc into (mc_arc's segment count for the arc tolerance).
void append_arc_chords(Vec2 from, const Motion& m, std::vector<Vec2>& out) {
  double r = std::hypot(from.x - m.center.x, from.y - m.center.y);
  double a0 = std::atan2(from.y - m.center.y, from.x - m.center.x);
  double a1 = std::atan2(m.to.y - m.center.y, m.to.x - m.center.x);
  // The raw difference can have the wrong sign or miss a turn. Counterclockwise from 170 to -170
  // degrees it is -340, and adding 360 gives the real 20. Equal ends become a full circle.
  double sweep = a1 - a0;
  if (m.kind == MotionKind::arc_ccw) {
    if (sweep <= 1e-12) sweep += 2.0 * kPi;
  } else if (sweep >= -1e-12) {
    sweep -= 2.0 * kPi;
  }
  double tol = kGrblArcToleranceMm;
  std::size_t segments = 0;
  // Keeps the root's argument positive; a smaller arc has zero segments and is just its end point.
  if (r > tol)
    segments = static_cast<std::size_t>(
        std::floor(std::fabs(0.5 * sweep * r) / std::sqrt(tol * (2.0 * r - tol))));
  for (std::size_t i = 1; i < segments; ++i) {
    double a = a0 + sweep * static_cast<double>(i) / static_cast<double>(segments);
    out.push_back({m.center.x + r * std::cos(a), m.center.y + r * std::sin(a)});
  }
  out.push_back(m.to);
}

// Blocks of the moves; a stop ends a run of blocks (the next block enters at rest).
std::vector<Block> make_blocks(const std::vector<Motion>& motions, const MachineProfile& machine,
                               Vec2 start) {
  std::vector<Block> blocks;
  Vec2 at = start;
  bool at_rest = true;
  Vec2 previous_unit;
  double previous_nominal = 0.0;
  const double rate_mm_s = machine.max_rate_mm_min / 60.0;
  for (const Motion& m : motions) {
    if (m.kind == MotionKind::stop) {
      at_rest = true;
      continue;
    }
    std::vector<Vec2> targets;
    if (m.kind == MotionKind::arc_cw || m.kind == MotionKind::arc_ccw)
      append_arc_chords(at, m, targets);
    else
      targets.push_back(m.to);
    for (const Vec2& to : targets) {
      double dx = to.x - at.x, dy = to.y - at.y;
      double length = std::hypot(dx, dy);
      // Pieces of practically no length have no direction and would divide by zero; the last
      // direction and speed stay in force.
      if (!(length > 1e-9)) continue;
      Block b;
      b.length_mm = length;
      b.unit = {dx / length, dy / length};
      double limit = axis_limited(rate_mm_s, b.unit);
      b.nominal_mm_s = m.kind == MotionKind::rapid ? limit : std::min(m.feed_mm_min / 60.0, limit);
      b.accel_mm_s2 = axis_limited(machine.accel_mm_s2, b.unit);
      b.laser_on = m.laser_on && m.kind != MotionKind::rapid;
      b.operation = m.operation;
      if (at_rest) {
        b.max_entry_sqr = 0.0;
      } else {
        // The sign is turned round, so straight on gives -1 and a full reversal 1. Both ends are
        // handled apart because the general formula would divide by zero there.
        double cos_theta = -(previous_unit.x * b.unit.x + previous_unit.y * b.unit.y);
        double junction_sqr;
        if (cos_theta > 0.999999) {
          junction_sqr = 0.0;  // a reversal
        } else if (cos_theta < -0.999999) {
          junction_sqr = 1e30;  // straight on
        } else {
          // For a right angle at 500 mm/s^2 on each axis and a deviation of 0.01 mm, the
          // acceleration along the diagonal is 707, sin_half is 0.707, and 707 * 0.01 * 2.414 =
          // 17.1 allows about 4.1 mm/s through the corner.
          Vec2 j{b.unit.x - previous_unit.x, b.unit.y - previous_unit.y};
          double jl = std::hypot(j.x, j.y);
          double junction_accel = axis_limited(machine.accel_mm_s2, {j.x / jl, j.y / jl});
          double sin_half = std::sqrt(0.5 * (1.0 - cos_theta));
          junction_sqr =
              junction_accel * machine.junction_deviation_mm * sin_half / (1.0 - sin_half);
        }
        b.max_entry_sqr = std::min(
            {junction_sqr, previous_nominal * previous_nominal, b.nominal_mm_s * b.nominal_mm_s});
      }
      blocks.push_back(b);
      previous_unit = b.unit;
      previous_nominal = b.nominal_mm_s;
      at_rest = false;
      at = to;
    }
    at = m.to;
  }
  return blocks;
}

}  // namespace

double trapezoid_seconds(double length_mm, double entry_mm_s, double exit_mm_s, double nominal_mm_s,
                         double accel_mm_s2) {
  double a = accel_mm_s2;
  double v0 = std::min(entry_mm_s, nominal_mm_s), v1 = std::min(exit_mm_s, nominal_mm_s);
  // Distances needed to reach nominal speed and to slow from it. From rest to rest over 10 mm at
  // 50 mm/s and 500 mm/s^2, each is 2.5 mm, and the time is 0.1 + 0.1 + 5 / 50 = 0.3 s.
  double accel_mm = (nominal_mm_s * nominal_mm_s - v0 * v0) / (2.0 * a);
  double decel_mm = (nominal_mm_s * nominal_mm_s - v1 * v1) / (2.0 * a);
  if (accel_mm + decel_mm <= length_mm)
    return (nominal_mm_s - v0) / a + (nominal_mm_s - v1) / a +
           (length_mm - accel_mm - decel_mm) / nominal_mm_s;
  // Triangle: the peak where the accelerating and the decelerating parabola meet.
  double peak = std::sqrt(std::max(0.0, (2.0 * a * length_mm + v0 * v0 + v1 * v1) / 2.0));
  // If the length is too short even for the change from v0 to v1, the computed peak falls below
  // one of them; raising it keeps both times from going negative.
  peak = std::max({peak, v0, v1});
  return (peak - v0) / a + (peak - v1) / a;
}

std::vector<PlannedBlock> plan_motions(const std::vector<Motion>& motions,
                                       const MachineProfile& machine, Vec2 start) {
  std::vector<Block> blocks = make_blocks(motions, machine, start);
  const std::size_t n = blocks.size();
  const std::size_t window = kPlannerBlocks - 1;
  std::vector<PlannedBlock> out(n);
  double entry = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Block& b = blocks[i];
    // Backward from a stop at the end of the last buffered block (or the next stop).
    std::size_t last = std::min(n - 1, i + window - 1);
    // A block that must be entered at rest ends the look-ahead, since what follows cannot affect
    // the speed before it. Lowering last also ends this loop.
    for (std::size_t k = i + 1; k <= last; ++k)
      if (blocks[k].max_entry_sqr == 0.0) last = k - 1;
    // Works back from rest: a block's entry speed is what can still be braked within its length,
    // capped by its corner. When last equals i, the block has to stop at its own end.
    double v_sqr = 0.0;
    for (std::size_t k = last; k > i; --k)
      v_sqr = std::min(blocks[k].max_entry_sqr,
                       v_sqr + 2.0 * blocks[k].accel_mm_s2 * blocks[k].length_mm);
    // The exit is also held to what block i can reach by accelerating from its entry speed.
    double reachable_sqr = entry * entry + 2.0 * b.accel_mm_s2 * b.length_mm;
    double exit = std::sqrt(std::min(v_sqr, reachable_sqr));
    PlannedBlock& p = out[i];
    p.length_mm = b.length_mm;
    p.nominal_mm_s = b.nominal_mm_s;
    p.accel_mm_s2 = b.accel_mm_s2;
    p.entry_mm_s = entry;
    p.exit_mm_s = exit;
    p.seconds = trapezoid_seconds(b.length_mm, entry, exit, b.nominal_mm_s, b.accel_mm_s2);
    p.laser_on = b.laser_on;
    p.operation = b.operation;
    entry = exit;
  }
  return out;
}

JobEstimate estimate_job(const std::vector<Motion>& motions, const MachineProfile& machine,
                         std::size_t operation_count, Vec2 start) {
  JobEstimate out;
  out.operations.resize(operation_count);
  for (const PlannedBlock& b : plan_motions(motions, machine, start)) {
    // Adds the block to the job's total and to its operation; an index beyond operation_count
    // counts in the total alone.
    for (EstimateFigures* f :
         {&out.total, b.operation < operation_count ? &out.operations[b.operation] : nullptr}) {
      if (f == nullptr) continue;
      f->seconds += b.seconds;
      (b.laser_on ? f->cut_mm : f->travel_mm) += b.length_mm;
    }
  }
  return out;
}

}  // namespace quorlin::laser_prep
