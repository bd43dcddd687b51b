// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorlin::common {

// The file's bytes; throws std::runtime_error naming the path when it can't be read.
std::string read_file_bytes(const std::filesystem::path& path);

// Writes bytes to a temporary file in the target's folder, flushes it to disk and renames
// it over the target, so a crash leaves either the old or the new complete file.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quorlin::common
