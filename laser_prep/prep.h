// The preparation run: join, dedupe, kerf offset and cut order, whichever the options ask for,
// in that order, and the report of what each did.
#pragma once

#include "laser_prep/options.h"
#include "laser_prep/paths.h"
#include "laser_prep/prep_report.h"

namespace quorlin::laser_prep {

struct PrepResult {
  Paths paths;
  PrepReport report;
};

// The paths are taken by value so that a caller done with them can move them in: each stage
// then holds the drawing's paths once beside its result.
PrepResult prepare_paths(Paths paths, const LaserPrepOptions& options);

}  // namespace quorlin::laser_prep
