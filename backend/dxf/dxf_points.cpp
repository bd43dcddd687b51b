// DXF POINTs as crosses or as markers on a non-printing layer.
#include "backend/dxf/dxf_points.h"

#include "backend/document/layer_record.h"

#include <algorithm>

namespace quorlin::backend {

// The base fields come from dxf_base_entity_on, so no record for the point's own DXF layer is
// created here.
Json dxf_point_marker(long long number, const detail::DxfStyle& style, common::Vec2 p) {
  Json entity = detail::dxf_base_entity_on(number, style, kDxfPointLayerId);
  entity["type"] = "polyline";
  // One polyline draws both bars by passing through the centre again: for p = (10, 5) it runs
  // (8.2, 5), (11.8, 5), (10, 5), (10, 3.2), (10, 6.8). Without the middle point a slanted stroke
  // would join the bars.
  entity["points"] = Json::array({Json::array({p.x - 1.8, p.y}), Json::array({p.x + 1.8, p.y}),
                                  Json::array({p.x, p.y}), Json::array({p.x, p.y - 1.8}),
                                  Json::array({p.x, p.y + 1.8})});
  entity["sourceType"] = "dxf_point_marker";
  return entity;
}

void add_dxf_point_layer(Json& document) {
  const Json& entities = document["entities"];
  const bool used = std::any_of(entities.begin(), entities.end(), [](const Json& e) {
    return e.is_object() && e.value("layer", "") == kDxfPointLayerId;
  });
  if (!used) return;
  Json& layers = document["layers"];
  if (!layers.is_array()) layers = Json::array();
  // An existing record with this id isn't looked for, so call this once per document.
  layers.push_back(layer_record(kDxfPointLayerId, kDxfPointLayerName, "main",
                                static_cast<long long>(layers.size()) + 1, false));
}

}  // namespace quorlin::backend
