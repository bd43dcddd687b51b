// Filling a part's shallow notches for the nester's spacing outline, by clipping reflex ears.
#include "laser_prep/nest_outline.h"

#include <cmath>
#include <cstddef>

namespace quorlin::laser_prep {

namespace {

double cross(const Point& o, const Point& a, const Point& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Inside or on the triangle a, b, c, whichever way it runs.
bool in_triangle(const Point& p, const Point& a, const Point& b, const Point& c) {
  double d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  bool negative = d1 < 0 || d2 < 0 || d3<0, positive = d1> 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

}  // namespace

Polygon fill_shallow_notches(const Polygon& outline, double depth_mm) {
  if (outline.size() <= 3) return outline;
  // Reflex corners of a counter-clockwise outline turn clockwise.
  double turn = signed_area2(outline) >= 0 ? 1.0 : -1.0;
  Polygon ring = outline;
  bool removed = true;
  while (removed && ring.size() > 3) {
    removed = false;
    for (std::size_t i = 0; i < ring.size() && ring.size() > 3; ++i) {
      std::size_t n = ring.size();
      const Point& prev = ring[(i + n - 1) % n];
      const Point& at = ring[i];
      const Point& next = ring[(i + 1) % n];
      double bend = turn * cross(prev, at, next);
      if (bend > 0) continue;
      // A corner on a straight run goes; one turning straight back (a spike of no width) stays.
      bool straight = bend == 0.0;
      if (straight && (at.x - prev.x) * (next.x - at.x) + (at.y - prev.y) * (next.y - at.y) <= 0)
        continue;
      double chord = std::hypot(next.x - prev.x, next.y - prev.y);
      if (chord == 0.0 || -bend / chord > depth_mm) continue;
      bool blocked = false;
      for (std::size_t k = 0; k < n && !blocked && !straight; ++k) {
        if (k == i || k == (i + n - 1) % n || k == (i + 1) % n) continue;
        blocked = in_triangle(ring[k], prev, at, next);
      }
      if (blocked) continue;
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    }
  }
  return ring;
}

}  // namespace quorlin::laser_prep
