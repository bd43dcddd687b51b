// What every importer (SVG and DXF) returns: the new document and its one-line summary.
#pragma once

#include "common/json_text.h"

#include <string>

namespace quorlin::backend {

using common::Json;

// A document built by an importer and the one-line summary shown to the user.
struct ImportResult {
  Json document;
  std::string summary;
};

}  // namespace quorlin::backend
