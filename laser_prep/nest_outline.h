// The outline the nester spaces parts by: a part's outline with its shallow notches filled, so
// that no-fit polygons have fewer corners.  It only ever grows the part, so parts kept apart by
// it are kept apart by their real outlines too; the real outline stays for output.
#pragma once

#include "laser_prep/clipper_adapter.h"

namespace quorlin::laser_prep {

// The outline with every notch no deeper than depth_mm filled: a reflex corner goes when it lies
// within depth_mm of the line through its two neighbours and no other corner lies in the
// triangle it closes, repeated until none goes.  Every point of the outline lies inside or on
// the result; a run of corners that bends one way (a gear's teeth) becomes its convex hull when
// its dents are that shallow.  Either winding in, the same winding out.
Polygon fill_shallow_notches(const Polygon& outline, double depth_mm);

}  // namespace quorlin::laser_prep
