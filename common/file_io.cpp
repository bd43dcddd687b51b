// Whole-file reads and crash-safe whole-file writes.
#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace quorlin::common {

std::string read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::string data;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  if (size > 0) {
    data.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(data.data(), size);
  }
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
  return data;
}

std::string write_temporary_name(long pid, unsigned serial) {
  return ".quorlin_" + std::to_string(pid) + "_" + std::to_string(serial) + ".tmp";
}

std::filesystem::path fresh_write_temporary(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  // A short name of its own beside the target: a name built from the target's would pass the
  // file system's name limit for long targets.
  return path.parent_path() / write_temporary_name(::getpid(), counter++);
}

namespace {

// The file a path names after following its symbolic links (at most 40, as the kernel does):
// a project kept as a link elsewhere is written there, and the link stays a link.
std::filesystem::path link_target(const std::filesystem::path& path) {
  std::filesystem::path target = path;
  std::error_code ec;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, ec); ++hops) {
    std::filesystem::path link = std::filesystem::read_symlink(target, ec);
    if (ec) break;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return target;
}

}  // namespace

void write_file_atomic(const std::filesystem::path& named, std::string_view bytes) {
  write_file_atomic_in_pieces(
      named, [bytes](const FilePieceFn& write) { write(bytes.data(), bytes.size()); });
}

void write_file_atomic_in_pieces(const std::filesystem::path& named,
                                 const std::function<void(const FilePieceFn& write)>& produce) {
  // Messages keep the name the caller gave; the temporary and the rename use the real file.
  const std::filesystem::path path = link_target(named);
  std::filesystem::path tmp = fresh_write_temporary(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw FileWriteError(named, std::strerror(errno));
  // A replaced file keeps its permission bits (a private document stays private).
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    ::fchmod(fd, existing.st_mode & 07777);
  const FilePieceFn write = [fd, &named](const char* p, std::size_t left) {
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw FileWriteError(named, std::strerror(errno));
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  };
  try {
    produce(write);
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  // The descriptor is closed whether or not the flush succeeds (a full disk may fail it).
  int err = ::fsync(fd) != 0 ? errno : 0;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    throw FileWriteError(named, std::strerror(err));
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    ::unlink(tmp.c_str());
    throw FileWriteError(named, std::strerror(err));
  }
}

namespace {

// The process id in a temporary's name, or 0 when the name is not one of ours: the current
// ".quorlin_{pid}_{serial}.tmp" and the older forms "{target}.tmp{pid}_{serial}" and
// "{target}.tmp-{pid}-{serial}" (still found in data folders of earlier versions).
long temporary_owner(const std::string& name) {
  // Digits from start (at most 9: a pid), the position after them in end; 0 when none.
  const auto number_at = [&name](std::size_t start, std::size_t& end) -> long {
    end = start;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    if (end == start || end - start > 9) return 0;
    return std::stol(name.substr(start, end - start));
  };
  std::size_t pid_end = 0;
  std::size_t serial_end = 0;
  const std::string prefix = ".quorlin_";
  if (name.rfind(prefix, 0) == 0) {
    const long pid = number_at(prefix.size(), pid_end);
    if (pid == 0 || pid_end >= name.size() || name[pid_end] != '_') return 0;
    number_at(pid_end + 1, serial_end);
    if (serial_end == pid_end + 1 || name.compare(serial_end, std::string::npos, ".tmp") != 0)
      return 0;
    return pid;
  }
  const std::size_t tmp = name.rfind(".tmp");
  if (tmp == std::string::npos || tmp == 0) return 0;
  const bool dashed = tmp + 4 < name.size() && name[tmp + 4] == '-';
  const long pid = number_at(tmp + 4 + (dashed ? 1 : 0), pid_end);
  if (pid == 0 || pid_end >= name.size() || name[pid_end] != (dashed ? '-' : '_')) return 0;
  number_at(pid_end + 1, serial_end);
  if (serial_end == pid_end + 1 || serial_end != name.size()) return 0;
  return pid;
}

}  // namespace

void remove_stale_write_temporaries(const std::filesystem::path& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const long pid = temporary_owner(it->path().filename().string());
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code remove_ec;
      std::filesystem::remove(it->path(), remove_ec);
    }
  }
}

}  // namespace quorlin::common
