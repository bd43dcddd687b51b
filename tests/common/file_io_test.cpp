#include "common/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorlin::common {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& tag) {
    path =
        fs::temp_directory_path() / ("quorlin_file_io_" + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

mode_t permission_bits(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(WriteFileAtomic, ReplacingAFileKeepsItsPermissionBits) {
  TempDir dir("mode");
  for (mode_t mode : {0600, 0640, 0664, 0755}) {
    fs::path file = dir.path / ("doc_" + std::to_string(mode) + ".tresk");
    write_file_atomic(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    write_file_atomic(file, "new");
    EXPECT_EQ(read_file_bytes(file), "new");
    EXPECT_EQ(permission_bits(file), mode) << std::oct << mode;
  }
  EXPECT_EQ(permission_bits(dir.path / "doc_384.tresk"), 0600u);  // stays private
}

// A project kept as a symbolic link (to another folder, through a chain of links, relative or
// absolute) is written through to its file: the links stay links, the file takes the new
// bytes, and the temporary is made beside the file, not beside the link.
TEST(WriteFileAtomic, ALinkedFileIsWrittenThroughToItsTarget) {
  TempDir dir("links");
  fs::create_directories(dir.path / "projects");
  fs::create_directories(dir.path / "elsewhere");
  const fs::path real = dir.path / "elsewhere" / "plan.tresk";
  struct Case {
    const char* name;
    std::vector<std::pair<fs::path, fs::path>> links;  // link, what it points to, in order made
    fs::path written;                                  // the name given to the write
  };
  const std::vector<Case> cases = {
      {"absolute", {{dir.path / "projects" / "a.tresk", real}}, dir.path / "projects" / "a.tresk"},
      {"relative",
       {{dir.path / "projects" / "r.tresk", fs::path("..") / "elsewhere" / "plan.tresk"}},
       dir.path / "projects" / "r.tresk"},
      {"chain",
       {{dir.path / "elsewhere" / "hop.tresk", "plan.tresk"},
        {dir.path / "projects" / "c.tresk", dir.path / "elsewhere" / "hop.tresk"}},
       dir.path / "projects" / "c.tresk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file_atomic(real, "old");
    for (const auto& [link, to] : c.links) {
      fs::remove(link);
      fs::create_symlink(to, link);
    }
    write_file_atomic(c.written, std::string("new ") + c.name);
    for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(link.first)) << link.first;
    EXPECT_EQ(read_file_bytes(real), std::string("new ") + c.name);
    EXPECT_EQ(read_file_bytes(c.written), std::string("new ") + c.name);
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path))
    if (!entry.is_directory() && entry.path().extension() != ".tresk")
      left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

// Names up to the file system's limit of 255 bytes work: the temporary's name is short
// whatever the target's.
TEST(WriteFileAtomic, LongNamesUpToTheFileSystemLimit) {
  TempDir dir("long");
  for (std::size_t length : {200u, 237u, 243u, 249u, 255u}) {
    const std::string name = std::string(length - 6, 'n') + ".tresk";
    write_file_atomic(dir.path / name, "{}");
    EXPECT_EQ(read_file_bytes(dir.path / name), "{}") << length;
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path))
    if (entry.path().extension() != ".tresk") left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

// A process killed between writing its temporary and renaming it leaves the temporary; start-up
// removes those whose process is gone and nothing else.
TEST(RemoveStaleWriteTemporaries, RemovesOnlyTemporariesOfProcessesThatAreGone) {
  TempDir dir("stale");
  // Far above any pid the kernel hands out (pid_max is at most 2^22).
  const long gone = 999999999;
  const std::string alive = std::to_string(::getpid());
  const std::vector<std::string> removed = {
      write_temporary_name(gone, 0), write_temporary_name(gone, 17), "plan.tresk.tmp999999999_3",
      "drawing.dxf.tmp-999999999-1"};
  const std::vector<std::string> kept = {
      write_temporary_name(::getpid(), 0),
      "plan.tresk.tmp" + alive + "_3",
      "drawing.dxf.tmp-" + alive + "-1",
      "plan.tresk",
      "notes.tmp",
      ".quorlin_abc_1.tmp",
      ".quorlin_999999999_1.tmp.tresk",
      "plan.tmp999999999_x",
      "plan.tmp999999999",
      "a.tmp-999999999_1",
      ".quorlin_9999999999_1.tmp",  // ten digits: not a pid
  };
  for (const auto& name : removed) std::ofstream(dir.path / name) << "x";
  for (const auto& name : kept) std::ofstream(dir.path / name) << "x";
  remove_stale_write_temporaries(dir.path);
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(dir.path / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir.path / name)) << name;
  EXPECT_NO_THROW(remove_stale_write_temporaries(dir.path / "missing"));
}

}  // namespace
}  // namespace quorlin::common
