// Managing the stored projects: the list with dates and sizes, rename, delete into the trash
// folder of the data folder, and the trash's list and restore.  Names come from the editor and
// are cleaned like every project name (safe_stem), so nothing reaches outside the data folder.
#pragma once

#include "backend/document/document_context.h"
#include "common/json_text.h"

#include <string>

namespace quorlin::backend {

using common::Json;

// The trash folder: "trash" in the data folder.  Each deleted project lies in a folder of its
// own there (named by its trash id), under its original file name.
fs::path trash_dir(const DocumentContext& ctx);

// "projects": one object per .tresk file of the projects folder, in the order of the plain
// project list: "filename", "modified" (UTC, "YYYY-MM-DDTHH:MM:SSZ") and "size_bytes".
Json list_project_details(const DocumentContext& ctx);

// Renames a project to safe_stem(new_name) + ".tresk".  "ok", "filename" (the new name),
// "previous".  DomainError not_found when the project is missing,
// conflict when another project has the name (nothing is changed then).
Json rename_project(const DocumentContext& ctx, const std::string& filename,
                    const std::string& new_name);

// Moves a project into the trash.  "ok", "filename", "trash_id".  DomainError not_found when
// the project is missing.
Json delete_project(const DocumentContext& ctx, const std::string& filename);

// "items": the trash's projects, most recently deleted first: "trash_id", "filename",
// "deleted" (UTC, as "modified" above) and "size_bytes".
Json list_trash(const DocumentContext& ctx);

// Moves a trash item back into the projects folder under its own name, or when that is taken
// under the first free "<stem>-2.tresk", "<stem>-3.tresk", ...; an existing project is never
// replaced.  "ok", "filename" (the name it now has), "trash_id".  DomainError not_found when
// the item is missing.
Json restore_project(const DocumentContext& ctx, const std::string& trash_id);

}  // namespace quorlin::backend
