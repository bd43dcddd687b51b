// SVG export: a prepared drawing document as one SVG text in millimetres.
#pragma once

#include "backend/text/text_entities.h"
#include "common/json_text.h"

#include <string>

namespace quorlin::backend {

using common::Json;

// standard: the export as it has always been; laser: for laser programs and readers that
// ignore clip paths (hatches cut to their outline, closed outlines ended by Z, one Inkscape
// layer group per layer that draws something).
enum class SvgProfile { standard, laser };

struct SvgExportOptions {
  // text: <text> elements; outlines or strokes: each text a <g> of paths, no <text> left.
  TextAs text_as = TextAs::text;
  SvgProfile profile = SvgProfile::standard;
};

// The `svg_profile` member of an export request: missing or null is standard, "laser" the
// laser profile; anything else is an invalid field (DomainError).
SvgProfile parse_svg_profile(const Json& value);

// The whole SVG text of a document (already prepared for output), ending in a line feed.
std::string build_svg(const Json& document, const SvgExportOptions& options = {});

// `stroke="C" stroke-width="S" fill="F"` and, when the entity has a dash pattern,
// ` stroke-dasharray="D"`; the stroke width is at least minimum_width.
std::string entity_style(const Json& entity, double minimum_width);

}  // namespace quorlin::backend
