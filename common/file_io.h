// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace quorlin::common {

// The file's bytes; throws std::runtime_error naming the path when it can't be read.
std::string read_file_bytes(const std::filesystem::path& path);

// A whole-file write that failed: the message names the path, reason() is the system's text
// alone ("No space left on device"), for callers that name the file in their own words.
class FileWriteError : public std::runtime_error {
 public:
  FileWriteError(const std::filesystem::path& path, std::string reason)
      : std::runtime_error("cannot write " + path.string() + ": " + reason),
        reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// Writes bytes to a temporary file in the target's folder, flushes it to disk and renames
// it over the target, so a crash leaves either the old or the new complete file.
// A file that exists keeps its permission bits.  Throws FileWriteError.  The temporary is named
// write_temporary_name(pid, serial), short whatever the target's name.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The same write with the bytes handed over in pieces: produce calls write for each piece in
// order, so a big file is written without its whole text in memory.  A failed piece throws
// FileWriteError out of write; anything produce throws leaves the target as it was.
using FilePieceFn = std::function<void(const char* data, std::size_t size)>;
void write_file_atomic_in_pieces(const std::filesystem::path& path,
                                 const std::function<void(const FilePieceFn& write)>& produce);

// ".quorlin_{pid}_{serial}.tmp": the temporary of a whole-file write by process pid.
std::string write_temporary_name(long pid, unsigned serial);

// A temporary beside path named by write_temporary_name with a serial no other write of this
// process uses: for writers that need a file of their own before it takes path's place.
std::filesystem::path fresh_write_temporary(const std::filesystem::path& path);

// Removes the whole-file-write temporaries of dir whose process no longer runs (left when a
// process was killed mid-write); those of running processes and every other file are kept.
void remove_stale_write_temporaries(const std::filesystem::path& dir);

}  // namespace quorlin::common
