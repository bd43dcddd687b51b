// SVG import: basic SVG shapes and text become drawing entities one to one, paths become
// polylines.  Also holds the text helpers that every importer shares.
#pragma once

#include "common/json_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

namespace quorlin::backend {

using common::Json;

// A document built by an importer and the one-line summary shown to the user.
struct ImportResult {
  Json document;
  std::string summary;
};

// How an SVG's geometry is read: lengths as written in user units with transforms, view box
// and units ignored (the default), or exact: everything applied, in millimetres.
enum class SvgGeometry { user_units, exact };

// Converts SVG bytes into a new document and the summary "SVG imported: ...".  Throws
// std::runtime_error with the XML parser's message when the text isn't well-formed XML, and
// SvgImportTooLarge (svg_import_budget.h) when the drawing exceeds the import's bounds.
ImportResult import_svg_document(const std::string& bytes, const std::string& name,
                                 SvgGeometry geometry = SvgGeometry::user_units);

// The style fields of an entity (color, fill, lineWidth, dasharray, lineType) of an element.
Json svg_style_attrs(const pugi::xml_node& element);

// A length: value trimmed, every "mm" and "px" removed, read as a decimal number.  A null or
// unreadable value gives def unchanged, so an integer default stays an integer.
Json parse_float(const char* value, const Json& def);

// Every number of the text, left to right; whatever lies between numbers is ignored.
std::vector<double> svg_num_list(std::string_view text);

using SvgPoint = std::pair<double, double>;

// The points of a path's data, curves sampled with steps pieces and arcs as straight lines.
std::vector<SvgPoint> approximate_svg_path(std::string_view d, int steps = 20);

SvgPoint point_on_cubic(SvgPoint p0, SvgPoint p1, SvgPoint p2, SvgPoint p3, double t);
SvgPoint point_on_quad(SvgPoint p0, SvgPoint p1, SvgPoint p2, double t);

namespace detail {

// The text without white space (ASCII and Unicode) at both ends.
std::string_view trim_space(std::string_view text);

// A decimal floating-point number filling the whole (already trimmed) text; "inf" and "nan"
// are accepted, hexadecimal forms are not.
std::optional<double> parse_decimal(std::string_view text);

// Appends the character data inside element, in document order, at any depth.
void collect_text(const pugi::xml_node& element, std::string& out);

}  // namespace detail

}  // namespace quorlin::backend
