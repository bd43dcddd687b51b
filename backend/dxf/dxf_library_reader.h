// The DXF reader built on dxflib: heavy polylines, splines, ellipses, hatches, block references,
// dimensions and paper-space drawings, with curves flattened to polylines.
#pragma once

#include "backend/dxf/dxf_arcs.h"
#include "backend/import_result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace quorlin::backend {

// The label under which the DXF import reports this reader's failures.
inline constexpr std::string_view kLibraryReaderLabel = "library";

// Keeps a copy of the upload as "{stem}_import.dxf" in uploads_dir, then reads the bytes with
// read_dxf_library.  Throws std::runtime_error when the copy can't be stored.
ImportResult import_dxf_document_library(const std::string& bytes, const std::string& name,
                                         const std::filesystem::path& uploads_dir,
                                         const DxfImportOptions& options = {});

// Reads DXF bytes held in memory.  The result is not yet mirrored in y.  Group-code lines that
// are not numbers are skipped with their value and counted in the summary.  Throws
// DxfTooLargeError past the import bounds.
ImportResult read_dxf_library(const std::string& bytes, const std::string& name,
                              const DxfImportOptions& options = {});

}  // namespace quorlin::backend
