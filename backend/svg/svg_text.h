// The character data of an SVG element, which both SVG readers turn into text entities.
#pragma once

#include <string>

namespace pugi {
class xml_node;
}

namespace quorlin::backend::detail {

// Appends the character data inside element, in document order, at any depth.
void collect_text(const pugi::xml_node& element, std::string& out);

}  // namespace quorlin::backend::detail
