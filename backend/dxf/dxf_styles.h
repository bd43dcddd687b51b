// The style of an imported DXF entity: its layer as a document layer, its ACI colour as a
// "#rrggbb" colour and its linetype as a line type with a dash pattern, written as the base
// fields every imported entity starts with.
#pragma once

#include "common/json_text.h"

#include <map>
#include <string>

namespace quorlin::backend {

using common::Json;

// "#rrggbb" for an ACI colour number given as text; "#000000" for anything unknown.
std::string dxf_color_to_hex(const std::string& value);

struct LinetypeAttrs {
  std::string line_type;        // "lineType"
  std::string dasharray;        // "dasharray"
  std::string source_linetype;  // "sourceLinetype"
};
LinetypeAttrs dxf_linetype_attrs(const std::string& linetype, const std::string& layer_name);

// The document layer id for a DXF layer name, creating the layer record on first use.
using LayerIdMap = std::map<std::string, std::string>;
std::string dxf_layer_id(const std::string& name, LayerIdMap& map, Json& document);

namespace detail {

// A DXF entity's resolved layer, colour and linetype, turned into the base fields.
struct DxfStyle {
  std::string layer_name;
  std::string color;     // resolved colour number as text
  std::string linetype;  // resolved linetype name
};

// Appends the base fields (id through sourceColor) to a new entity object.
Json dxf_base_entity(long long number, const DxfStyle& style, LayerIdMap& layers, Json& document);

// The base fields with the entity on the document layer layer_id instead of its DXF layer's.
Json dxf_base_entity_on(long long number, const DxfStyle& style, const std::string& layer_id);

}  // namespace detail

}  // namespace quorlin::backend
