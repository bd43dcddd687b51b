// Run-time log, splash page, readiness test and start-up failure text.
#include "run_tresk/launcher_support.h"

#include "common/base64.h"
#include "common/file_io.h"

#include <arpa/inet.h>
#include <cxxabi.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <typeinfo>

namespace quorlin::shell {

namespace {

// Plain comparisons keep this independent of the locale, so no byte of a multi-byte UTF-8
// character counts as white space.
bool is_trailing_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One connection attempt with its own time-out; true when the peer accepted.
bool try_connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool connected = false;
  // Only dotted IPv4 text passes inet_pton; a host name such as "localhost" gives false without
  // any connection attempt.
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1) {
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc == 0) {
      connected = true;
    } else if (errno == EINPROGRESS) {
      // The non-blocking connect is still under way; the socket turns writable once it has
      // succeeded or failed, and poll returns 0 if the time-out comes first.
      pollfd pfd{fd, POLLOUT, 0};
      if (::poll(&pfd, 1, static_cast<int>(timeout.count())) == 1) {
        int error = 0;
        socklen_t len = sizeof error;
        // Writable alone doesn't mean accepted: a refused connection also wakes poll, and SO_ERROR
        // tells the two apart.
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
      }
    }
  }
  ::close(fd);
  return connected;
}

std::string demangled(const char* name) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

}  // namespace

// Opens and closes the file on each call, so no line is left in a buffer when the process ends
// through _Exit.
void write_log(const std::filesystem::path& log_file, const std::string& message) {
  std::size_t end = message.size();
  while (end > 0 && is_trailing_space(message[end - 1])) --end;
  std::FILE* file = std::fopen(log_file.c_str(), "a");
  if (!file) return;
  std::fwrite(message.data(), 1, end, file);
  std::fputc('\n', file);
  std::fclose(file);
}

std::optional<std::string> build_splash_html(const std::filesystem::path& resource_dir) {
  std::string bytes;
  try {
    bytes = common::read_file_bytes(resource_dir / "frontend" / "assets" / "splash.png");
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return "<!doctype html><html><head><meta charset='utf-8'><style>html,body{margin:0;height:100%;"
         "background:#0b0f09;display:flex;align-items:center;justify-content:center;overflow:"
         "hidden;}"
         "img{max-width:100%;max-height:100%;object-fit:contain;}</style></head><body>"
         "<img src='data:image/png;base64," +
         common::base64_encode(bytes) + "' alt='" + APP_NAME + "'></body></html>";
}

bool wait_for_server(const std::string& host, int port, const ServerWait& wait) {
  // The deadline is checked only between attempts, so with the defaults the wait can last about
  // 15.3 s: 15000 ms plus a last 200 ms attempt and 100 ms pause.
  auto deadline = std::chrono::steady_clock::now() + wait.timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (try_connect(host, port, wait.connect_timeout)) return true;
    // A refused connection fails at once; the pause keeps the loop from spinning.
    std::this_thread::sleep_for(wait.pause);
  }
  return false;
}

std::string startup_failure_text(const std::exception& failure, const std::string& step) {
  // typeid on the reference gives the thrown object's own type, such as std::runtime_error, rather
  // than std::exception.
  return std::string(APP_NAME) + " startup failed.\n\n" + demangled(typeid(failure).name()) + ": " +
         failure.what() + "\n(while " + step + ")";
}

std::string truncate_utf8(const std::string& text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each code point starts with a byte that is not a continuation byte 10xxxxxx.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Cuts only when one more character begins: "aéb" with limit 2 stops at byte 3 and gives
      // "aé", while "aé" comes back whole.
      if (count == limit) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

}  // namespace quorlin::shell
