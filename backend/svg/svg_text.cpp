// The character data of an SVG element: every text and CDATA piece below it, in order.
#include "backend/svg/svg_text.h"

#include <pugixml.hpp>

namespace quorlin::backend::detail {

void collect_text(const pugi::xml_node& element, std::string& out) {
  // Iterative walk: text may be nested arbitrarily deep.
  pugi::xml_node node = element.first_child();
  while (node && node != element) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != element && !node.next_sibling()) node = node.parent();
    if (node != element) node = node.next_sibling();
  }
}

}  // namespace quorlin::backend::detail
