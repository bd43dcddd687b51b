// Plug-ins that never return: stopped at their time limit with a clear error, without
// holding up other plug-in calls, and without leaving anything behind on the thread.
#include "backend/domain_errors.h"
#include "backend/plugins/plugins.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace quorlin::backend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PluginTimeLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quorlin_plugin_limit_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write("echo.py", "def run(payload):\n    return {'echo': payload}\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& source) {
    std::ofstream(dir_ / name) << source;
  }

  // The refusal of a run, or none with "" when it returned normally.
  std::pair<std::optional<ErrorKind>, std::string> run_status(const std::string& id,
                                                              std::chrono::milliseconds limit) {
    try {
      run_py_plugin(dir_, id, Json::object(), limit);
      return {std::nullopt, ""};
    } catch (const DomainError& e) {
      return {e.kind(), e.what()};
    }
  }

  fs::path dir_;
};

TEST_F(PluginTimeLimitTest, EndlessPluginsAreStoppedWithAClearError) {
  struct Case {
    const char* name;
    const char* source;
  };
  const Case cases[] = {
      {"busy loop", "def run(payload):\n    while True:\n        pass\n"},
      {"sleeping loop",
       "import time\ndef run(payload):\n    while True:\n        time.sleep(0.02)\n"},
      {"loop that swallows Exception",
       "def run(payload):\n    while True:\n        try:\n            sum(range(1000))\n"
       "        except Exception:\n            pass\n"},
      {"bare except once, then loops on",
       "def run(payload):\n    try:\n        while True:\n            pass\n    except:\n"
       "        pass\n    while True:\n        pass\n"},
      {"endless top-level code", "while True:\n    pass\n"},
  };
  for (const auto& c : cases) {
    write("endless.py", c.source);
    auto [refusal, text] = run_status("endless", 300ms);
    EXPECT_EQ(refusal, ErrorKind::plugin_timed_out) << c.name;
    EXPECT_EQ(text, "Plugin timed out after 1 s") << c.name;
    // Nothing of the stopped run is left pending on this thread.
    EXPECT_EQ(run_py_plugin(dir_, "echo", Json{{"n", 1}}), (Json{{"echo", {{"n", 1}}}})) << c.name;
  }
}

TEST_F(PluginTimeLimitTest, RunsThatEndNearTheLimitNeverLeakTheStopIntoTheNextCall) {
  // Work of about the limit's length: some runs finish, some are stopped.  Either way the
  // reply is whole or the stop is the time-out error, and the call after each is unaffected.
  write("near.py",
        "import time\ndef run(payload):\n    end = time.monotonic() + payload['s']\n"
        "    while time.monotonic() < end:\n        pass\n    return {'done': True}\n");
  for (int i = 0; i < 30; ++i) {
    try {
      Json reply = run_py_plugin(dir_, "near", Json{{"s", 0.015 + 0.001 * (i % 10)}}, 20ms);
      EXPECT_EQ(reply, (Json{{"done", true}})) << i;
    } catch (const DomainError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::plugin_timed_out) << i;
      EXPECT_STREQ(e.what(), "Plugin timed out after 1 s") << i;
    }
    ASSERT_EQ(run_py_plugin(dir_, "echo", Json{{"i", i}}), (Json{{"echo", {{"i", i}}}}));
  }
}

// Waits until file exists; false when a minute passed without it.
bool wait_for_file(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST_F(PluginTimeLimitTest, OtherCallsRunWhileAPluginSpins) {
  // The spinner says it started, then keeps the interpreter busy until the test lets it go.
  write("spin.py",
        "import os\ndef run(payload):\n    open(payload['started'], 'w').close()\n"
        "    while not os.path.exists(payload['go']):\n        pass\n    return {'spun': True}\n");
  const Json spin_payload{{"started", (dir_ / "started").string()}, {"go", (dir_ / "go").string()}};
  std::atomic<bool> spin_over{false};
  Json spin_reply;
  std::thread spinner([&] {
    spin_reply = run_py_plugin(dir_, "spin", spin_payload);
    spin_over = true;
  });
  ASSERT_TRUE(wait_for_file(dir_ / "started")) << "the spinning plug-in never started";
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(run_py_plugin(dir_, "echo", Json{{"i", i}}), (Json{{"echo", {{"i", i}}}}));
  EXPECT_FALSE(spin_over.load()) << "the spinner ended before it was let go";
  std::ofstream(dir_ / "go").close();
  spinner.join();
  EXPECT_EQ(spin_reply, (Json{{"spun", true}}));
}

// A call's limit counts only its own work: a plug-in that waited for the interpreter while
// another held it (in a long call into C) is not stopped for that wait.
TEST_F(PluginTimeLimitTest, WaitingForTheInterpreterIsNotChargedToTheWaitingCall) {
  // usleep called through PyDLL keeps the interpreter lock for its whole 3 s.
  write("hog.py",
        "import ctypes\ndef run(payload):\n    open(payload['started'], 'w').close()\n"
        "    ctypes.PyDLL(None).usleep(3000000)\n    return {'hogged': True}\n");
  // A tenth of its limit of Python work once it has the interpreter.
  write("brief.py",
        "import time\ndef run(payload):\n    end = time.monotonic() + 0.1\n"
        "    while time.monotonic() < end:\n        pass\n    return {'brief': True}\n");
  Json hog_reply;
  std::thread hog([&] {
    hog_reply = run_py_plugin(dir_, "hog", Json{{"started", (dir_ / "started").string()}});
  });
  ASSERT_TRUE(wait_for_file(dir_ / "started")) << "the hog never started";
  EXPECT_EQ(run_status("brief", 1000ms),
            (std::pair<std::optional<ErrorKind>, std::string>{std::nullopt, ""}));
  hog.join();
  EXPECT_EQ(hog_reply, (Json{{"hogged", true}}));
}

TEST_F(PluginTimeLimitTest, ListingMarksAPluginWhoseLoadingNeverEnds) {
  write("a_endless.py", "PLUGIN_META = {'name': 'never'}\nwhile True:\n    pass\n");
  write("b_fine.py", "PLUGIN_META = {'name': 'Fine'}\n");
  Json listing = list_py_plugins(dir_, 200ms);
  ASSERT_EQ(listing["plugins"].size(), 3u);
  const Json& endless = listing["plugins"][0];
  EXPECT_EQ(endless["id"], "a_endless");
  EXPECT_EQ(endless["name"], "a_endless");
  EXPECT_EQ(endless["error"], "Plugin timed out after 1 s");
  EXPECT_EQ(listing["plugins"][1]["name"], "Fine");
  EXPECT_FALSE(listing["plugins"][1].contains("error"));
  EXPECT_EQ(listing["plugins"][2]["id"], "echo");
}

}  // namespace
}  // namespace quorlin::backend
