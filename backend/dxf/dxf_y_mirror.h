// The y mirror of imported DXF drawings: DXF's y axis points up, the document's down.
#pragma once

#include "common/json_text.h"

namespace quorlin::backend {

using common::Json;

// Mirrors every y of the document about the middle of its own vertical extent, in place.
void transform_dxf_y_for_svg(Json& document);

// Lowest plus highest y of the document's content as transform_dxf_y_for_svg measures it (its
// mirror maps y to this sum minus y); 0 when the document holds no y at all.
double dxf_y_mirror_sum(const Json& document);

// Every y that the mirror above moves becomes s - y, in place; a polyline's bulges and arc
// (fillet) fields turn with it.
void mirror_document_y(Json& document, double s);

}  // namespace quorlin::backend
