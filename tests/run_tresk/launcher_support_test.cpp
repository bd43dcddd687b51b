/*
 * Exercises the launcher's helpers for logging, the splash page, waiting for a port and wording a
 * failed start. The file tests work on real files in folders made by fresh_dir, and the port test
 * takes one real socket from bound to listening. Where a log folder, an image or a server is
 * missing, the helpers are expected to carry on, return no page or return false instead of
 * throwing.
 */
#include "run_tresk/launcher_support.h"

#include "common/base64.h"
#include "common/file_io.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quorlin::shell {
namespace {

namespace fs = std::filesystem;

// The name keeps the tests apart and the process id keeps apart test programs running at once.
// Leftovers under a reused id are deleted first; otherwise an old log, which write_log appends to,
// would spoil the comparison.
fs::path fresh_dir(const std::string& name) {
  fs::path dir =
      fs::temp_directory_path() / ("quorlin_launcher_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(WriteLog, EachMessageIsOneLineWithTrailingWhiteSpaceRemoved) {
  fs::path dir = fresh_dir("log");
  fs::path log = dir / "tresk_runtime.log";
  struct Case {
    std::string message;
    std::string line;
  };
  const Case cases[] = {
      {"Quorlin 1.1.1 starting: http://127.0.0.1:58731",
       "Quorlin 1.1.1 starting: http://127.0.0.1:58731"},
      {"ends in breaks\n\r\n", "ends in breaks"},
      {"ends in blanks \t ", "ends in blanks"},
      {"  leading kept", "  leading kept"},
      {"first\n\nsecond\n", "first\n\nsecond"},
      {"起動しました", "起動しました"},
      {"", ""},
  };
  // Collects the lines of all rows, and the file is read once at the end, so the test also proves
  // that write_log appends. The empty message still adds a bare line break, and breaks inside a
  // message stay.
  std::string expected;
  for (const auto& c : cases) {
    write_log(log, c.message);
    expected += c.line + "\n";
  }
  EXPECT_EQ(common::read_file_bytes(log), expected);
}

TEST(WriteLog, MissingFolderIsIgnored) {
  // Only the outer folder is created, so the log's parent folder doesn't exist when write_log is
  // called.
  fs::path log = fresh_dir("nolog") / "missing" / "tresk_runtime.log";
  EXPECT_NO_THROW(write_log(log, "lost"));
  EXPECT_FALSE(fs::exists(log));
}

TEST(BuildSplashHtml, EmbedsTheImageInTheFixedMarkup) {
  fs::path dir = fresh_dir("splash");
  fs::create_directories(dir / "frontend" / "assets");
  // Bytes that need Base64 padding and every high bit, so a text-mode read would show.
  const std::string png("\x89PNG\r\n\x1a\n\x00\xff", 10);
  // The temporary stream closes at the end of this statement, so the bytes are on file before the
  // page is built. The length 10 given above keeps the zero byte from ending the string early.
  std::ofstream(dir / "frontend" / "assets" / "splash.png", std::ios::binary) << png;
  auto html = build_splash_html(dir);
  ASSERT_TRUE(html.has_value());
  // Ten bytes encode as three full groups plus one byte, hence the "/w==" at the end for 0xff.
  EXPECT_EQ(
      *html,
      "<!doctype html><html><head><meta charset='utf-8'><style>html,body{margin:0;height:100%;"
      "background:#0b0f09;display:flex;align-items:center;justify-content:center;overflow:hidden;}"
      "img{max-width:100%;max-height:100%;object-fit:contain;}</style></head><body><img "
      "src='data:image/png;base64,iVBORw0KGgoA/w==' alt='Quorlin'></body></html>");
}

TEST(BuildSplashHtml, NoSplashWhenTheImageCantBeRead) {
  fs::path dir = fresh_dir("nosplash");
  // At this point the folder is empty, without even the frontend folder.
  EXPECT_FALSE(build_splash_html(dir).has_value());
  // A folder where the file should be can't be read either.
  fs::create_directories(dir / "frontend" / "assets" / "splash.png");
  EXPECT_FALSE(build_splash_html(dir).has_value());
}

TEST(BuildSplashHtml, ShippedSplashImageIsAPng) {
  auto html = build_splash_html(QUORLIN_SOURCE_DIR);
  ASSERT_TRUE(html.has_value());
  // The eight signature bytes of a PNG are 64 bits and these eleven characters carry 66; the last
  // two bits come from the first chunk's length, whose top byte is zero.
  EXPECT_NE(html->find("src='data:image/png;base64,iVBORw0KGgo"), std::string::npos);
}

TEST(WaitForServer, TrueForAListeningPortFalseWhenNobodyAnswers) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, so the system picks a free one; getsockname then writes
  // it back into addr.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  const ServerWait quick{std::chrono::milliseconds(300), std::chrono::milliseconds(50),
                         std::chrono::milliseconds(10)};
  // Bound but not listening: connections are refused until the time is up.
  EXPECT_FALSE(wait_for_server("127.0.0.1", port, quick));
  // The same socket keeps its port, so only listening differs between the two waits. No accept is
  // needed, as the system completes connections for a listening socket.
  ASSERT_EQ(::listen(fd, 1), 0);
  EXPECT_TRUE(wait_for_server("127.0.0.1", port, quick));
  ::close(fd);
}

TEST(StartupFailureText, HeadlineEmptyLineThenKindMessageAndStep) {
  std::string text =
      startup_failure_text(std::invalid_argument("bad folder"), "loading the service");
  // Only the headline is tied to a place, the start; kind, message and step are looked up anywhere
  // in the text.
  EXPECT_EQ(text.rfind("Quorlin startup failed.\n\n", 0), 0u);
  EXPECT_NE(text.find("std::invalid_argument: bad folder"), std::string::npos);
  EXPECT_NE(text.find("loading the service"), std::string::npos);
}

// The limit counts characters: "起動失敗" is 12 bytes, and a limit of 2 keeps the first 6. Cutting by
// bytes would split a character.
TEST(TruncateUtf8, CountsCharactersNotBytes) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"abcdef", 3, "abc"}, {"abc", 3, "abc"}, {"ab", 3, "ab"}, {"起動失敗", 2, "起動"},
      {"a起b", 2, "a起"},   {"", 0, ""},       {"x", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_utf8(c.text, c.limit), c.expected) << c.text;
}

}  // namespace
}  // namespace quorlin::shell
