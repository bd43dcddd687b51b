// What an element paints in the exact SVG import: whether it is drawn at all (opacity,
// visibility, stroke and fill that draw nothing) and its paint as a colour, a gradient taking
// the colour of its first stop, so no entity keeps a reference to something outside it.
#pragma once

#include "backend/svg/svg_styles.h"

#include <map>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace quorlin::backend {

// Elements by id, for paint servers to be found.
using SvgIdMap = std::map<std::string, pugi::xml_node>;

// The colour a `fill` or `stroke` value draws with: a gradient's first stop colour ("none"
// for a gradient without stops), a `url(#…)` of anything else its fallback colour or, without
// one, "#000000" for a pattern and "none" for a missing target; any other value as written.
std::string resolve_svg_paint(std::string_view paint, const SvgIdMap& ids);

// True when the element's own opacity is 0: it and everything inside it is not drawn.
bool svg_opacity_zero(const SvgProperties& props);

// True when a shape or text with these computed properties is not drawn: visibility hidden
// or collapse, or neither a stroke nor a fill that shows (a paint of "none" or an opacity of
// 0).  A missing stroke counts as shown, as the import draws outlines in black by default.
bool svg_draws_nothing(const SvgProperties& props, const SvgIdMap& ids);

}  // namespace quorlin::backend
