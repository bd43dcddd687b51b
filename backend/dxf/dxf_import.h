// DXF import: the dispatcher that runs every DXF reader and keeps the best result.  The pieces
// the readers share have their own headers (included here for the import's callers): pairs
// and numbers, styles, curves, text, the y mirror and the import bounds.
#pragma once

#include "backend/dxf/dxf_arcs.h"
#include "backend/dxf/dxf_curves.h"
#include "backend/dxf/dxf_import_limits.h"
#include "backend/dxf/dxf_pair_reader.h"
#include "backend/dxf/dxf_pairs.h"
#include "backend/dxf/dxf_styles.h"
#include "backend/dxf/dxf_text.h"
#include "backend/dxf/dxf_y_mirror.h"
#include "backend/import_result.h"
#include "common/json_text.h"

#include <filesystem>
#include <string>

namespace quorlin::backend {

using common::Json;

// Runs the library-based reader (its upload copy goes to uploads_dir) and the pair-code
// reader, keeps the result with the most drawable entities (the library's on a tie) and
// mirrors its y axis.  Throws std::runtime_error saying why when the bytes are no DXF text
// at all (empty, binary DXF, UTF-16, another format, truncated inside a section), with the
// readers' failures when none succeeds, and DxfTooLargeError past the import bounds.
// With options.keep_arcs both readers keep polyline bulges and ARCs as arcs.
ImportResult import_dxf_document(const std::string& bytes, const std::string& name,
                                 const std::filesystem::path& uploads_dir,
                                 const DxfImportOptions& options = {});

// import_dxf_document on bytes in memory, without the library reader's upload copy.
ImportResult import_dxf_bytes(const std::string& bytes, const std::string& name,
                              const DxfImportOptions& options = {});

namespace detail {

// Number of entities whose type is drawable; the score of a reader's result.
long long drawable_entity_count(const Json& document);

}  // namespace detail

}  // namespace quorlin::backend
