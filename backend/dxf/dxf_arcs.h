// Arcs kept by the DXF import: arcs and bulged polylines placed by a block's or plane's map,
// and the document fields that carry them (bulges, fillet fields).  The import options are in
// dxf_import_options.h.
#pragma once

#include "backend/dxf/dxf_import_options.h"
#include "common/bulge.h"
#include "common/json_text.h"
#include "common/vec2.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace quorlin::backend {

using common::Json;

// x' = a x + c y + e, y' = b x + d y + f.
struct DxfMap {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  common::Vec2 apply(common::Vec2 p) const {
    return {a * p.x + c * p.y + e, b * p.x + d * p.y + f};
  }
  double determinant() const { return a * d - b * c; }
  double scale() const;        // the larger of the two axis scales
  bool is_similarity() const;  // rotation, uniform scale and perhaps a mirror
};

// A circular arc as the document's fillet fields give it: from start_deg to end_deg about
// center, counter-clockwise (in the coordinates as they stand) when ccw.
struct DxfArcFields {
  common::Vec2 center;
  double radius = 0;
  double start_deg = 0;
  double end_deg = 0;
  bool ccw = true;
};

// The arc under a similarity map (angles in [0, 360)); nothing when the map is not one.
std::optional<DxfArcFields> place_dxf_arc(const DxfArcFields& arc, const DxfMap& map);

// Points along the arc from its start to its end, chords within sagitta.  Throws
// DxfTooLargeError past max_points.
std::vector<common::Vec2> dxf_arc_points(const DxfArcFields& arc, double sagitta,
                                         std::size_t max_points);

// A polyline of the file (points and one bulge per segment) mapped into the drawing: under a
// similarity its points move and its bulges stay, negated by a mirror; under any other map its
// arcs are drawn within a tenth of the tolerance and lines and arcs fitted back within it.
common::ArcPolyline place_dxf_bulged(const common::ArcPolyline& line, const DxfMap& map,
                                     double tolerance, std::size_t max_points);

// Sets `bulges` when one of them is not 0; a polyline without arcs stays as it was.
void set_dxf_bulges(Json& entity, const std::vector<double>& bulges);

// Sets the fillet fields cornerKind, center, radius, startAngleDeg, endAngleDeg and ccw.
void set_dxf_arc_fields(Json& entity, const DxfArcFields& arc);

// The arc members of a polyline under the y mirror y -> s - y: the bulges negated, the centre
// mirrored, the angles negated and the direction turned.  Entities without them stay as they
// are.
void mirror_dxf_arc_members_y(Json& entity, double s);

}  // namespace quorlin::backend
