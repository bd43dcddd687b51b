// The plane a DXF entity is drawn in: the drawing-plane directions of its own x and y axes for
// its extrusion direction, by DXF's arbitrary-axis rule.
#pragma once

namespace quorlin::backend::detail {

// The drawing-plane directions of an entity's own x and y axes for its extrusion direction
// (the normal of its plane); (0, 0, 1) gives the identity, (0, 0, -1) mirrors x.  An unusable
// normal counts as (0, 0, 1).
struct PlaneAxes {
  double x_axis[2] = {1, 0};
  double y_axis[2] = {0, 1};
};
PlaneAxes plane_axes(double nx, double ny, double nz);

}  // namespace quorlin::backend::detail
