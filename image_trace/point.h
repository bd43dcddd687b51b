// The engine's point record: what outlines, shapes and the plane geometry are made of.
#pragma once

#include <vector>

namespace quorlin::image_trace {

// A point in pixels (integers are pixel corners) or, after calibration, millimetres.
struct Point {
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const Point&, const Point&) = default;
};

using Points = std::vector<Point>;

}  // namespace quorlin::image_trace
