// Tiny inline drawings for the exact SVG reading's tests: the content inside a 100 mm square
// page whose user unit is a millimetre, so coordinates in the content are the imported ones.
#pragma once

#include "backend/svg/svg_import.h"

#include <string>

namespace quorlin::backend::testing {

inline ImportResult import_exact(const std::string& content) {
  return import_svg_document(
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")x"
      R"x( width="100mm" height="100mm" viewBox="0 0 100 100">)x" +
          content + "</svg>",
      "drawing.svg", SvgGeometry::exact);
}

}  // namespace quorlin::backend::testing
