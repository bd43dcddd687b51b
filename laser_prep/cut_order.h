// Cut order: inner shapes before the shapes around them, then the nearest next shape, each
// closed shape entered at its vertex nearest to where the head stands.
#pragma once

#include "laser_prep/paths.h"

namespace quorlin::laser_prep {

// Which way closed paths run after ordering.  y points down, so "clockwise" is as seen on screen.
enum class CutDirection { keep, clockwise, counterclockwise };

struct OrderResult {
  Paths paths;
  double travel_before_mm = 0.0;  // pen-up travel of the paths in their given order
  double travel_after_mm = 0.0;   // pen-up travel in the new order
};

// Nearest neighbour from the origin among the paths whose contained paths are all cut (deepest
// first); ties go to the earlier path and vertex.  Closed paths are rotated to start at the
// vertex nearest the head; open paths are entered at their first vertex and keep their direction.
// When the given order already cuts inner paths first and, with the same start vertex choice,
// travels less, it is kept instead.
OrderResult order_for_cutting(const Paths& paths, CutDirection direction = CutDirection::keep);

}  // namespace quorlin::laser_prep
