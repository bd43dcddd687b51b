/*
 * Drives WebviewApi with callbacks that record or throw in place of a real browser and window.
 * Direct calls check which JSON values open_external hands to the browser callback, while the
 * message test feeds raw text to handle_message and compares what both callbacks recorded. A
 * failing browser callback must be swallowed, but a failing close callback must end the process.
 */
#include "run_tresk/bridge.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quorlin::shell {
namespace {

using common::Json;

// The callbacks capture this, so use a Recorder where it was built: a copy's api would still write
// to the first object's fields.
struct Recorder {
  std::vector<std::string> opened;
  int closes = 0;
  WebviewApi api{[this](const std::string& url) { opened.push_back(url); }, [this] { ++closes; }};
};

TEST(OpenExternal, OnlyHttpAndHttpsStringsReachTheBrowser) {
  struct Case {
    Json value;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/help", true},
      {"http://example.com", true},
      {"http://", true},
      {"HTTP://example.com", false},
      {"Https://example.com", false},
      {"mailto:someone@example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {" https://example.com", false},
      {"", false},
      {42, false},
      {nullptr, false},
      {Json::array({"https://example.com"}), false},
      {Json::object({{"url", "https://example.com"}}), false},
  };
  for (const auto& c : cases) {
    Recorder r;
    EXPECT_NO_THROW(r.api.open_external(c.value));
    EXPECT_EQ(r.opened.size(), c.opens ? 1u : 0u) << c.value.dump();
    if (c.opens) {
      EXPECT_EQ(r.opened[0], c.value.get<std::string>());
    }
  }
}

TEST(OpenExternal, BrowserFailureIsNotPassedToThePage) {
  WebviewApi api([](const std::string&) { throw std::runtime_error("no browser"); }, [] {});
  EXPECT_NO_THROW(api.open_external("https://example.com"));
}

TEST(HandleMessage, DispatchesThePagesMessages) {
  struct Case {
    std::string message;
    std::vector<std::string> opened;
    int closes;
  };
  const Case cases[] = {
      {R"({"op":"open_external","arg":"https://a.example"})", {"https://a.example"}, 0},
      {R"({"op":"open_external","arg":"ftp://a.example"})", {}, 0},
      {R"({"op":"open_external","arg":7})", {}, 0},
      {R"({"op":"open_external"})", {}, 0},
      {R"({"op":"close_app"})", {}, 1},
      {R"({"op":"something_else"})", {}, 0},
      {R"(["close_app"])", {}, 0},
      {"not json", {}, 0},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.api.handle_message(c.message);
    EXPECT_EQ(r.opened, c.opened) << c.message;
    EXPECT_EQ(r.closes, c.closes) << c.message;
  }
}

TEST(CloseAppDeathTest, FailureToCloseEndsTheProcessWithStatusZero) {
  WebviewApi api([](const std::string&) {}, [] { throw std::runtime_error("window gone"); });
  // close_app exits here, so the macro runs it in a child process and the test runner survives.
  EXPECT_EXIT(api.close_app(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorlin::shell
