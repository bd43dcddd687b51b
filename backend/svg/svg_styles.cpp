// The style cascade of the exact SVG import, reduced to the properties entities keep.
#include "backend/svg/svg_styles.h"

#include "backend/svg/svg_xml_names.h"

#include <pugixml.hpp>

#include <algorithm>

namespace quorlin::backend {

namespace {

// The properties entities take from SVG: what they draw, whether they are drawn, how they are
// clipped and marked, and how text is placed.
constexpr const char* kProperties[] = {
    "stroke",  "fill",         "stroke-width", "stroke-dasharray", "font-family",  "font-size",
    "display", "opacity",      "visibility",   "stroke-opacity",   "fill-opacity", "clip-path",
    "marker",  "marker-start", "marker-mid",   "marker-end",       "text-anchor"};

// These apply to the element that sets them (and through it to what it contains), but a child
// does not take them over as its own value.
constexpr const char* kNotInherited[] = {"display", "opacity", "clip-path"};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result is a view into the caller's text, so that text must outlive it. All-blank input gives
// an empty view.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The comparison is exact and case-sensitive. parse_svg_declarations keeps every name it reads, so
// the cascade uses this test to drop what entities don't need.
bool is_tracked(std::string_view name) {
  return std::any_of(std::begin(kProperties), std::end(kProperties),
                     [&](const char* p) { return name == p; });
}

std::string without_comments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  std::size_t i = 0;
  while (i < css.size()) {
    if (css.compare(i, 2, "/*") == 0) {
      const std::size_t end = css.find("*/", i + 2);
      // An unclosed comment swallows the rest of the sheet; what came before it is kept.
      if (end == std::string_view::npos) break;
      i = end + 2;
      continue;
    }
    out += css[i++];
  }
  return out;
}

// Bytes from 0x80 on are the pieces of non-ASCII UTF-8 characters, so such names are read whole.
// The cast is needed because plain char may be signed, and the bytes would then compare as
// negative.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Reads one compound selector; false when it uses anything but a type, "*", ids and classes.
bool read_selector(std::string_view text, SvgStyleRule& rule) {
  text = trim(text);
  // An empty piece, as between the commas of "a,,b", gives no rule, while its neighbours are still
  // read.
  if (text.empty()) return false;
  std::size_t i = 0;
  const auto read_name = [&] {
    const std::size_t start = i;
    while (i < text.size() && is_name_char(text[i])) ++i;
    return std::string(text.substr(start, i - start));
  };
  // "*" leaves the type empty and adds no specificity, so "*.cut" and ".cut" give equal rules.
  if (text[0] == '*') {
    ++i;
  } else if (is_name_char(text[0])) {
    rule.type = read_name();
    rule.specificity += 1;
  }
  // After the type, only marks directly followed by a name may come. "rect.cut#a" adds up to 1 +
  // 100 + 10000 = 10101. In "g rect" the blank is read as a mark and refused below, which is how
  // combinators, ":hover" and "[x]" are turned away.
  while (i < text.size()) {
    const char mark = text[i++];
    const std::string name = read_name();
    if (name.empty()) return false;
    if (mark == '.') {
      rule.classes.push_back(name);
      rule.specificity += 100;
    } else if (mark == '#') {
      // No element has two ids, so "#a#b" is refused. "#a#a" passes and counts its specificity
      // twice.
      if (!rule.id.empty() && rule.id != name) return false;
      rule.id = name;
      rule.specificity += 10000;
    } else {
      return false;
    }
  }
  return true;
}

// Compares whole words, so "cut" is not found in "cutout". Trailing blanks yield one empty word,
// which matches nothing because read_selector never stores an empty class name.
bool has_class(std::string_view list, std::string_view name) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_blank(list[i])) ++i;
    const std::size_t start = i;
    while (i < list.size() && !is_blank(list[i])) ++i;
    if (list.substr(start, i - start) == name) return true;
  }
  return false;
}

