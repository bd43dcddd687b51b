// Project management beside saving and opening: details, rename, trash and restore.
#include "backend/document/project_files.h"

#include "backend/document/safe_stem.h"
#include "backend/domain_errors.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <system_error>
#include <vector>

namespace quorlin::backend {

namespace {

constexpr const char* kProjectExt = ".tresk";
const char* const kProjectMissingText = "Project not found";
const char* const kTrashMissingText = "Not in trash";
const char* const kNameTakenText = "A project with that name already exists";

bool is_project_name(const std::string& name) {
  return name.size() > 6 && name.compare(name.size() - 6, 6, kProjectExt) == 0;
}

// The same file a save or an open of this name uses.
fs::path project_path(const DocumentContext& ctx, const std::string& filename) {
  return ctx.paths.projects_dir / (safe_stem(filename) + kProjectExt);
}

std::string utc_text(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string modified_text(const fs::path& path) {
  std::error_code ec;
  auto when = fs::last_write_time(path, ec);
  if (ec) return "";
  return utc_text(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(when)));
}

std::uintmax_t size_of(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// Moves from to to unless to exists; false (and nothing moved) when it does.  A hard link
// claims the new name atomically, so a file that appears meanwhile is never replaced.
bool move_without_replacing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (!ec) {
    fs::remove(from);
    return true;
  }
  if (ec == std::errc::file_exists) return false;
  // Folders that can't hold hard links: check, then rename.
  if (fs::exists(fs::symlink_status(to))) return false;
  fs::rename(from, to);
  return true;
}

// Trash ids are made here only: digits and "-"; anything else names no item.
bool is_trash_id(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// The project file inside a trash item's folder, when the folder is one.
std::optional<fs::path> trashed_file(const fs::path& item_dir) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(item_dir, ec))) return std::nullopt;
  for (const auto& entry : fs::directory_iterator(item_dir, ec)) {
    // A link counts as the projects folder counts it: by what it points at.
    if (is_project_name(entry.path().filename().string()) && entry.is_regular_file(ec))
      return entry.path();
  }
  return std::nullopt;
}

// Creates a new, empty trash item folder named by the time and a counter.
fs::path new_trash_item(const DocumentContext& ctx) {
  fs::path root = trash_dir(ctx);
  fs::create_directories(root);
  std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
  for (int n = 1;; ++n) {
    char counter[16];
    std::snprintf(counter, sizeof counter, "-%03d", n);
    fs::path dir = root / (std::string(stamp) + counter);
    // create_directory is false when the folder exists: the name is someone else's.
    if (fs::create_directory(dir)) return dir;
  }
}

}  // namespace

fs::path trash_dir(const DocumentContext& ctx) { return ctx.paths.data_dir / "trash"; }

Json list_project_details(const DocumentContext& ctx) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ctx.paths.projects_dir, ec)) {
    if (is_project_name(entry.path().filename().string()) && entry.is_regular_file(ec))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
  });
  Json projects = Json::array();
  for (const auto& file : files) {
    Json item = Json::object();
    item["filename"] = file.filename().string();
    item["modified"] = modified_text(file);
    item["size_bytes"] = size_of(file);
    projects.push_back(std::move(item));
  }
  Json reply = Json::object();
  reply["projects"] = std::move(projects);
  return reply;
}

Json rename_project(const DocumentContext& ctx, const std::string& filename,
                    const std::string& new_name) {
  fs::path from = project_path(ctx, filename);
  fs::path to = project_path(ctx, new_name);
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) throw DomainError(ErrorKind::not_found, kProjectMissingText);
  if (from != to && !move_without_replacing(from, to))
    throw DomainError(ErrorKind::conflict, kNameTakenText);
  Json reply = Json::object();
  reply["ok"] = true;
  reply["filename"] = to.filename().string();
  reply["previous"] = from.filename().string();
  return reply;
}

Json delete_project(const DocumentContext& ctx, const std::string& filename) {
  fs::path from = project_path(ctx, filename);
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) throw DomainError(ErrorKind::not_found, kProjectMissingText);
  fs::path item = new_trash_item(ctx);
  fs::rename(from, item / from.filename());
  Json reply = Json::object();
  reply["ok"] = true;
  reply["filename"] = from.filename().string();
  reply["trash_id"] = item.filename().string();
  return reply;
}

Json list_trash(const DocumentContext& ctx) {
  std::vector<std::pair<std::string, fs::path>> items;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(trash_dir(ctx), ec)) {
    std::string id = entry.path().filename().string();
    if (!is_trash_id(id)) continue;
    if (auto file = trashed_file(entry.path())) items.emplace_back(id, *file);
  }
  // Ids begin with the time of deletion: newest first.
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  Json list = Json::array();
  for (const auto& [id, file] : items) {
    Json item = Json::object();
    item["trash_id"] = id;
    item["filename"] = file.filename().string();
    item["deleted"] = modified_text(file.parent_path());
    item["size_bytes"] = size_of(file);
    list.push_back(std::move(item));
  }
  Json reply = Json::object();
  reply["items"] = std::move(list);
  return reply;
}

Json restore_project(const DocumentContext& ctx, const std::string& trash_id) {
  if (!is_trash_id(trash_id)) throw DomainError(ErrorKind::not_found, kTrashMissingText);
  fs::path item = trash_dir(ctx) / trash_id;
  auto file = trashed_file(item);
  if (!file) throw DomainError(ErrorKind::not_found, kTrashMissingText);
  std::string stem = safe_stem(file->filename().string());
  fs::create_directories(ctx.paths.projects_dir);
  fs::path restored;
  for (int n = 1; restored.empty(); ++n) {
    fs::path candidate =
        ctx.paths.projects_dir /
        (n == 1 ? stem + kProjectExt : stem + "-" + std::to_string(n) + kProjectExt);
    if (move_without_replacing(*file, candidate)) restored = candidate;
  }
  std::error_code ec;
  fs::remove(item, ec);  // only when nothing else was put there
  Json reply = Json::object();
  reply["ok"] = true;
  reply["filename"] = restored.filename().string();
  reply["trash_id"] = trash_id;
  return reply;
}

}  // namespace quorlin::backend
