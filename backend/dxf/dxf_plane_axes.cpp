// The plane a DXF entity is drawn in, by DXF's arbitrary-axis rule.
#include "backend/dxf/dxf_plane_axes.h"

#include <cmath>

namespace quorlin::backend::detail {

PlaneAxes plane_axes(double nx, double ny, double nz) {
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  PlaneAxes axes;
  if (!(length > 0) || !std::isfinite(length)) return axes;
  nx /= length, ny /= length, nz /= length;
  if (nx == 0 && ny == 0 && nz == 1) return axes;
  const auto cross = [](const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
    const double l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    for (int i = 0; i < 3; ++i) out[i] /= l;
  };
  const double n[3] = {nx, ny, nz};
  // Near the z axis the x axis comes from the world's y axis, otherwise from its z axis.
  const double world_y[3] = {0, 1, 0}, world_z[3] = {0, 0, 1};
  double ax[3], ay[3];
  cross(std::abs(nx) < 1.0 / 64 && std::abs(ny) < 1.0 / 64 ? world_y : world_z, n, ax);
  cross(n, ax, ay);
  axes.x_axis[0] = ax[0], axes.x_axis[1] = ax[1];
  axes.y_axis[0] = ay[0], axes.y_axis[1] = ay[1];
  return axes;
}

}  // namespace quorlin::backend::detail
