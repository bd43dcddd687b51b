// Request records shared by the document routes, read from JSON bodies.
#pragma once

#include "common/json_text.h"

#include <optional>
#include <string>

namespace quorlin::backend {

using common::Json;

struct DocumentPayload {
  std::string filename = "untitled.tresk";
  Json document;                    // a drawing document (object)
  Json output_range;                // object or null
  // "dxf_y_axis" of the DXF exports: false for "down" (the default, y written as the document
  // holds it), true for "up" (mirrored for CAD's upward y axis); other routes ignore it.
  bool dxf_y_up = false;
};

struct DocumentSavePathPayload {
  std::string filename = "untitled.tresk";
  Json document;
  std::optional<std::string> current_path;
};

// Both throw RequestError naming the field when the body doesn't fit the record.
DocumentPayload parse_document_payload(const Json& body);
DocumentSavePathPayload parse_document_save_path_payload(const Json& body);

}  // namespace quorlin::backend
