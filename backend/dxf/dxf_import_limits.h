// Bounds on what one DXF import may produce, so that a file can't take the service's memory,
// and the error every DXF reader throws past them.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace quorlin::backend {

// The points of all entities together, and the entities.
inline constexpr std::size_t kMaxDxfImportPoints = 2'000'000;
inline constexpr long long kMaxDxfImportEntities = 500'000;

// A DXF file past the import bounds; the import fails at once with its text.
class DxfTooLargeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline DxfTooLargeError too_many_dxf_points() {
  return DxfTooLargeError("the drawing is too large to import (more than " +
                          std::to_string(kMaxDxfImportPoints) + " points)");
}

inline DxfTooLargeError too_many_dxf_entities() {
  return DxfTooLargeError("the drawing is too large to import (more than " +
                          std::to_string(kMaxDxfImportEntities) + " entities)");
}

}  // namespace quorlin::backend
