// Clip paths of the exact SVG import applied to the entities they clip: closed outlines are
// intersected with the clip region and open ones cut at its boundary (Clipper), so what is
// cut is what a renderer shows.
#pragma once

#include "backend/svg/svg_transform.h"
#include "common/json_text.h"
#include "laser_prep/clipper_adapter.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace quorlin::backend {

using common::Json;

// The outline of each closed entity (rect, circle, ellipse, a polyline ending on its start)
// from entities[first] on, and of each other polyline closed by its first point: the region
// the entities fill, as a clip path's content makes it.  Millimetres.
std::vector<laser_prep::Polygon> svg_entity_regions(const Json& entities, std::size_t first);

// The bounding box of the entities from entities[first] on, taken in the user units that
// user_to_mm maps to millimetres; nothing when they have no extent or the map is singular.
std::optional<SvgBox> svg_entity_user_bounds(const Json& entities, std::size_t first,
                                             const Affine& user_to_mm);

// Clips the entities from entities[first] on to region (millimetres, filled non-zero).  An
// entity wholly inside stays as it is and one wholly outside is removed; a closed outline
// cut by the boundary becomes a closed polyline per piece, an open one a polyline per piece,
// each with the entity's style; a text stays while its start is inside.
void clip_svg_entities(Json& entities, std::size_t first,
                       const std::vector<laser_prep::Polygon>& region);

}  // namespace quorlin::backend
