/*
 * Writes small Python plug-ins into a temporary resources folder, runs them over HTTP and checks
 * the listing, the exact replies, the error statuses and what happens while plug-ins block. A test
 * first writes its sources with plugin(), then starts a service on context(), which points at the
 * same folder. The blocking tests steer their plug-ins through files: a call creates
 * started_<name> once it is running and returns when a file named go appears. That lets a test
 * wait for a known state instead of guessing with sleeps.
 */
#include "backend/plugins/plugin_pool.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "test_service.h"

#include <gtest/gtest.h>

#include <future>

namespace quorlin::backend {
namespace {

using common::Json;
using testing::RunningService;
using testing::TempDir;

class PluginRoutesTest : public ::testing::Test {
 protected:
  TempDir data{"plugin_routes"};
  TempDir resources{"plugin_res"};
  fs::path plugins() const { return resources.path / "plugins_py"; }

  void SetUp() override {
    fs::create_directories(plugins());
    fs::create_directories(resources.path / "frontend");
    common::write_file_atomic(resources.path / "frontend" / "index.html", "<html></html>");
  }
  void plugin(const std::string& file, const std::string& source) {
    common::write_file_atomic(plugins() / file, source);
  }
  ServiceContext context() {
    return testing::make_test_context(data.path, nullptr, resources.path);
  }
};

TEST_F(PluginRoutesTest, ListingAndRunningOverHttp) {
  plugin("b.py", "PLUGIN_META = {'name': 'Bee'}\ndef run(p):\n    return {'got': p, 'n': 1.0}\n");
  // The unclosed parenthesis makes this a syntax error. Such a plug-in is still listed, with an
  // error member, and does not hide the others.
  plugin("a.py", "def run(p:\n");
  plugin("raises.py", "def run(p):\n    raise ValueError('secret detail')\n");
  plugin("norun.py", "X = 1\n");
  plugin("listy.py", "def run(p):\n    return []\n");
  RunningService service(context());
  auto client = service.client();

  auto listing = client.Get("/api/plugins-py");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 200);
  Json plugins = common::parse_json_text(listing->body)["plugins"];
  ASSERT_EQ(plugins.size(), 5u);
  EXPECT_EQ(plugins[0]["id"], "a");
  EXPECT_TRUE(plugins[0].contains("error"));
  // Comparing the text also fixes the order of the members. A description absent from PLUGIN_META
  // comes out as an empty string.
  EXPECT_EQ(common::dump_json_compact(plugins[1]), R"({"id":"b","name":"Bee","description":""})");

  struct Case {
    std::string path;
    std::string body;
    int status;
    std::string reply;
  };
  // Plug-in b returns its payload under "got", so the first case checks the way into Python and
  // back: 1 stays an integer, 1.0 keeps its decimal and the non-ASCII character is not escaped.
  // "b.py" and "%20b", which is b after a space, both reach plug-in b.
  const Case cases[] = {
      {"/api/plugins-py/b/run", R"({"x":[1,2.5],"k":"図"})", 200,
       R"({"got":{"x":[1,2.5],"k":"図"},"n":1.0})"},
      {"/api/plugins-py/b.py/run", "{}", 200, R"({"got":{},"n":1.0})"},
      {"/api/plugins-py/%20b/run", "{}", 200, R"({"got":{},"n":1.0})"},
      {"/api/plugins-py/zzz/run", "{}", 404, R"({"detail":"Plugin not found"})"},
      {"/api/plugins-py/norun/run", "{}", 400,
       R"({"detail":"Plugin has no run(payload) function"})"},
      {"/api/plugins-py/listy/run", "{}", 400, R"({"detail":"Plugin must return dict"})"},
  };
  for (const auto& c : cases) {
    auto res = client.Post(c.path, c.body, "application/json");
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->body, c.reply) << c.path;
  }

  ::testing::internal::CaptureStderr();
  auto failed = client.Post("/api/plugins-py/raises/run", "{}", "application/json");
  // Capture ends right after the one call. The exception's text has to show up on the service's
  // stderr and must be absent from the reply.
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->body.find("secret"), std::string::npos) << failed->body;
  EXPECT_EQ(failed->body.find("Traceback"), std::string::npos) << failed->body;
  EXPECT_NE(err.find("ValueError: secret detail"), std::string::npos);

  // An array, a string and text that is no JSON at all are refused alike: a payload has to be an
  // object.
  for (const char* body : {"[1]", "\"x\"", "not json"}) {
    auto refused = client.Post("/api/plugins-py/b/run", body, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 422) << body;
  }
}

