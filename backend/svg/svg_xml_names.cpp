// Namespace-free element names and references of SVG elements.
#include "backend/svg/svg_xml_names.h"

#include <pugixml.hpp>

namespace quorlin::backend {

std::string_view svg_local_name(std::string_view tag) {
  const std::size_t brace = tag.rfind('}');
  if (brace != std::string_view::npos) tag.remove_prefix(brace + 1);
  // The parser keeps namespace prefixes ("svg:rect"); the local name follows the colon.
  const std::size_t colon = tag.rfind(':');
  if (colon != std::string_view::npos) tag.remove_prefix(colon + 1);
  return tag;
}

std::string_view svg_href(const pugi::xml_node& element) {
  if (const pugi::xml_attribute a = element.attribute("href")) return a.value();
  for (const pugi::xml_attribute a : element.attributes()) {
    const std::string_view name = a.name();
    if (name.size() > 5 && name.substr(name.size() - 5) == ":href") return a.value();
  }
  return {};
}

}  // namespace quorlin::backend
