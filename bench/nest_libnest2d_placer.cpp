// libnest2d's nester over plain polygons (see the header); built as C++17.
#include "nest_libnest2d_placer.h"

#include <libnest2d/libnest2d.hpp>

#include <algorithm>
#include <chrono>

namespace quorlin::bench {

namespace {

ClipperLib::Path to_path(const PlainPolygon& polygon, bool clockwise) {
  ClipperLib::Path path;
  for (const auto& [x, y] : polygon) path.push_back({libnest2d::mm(x), libnest2d::mm(y)});
  if (ClipperLib::Orientation(path) == clockwise) std::reverse(path.begin(), path.end());
  if (!(path.front() == path.back())) path.push_back(path.front());
  return path;
}

}  // namespace

PlainNestResult nest_with_libnest2d(const std::vector<PlainPart>& parts, double width_mm,
                                    double height_mm, double gap_mm, double seconds) {
  std::vector<libnest2d::Item> items;
  for (const PlainPart& part : parts) {
    // The clipper backend takes outer contours clockwise and holes counter-clockwise.
    ClipperLib::Polygon polygon;
    polygon.Contour = to_path(part.outline, false);
    for (const PlainPolygon& hole : part.holes) polygon.Holes.push_back(to_path(hole, true));
    items.emplace_back(polygon);
  }
  libnest2d::NestConfig<libnest2d::NfpPlacer, libnest2d::FirstFitSelection> config;
  config.placer_config.rotations = {0.0, libnest2d::Pi / 2, libnest2d::Pi, 3 * libnest2d::Pi / 2};
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  libnest2d::NestControl control([&] { return elapsed() > seconds; });
  libnest2d::Box bin(libnest2d::mm(width_mm), libnest2d::mm(height_mm));
  PlainNestResult r;
  // With a distance of 0 it lays out nothing at all: a micrometre stands for no gap.
  r.sheets = libnest2d::nest(items, bin, libnest2d::mm(std::max(gap_mm, 1e-3)), config, control);
  r.seconds = elapsed();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].binId() < 0) continue;
    ++r.placed;
    if (items[i].binId() == 0) {
      ++r.first_sheet_parts;
      r.first_sheet_area_mm2 += parts[i].area_mm2;
    }
  }
  return r;
}

}  // namespace quorlin::bench
