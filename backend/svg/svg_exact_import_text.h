// Text of the exact SVG import as lines: a `text` element splits where a `tspan` sets its own
// position (x, y, dx, dy), each line keeping the style of the element its first characters
// come from (font size, family, anchor, colour); text on a path and flowed text become lines
// at the path's start and the flow region's top left, which only approximates where a
// renderer puts their characters.
#pragma once

#include "backend/svg/svg_exact_import_paint.h"
#include "backend/svg/svg_styles.h"

#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace quorlin::backend {

struct SvgTextLine {
  std::string text;     // trimmed, never empty; lines of flowed text joined by line feeds
  double x = 0, y = 0;  // start of the baseline in the text element's user units
  std::shared_ptr<const SvgProperties> props;  // computed style of the line's first characters
  bool approximate = false;                    // on a path or flowed: placed at its start
};

// The lines of a `text` or `flowRoot` element whose computed style is props; viewport sizes
// (user units) resolve percentages.  Characters of parts that draw nothing are left out.
std::vector<SvgTextLine> svg_text_lines(const pugi::xml_node& element,
                                        const std::shared_ptr<const SvgProperties>& props,
                                        const SvgStyleSheet& sheet, const SvgIdMap& ids,
                                        double viewport_width, double viewport_height);

// The font size in user units of a computed style (16 when it sets none it can read).
double svg_font_size_px(const SvgProperties& props);

// How far the baseline's start moves back along the text direction for the style's
// text-anchor: half the line's advance for "middle", all of it for "end", else 0 (in mm, for
// the font at size_mm).
double svg_anchor_shift_mm(const SvgProperties& props, const std::string& text,
                           const std::string& font, double size_mm);

}  // namespace quorlin::backend
