// Markers of the exact SVG import (arrowheads and dots on lines and paths): where each
// `marker-start`, `marker-mid` and `marker-end` is drawn and how its content is placed there
// (orient, markerUnits, viewBox with refX and refY, markerWidth and markerHeight).  Content
// outside the marker's viewport is kept, not clipped away: arrowheads lie inside theirs.
#pragma once

#include "backend/svg/svg_exact_import_paint.h"
#include "backend/svg/svg_transform.h"

#include <pugixml.hpp>

#include <string_view>
#include <vector>

namespace quorlin::backend {

// One marker to draw: its element and the transform of its content into the user units of
// the shape it marks.
struct SvgMarkerPlacement {
  pugi::xml_node marker;
  Affine to_user;
};

// The markers of a path, line, polyline or polygon with computed style props, in drawing
// order: the start marker, the middle ones vertex by vertex, the end marker.  viewport sizes
// (user units) resolve percentages of the shape's coordinates and of the stroke width.
std::vector<SvgMarkerPlacement> svg_marker_placements(const pugi::xml_node& shape,
                                                      std::string_view name,
                                                      const SvgProperties& props,
                                                      const SvgIdMap& ids, double viewport_width,
                                                      double viewport_height);

}  // namespace quorlin::backend
