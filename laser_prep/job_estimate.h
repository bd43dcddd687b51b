// Job time estimate: a model of GRBL's motion planner run over the moves of a program.
//
// Every straight move becomes a block with its nominal speed (the feed, or the maximum rate for
// G0, each limited by the axes' maximum rates along its direction), its acceleration (the axes'
// limit along its direction) and the largest speed it may be entered at: the smaller nominal
// speed of the two blocks, and at a corner the junction deviation's limit
//   v_j^2 = a_j * delta * sin(theta / 2) / (1 - sin(theta / 2)),
// theta the angle between the reversed incoming and the outgoing direction (180 degrees on a
// straight line, which sets no limit) and a_j the acceleration along the difference of the two
// unit vectors.  As GRBL, the planner sees only the blocks in its buffer (kPlannerBlocks - 1 of
// them): while block i runs, the buffer holds blocks i to i + kPlannerBlocks - 2 and must be
// able to stop at the end of the last one, which caps how fast block i may leave.  Each block
// then runs a trapezoid (or triangle) profile: accelerate from its entry speed, cruise at its
// nominal speed, decelerate to its exit speed.  Arcs are cut into chords as GRBL cuts them (arc
// tolerance kGrblArcToleranceMm).  Switching the laser mode or the air (M3/M4/M5, M8/M9) makes
// GRBL empty its buffer: motion comes to a stop there.
#pragma once

#include "common/vec2.h"
#include "laser_prep/machine_profile.h"

#include <cstddef>
#include <vector>

namespace quorlin::laser_prep {

// GRBL's block buffer size; one slot always stays empty.
inline constexpr std::size_t kPlannerBlocks = 16;

enum class MotionKind {
  rapid,    // G0 to `to`
  line,     // G1 to `to`
  arc_cw,   // G2 to `to` about `center`
  arc_ccw,  // G3 to `to` about `center`
  stop,     // a buffer sync (M3, M4, M5, M8, M9): the machine stands still here
};

// One move of a program in machine coordinates (y up).
struct Motion {
  MotionKind kind = MotionKind::line;
  common::Vec2 to;            // end point
  common::Vec2 center;        // arcs: the centre
  double feed_mm_min = 0.0;   // line and arcs: the programmed feed
  bool laser_on = false;      // burns (counts as cut length) rather than travels
  std::size_t operation = 0;  // index of the operation the move belongs to
};

// One planned straight block (an arc's chord, a line or a rapid).
struct PlannedBlock {
  double length_mm = 0.0;
  double nominal_mm_s = 0.0;  // cruise speed
  double accel_mm_s2 = 0.0;   // acceleration along the block
  double entry_mm_s = 0.0;    // speed at the start
  double exit_mm_s = 0.0;     // speed at the end
  double seconds = 0.0;       // time of its trapezoid
  bool laser_on = false;
  std::size_t operation = 0;
};

// Figures of one operation or the whole job.
struct EstimateFigures {
  double seconds = 0.0;
  double cut_mm = 0.0;     // laser-on length
  double travel_mm = 0.0;  // laser-off length (G0, and S0 runs such as overscan)
};

struct JobEstimate {
  EstimateFigures total;
  std::vector<EstimateFigures> operations;  // one per operation index
};

// The blocks of the moves, from start, planned as above (zero-length moves are dropped, as GRBL
// drops them).
std::vector<PlannedBlock> plan_motions(const std::vector<Motion>& motions,
                                       const MachineProfile& machine,
                                       common::Vec2 start = {0.0, 0.0});

// Time of one trapezoid: from entry to exit speed over length_mm, cruising at nominal at most.
double trapezoid_seconds(double length_mm, double entry_mm_s, double exit_mm_s, double nominal_mm_s,
                         double accel_mm_s2);

// The planned blocks summed per operation (operation_count entries) and in all.
JobEstimate estimate_job(const std::vector<Motion>& motions, const MachineProfile& machine,
                         std::size_t operation_count, common::Vec2 start = {0.0, 0.0});

}  // namespace quorlin::laser_prep