TEST_F(PluginRoutesTest, SlowPluginsHoldOnlyTheirOwnRequests) {
  // Each call says it started, then waits until the test lets it go.
  plugin("waits.py",
         "import os, time\n"
         "def run(p):\n"
         "    folder = p['folder']\n"
         "    open(os.path.join(folder, 'started_' + p['name']), 'w').close()\n"
         "    while not os.path.exists(os.path.join(folder, 'go')):\n"
         "        time.sleep(0.01)\n"
         "    return {'name': p['name']}\n");
  RunningService service(context());
  TempDir signals("plugin_signals");
  // Packs the outcome into one number: status times 1000, plus 1 if the reply carries this call's
  // own name. 200001 is a 200 with the right name, 200000 a 200 with another body, and -1 means no
  // response.
  auto call = [&](const std::string& name) {
    auto client = service.client();
    Json body{{"folder", signals.path.string()}, {"name", name}};
    auto res = client.Post("/api/plugins-py/waits/run", body.dump(), "application/json");
    return res ? res->status * 1000 + (res->body == R"({"name":")" + name + "\"}" ? 1 : 0) : -1;
  };
  // std::launch::async is needed: under the default policy the call could be deferred until get(),
  // and the loop below would wait forever for its started file.
  auto first = std::async(std::launch::async, call, "one");
  auto second = std::async(std::launch::async, call, "two");
  // Both plug-ins run at the same time...
  while (!fs::exists(signals.path / "started_one") || !fs::exists(signals.path / "started_two"))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // ...while other routes, the plug-in listing included, still answer.
  auto client = service.client();
  auto health = client.Get("/api/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  auto listing = client.Get("/api/plugins-py");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 200);
  // A timeout on a zero wait means the call has not finished, so the answers above really came
  // while both plug-ins were blocked.
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  common::write_file_atomic(signals.path / "go", "");
  EXPECT_EQ(first.get(), 200001);
  EXPECT_EQ(second.get(), 200001);
}

// Plug-ins that can't be stopped (a loop catching every exception around a sleep) hold their
// plug-in threads, never the service's: with more of them posted than the service has request
// threads, health, save and open still answer, and calls beyond the plug-in threads' queue are
// refused at once.
TEST_F(PluginRoutesTest, BlockingPluginsNeverTakeTheRequestThreads) {
  // Catching BaseException also swallows exceptions such as KeyboardInterrupt and SystemExit, so
  // the loop ends when the go file exists and not through an exception raised in its try block.
  plugin("stubborn.py",
         "import os, time\n"
         "def run(p):\n"
         "    folder = p['folder']\n"
         "    open(os.path.join(folder, 'started_' + p['name']), 'w').close()\n"
         "    while not os.path.exists(os.path.join(folder, 'go')):\n"
         "        try:\n"
         "            time.sleep(0.01)\n"
         "        except BaseException:\n"
         "            pass\n"
         "    return {'name': p['name']}\n");
  RunningService service(context());
  TempDir signals("plugin_stubborn");
  // Must also stay above kPluginCallsWaiting, or no call would be left over to be refused.
  constexpr int kCalls = 10;  // more than the service's request threads
  // Lets the plug-ins end however the test ends, so that no call is left waiting.
  struct Release {
    fs::path go;
    ~Release() { common::write_file_atomic(go, ""); }
  };
  std::vector<std::future<int>> calls;
  // Declared after calls so that it is destroyed first. A future from std::async blocks in its
  // destructor until its call ends, so if an assertion leaves the test early, go has to be written
  // before the futures are destroyed.
  Release release{signals.path / "go"};
  for (int i = 0; i < kCalls; ++i) {
    // i is captured by value because the loop changes it while the threads run.
    calls.push_back(std::async(std::launch::async, [&, i] {
      auto client = service.client();
      Json body{{"folder", signals.path.string()}, {"name", std::to_string(i)}};
      auto res = client.Post("/api/plugins-py/stubborn/run", body.dump(), "application/json");
      return res ? res->status : -1;
    }));
  }
  // Counts by prefix, so the go file in the same folder is not taken for a started call.
  const auto started = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(signals.path))
      count += entry.path().filename().string().starts_with("started_") ? 1 : 0;
    return count;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (started() < kPluginThreads && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(started(), kPluginThreads);

  auto client = service.client();
  // Bounds the wait: a route starved by the plug-ins gives an empty result after 30 seconds
  // instead of hanging the test.
  client.set_read_timeout(30, 0);
  auto health = client.Get("/api/health");
  ASSERT_TRUE(health) << "health did not answer while plug-ins blocked";
  EXPECT_EQ(health->status, 200);
  auto saved =
      client.Post("/api/save", R"({"filename":"during","document":{}})", "application/json");
  ASSERT_TRUE(saved) << "save did not answer while plug-ins blocked";
  EXPECT_EQ(saved->status, 200);
  auto opened = client.Get("/api/open/during.tresk");
  ASSERT_TRUE(opened) << "open did not answer while plug-ins blocked";
  EXPECT_EQ(opened->status, 200);
  // The count has not grown in the meantime: the other calls were queued or refused, and none got
  // an extra thread.
  EXPECT_EQ(started(), kPluginThreads);

  // Has to come before the get() calls below, which would otherwise wait on plug-ins that never
  // return.
  common::write_file_atomic(signals.path / "go", "");
  int answered = 0;
  int busy = 0;
  for (auto& call : calls) {
    const int status = call.get();
    answered += status == 200 ? 1 : 0;
    busy += status == 503 ? 1 : 0;
  }
  // The limit includes the calls already running: kPluginThreads of them had started, and running
  // and queued calls together make kPluginCallsWaiting. If that limit were 6, the 10 calls would
  // give six 200s and four 503s.
  EXPECT_EQ(answered, kPluginCallsWaiting);
  EXPECT_EQ(busy, kCalls - kPluginCallsWaiting);
}

}  // namespace
}  // namespace quorlin::backend
