// Drawing files as the commands read them: `.tresk`, SVG and DXF into a document, with the sum
// that undoes a DXF import's y mirror.  Shared by `tresk prep` and `tresk gcode`.
#pragma once

#include "common/json_text.h"

#include <optional>
#include <string>

namespace quorlin::tools {

enum class DrawingFormat { dxf, svg, tresk };

// The format a file name's extension gives; throws std::invalid_argument for any other.
DrawingFormat drawing_format(const std::string& path);

struct DrawingInput {
  common::Json document;
  std::optional<double> dxf_mirror_sum;  // DXF only: y_dxf = sum - y of the document
};

// Reads and imports the file (a DXF keeps its arcs as arcs); read and import failures pass on.
DrawingInput read_drawing(const std::string& path);

}  // namespace quorlin::tools
