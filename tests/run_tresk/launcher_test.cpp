/*
 * Checks how the launcher reports errors and how it waits for a local service, with real loopback
 * sockets and log files under the temp directory. A socket that is bound but not listening stands
 * for a service that has not come up, and calling listen on it makes the same port ready.
 * FakeShell takes the place of the windows and keeps the navigations, so a test can compare what
 * was loaded with what was logged. Each scenario asks for its own log directory, so a message from
 * one can't show up in another.
 */
#include "run_tresk/launcher.h"

#include "common/file_io.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

namespace quorlin::shell {
namespace {

namespace fs = std::filesystem;

// The process id in the directory name keeps test processes running side by side apart, and the
// removal clears what an earlier process with the same id left. The log file itself is not
// created, only its directory.
fs::path fresh_log(const std::string& name) {
  fs::path dir =
      fs::temp_directory_path() / ("quorlin_launcher_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir / "tresk_runtime.log";
}

// A log that was never written reads as empty, so "nothing was logged" is checked by comparing
// with "".
std::string read_log(const fs::path& log) {
  return fs::exists(log) ? common::read_file_bytes(log) : std::string();
}

// Only navigate leaves a trace; the other overrides do nothing or return a fixed value, so no
// display is needed.
class FakeShell : public WindowShell {
 public:
  WindowId create_window(const WindowOptions&, const WebviewApi*) override { return 1; }
  void navigate(WindowId window, const std::string& url) override {
    navigations.emplace_back(window, url);
  }
  void close_all() override {}
  bool has_window() const override { return true; }
  void run(std::function<void()>) override {}
  void request_close(WindowId) override {}
  std::vector<std::string> save_dialog(const std::string&, const fs::path&, const std::string&,
                                       const std::vector<std::string>&) override {
    return {};
  }
  // Kept in call order, with the window each URL was sent to.
  std::vector<std::pair<WindowId, std::string>> navigations;
};

TEST(ShowError, LogGetsTheWholeMessageTheBoxItsFirst3000Characters) {
  fs::path log = fresh_log("error");
  // Multi-byte characters around the limit, so a byte count would cut differently.
  std::string message = "Quorlin startup failed.\n\n" + std::string(2970, 'x');
  // The heading is 25 characters and the x's 2970, so 2995 are used and five of these 40 still fit
  // the box. Each takes three bytes in UTF-8, so a cut at 3000 bytes would end inside the second
  // one.
  for (int i = 0; i < 20; ++i) message += "失敗";
  message += "\n";
  std::string title, shown;
  show_error(log, message, [&](const std::string& t, const std::string& text) {
    title = t;
    shown = text;
  });
  EXPECT_EQ(title, "Quorlin");
  EXPECT_EQ(shown, message.substr(0, 25 + 2970) + "失敗失敗失");
  EXPECT_EQ(read_log(log), message);  // the trailing break replaced by the log's own
}

TEST(ShowError, BoxFailureIsIgnored) {
  fs::path log = fresh_log("boxfail");
  EXPECT_NO_THROW(show_error(log, "boom", [](const std::string&, const std::string&) {
    throw std::runtime_error("no display");
  }));
  // The message reaches the log although the box threw, and the line break it lacked is added.
  EXPECT_EQ(read_log(log), "boom\n");
}

TEST(ReadinessWait, SplashSwapAndDirectLoadLogOnlyWhenTheServiceNeverAnswered) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which lets the system choose one; getsockname below
  // reads back which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  // The pass without a listener has to run the wait out, so these times are kept to fractions of a
  // second.
  const ServerWait quick{std::chrono::milliseconds(200), std::chrono::milliseconds(50),
                         std::chrono::milliseconds(10)};
  // The splash was shown long ago, so no extra pause is due.
  auto shown_at = std::chrono::steady_clock::now() - std::chrono::seconds(5);

  // The order matters: connections are refused while the socket is only bound, and once it listens
  // there is no going back to that state on the same descriptor.
  for (bool listening : {false, true}) {
    if (listening) {
      // Nothing here calls accept. The system completes connections from the backlog, so being
      // ready must not depend on an answer from the service.
      ASSERT_EQ(::listen(fd, 1), 0);
    }
    fs::path direct_log = fresh_log(listening ? "direct_ready" : "direct_late");
    wait_before_direct_load(port, direct_log, quick);
    EXPECT_EQ(read_log(direct_log),
              listening ? "" : "Server did not become ready in time; opening window anyway.\n");
    fs::path log = fresh_log(listening ? "swap_ready" : "swap_late");
    FakeShell shell;
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    swap_splash_for_app(shell, 3, url, port, shown_at, log, quick);
    // One navigation is expected in both passes: a late service adds a log line but doesn't stop
    // the page from being loaded.
    ASSERT_EQ(shell.navigations.size(), 1u);
    // Window 3 is not the id FakeShell hands out (1), so this shows the caller's id is passed on.
    EXPECT_EQ(shell.navigations[0].first, 3);
    EXPECT_EQ(shell.navigations[0].second, url);
    EXPECT_EQ(read_log(log), listening ? ""
                                       : "Server did not become ready in time; loading main window "
                                         "anyway.\n");
  }
  ::close(fd);
}

// With the service ready at once the splash still stays its least time, counted from the
// moment it was shown (a lower bound only: it holds however slow the machine).
TEST(ReadinessWait, SplashStaysAtLeastItsLeastTime) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  FakeShell shell;
  const auto shown_at = std::chrono::steady_clock::now();
  // No wait settings are given here, so the defaults apply.
  swap_splash_for_app(shell, 1, "http://127.0.0.1:" + std::to_string(port), port, shown_at,
                      fresh_log("least"));
  const auto navigated_after = std::chrono::steady_clock::now() - shown_at;
  ASSERT_EQ(shell.navigations.size(), 1u);
  // Measured from the same shown_at that was passed in, on a steady clock that changes of the
  // system time don't move.
  EXPECT_GE(navigated_after, SPLASH_MIN_TIME);
  ::close(fd);
}

}  // namespace
}  // namespace quorlin::shell
