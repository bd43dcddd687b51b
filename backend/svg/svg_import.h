// SVG import: parses the file and hands it to the reading its caller chose.  The default
// reading turns basic SVG shapes and text into drawing entities one to one, paths into
// polylines; the exact one is svg_exact_import.
#pragma once

#include "backend/import_result.h"
#include "backend/svg/svg_exact_import.h"
#include "common/json_text.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

namespace quorlin::backend {

// How an SVG's geometry is read: lengths as written in user units with transforms, view box
// and units ignored (the default), or exact: everything applied, in millimetres.
enum class SvgGeometry { user_units, exact };

// Converts SVG bytes into a new document and the summary "SVG imported: ...".  Throws
// std::runtime_error with the XML parser's message when the text isn't well-formed XML, and
// SvgImportTooLarge (svg_import_budget.h) when the drawing exceeds the import's bounds.  curves
// applies to the exact geometry only; the user-unit reading always draws chords.
ImportResult import_svg_document(const std::string& bytes, const std::string& name,
                                 SvgGeometry geometry = SvgGeometry::user_units,
                                 SvgCurves curves = SvgCurves::chords);

// The style fields of an entity (color, fill, lineWidth, dasharray, lineType) of an element.
Json svg_style_attrs(const pugi::xml_node& element);

// A length: value trimmed, every "mm" and "px" removed, read as a decimal number.  A null or
// unreadable value gives def unchanged, so an integer default stays an integer.
Json parse_float(const char* value, const Json& def);

using SvgPoint = std::pair<double, double>;

// The points of a path's data, curves sampled with steps pieces and arcs as straight lines.
std::vector<SvgPoint> approximate_svg_path(std::string_view d, int steps = 20);

SvgPoint point_on_cubic(SvgPoint p0, SvgPoint p1, SvgPoint p2, SvgPoint p3, double t);
SvgPoint point_on_quad(SvgPoint p0, SvgPoint p1, SvgPoint p2, double t);

}  // namespace quorlin::backend
