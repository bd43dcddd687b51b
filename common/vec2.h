// A point or direction of the drawing plane, in the unit of the caller (millimetres in
// documents, the file's own units inside a DXF reader).  The one point type of the exports,
// the laser preparation, the DXF import's curve flattening and the sample pictures.
#pragma once

namespace quorlin::common {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

}  // namespace quorlin::common
