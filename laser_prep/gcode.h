// The G-code writer for GRBL lasers ($32=1): operations of paths in machine coordinates become
// one program (G21, G90, per operation its laser mode, air, passes, cut order and moves, M5 at
// the end) together with the planner's estimate of its time.
//
// Line operations cut each path from the vertex nearest the head, inner shapes before the
// shapes around them (order_for_cutting); bulged segments become G2/G3 with I/J when the machine
// takes arcs, else chords within kCurveToleranceMm.  Parts' outlines (closed paths inside an
// even number of others) leave tabs: gaps run at S0 along the path; a lead-in starts
// lead_in_mm off the first vertex, square to the first segment, outside a part and inside a
// hole.  Fill operations scan the closed paths
// (even-odd) with lines fill_interval_mm apart at fill_angle_deg, alternating direction, and run
// overscan_mm beyond each line's ends at S0 (auto: v^2 / 2a, the distance to reach the speed).
#pragma once

#include "common/vec2.h"
#include "laser_prep/job_estimate.h"
#include "laser_prep/machine_profile.h"
#include "laser_prep/operation_settings.h"

#include <string>
#include <vector>

namespace quorlin::laser_prep {

// A path whose segments may be arcs, in machine coordinates (y up): bulges[i] belongs to the
// segment from points[i] to the next point (the closing segment is the last of a closed path);
// a missing element is a straight segment.
struct ArcPath {
  std::vector<common::Vec2> points;  // a closed path does not repeat its first point
  std::vector<double> bulges;
  bool closed = false;
};

// One operation: a layer's settings and shapes.
struct GcodeOperation {
  std::string layer_id;
  std::string name;  // the layer's shown name
  OperationSettings settings;
  std::vector<ArcPath> paths;
};

struct GcodeJob {
  std::string name;                        // shown in the header
  std::vector<GcodeOperation> operations;  // written in this order
};

struct GcodeProgram {
  std::string text;             // the program, lines ending in "\n"
  std::vector<Motion> motions;  // its moves, as the estimate read them
  JobEstimate estimate;
  std::vector<std::size_t> open_fill_paths;  // per operation: open paths a fill had to leave out
};

// The overscan a fill operation runs: its own value, or v^2 / 2a on the machine.
double overscan_of(const OperationSettings& settings, const MachineProfile& machine);

// The program of the job.  Settings are validated first (std::invalid_argument naming the
// operation and the field).
GcodeProgram write_gcode(const GcodeJob& job, const MachineProfile& machine);

// Scan lines of a fill over the closed paths (flattened within kCurveToleranceMm), in cutting
// order: each a list of burn intervals along one line, from its first to its last.
struct ScanLine {
  std::vector<std::pair<common::Vec2, common::Vec2>> burns;  // laser-on pieces, in cut order
};
std::vector<ScanLine> fill_scan_lines(const std::vector<ArcPath>& paths, double interval_mm,
                                      double angle_deg);

}  // namespace quorlin::laser_prep
