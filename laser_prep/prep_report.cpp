// The preparation report's JSON form.
#include "laser_prep/prep_report.h"

#include "common/json_text.h"
#include "common/number_text.h"

namespace quorlin::laser_prep {

namespace {

using common::Json;

// Rounds to six decimals, ties to even, so 12.34567891 is written as 12.345679. The report's
// numeric lengths and coordinates all pass through here.
double mm(double v) { return common::round_half_even(v, 6); }

Json point_json(const Point& p) { return Json::array({mm(p.x), mm(p.y)}); }

// Each segment becomes one flat array of four numbers, start then end: (1, 2) to (10, 5) gives [1,
// 2, 10, 5]. No segments give an empty array, not null.
Json segments_json(const std::vector<Segment>& segments) {
  Json out = Json::array();
  for (const Segment& s : segments)
    out.push_back(Json::array({mm(s.a.x), mm(s.a.y), mm(s.b.x), mm(s.b.y)}));
  return out;
}

}  // namespace

// The closed flag decides, not the coordinates: an open path whose two ends coincide is still
// listed. The result follows the order of paths.
std::vector<OpenPathEnds> open_path_ends(const Paths& paths) {
  std::vector<OpenPathEnds> out;
  for (const Path& p : paths)
    if (!p.closed && p.points.size() >= 2)
      out.push_back({p.source, p.points.front(), p.points.back()});
  return out;
}

// The returned type keeps keys in insertion order, so the order of the assignments below is the
// order in the output.
nlohmann::ordered_json report_to_json(const PrepReport& report,
                                      const std::vector<std::string>& source_names) {
  // The fallback is a number, not a string: with two names, source 1 gives the second name and
  // source 2 gives 2. Readers of the JSON must accept both.
  auto name = [&](std::size_t source) {
    return source < source_names.size() ? Json(source_names[source]) : Json(source);
  };
  Json out = Json::object();
  out["paths_in"] = report.paths_in;
  out["paths_out"] = report.paths_out;
  out["joined"] = report.joined;
  out["closed"] = report.closed;
  // Only the count goes under this key; the ends themselves follow under open_path_ends. The
  // vanished holes are split the same way.
  out["open_paths"] = report.open_paths.size();
  Json ends = Json::array();
  for (const OpenPathEnds& e : report.open_paths) {
    Json item = Json::object();
    item["source"] = name(e.source);
    item["start"] = point_json(e.start);
    item["end"] = point_json(e.end);
    ends.push_back(std::move(item));
  }
  out["open_path_ends"] = std::move(ends);
  out["duplicates_removed_mm"] = mm(report.duplicates_removed_mm);
  out["duplicate_parts"] = segments_json(report.duplicate_parts);
  out["kerf_mm"] = mm(report.kerf_mm);
  out["kerf_open_skipped"] = report.kerf_open_skipped;
  out["holes_vanished"] = report.holes_vanished.size();
  Json vanished = Json::array();
  for (std::size_t s : report.holes_vanished) vanished.push_back(name(s));
  out["holes_vanished_sources"] = std::move(vanished);
  out["travel_mm_before"] = mm(report.travel_mm_before);
  out["travel_mm_after"] = mm(report.travel_mm_after);
  out["travel_moves"] = segments_json(report.travel_moves);
  out["curves_flattened"] = report.curves_flattened;
  out["notes"] = report.notes;
  return out;
}

}  // namespace quorlin::laser_prep
