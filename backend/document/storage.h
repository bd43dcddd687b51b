// Storing drawing documents as .tresk files, the save dialog, and the two state files.
#pragma once

#include "backend/document/document_context.h"
#include "backend/document/document_payloads.h"
#include "common/json_text.h"

#include <optional>
#include <string>

namespace quorlin::backend {

using common::Json;

// A copy with "app" and "version" added at the end when missing.
Json prepare_tresk_document(const Json& document);

// Shows the save dialog of the given kind; the chosen path with its extension fixed, or
// nothing when the user cancelled.  Throws DomainError dialog_unavailable when no dialog can be
// shown.
std::optional<std::string> show_save_dialog(const DocumentContext& ctx, const SaveDialogKind& kind,
                                            const std::string& initial_filename);

// Replaces the path's last extension with ext (case-insensitive match keeps it as is).
std::string with_forced_extension(const std::string& path_text, const std::string& ext);

Json write_tresk_file(const DocumentContext& ctx, const std::string& path_text,
                      const Json& document);

Json list_projects(const DocumentContext& ctx);
Json save_project(const DocumentContext& ctx, const DocumentPayload& payload);
Json save_as_tresk(const DocumentContext& ctx, const DocumentSavePathPayload& payload);
Json overwrite_tresk(const DocumentContext& ctx, const DocumentSavePathPayload& payload);
Json open_project(const DocumentContext& ctx, const std::string& filename);

// Remembers folder as the start folder of the next save dialog.
void remember_save_folder(const DocumentContext& ctx, const std::string& folder);

}  // namespace quorlin::backend
