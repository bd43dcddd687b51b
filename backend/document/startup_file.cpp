// The command-line file offered to the editor: its kind by extension and its bytes.
#include "backend/document/startup_file.h"

#include "backend/domain_errors.h"
#include "common/ascii_case.h"
#include "common/file_io.h"

#include <algorithm>
#include <cctype>

namespace quorlin::backend {

namespace fs = std::filesystem;

// Sorts a startup file by its extension alone, describes it by name and kind, and hands over its
// bytes on request. Kind and description come from the path's text without touching the disk, so a
// missing file still gets a name and a kind. Only read_startup_file finds out whether the file is
// there.
StartupFileKind startup_file_kind(const fs::path& path) {
  // Lower-casing lets PLAN.SVG match. A file named just ".svg" has no extension for
  // std::filesystem and ends up unsupported.
  const std::string ext = common::ascii_lower(path.extension().string());
  for (const char* drawing : {".tresk", ".svg", ".dxf"})
    if (ext == drawing) return StartupFileKind::drawing;
  for (const char* image :
       {".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".pnm", ".pgm", ".ppm", ".pbm"})
    if (ext == image) return StartupFileKind::image;
  return StartupFileKind::unsupported;
}

common::Json describe_startup_file(const fs::path& path) {
  common::Json reply = common::Json::object();
  if (path.empty()) {
    reply["name"] = nullptr;
    return reply;
  }
  reply["name"] = path.filename().string();
  switch (startup_file_kind(path)) {
    case StartupFileKind::drawing:
      reply["kind"] = "drawing";
      break;
    case StartupFileKind::image:
      reply["kind"] = "image";
      break;
    case StartupFileKind::unsupported:
      reply["kind"] = "unsupported";
      break;
  }
  return reply;
}

std::string read_startup_file(const fs::path& path) {
  std::error_code ec;
  // With ec, a failed status query counts as no regular file instead of throwing, so a folder or
  // an unreachable path also ends as not_found.
  if (path.empty() || !fs::is_regular_file(path, ec))
    throw DomainError(ErrorKind::not_found, "File not found: " + path.filename().string());
  try {
    return common::read_file_bytes(path);
  } catch (const std::exception&) {
    throw DomainError(ErrorKind::not_found, "File can't be read: " + path.filename().string());
  }
}

}  // namespace quorlin::backend
