// The recovery copy of the drawing open in the editor.  While a drawing has unsaved
// changes the editor sends it here now and then; after a crash or a closed window the
// next start offers it back.  It is one file of its own in the data folder, so it never
// takes the place of a file the user saved.
#pragma once

#include "backend/document/document_context.h"
#include "backend/document/document_payloads.h"
#include "common/json_text.h"

#include <filesystem>

namespace quorlin::backend {

using common::Json;

// data folder / "recovery" / "autosave.json".
std::filesystem::path recovery_file(const DocumentContext& ctx);

// Replaces the recovery copy with the payload's document and name; replies {"ok": true}.
Json write_recovery(const DocumentContext& ctx, const DocumentPayload& payload);

// {"ok": true, "found": false} without a copy (or with an unreadable one); otherwise
// "found" true with "filename" and "document".
Json read_recovery(const DocumentContext& ctx);

// Removes the copy (after a save, or when the user declines it); replies {"ok": true}.
Json clear_recovery(const DocumentContext& ctx);

}  // namespace quorlin::backend
