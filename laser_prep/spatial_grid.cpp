// The cells a segment touches are found column by column, so a long segment costs the cells
// along it and not its whole bounding box.
#include "laser_prep/spatial_grid.h"

#include <algorithm>
#include <cmath>

namespace quorlin::laser_prep {

namespace {

// Files item numbers in a hash map keyed by grid cell and gathers them again for a segment or
// point. Inserting and querying segments share one cell walk, so both agree on which cells a
// segment touches. Results are candidates by cell only: the caller still has to measure distances
// and cope with repeats. The narrowing to 32 bits lets negative indices fit and keeps the sign of
// iy out of the upper half: cell (-1, 2) gets the key 0xFFFFFFFF00000002.
std::uint64_t cell_key(long long ix, long long iy) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ix)) << 32) |
         static_cast<std::uint32_t>(iy);
}

}  // namespace

// The lower bound keeps the divisions by the cell size away from zero.
SpatialGrid::SpatialGrid(double cell_mm) : cell_mm_(cell_mm > 1e-9 ? cell_mm : 1e-9) {}

// The template body can stay in this source file because both its callers are here.
template <typename F>
void SpatialGrid::for_cells(const Point& a, const Point& b, double margin_mm, F&& f) const {
  if (a == b) {
    // A point: the square of cells within the margin.
    long long ix0 = static_cast<long long>(std::floor((a.x - margin_mm) / cell_mm_));
    long long ix1 = static_cast<long long>(std::floor((a.x + margin_mm) / cell_mm_));
    long long iy0 = static_cast<long long>(std::floor((a.y - margin_mm) / cell_mm_));
    long long iy1 = static_cast<long long>(std::floor((a.y + margin_mm) / cell_mm_));
    for (long long ix = ix0; ix <= ix1; ++ix)
      for (long long iy = iy0; iy <= iy1; ++iy) f(cell_key(ix, iy));
    return;
  }
  double x_lo = std::min(a.x, b.x) - margin_mm, x_hi = std::max(a.x, b.x) + margin_mm;
  long long ix0 = static_cast<long long>(std::floor(x_lo / cell_mm_));
  long long ix1 = static_cast<long long>(std::floor(x_hi / cell_mm_));
  double dx = b.x - a.x, dy = b.y - a.y;
  for (long long ix = ix0; ix <= ix1; ++ix) {
    // The part of the segment whose x lies in this column (widened by the margin).
    double cx0 = std::max(x_lo, ix * cell_mm_) - margin_mm;
    double cx1 = std::min(x_hi, (ix + 1) * cell_mm_) + margin_mm;
    double y_lo, y_hi;
    // A nearly vertical segment would divide by almost nothing below, so its whole y range is
    // used.
    if (std::fabs(dx) < 1e-12) {
      y_lo = std::min(a.y, b.y);
      y_hi = std::max(a.y, b.y);
    } else {
      // Clamping keeps the column's share within the segment's ends. When b lies left of a, t0
      // exceeds t1, hence the min and max afterwards.
      double t0 = std::clamp((cx0 - a.x) / dx, 0.0, 1.0);
      double t1 = std::clamp((cx1 - a.x) / dx, 0.0, 1.0);
      double ya = a.y + dy * t0, yb = a.y + dy * t1;
      y_lo = std::min(ya, yb);
      y_hi = std::max(ya, yb);
    }
    // With 10 mm cells and no margin, the segment (0,0) to (100,100) visits rows 3 and 4 in column
    // 3, not all 11 rows of its bounding box.
    long long iy0 = static_cast<long long>(std::floor((y_lo - margin_mm) / cell_mm_));
    long long iy1 = static_cast<long long>(std::floor((y_hi + margin_mm) / cell_mm_));
    for (long long iy = iy0; iy <= iy1; ++iy) f(cell_key(ix, iy));
  }
}

// A point is filed in exactly one cell, so a search for near points must bring the margin in its
// query.
void SpatialGrid::insert_point(const Point& p, std::uint32_t item) {
  long long ix = static_cast<long long>(std::floor(p.x / cell_mm_));
  long long iy = static_cast<long long>(std::floor(p.y / cell_mm_));
  cells_[cell_key(ix, iy)].push_back(item);
}

void SpatialGrid::insert_segment(const Point& a, const Point& b, double margin_mm,
                                 std::uint32_t item) {
  for_cells(a, b, margin_mm, [&](std::uint64_t key) { cells_[key].push_back(item); });
}

void SpatialGrid::query_segment(const Point& a, const Point& b, double margin_mm,
                                std::vector<std::uint32_t>& out) const {
  for_cells(a, b, margin_mm, [&](std::uint64_t key) {
    // Uses find because operator[] would create empty cells and could not be called in a const
    // method.
    auto it = cells_.find(key);
    if (it != cells_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  });
}

}  // namespace quorlin::laser_prep
