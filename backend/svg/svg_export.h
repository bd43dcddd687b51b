// SVG export: a prepared drawing document as one SVG text in millimetres.
#pragma once

#include "common/json_text.h"

#include <string>

namespace quorlin::backend {

using common::Json;

// The whole SVG text of a document (already prepared for output), ending in a line feed.
std::string build_svg(const Json& document);

// `stroke="C" stroke-width="S" fill="F"` and, when the entity has a dash pattern,
// ` stroke-dasharray="D"`; the stroke width is at least minimum_width.
std::string entity_style(const Json& entity, double minimum_width);

}  // namespace quorlin::backend
