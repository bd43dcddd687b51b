// DXF export: a prepared drawing document as an R2000 (AC1015) DXF file in millimetres, with
// plain geometry (LINE, LWPOLYLINE with bulges, ARC, CIRCLE, ELLIPSE, SPLINE, TEXT) on named
// layers.
#pragma once

#include "common/json_text.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quorlin::backend {

using common::Json;

// A drawing value that no DXF file can hold (a coordinate that left the finite range, for
// example when mirroring); the export routes answer it with status 400 and its text.
class DxfValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DxfExportOptions {
  // false: the document's y is written as DXF's y unchanged (the drawing opens upside down in
  // CAD programs); true: y is mirrored about the middle of the content's vertical extent, the
  // same middle the DXF import mirrors about, so an imported drawing exports back in place.
  bool y_up = false;
  // false: ellipses as 96 LINEs and the outlines of fill areas and hatches as separate LINEs;
  // true: ellipses as ELLIPSE and those outlines as one closed LWPOLYLINE each, so that laser
  // software sees one closed cut where the drawing has one.
  bool native_curves = false;
  // false: layer names of ASCII letters, digits, "_", "." and "-" (safe_dxf_layer_name), every
  // exported layer record in the table; true: the names the user sees (dxf_layer_names.h),
  // unique, and only the layers that carry entities in the table.
  bool user_layer_names = false;
};

// The whole DXF file for a prepared document.  Throws DxfValueError for values no DXF file can
// hold, std::runtime_error when a value that must read as a number does not, or on other
// broken structures.
std::string dxf_file_text(const Json& document, const DxfExportOptions& options = {});

// Writes dxf_file_text(document, options) to path in one piece (through a temporary file in the
// same folder, so a failed export leaves an earlier file untouched and no temporary behind).
void build_dxf(const Json& document, const std::filesystem::path& path,
               const DxfExportOptions& options = {});

// A DXF layer name from raw (or, when raw cleans to nothing, from fallback): ASCII letters,
// digits, "_", "." and "-", runs of anything else as one "_", "." and "_" stripped from both
// ends, at most 31 characters; "0" when nothing is left.
std::string safe_dxf_layer_name(const Json& raw, const Json& fallback = Json());

// The DXF layer of an entity: the DXF name of its layer record, or "0" when it has none.
std::string export_layer_name(const Json& document, const Json& entity);

}  // namespace quorlin::backend
