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

PrepResult prepare_paths(const Paths& paths, const LaserPrepOptions& options);

}  // namespace quorlin::laser_prep
