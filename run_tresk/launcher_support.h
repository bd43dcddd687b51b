// The launcher's small pure pieces: the run-time log, the splash page, the readiness test and
// the text of a start-up failure.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace quorlin::shell {

constexpr const char* APP_NAME = "Quorlin";
constexpr const char* VERSION = "1.1.1";
constexpr std::chrono::milliseconds SPLASH_MIN_TIME{500};
constexpr std::size_t kErrorBoxTextLimit = 3000;

// Appends message, trailing white space removed, as one line to log_file.  Every failure
// (missing folder, no permission) is ignored.
void write_log(const std::filesystem::path& log_file, const std::string& message);

// The self-contained splash page showing frontend/assets/splash.png of resource_dir inline, or
// nothing when the image can't be read.
std::optional<std::string> build_splash_html(const std::filesystem::path& resource_dir);

struct ServerWait {
  std::chrono::milliseconds timeout{15000};
  std::chrono::milliseconds connect_timeout{200};
  std::chrono::milliseconds pause{100};
};

// True once a TCP connection to host:port succeeds, false when the wait's time is up.  Only
// the connection is tested; no request is sent.
bool wait_for_server(const std::string& host, int port, const ServerWait& wait = {});

// "Quorlin startup failed.", an empty line, then the failure's kind, message and the step
// where it arose.
std::string startup_failure_text(const std::exception& failure, const std::string& step);

// The first limit characters (code points) of UTF-8 text; never cuts a character in half.
std::string truncate_utf8(const std::string& text, std::size_t limit);

}  // namespace quorlin::shell
