// SVG export: a prepared drawing document as one SVG text in millimetres.
#pragma once

#include "backend/text/text_entities.h"
#include "common/json_text.h"

#include <string>

namespace quorlin::backend {

using common::Json;

struct SvgExportOptions {
  // text: <text> elements; outlines or strokes: each text a <g> of paths, no <text> left.
  TextAs text_as = TextAs::text;
};

// The whole SVG text of a document (already prepared for output), ending in a line feed.
std::string build_svg(const Json& document, const SvgExportOptions& options = {});

// `stroke="C" stroke-width="S" fill="F"` and, when the entity has a dash pattern,
// ` stroke-dasharray="D"`; the stroke width is at least minimum_width.
std::string entity_style(const Json& entity, double minimum_width);

}  // namespace quorlin::backend
