// Where the program's read-only resources and the user's data lie, and the fixed paths below them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorlin::backend {

namespace fs = std::filesystem;

enum class HostSystem { linux_like, macos, windows };

// What the folder rules need to know about the running program, gathered once at start so the
// rules of every system can be tested on any system.
struct PlatformInfo {
  HostSystem system = HostSystem::linux_like;
  bool packaged = false;                       // a packaged build rather than a development run
  std::optional<fs::path> unpacked_resources;  // packaged builds that unpack resources elsewhere
  fs::path executable_path;                    // links not yet resolved
  fs::path project_root;                       // folder holding backend, frontend and image_trace
  fs::path home_dir;
  std::optional<std::string> tresk_data_dir;  // value of TRESK_DATA_DIR, when set
  std::optional<fs::path> documents_dir;      // the user's documents folder (XDG), when configured
};

struct ServicePaths {
  fs::path base_dir;  // resource folder
  fs::path data_dir;
  fs::path frontend_dir;
  fs::path settings_dir;  // read-only editor settings
  fs::path plugins_py_dir;
  fs::path user_plugins_py_dir;  // the user's own plug-ins, in the data folder
  fs::path projects_dir;
  fs::path exports_dir;
  fs::path uploads_dir;
  fs::path image_trace_tmp_dir;
  fs::path data_settings_dir;  // state files
  fs::path recent_save_path;
  fs::path current_file_path;
  fs::path preferences_path;  // the editor's preferences, shared by every window and port
};

// Describes this process: the executable from /proc/self/exe, the project root found by walking
// up from the executable (or from the current folder) to a folder holding backend and frontend.
// An executable installed beside a `share/quorlin` resource folder is always a packaged build.
PlatformInfo current_platform();

// The folder a Linux install puts the resources into, relative to the executable's folder.
inline constexpr const char* kInstalledResourceDir = "../share/quorlin";

// The documents folder named by XDG_DOCUMENTS_DIR in user-dirs.dirs of the user's configuration
// folder (what `xdg-user-dir DOCUMENTS` reads), or nothing when it is not configured.
std::optional<fs::path> xdg_documents_dir(const fs::path& home_dir,
                                          const std::optional<fs::path>& config_home);

fs::path get_resource_dir(const PlatformInfo& platform);
fs::path get_data_dir(const PlatformInfo& platform);

// Replaces a leading "~" with the user's home folder.
fs::path expand_user(const std::string& path_text, const fs::path& home_dir);
fs::path home_dir_from_env();

// Absolute, with links resolved as far as the path exists.
fs::path resolve_path(const fs::path& path);

ServicePaths make_service_paths(const fs::path& base_dir, const fs::path& data_dir);

// Creates the data folders (with missing parents), private to the user: the process's file
// mode mask becomes 077 (folders 0700, files 0600 from here on) and the data folder (unless it
// is the resource folder too, as in a development run) and the folders the service owns are
// tightened to 0700, also when an older version made them 0755.  Trace files and
// whole-file-write temporaries left by killed processes are removed.
void create_data_folders(const ServicePaths& paths);

// Removes the trace files of image_trace_tmp whose service process no longer runs (left when
// a service was killed mid-trace); files of running services are kept.
void remove_stale_trace_files(const std::filesystem::path& dir);

}  // namespace quorlin::backend
