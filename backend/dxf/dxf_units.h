// DXF drawing units: which unit a file's coordinates are in ($INSUNITS or the caller's choice)
// and the scaling of an imported document into millimetres.
#pragma once

#include "common/json_text.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorlin::backend {

using common::Json;

struct DxfUnit {
  std::string name;          // "mm", "in", ... as the import reply names it
  double mm_per_unit = 1.0;  // millimetres in one drawing unit
};

// A "dxf_units" value the import does not know.
class DxfUnitChoiceError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The unit for a "dxf_units" choice: "auto" reads $INSUNITS from the file's header (1 in,
// 2 ft, 4 mm, 5 cm, 6 m and the rest of the DXF unit table; 0, missing or unknown: mm); "mm",
// "cm", "m", "in" and "ft" override the file.  Throws DxfUnitChoiceError for other choices.
DxfUnit resolve_dxf_unit(std::string_view bytes, std::string_view choice);

// The $INSUNITS code of the file's header, when it has one.
std::optional<long long> dxf_insunits(std::string_view bytes);

// Scales every coordinate and size of an imported document by factor (points, centres, radii,
// positions, widths, heights, text sizes).  Throws std::runtime_error when a value leaves the
// finite range.
void scale_dxf_document(Json& document, double factor);

}  // namespace quorlin::backend