// Still needed after the index lookup, because a rule is filed under one part of its selector:
// "rect.cut" is found through ".cut", and the type is checked here. A missing attribute reads as
// "", so it fails a rule that names an id.
bool matches(const SvgStyleRule& rule, const pugi::xml_node& element) {
  if (!rule.type.empty() && svg_local_name(element.name()) != rule.type) return false;
  if (!rule.id.empty() && rule.id != element.attribute("id").value()) return false;
  const std::string_view classes = element.attribute("class").value();
  for (const std::string& name : rule.classes)
    if (!has_class(classes, name)) return false;
  return true;
}

}  // namespace

SvgProperties parse_svg_declarations(std::string_view text) {
  SvgProperties out;
  std::size_t pos = 0;
  // The bound is inclusive because pos may equal the size, giving one last empty part; end + 1
  // then passes the size and ends the loop.
  while (pos <= text.size()) {
    std::size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(pos, end - pos);
    // Only the first colon splits, so a value may contain colons itself.
    const std::size_t colon = part.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = trim(part.substr(colon + 1));
      // "!important" only changes precedence between sheets, which this cascade doesn't rank.
      if (const std::size_t bang = value.find("!important"); bang != std::string_view::npos)
        value = trim(value.substr(0, bang));
      const std::string_view name = trim(part.substr(0, colon));
      // A later declaration replaces an earlier one of the same name, but one without a value
      // changes nothing: "fill:red; fill:" keeps red.
      if (!name.empty() && !value.empty()) out[std::string(name)] = std::string(value);
    }
    pos = end + 1;
  }
  return out;
}

// May be called once per sheet on the same SvgStyleSheet. Rules are only appended, so their
// positions stay valid and follow the order of the calls, which the cascade uses to settle ties.
void add_svg_style_rules(SvgStyleSheet& sheet, std::string_view css_text) {
  // The preludes and bodies below are views into this string, so it has to live until the loop
  // ends.
  const std::string css = without_comments(css_text);
  std::size_t i = 0;
  while (i < css.size()) {
    const std::size_t open = css.find('{', i);
    if (open == std::string::npos) return;
    const std::string_view prelude = trim(std::string_view(css).substr(i, open - i));
    // Find the matching close brace (at-rules such as @media hold nested blocks).
    int depth = 0;
    std::size_t close = open;
    for (; close < css.size(); ++close) {
      if (css[close] == '{') ++depth;
      // For "@media print { a { } }" the depth runs 1, 2, 1, 0, so the outer brace is the one
      // found and the nested rules are skipped along with their block.
      if (css[close] == '}' && --depth == 0) break;
    }
    // A block that is never closed is dropped; the rules added before it stay.
    if (close >= css.size()) return;
    if (!prelude.empty() && prelude.front() != '@') {
      // Parsed once per block, then copied to each selector of the comma list.
      const SvgProperties declarations =
          parse_svg_declarations(std::string_view(css).substr(open + 1, close - open - 1));
      std::size_t start = 0;
      while (start <= prelude.size()) {
        std::size_t comma = prelude.find(',', start);
        if (comma == std::string_view::npos) comma = prelude.size();
        SvgStyleRule rule;
        if (read_selector(prelude.substr(start, comma - start), rule)) {
          rule.declarations = declarations;
          // Files the rule under its narrowest part: "rect.cut#a" under "#a", "rect.cut.b" under
          // ".cut". An element that matches must have that part, so a lookup by its own id,
          // classes and type can't miss the rule.
          const std::string key = !rule.id.empty()        ? "#" + rule.id
                                  : !rule.classes.empty() ? "." + rule.classes.front()
                                  : !rule.type.empty()    ? rule.type
                                                          : std::string("*");
          // Has to come before the push_back below, as the current size is the position the rule
          // is about to take.
          sheet.by_key[key].push_back(sheet.rules.size());
          sheet.rules.push_back(std::move(rule));
        }
        start = comma + 1;
      }
    }
    i = close + 1;
  }
}

