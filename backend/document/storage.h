// Storing drawing documents as .tresk files, the save dialog, and the two state files.
#pragma once

#include "backend/document/document_context.h"
#include "backend/document/document_payloads.h"
#include "common/json_text.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorlin::backend {

using common::Json;

// "app" and "version" with the values a saved document gets when it lacks them.
const Json& tresk_stamp_members();

// A copy with the members of tresk_stamp_members added at the end when missing.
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
// save_project for a payload whose document is given as its JSON text (payload.document is
// not read): the file is written from the text in pieces, byte for byte what save_project
// writes, without a tree of the document.  The text must be an object that repeats no key
// (parse_json_text_leaving_member tells).
Json save_project_text(const DocumentContext& ctx, const DocumentPayload& payload,
                       std::string_view document_text);
Json save_as_tresk(const DocumentContext& ctx, const DocumentSavePathPayload& payload);
Json overwrite_tresk(const DocumentContext& ctx, const DocumentSavePathPayload& payload);
Json open_project(const DocumentContext& ctx, const std::string& filename);

// Remembers folder as the start folder of the next save dialog.
void remember_save_folder(const DocumentContext& ctx, const std::string& folder);

}  // namespace quorlin::backend
