// DXF POINTs as crosses or as markers on a non-printing layer.
#include "backend/dxf/dxf_points.h"

#include "backend/document/layer_record.h"

namespace quorlin::backend {

namespace {

// The marker layer's id, its record appended the first time a marker needs it.
std::string marker_layer(Json& document) {
  Json& layers = document["layers"];
  if (!layers.is_array()) layers = Json::array();
  for (const Json& layer : layers)
    if (layer.is_object() && layer.value("id", "") == kDxfPointLayerId) return kDxfPointLayerId;
  layers.push_back(layer_record(kDxfPointLayerId, kDxfPointLayerName, "main",
                                static_cast<long long>(layers.size()) + 1, false));
  return kDxfPointLayerId;
}

}  // namespace

Json dxf_point_marker(long long number, const detail::DxfStyle& style, common::Vec2 p,
                      Json& document) {
  Json entity = detail::dxf_base_entity_on(number, style, marker_layer(document));
  entity["type"] = "polyline";
  entity["points"] = Json::array({Json::array({p.x - 1.8, p.y}), Json::array({p.x + 1.8, p.y}),
                                  Json::array({p.x, p.y}), Json::array({p.x, p.y - 1.8}),
                                  Json::array({p.x, p.y + 1.8})});
  entity["sourceType"] = "dxf_point_marker";
  return entity;
}

}  // namespace quorlin::backend
