// The preparation run, read top to bottom as its stages.
#include "laser_prep/prep.h"

#include "common/number_text.h"
#include "laser_prep/bridges.h"
#include "laser_prep/cut_order.h"
#include "laser_prep/dedupe.h"
#include "laser_prep/join.h"
#include "laser_prep/kerf.h"

namespace quorlin::laser_prep {

namespace {

// Tells how many paths still carry an exact circle or arc. prepare_paths calls it at the start,
// just before the kerf and at the end; the differences between those counts show where curves were
// lost.
std::size_t count_curves(const Paths& paths) {
  std::size_t n = 0;
  for (const Path& p : paths) n += p.curve ? 1 : 0;
  return n;
}

// The match is exact and case-sensitive: any name but these two, an empty one included, falls
// through to keep.
CutDirection direction_of(const std::string& name) {
  if (name == "clockwise") return CutDirection::clockwise;
  if (name == "counterclockwise") return CutDirection::counterclockwise;
  return CutDirection::keep;
}

}  // namespace

// Each stage reads current and replaces it with its own result, so a later stage works on what the
// earlier ones left. A stage that was not asked for leaves current alone and its report fields at
// their defaults.
PrepResult prepare_paths(Paths paths, const LaserPrepOptions& options) {
  options.validate();
  PrepResult result;
  PrepReport& report = result.report;
  // The input's count and travel have to be read here, because the move into current below leaves
  // paths without dependable contents.
  report.paths_in = paths.size();
  report.travel_mm_before = travel_length(paths);
  Paths current = std::move(paths);
  std::size_t curves_before = count_curves(current);

  // An outline that reaches its holes along doubled edges is its loops to every operation: the
  // doubled edge is neither a duplicate nor an open end, and it is not cut.
  bool asked =
      options.join_mm > 0.0 || options.dedupe_mm > 0.0 || options.kerf_mm > 0.0 || options.order;
  // With no operation asked for, bridged outlines pass through unsplit, so the caller gets the
  // paths back as they were given.
  if (asked && has_bridged_paths(current)) {
    BridgeSplit split = split_bridged_paths(current);
    if (split.paths_split > 0) {
      report.notes.push_back(std::to_string(split.paths_split) + " closed paths ran " +
                             std::to_string(split.bridges_dropped) +
                             " of their own edges twice (to reach a hole, or as a hole of two "
                             "points): they were split into their loops and those edges left out");
      current = std::move(split.paths);
    }
  }

  if (options.join_mm > 0.0) {
    // Only "arcs" picks the join that keeps arc segments; every other value of curves takes the
    // plain one.
    JoinResult joined = options.curves == "arcs" ? join_paths_keeping_arcs(current, options.join_mm)
                                                 : join_paths(current, options.join_mm);
    report.joined = joined.joined;
    report.closed = joined.closed;
    current = std::move(joined.paths);
  }
  if (options.dedupe_mm > 0.0) {
    DedupeResult deduped = remove_duplicates(current, options.dedupe_mm);
    report.duplicates_removed_mm = deduped.removed_mm;
    report.duplicate_parts = std::move(deduped.removed);
    current = std::move(deduped.paths);
  }
  // Counted after join and dedupe but before the kerf, so that curves lost up to here can be told
  // apart from those the kerf flattens, which get a note of their own.
  std::size_t curves_before_kerf = count_curves(current);
  if (options.kerf_mm > 0.0) {
    KerfResult kerf = offset_for_kerf(current, options.kerf_mm, options.curves == "arcs");
    report.kerf_mm = options.kerf_mm;
    report.kerf_open_skipped = kerf.open_skipped;
    report.holes_vanished = kerf.vanished_sources;
    current = std::move(kerf.paths);
    if (kerf.curves_flattened > 0)
      report.notes.push_back(std::to_string(kerf.curves_flattened) +
                             " circles or arcs were flattened to 0.01 mm by the kerf offset");
    if (kerf.open_skipped > 0)
      report.notes.push_back(std::to_string(kerf.open_skipped) +
                             " open paths were left without kerf offset");
    if (!kerf.vanished_sources.empty())
      report.notes.push_back(std::to_string(kerf.vanished_sources.size()) +
                             " holes vanished under the kerf offset");
  }
  // Both counts are unsigned, so this relies on the steps above not adding curves; a larger second
  // count would wrap to a huge number.
  std::size_t lost_before_kerf = curves_before - curves_before_kerf;
  if (lost_before_kerf > 0)
    report.notes.push_back(std::to_string(lost_before_kerf) +
                           " arcs or circles became polylines where they were joined or "
                           "shared a duplicate part");
  if (options.order) {
    OrderResult ordered = order_for_cutting(current, direction_of(options.direction));
    current = std::move(ordered.paths);
  }
  // Covers the whole run: with 5 curves at the start, 3 before the kerf and 1 now, this is 4,
  // while the note above speaks of 2.
  report.curves_flattened = curves_before - count_curves(current);
  // Unprepared, such a path is still no open end.
  report.open_paths = open_path_ends(
      asked || !has_bridged_paths(current) ? current : split_bridged_paths(current).paths);
  // The closing figures are read from current before it is moved into the result.
  report.travel_mm_after = travel_length(current);
  report.travel_moves = travel_moves(current);
  report.paths_out = current.size();
  result.paths = std::move(current);
  return result;
}

}  // namespace quorlin::laser_prep
