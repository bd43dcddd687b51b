// A file named on the program's command line (`quorlin plan.tresk`, or a double-click in the
// file manager), offered to the editor page once it has started.
#pragma once

#include "common/json_text.h"

#include <filesystem>
#include <string>

namespace quorlin::backend {

// What the editor does with a file, decided by its extension: drawings (.tresk, .svg, .dxf) are
// imported, images open the trace workspace.
enum class StartupFileKind { drawing, image, unsupported };

StartupFileKind startup_file_kind(const std::filesystem::path& path);

// {"name": null} without a file; else {"name", "kind"} with kind "drawing", "image" or
// "unsupported".
common::Json describe_startup_file(const std::filesystem::path& path);

// The file's bytes; a DomainError not_found when it can't be read.
std::string read_startup_file(const std::filesystem::path& path);

}  // namespace quorlin::backend
