// Resource and data folder rules for development runs and packaged builds on each system.
#include "backend/document/folders.h"

#include "common/file_io.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace quorlin::backend {

namespace {

// Decides where resources and user data lie, then prepares the data folders. current_platform
// gathers the facts about the process into a PlatformInfo; get_resource_dir and get_data_dir turn
// that into two folders without asking the environment again, and make_service_paths derives the
// fixed paths below them. create_data_folders then works on the disk: it narrows the file mode
// mask first, creates and tightens the folders, and last clears what killed processes left behind.
bool is_project_root(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir / "backend", ec) && fs::is_directory(dir / "frontend", ec);
}

fs::path find_project_root(const fs::path& start) {
  // The parent of "/" is "/" itself, so the check below ends the climb there; a relative start
  // ends at the empty path instead.
  for (fs::path dir = start; !dir.empty(); dir = dir.parent_path()) {
    if (is_project_root(dir)) return dir;
    if (dir == dir.parent_path()) break;
  }
  return {};
}

}  // namespace

fs::path home_dir_from_env() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset.
  if (home && *home) return home;
  return "/";
}

fs::path expand_user(const std::string& path_text, const fs::path& home_dir) {
  if (path_text.empty() || path_text[0] != '~') return path_text;
  if (path_text.size() == 1) return home_dir;
  // The separator goes along with the "~": joining home_dir with "/a" would give "/a" and lose the
  // home folder.
  if (path_text[1] == '/' || path_text[1] == '\\') return home_dir / path_text.substr(2);
  return path_text;  // "~user" forms are left alone
}

fs::path resolve_path(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  // Accepts a path whose last parts don't exist yet, as a data folder may not on a first start. If
  // it fails, "." and ".." are still removed by text alone.
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : resolved;
}

