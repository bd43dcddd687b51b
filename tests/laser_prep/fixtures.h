// Small path fixtures shared by the laser preparation tests.
#pragma once

#include "laser_prep/paths.h"

#include <initializer_list>

namespace quorlin::laser_prep::testing {

inline Path open_path(std::initializer_list<Point> points, std::size_t source = 0) {
  Path p;
  p.points = points;
  p.source = source;
  return p;
}

inline Path closed_path(std::initializer_list<Point> points, std::size_t source = 0) {
  Path p = open_path(points, source);
  p.closed = true;
  return p;
}

// Axis-parallel square with corner (x, y) and side s, drawn clockwise on screen (y down).
inline Path square(double x, double y, double s, std::size_t source = 0) {
  return closed_path({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}}, source);
}

inline Path circle(double cx, double cy, double r, std::size_t source = 0) {
  Path p;
  Curve c;
  c.center = {cx, cy};
  c.radius_mm = r;
  p.curve = c;
  p.points = flatten_curve(c);
  p.closed = true;
  p.source = source;
  return p;
}

}  // namespace quorlin::laser_prep::testing
