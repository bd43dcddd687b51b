// DXF POINTs as the import option asks: a cross of lines (what older imports gave), nothing, or
// a marker that shows the point in the editor without reaching the laser: the same cross on
// the non-printing layer "points", which both exports leave out.  (The document has no point
// entity, and the editor draws strokes with butt ends, so a zero-length line would not show.)
#pragma once

#include "backend/dxf/dxf_styles.h"
#include "common/json_text.h"
#include "common/vec2.h"

#include <string>

namespace quorlin::backend {

using common::Json;

// Id and name of the layer that holds the point markers.
inline constexpr const char* kDxfPointLayerId = "dxf_points";
inline constexpr const char* kDxfPointLayerName = "points";

// The marker entity of a POINT at p, a cross 1.8 either side of it, on the marker layer (base
// fields from style, sourceLayer its DXF layer).
Json dxf_point_marker(long long number, const detail::DxfStyle& style, common::Vec2 p);

// Appends the marker layer's record when an entity is on it: after the readers, so that the
// DXF layers keep the ids they get without markers.
void add_dxf_point_layer(Json& document);

}  // namespace quorlin::backend
