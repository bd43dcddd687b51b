// A uniform grid over the plane that files items under the cells they touch, so that the
// operations find near end points and segments without comparing every pair.
#pragma once

#include "laser_prep/paths.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quorlin::laser_prep {

class SpatialGrid {
 public:
  explicit SpatialGrid(double cell_mm);

  // Makes room for about this many occupied cells up front.
  void reserve(std::size_t cells) { cells_.reserve(cells); }

  // Files item under the cell of p.
  void insert_point(const Point& p, std::uint32_t item);

  // Files item under every cell the segment a-b passes within margin_mm of.
  void insert_segment(const Point& a, const Point& b, double margin_mm, std::uint32_t item);

  // Items filed under the cells the segment a-b passes within margin_mm of (a == b for a point),
  // appended to out; an item filed under several of them appears once per cell.
  void query_segment(const Point& a, const Point& b, double margin_mm,
                     std::vector<std::uint32_t>& out) const;

  double cell_mm() const { return cell_mm_; }

 private:
  template <typename F>
  void for_cells(const Point& a, const Point& b, double margin_mm, F&& f) const;

  double cell_mm_;
  // Cell key -> items; only looked up by key, never iterated, so output order is unaffected.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};

}  // namespace quorlin::laser_prep
