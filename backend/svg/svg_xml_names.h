// The names an SVG reader matches elements and references by, for every reading of SVG.
#pragma once

#include <string_view>

namespace pugi {
class xml_node;
}

namespace quorlin::backend {

// The element name without its namespace: "svg:rect" and "{uri}rect" are both "rect".
std::string_view svg_local_name(std::string_view tag);

// The element's `href` or, without one, its first attribute named "<prefix>:href" (xlink:href
// under any prefix); empty when it has neither.
std::string_view svg_href(const pugi::xml_node& element);

}  // namespace quorlin::backend