std::shared_ptr<const SvgProperties> svg_computed_properties(
    const pugi::xml_node& element, const SvgStyleSheet& sheet,
    const std::shared_ptr<const SvgProperties>& parent) {
  // Collects the element's own values from weakest to strongest source, each overwriting the one
  // before.
  SvgProperties own;
  for (const char* name : kProperties) {
    const pugi::xml_attribute attr = element.attribute(name);
    const std::string_view value = trim(attr.value());
    // A blank attribute counts as not set, so the parent's value can still come through.
    if (attr && !value.empty()) own[name] = std::string(value);
  }
  std::vector<std::size_t> candidates;
  if (!sheet.rules.empty()) {
    // The keys looked up here must be spelled as add_svg_style_rules files them; a change to one
    // side needs the same change on the other.
    const auto add_filed = [&](const std::string& key) {
      const auto it = sheet.by_key.find(key);
      if (it != sheet.by_key.end())
        candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    };
    const std::string_view id = element.attribute("id").value();
    if (!id.empty()) add_filed("#" + std::string(id));
    const std::string_view classes = element.attribute("class").value();
    for (std::size_t i = 0; i < classes.size();) {
      while (i < classes.size() && is_blank(classes[i])) ++i;
      const std::size_t start = i;
      while (i < classes.size() && !is_blank(classes[i])) ++i;
      if (i > start) add_filed("." + std::string(classes.substr(start, i - start)));
    }
    add_filed(std::string(svg_local_name(element.name())));
    add_filed("*");
    // Source order, each rule once (an element with a class twice files it twice).
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  }
  std::vector<const SvgStyleRule*> matching;
  for (const std::size_t index : candidates)
    if (matches(sheet.rules[index], element)) matching.push_back(&sheet.rules[index]);
  // Stability keeps source order among equals. With ".a{fill:red}" before ".a{fill:blue}" both
  // weigh 100, blue is applied last and wins.
  std::stable_sort(
      matching.begin(), matching.end(),
      [](const SvgStyleRule* x, const SvgStyleRule* y) { return x->specificity < y->specificity; });
  for (const SvgStyleRule* rule : matching)
    for (const auto& [name, value] : rule->declarations)
      if (is_tracked(name)) own[name] = value;
  for (const auto& [name, value] : parse_svg_declarations(element.attribute("style").value()))
    if (is_tracked(name)) own[name] = value;

  // The shorthand sets the three markers, which their own declarations override.
  if (const auto it = own.find("marker"); it != own.end()) {
    for (const char* name : {"marker-start", "marker-mid", "marker-end"})
      own.emplace(name, it->second);
    // Adding to a std::map leaves its iterators valid, so it still points at the shorthand here.
    own.erase(it);
  }
  // A parent's map holding one of these can't be shared with the child, which must not see them.
  const bool parent_has_own =
      parent && std::any_of(std::begin(kNotInherited), std::end(kNotInherited),
                            [&](const char* p) { return parent->count(p); });
  // An element that adds nothing shares its parent's map instead of copying it. The map is const,
  // so neither can alter the other's values.
  if (own.empty() && !parent_has_own && parent) return parent;
  auto computed = std::make_shared<SvgProperties>();
  if (parent) *computed = *parent;
  // Must precede the loop over own, or the element's own values would be erased too. Under a
  // parent with opacity 0.5, a child setting only fill ends up with no opacity entry.
  for (const char* name : kNotInherited) computed->erase(name);
  for (const auto& [name, value] : own) {
    if (value == "inherit") {
      // Looks in the parent and not in computed, from which display, opacity and clip-path are
      // already gone. If the parent lacks the property, none is stored.
      const auto it = parent ? parent->find(name) : SvgProperties::const_iterator{};
      if (parent && it != parent->end()) (*computed)[name] = it->second;
      continue;
    }
    (*computed)[name] = value;
  }
  return computed;
}

}  // namespace quorlin::backend
