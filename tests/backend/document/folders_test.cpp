#include "backend/document/folders.h"
#include "../test_folders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace quorlin::backend {
namespace {

using testing::TempDir;

TEST(Folders, DataFolderRules) {
  TempDir home("home");
  PlatformInfo dev;
  dev.project_root = "/opt/quorlin-src";
  dev.executable_path = "/opt/quorlin-src/build/run_tresk";
  dev.home_dir = home.path;

  EXPECT_EQ(get_resource_dir(dev), "/opt/quorlin-src");
  EXPECT_EQ(get_data_dir(dev), "/opt/quorlin-src");  // development run: the resource folder

  PlatformInfo env = dev;
  env.tresk_data_dir = "~/tresk-data";
  EXPECT_EQ(get_data_dir(env), home.path / "tresk-data");
  env.tresk_data_dir = "";
  EXPECT_EQ(get_data_dir(env), "/opt/quorlin-src");  // empty value is ignored

  // Packaged on Linux: the executable's folder (/usr/bin) is not writable, so the data go to
  // Quorlin in the documents folder; other systems keep the executable's folder.
  PlatformInfo linux_pkg = dev;
  linux_pkg.packaged = true;
  linux_pkg.executable_path = home.path / "app" / "run_tresk";
  EXPECT_EQ(get_data_dir(linux_pkg), home.path / "Documents" / "Quorlin");
  linux_pkg.documents_dir = home.path / "Dokumente";
  EXPECT_EQ(get_data_dir(linux_pkg), home.path / "Dokumente" / "Quorlin");
  EXPECT_EQ(get_resource_dir(linux_pkg), home.path / "app");
  linux_pkg.unpacked_resources = "/tmp/unpacked";
  EXPECT_EQ(get_resource_dir(linux_pkg), "/tmp/unpacked");
  linux_pkg.tresk_data_dir = "~/elsewhere";
  EXPECT_EQ(get_data_dir(linux_pkg), home.path / "elsewhere");

  PlatformInfo windows_pkg = linux_pkg;
  windows_pkg.system = HostSystem::windows;
  windows_pkg.tresk_data_dir.reset();
  EXPECT_EQ(get_data_dir(windows_pkg), home.path / "app");
}

TEST(Folders, DocumentsFolderFromUserDirs) {
  TempDir home("xdghome");
  struct Case {
    const char* line;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", home.path / "Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs\"", fs::path("/srv/docs")},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"", std::nullopt},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"", std::nullopt},
  };
  for (const Case& c : cases) {
    fs::create_directories(home.path / ".config");
    std::ofstream(home.path / ".config" / "user-dirs.dirs") << "# written by a test\n"
                                                            << c.line << "\n";
    EXPECT_EQ(xdg_documents_dir(home.path, std::nullopt), c.expected) << c.line;
  }
  EXPECT_EQ(xdg_documents_dir(home.path, home.path / "no-config"), std::nullopt);
}

TEST(Folders, MacosPackagedBuildPrefersQuorlinOverOlderTresk) {
  TempDir home("machome");
  PlatformInfo mac;
  mac.system = HostSystem::macos;
  mac.packaged = true;
  mac.executable_path = "/Applications/Quorlin.app/Contents/MacOS/run_tresk";
  mac.home_dir = home.path;
  fs::path docs = home.path / "Documents";

  EXPECT_EQ(get_data_dir(mac), docs / "Quorlin");  // neither exists
  fs::create_directories(docs / "Tresk");
  EXPECT_EQ(get_data_dir(mac), docs / "Tresk");  // only the older one
  fs::create_directories(docs / "Quorlin");
  EXPECT_EQ(get_data_dir(mac), docs / "Quorlin");  // both
}

TEST(Folders, CreatesDataFoldersAndKeepsExistingOnes) {
  TempDir data("data");
  // The data folder already holds a project and a setting where the code creates folders.
  ServicePaths paths = make_service_paths("/res", data.path / "sub");
  fs::create_directories(data.path / "sub" / "projects");
  fs::create_directories(data.path / "sub" / "settings");
  std::ofstream(data.path / "sub" / "projects" / "keep.tresk") << "{}";
  std::ofstream(data.path / "sub" / "settings" / "recent_save_path.json")
      << "{\"last_dir\": \"/x\"}";
  create_data_folders(paths);
  for (const char* name : {"projects", "exports", "uploads", "image_trace_tmp", "settings"})
    EXPECT_TRUE(fs::is_directory(data.path / "sub" / name)) << name;
  EXPECT_EQ(paths.recent_save_path, data.path / "sub" / "settings" / "recent_save_path.json");
  EXPECT_EQ(paths.frontend_dir, fs::path("/res/frontend"));
  std::ifstream kept(data.path / "sub" / "projects" / "keep.tresk");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{}");
  std::ifstream setting(paths.recent_save_path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(setting), {}), "{\"last_dir\": \"/x\"}");
}

// A service killed mid-trace leaves its temporary image behind, one killed mid-write its
// temporary file; the next start removes them but never touches the files of a service still
// running (this process) or other files.
TEST(Folders, StartRemovesTraceFilesOfServicesThatAreGone) {
  TempDir data("stale");
  ServicePaths paths = make_service_paths("/res", data.path);
  fs::create_directories(paths.image_trace_tmp_dir);
  // Far above any pid the kernel hands out (pid_max is at most 2^22).
  const std::string gone = "999999999";
  const std::string alive = std::to_string(::getpid());
  const std::vector<std::string> removed = {"tmp_" + gone + "_1700000000000.png",
                                            "tmp_persp_" + gone + "_1700000000000.jpg"};
  const std::vector<std::string> kept = {"tmp_" + alive + "_1700000000000.png",
                                         "tmp_persp_" + alive + "_1.tif", "tmp_abc_1.png",
                                         "notes.txt", "tmp_" + gone + ".png"};
  for (const auto& name : removed) std::ofstream(paths.image_trace_tmp_dir / name) << "x";
  for (const auto& name : kept) std::ofstream(paths.image_trace_tmp_dir / name) << "x";
  // Whole-file writes cut short by a kill leave their temporaries in the data folders.
  const std::vector<fs::path> removed_writes = {
      paths.projects_dir / ".quorlin_999999999_0.tmp", paths.exports_dir / "a.dxf.tmp-999999999-1",
      paths.data_settings_dir / ".quorlin_999999999_4.tmp"};
  const fs::path kept_write = paths.projects_dir / (".quorlin_" + alive + "_0.tmp");
  for (const auto& dir : {paths.projects_dir, paths.exports_dir, paths.data_settings_dir})
    fs::create_directories(dir);
  for (const auto& file : removed_writes) std::ofstream(file) << "x";
  std::ofstream(kept_write) << "x";
  create_data_folders(paths);
  for (const auto& name : removed)
    EXPECT_FALSE(fs::exists(paths.image_trace_tmp_dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(paths.image_trace_tmp_dir / name)) << name;
  for (const auto& file : removed_writes) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(kept_write));
}

}  // namespace
}  // namespace quorlin::backend
