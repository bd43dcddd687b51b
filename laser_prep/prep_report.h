// The report of a preparation run: what each operation did, and its JSON form.
#pragma once

#include "laser_prep/paths.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace quorlin::laser_prep {

struct OpenPathEnds {
  std::size_t source = 0;  // the caller's item the open path came from
  Point start;
  Point end;
};

struct PrepReport {
  std::size_t paths_in = 0;
  std::size_t paths_out = 0;
  std::size_t joined = 0;                   // end-to-end joins
  std::size_t closed = 0;                   // chains closed by the join
  std::vector<OpenPathEnds> open_paths;     // open paths left after the run
  double duplicates_removed_mm = 0.0;       // length removed by the dedupe
  std::vector<Segment> duplicate_parts;     // where the removed parts lay
  double kerf_mm = 0.0;                     // kerf width applied (0 = none)
  std::size_t kerf_open_skipped = 0;        // open paths the kerf offset left alone
  std::vector<std::size_t> holes_vanished;  // sources of holes the kerf offset closed up
  double travel_mm_before = 0.0;            // pen-up travel of the paths as given
  double travel_mm_after = 0.0;             // pen-up travel of the result
  std::vector<Segment> travel_moves;        // pen-up moves of the result
  std::size_t curves_flattened = 0;         // circles and arcs turned into polylines
  std::vector<std::string> notes;           // sentences for the user about side effects
};

// Open paths (at least two points) among paths, with their ends.
std::vector<OpenPathEnds> open_path_ends(const Paths& paths);

// The report as JSON, lengths rounded to 1e-6 mm; source index i is written as
// source_names[i] (or the index when the list is shorter).
nlohmann::ordered_json report_to_json(const PrepReport& report,
                                      const std::vector<std::string>& source_names);

}  // namespace quorlin::laser_prep
