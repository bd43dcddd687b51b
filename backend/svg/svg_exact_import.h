// SVG import in real geometry: transforms, reuse, view boxes, units and the style cascade are
// applied, and every coordinate comes out in millimetres on paper of the drawing's real size.
#pragma once

#include "backend/import_result.h"

#include <string>

namespace pugi {
class xml_node;
}

namespace quorlin::backend {

// How the exact reading draws curves: chords within its tolerance (the default), or circular
// arcs kept as bulges with the other curves fitted with arcs.
enum class SvgCurves { chords, arcs };

// Converts the parsed document whose outermost element is root.  Entities keep the shapes
// of the user-unit import where the geometry allows it: a rectangle stays a rect while its
// transform keeps it axis-parallel, a circle or ellipse stays one while its image is an
// axis-parallel ellipse; otherwise they become closed polylines.  Each subpath of a path is
// its own polyline.  With SvgCurves::arcs, circular arcs are kept as bulges and other curves
// fitted with arcs (svg_path_geometry.h).  Throws SvgImportTooLarge when the file exceeds the
// import's budget.
ImportResult import_svg_exact(const pugi::xml_node& root, const std::string& name,
                              SvgCurves curves = SvgCurves::chords);

}  // namespace quorlin::backend
