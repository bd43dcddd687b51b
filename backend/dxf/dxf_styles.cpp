// The style of an imported DXF entity: the ACI colour map, the linetype map (with the layer
// names that mark construction lines), the document layers made from DXF layer names, and the
// base fields of every imported entity.
#include "backend/dxf/dxf_styles.h"

#include "backend/document/document.h"
#include "backend/document/layer_record.h"
#include "backend/import_text.h"
#include "common/ascii_case.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace quorlin::backend {

using common::ascii_upper;
using detail::trim_space;

// Sign and fraction are dropped before the lookup: "-3.7" becomes 3 and gives "#00a000".
std::string dxf_color_to_hex(const std::string& value) {
  const std::optional<double> number = detail::parse_decimal(trim_space(value));
  if (!number || !std::isfinite(*number)) return "#000000";
  const double magnitude = std::abs(std::trunc(*number));
  // Bounding the value first keeps the cast to int defined for huge numbers.
  if (magnitude > 1000.0) return "#000000";
  switch (static_cast<int>(magnitude)) {
    case 1:
      return "#ff0000";
    case 2:
      return "#ffff00";
    case 3:
      return "#00a000";
    case 4:
      return "#00a0ff";
    case 5:
      return "#0000ff";
    case 6:
      return "#ff00ff";
    case 7:
      return "#000000";
    case 8:
      return "#808080";
    case 9:
      return "#c0c0c0";
    case 18:
      return "#000000";
    case 211:
      return "#ff00ff";
    // 0 and 256, DXF's BYBLOCK and BYLAYER, also end up here as black, so the caller must resolve
    // them to a real colour number first.
    default:
      return "#000000";
  }
}

LinetypeAttrs dxf_linetype_attrs(const std::string& linetype, const std::string& layer_name) {
  const std::string lt = ascii_upper(trim_space(linetype));
  const std::string layer = ascii_upper(trim_space(layer_name));
  const auto has = [](const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
  };
  // The layer name is tested before the linetype and wins over it: layer "aux-1" with linetype
  // "Center" gives "construction" and "5 5", and CENTER survives only as the source linetype.
  if (has(layer, "ADD") || has(layer, "AUX") || has(layer, "HOJO") || has(layer, "CONSTR") ||
      has(layer, "補助"))
    return {"construction", "5 5", lt.empty() ? "BYLAYER" : lt};
  // These names must match whole, while the tests below accept a part anywhere in the name.
  // Handling the empty name here also lets the later front() rely on at least one character.
  if (lt.empty() || lt == "BYBLOCK" || lt == "BYLAYER" || lt == "CONTINUOUS")
    return {"solid", "", lt.empty() ? "CONTINUOUS" : lt};
  if (has(lt, "CENTER") || has(lt, "CHAIN")) return {"center1", "16 4 3 4", lt};
  if (has(lt, "PHANTOM") || has(lt, "DOUBLE")) return {"center2", "20 4 3 4 3 4", lt};
  // The order decides names that hold several parts: "DASHDOT" is caught here as "dot" before the
  // DASH test, and "CENTERDOT" has already become "center1".
  if (has(lt, "DOT")) return {"dot", "2 5", lt};
  if (has(lt, "DASH") || lt.front() == '_') return {"dash", "10 5", lt};
  return {"solid", "", lt};
}

// An empty name shares the record of layer "0". Names are compared exactly, so "Walls" and "WALLS"
// become two layers.
std::string dxf_layer_id(const std::string& name, LayerIdMap& map, Json& document) {
  const std::string key = name.empty() ? "0" : name;
  const auto found = map.find(key);
  if (found != map.end()) return found->second;
  Json& layers = document["layers"];
  if (!layers.is_array()) layers = Json::array();
  // Numbering follows the records already in the document, not the map: with one layer present,
  // the first DXF layer becomes "dxf_layer_02". Layers added earlier by other code therefore shift
  // these ids.
  const long long count = static_cast<long long>(layers.size());
  char id[32];
  std::snprintf(id, sizeof id, "dxf_layer_%02lld", std::min(count + 1, 99LL));
  layers.push_back(layer_record(id, key, "main", count + 1));
  map.emplace(key, id);
  return id;
}

namespace detail {

Json dxf_base_entity(long long number, const DxfStyle& style, LayerIdMap& layers, Json& document) {
  return dxf_base_entity_on(number, style, dxf_layer_id(style.layer_name, layers, document));
}

// Needs no document, as the caller supplies the layer id. The line type still follows the DXF
// layer name in style, so an entity placed on another layer keeps its construction look.
Json dxf_base_entity_on(long long number, const DxfStyle& style, const std::string& layer_id) {
  const LinetypeAttrs linetype = dxf_linetype_attrs(style.linetype, style.layer_name);
  Json entity = Json::object();
  entity["id"] = import_entity_id("dxf", number);
  entity["layer"] = layer_id;
  entity["color"] = dxf_color_to_hex(style.color);
  entity["fill"] = "none";
  entity["lineWidth"] = 0.7;
  entity["lineType"] = linetype.line_type;
  entity["dasharray"] = linetype.dasharray;
  entity["sourceLinetype"] = linetype.source_linetype;
  entity["sourceLayer"] = style.layer_name;
  entity["sourceColor"] = style.color;
  return entity;
}

}  // namespace detail

}  // namespace quorlin::backend
