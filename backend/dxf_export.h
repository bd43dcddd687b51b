// DXF export: a prepared drawing document as an R2000 (AC1015) DXF file in millimetres, with
// plain geometry (LINE, LWPOLYLINE, ARC, CIRCLE, SPLINE, TEXT) on named layers.
#pragma once

#include "common/json_text.h"

#include <filesystem>
#include <string>

namespace quorlin::backend {

using common::Json;

// Builds the whole drawing in memory and then writes it to path (through a temporary file
// in the same folder, so a failed export leaves an earlier file untouched).  Throws when a
// value that must read as a number does not, or on other broken structures.
void build_dxf(const Json& document, const std::filesystem::path& path);

// A DXF layer name from raw (or, when raw cleans to nothing, from fallback): ASCII letters,
// digits, "_", "." and "-", runs of anything else as one "_", "." and "_" stripped from both
// ends, at most 31 characters; "0" when nothing is left.
std::string safe_dxf_layer_name(const Json& raw, const Json& fallback = Json());

// The DXF layer of an entity: the DXF name of its layer record, or "0" when it has none.
std::string export_layer_name(const Json& document, const Json& entity);

}  // namespace quorlin::backend
