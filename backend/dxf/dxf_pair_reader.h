// The pair-code reader of DXF: plain entities read straight from the group-code pairs.
#pragma once

#include "backend/dxf/dxf_arcs.h"
#include "backend/import_result.h"

#include <string>

namespace quorlin::backend {

// Reads DXF bytes pair by pair.  Never fails on malformed pairs: pairs whose group code is not
// a number are skipped and counted in the summary.  Entities inside block definitions are left
// out (only references draw them).  The result is not yet mirrored in y.  Throws
// DxfTooLargeError past the import bounds.
ImportResult import_dxf_document_minimal(const std::string& bytes, const std::string& name,
                                         const DxfImportOptions& options = {});

// The number of entities the reader would add (all of them drawable), without building its
// document: the score the DXF import compares with the library reader's.
long long dxf_pair_reader_score(const std::string& bytes, const DxfImportOptions& options = {});

}  // namespace quorlin::backend
