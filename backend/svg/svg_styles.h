// SVG styles for the exact import: the rules of `<style>` sheets (type, class and id
// selectors) and the cascade of the few properties a drawing entity keeps, with inheritance.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_node;
}

namespace quorlin::backend {

// Property name -> value text as written ("stroke" -> "#f00").
using SvgProperties = std::map<std::string, std::string>;

// One compound selector such as "rect.cut#a" with its declarations.
struct SvgStyleRule {
  std::string type;                  // element name, "" for any
  std::string id;                    // "" when the selector names no id
  std::vector<std::string> classes;  // every class the element must carry
  int specificity = 0;               // ids·10000 + classes·100 + types
  SvgProperties declarations;
};

// The rules of every style sheet of a document, in source order, and an index from the key
// each rule is filed under ("#id", ".class", the type, or "*") to the rules' positions, so an
// element is tested only against rules that can match it.
struct SvgStyleSheet {
  std::vector<SvgStyleRule> rules;
  std::map<std::string, std::vector<std::size_t>> by_key;
};

// Adds the rules of a CSS text.  Selectors with combinators, pseudo-classes or attribute tests
// and at-rules are left out: they are rare in drawings and can't be matched exactly here.
void add_svg_style_rules(SvgStyleSheet& sheet, std::string_view css);

// Reads the "property: value; ..." declarations of a `style` attribute or rule body.
SvgProperties parse_svg_declarations(std::string_view text);

// The computed properties of an element given its parent's: the presentation attributes,
// then the matching rules by specificity and order, then the `style` attribute; inherited
// properties come from the parent when the element sets none, and "inherit" takes the
// parent's value.  `display`, `opacity` and `clip-path` are not inherited; the `marker`
// shorthand comes back as the three marker properties.
std::shared_ptr<const SvgProperties> svg_computed_properties(
    const pugi::xml_node& element, const SvgStyleSheet& sheet,
    const std::shared_ptr<const SvgProperties>& parent);

}  // namespace quorlin::backend
