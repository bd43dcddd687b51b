// libnest2d behind plain types: its headers build only as C++17, so they stay in one file.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace quorlin::bench {

using PlainPolygon = std::vector<std::pair<double, double>>;  // mm, either winding

struct PlainPart {
  PlainPolygon outline;
  std::vector<PlainPolygon> holes;
  double area_mm2 = 0.0;  // material area, for the first sheet's share
};

struct PlainNestResult {
  int placed = 0;
  std::size_t sheets = 0;
  int first_sheet_parts = 0;
  double first_sheet_area_mm2 = 0.0;
  double seconds = 0.0;
};

// The no-fit-polygon placer with quarter turns and first-fit selection, stopped after seconds.
PlainNestResult nest_with_libnest2d(const std::vector<PlainPart>& parts, double width_mm,
                                    double height_mm, double gap_mm, double seconds);

}  // namespace quorlin::bench
