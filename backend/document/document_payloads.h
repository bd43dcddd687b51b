// The documents the editor sends to be saved, exported or kept for recovery, with their names.
#pragma once

#include "common/json_text.h"

#include <optional>
#include <string>

namespace quorlin::backend {

using common::Json;

struct DocumentPayload {
  std::string filename = "untitled.tresk";
  Json document;      // a drawing document (object)
  Json output_range;  // object or null
  // "dxf_y_axis" of the DXF exports: false for "down" (the default, y written as the document
  // holds it), true for "up" (mirrored for CAD's upward y axis); other routes ignore it.
  bool dxf_y_up = false;
  // "dxf_curves" of the DXF exports: true for "native" (ellipses as ELLIPSE, fill outlines as one
  // closed LWPOLYLINE); false when the member is missing; other routes ignore it.
  bool dxf_native_curves = false;
  // "dxf_layer_names" of the DXF exports: true for "names" (the layer names the user sees);
  // false when the member is missing; other routes ignore it.
  bool dxf_user_layer_names = false;
  // "text_as" of both exports as sent ("text", "outlines", "strokes"; null when missing): read
  // by the export routes, other routes ignore it.
  Json text_as;
  // "svg_profile" of the SVG exports as sent ("laser"; null when missing): read by the SVG
  // export routes, other routes ignore it.
  Json svg_profile;
};

struct DocumentSavePathPayload {
  std::string filename = "untitled.tresk";
  Json document;
  std::optional<std::string> current_path;
};

}  // namespace quorlin::backend