std::optional<fs::path> xdg_documents_dir(const fs::path& home_dir,
                                          const std::optional<fs::path>& config_home) {
  const fs::path config =
      config_home && !config_home->empty() ? *config_home : home_dir / ".config";
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    // The first line that starts with the key decides, so commented-out lines are passed over and
    // later duplicates are never read.
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // "$HOME/Docs" leaves "/Docs", then "Docs"; with its slash it would replace home_dir in the
    // join.
    if (value.rfind("$HOME", 0) == 0) {
      std::string rest = value.substr(5);
      if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      // "$HOME" alone means the user has no documents folder of its own.
      if (rest.empty()) return std::nullopt;
      return home_dir / rest;
    }
    if (!value.empty() && value.front() == '/') return fs::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

PlatformInfo current_platform() {
  PlatformInfo info;
  std::error_code ec;
  info.executable_path = fs::read_symlink("/proc/self/exe", ec);
  info.home_dir = home_dir_from_env();
  if (const char* env = std::getenv("TRESK_DATA_DIR")) info.tresk_data_dir = std::string(env);
  std::optional<fs::path> config_home;
  if (const char* env = std::getenv("XDG_CONFIG_HOME")) config_home = fs::path(env);
  info.documents_dir = xdg_documents_dir(info.home_dir, config_home);
  // Links are resolved first, so a program at /usr/bin looks in /usr/share/quorlin even when
  // started through a link elsewhere.
  const fs::path installed =
      resolve_path(info.executable_path).parent_path() / kInstalledResourceDir;
  if (fs::is_directory(installed / "frontend", ec)) {
    // Installed from the package: resources under share/quorlin beside bin/.
    info.packaged = true;
    info.unpacked_resources = resolve_path(installed);
    info.project_root = resolve_path(info.executable_path).parent_path();
    return info;
  }
  // The executable's own tree wins over the current folder, so a development build finds its
  // project wherever it is started.
  fs::path root = find_project_root(info.executable_path.parent_path());
  if (root.empty()) root = find_project_root(fs::current_path(ec));
  if (root.empty()) {
    // Installed copy: resources lie beside the executable.
    info.packaged = true;
    root = resolve_path(info.executable_path).parent_path();
  }
  info.project_root = root;
  return info;
}

fs::path get_resource_dir(const PlatformInfo& platform) {
  if (platform.packaged) {
    if (platform.unpacked_resources) return *platform.unpacked_resources;
    return resolve_path(platform.executable_path).parent_path();
  }
  return platform.project_root;
}

fs::path get_data_dir(const PlatformInfo& platform) {
  // TRESK_DATA_DIR overrides the rules of every system, packaged or not; an empty value counts as
  // unset.
  if (platform.tresk_data_dir && !platform.tresk_data_dir->empty())
    return resolve_path(expand_user(*platform.tresk_data_dir, platform.home_dir));
  if (platform.packaged) {
    if (platform.system == HostSystem::macos) {
      fs::path documents = platform.home_dir / "Documents";
      fs::path current = documents / "Quorlin";
      fs::path older = documents / "Tresk";
      std::error_code ec;
      // The older folder is used only while the current one doesn't exist; once "Quorlin" is
      // there, it wins even if both are present.
      if (!fs::exists(current, ec) && fs::is_directory(older, ec)) return resolve_path(older);
      return resolve_path(current);
    }
    if (platform.system == HostSystem::linux_like) {
      // An installed program's folder (/usr/bin) is never writable: the user's documents.
      const fs::path documents = platform.documents_dir.value_or(platform.home_dir / "Documents");
      return resolve_path(documents / "Quorlin");
    }
    return resolve_path(platform.executable_path).parent_path();
  }
  // In a development run data and resources share one folder, which create_data_folders detects
  // before tightening modes.
  return get_resource_dir(platform);
}

// Only joins paths and touches nothing on disk. settings_dir lies with the resources,
// data_settings_dir with the user's data, and the three state files belong to the latter.
ServicePaths make_service_paths(const fs::path& base_dir, const fs::path& data_dir) {
  ServicePaths p;
  p.base_dir = base_dir;
  p.data_dir = data_dir;
  p.frontend_dir = base_dir / "frontend";
  p.settings_dir = base_dir / "settings";
  p.plugins_py_dir = base_dir / "plugins_py";
  p.user_plugins_py_dir = data_dir / "plugins_py";
  p.projects_dir = data_dir / "projects";
  p.exports_dir = data_dir / "exports";
  p.uploads_dir = data_dir / "uploads";
  p.image_trace_tmp_dir = data_dir / "image_trace_tmp";
  p.data_settings_dir = data_dir / "settings";
  p.recent_save_path = p.data_settings_dir / "recent_save_path.json";
  p.current_file_path = p.data_settings_dir / "current_file_path.json";
  p.preferences_path = p.data_settings_dir / "preferences.json";
  return p;
}

void create_data_folders(const ServicePaths& paths) {
  // Drawings, uploads and state files are the user's alone: another account of the machine
  // must not read them, nor write a plug-in the service would run.
  ::umask(077);
  // Runs after the mask is set, so new folders are private from the moment they appear. A folder
  // that can't be created throws.
  for (const auto& dir :
       {paths.projects_dir, paths.exports_dir, paths.uploads_dir, paths.image_trace_tmp_dir,
        paths.data_settings_dir, paths.user_plugins_py_dir})
    fs::create_directories(dir);
  // logs, trash and recovery are not created here; they are tightened only when they already
  // exist.
  std::vector<fs::path> owned = {
      paths.projects_dir,        paths.exports_dir,        paths.uploads_dir,
      paths.image_trace_tmp_dir, paths.data_settings_dir,  paths.user_plugins_py_dir,
      paths.data_dir / "logs",   paths.data_dir / "trash", paths.data_dir / "recovery"};
  std::error_code same_ec;
  if (!fs::equivalent(paths.data_dir, paths.base_dir, same_ec)) owned.push_back(paths.data_dir);
  for (const auto& dir : owned) {
    std::error_code ec;
    // Setting permissions follows links, so a linked folder is skipped to leave its target's mode
    // alone. A failed change is ignored.
    if (fs::is_directory(dir, ec) && !fs::is_symlink(dir, ec))
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  remove_stale_trace_files(paths.image_trace_tmp_dir);
  for (const auto& dir :
       {paths.projects_dir, paths.exports_dir, paths.uploads_dir, paths.data_settings_dir})
    common::remove_stale_write_temporaries(dir);
}

void remove_stale_trace_files(const fs::path& dir) {
  // Names are "tmp_{pid}_{ms}..." or "tmp_persp_{pid}_{ms}..." (a trace's folder, or a file of
  // an older service); one whose process is gone was left by a service killed during a trace.
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::string rest;
    // The longer prefix is tested first: "tmp_persp_12_5" also begins with "tmp_", which would
    // leave "persp_12_5" with no leading digits.
    if (name.rfind("tmp_persp_", 0) == 0)
      rest = name.substr(10);
    else if (name.rfind("tmp_", 0) == 0)
      rest = name.substr(4);
    else
      continue;
    std::size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
    // Nine digits at most keep the number within stol and pid_t. "tmp_4321_17" gives 4321; a name
    // without "_" after the digits is kept.
    if (digits == 0 || digits > 9 || digits >= rest.size() || rest[digits] != '_') continue;
    const long pid = std::stol(rest.substr(0, digits));
    // Signal 0 only asks whether the process exists. ESRCH alone means it is gone: EPERM would
    // mean it runs under another account. Zero is excluded because it addresses the caller's own
    // process group.
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code remove_ec;
      fs::remove_all(it->path(), remove_ec);
    }
  }
}

}  // namespace quorlin::backend
