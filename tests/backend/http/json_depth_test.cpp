// One ladder of nesting depths over every place the service reads JSON it did not write:
// request bodies, .tresk files opened and imported, settings files, plug-in calls and
// plug-in replies.  Up to the bound the value passes unchanged; past it the route refuses
// with its usual status and the service keeps answering.
#include "common/file_io.h"
#include "common/json_text.h"
#include "test_service.h"

#include <gtest/gtest.h>

namespace quorlin::backend {
namespace {

using common::Json;
using common::kMaxJsonDepth;
using testing::RunningService;
using testing::TempDir;

constexpr const char* kTooDeep = "JSON nesting is deeper than 512 levels";

struct Rung {
  int depth;  // nesting of the whole text read at the entry point
  bool accepted;
};
constexpr Rung kLadder[] = {
    {10, true}, {kMaxJsonDepth, true}, {kMaxJsonDepth + 1, false}, {50000, false}};

// Arrays and objects alternating, `levels` deep, around the number 1.
std::string nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += i % 2 == 0 ? "[" : "{\"k\":";
  text += "1";
  for (int i = levels - 1; i >= 0; --i) text += i % 2 == 0 ? "]" : "}";
  return text;
}

// A document object whose "deep" member makes the whole text `depth` levels deep.
std::string document_text(int depth) { return "{\"deep\":" + nested(depth - 1) + "}"; }

class JsonDepthTest : public ::testing::Test {
 protected:
  TempDir data{"json_depth"};
  TempDir resources{"json_depth_res"};

  void SetUp() override {
    fs::create_directories(resources.path / "frontend");
    fs::create_directories(resources.path / "settings");
    fs::create_directories(resources.path / "plugins_py");
    common::write_file_atomic(resources.path / "frontend" / "index.html", "<html></html>");
  }
  ServiceContext context() {
    return testing::make_test_context(data.path, nullptr, resources.path);
  }

  static void expect_alive(httplib::Client& client) {
    auto health = client.Get("/api/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
  }
};

TEST_F(JsonDepthTest, BodiesDocumentsAndSettingsRefuseNestingPastTheBound) {
  const ServiceContext ctx = context();
  for (const Rung& rung : kLadder) {
    common::write_file_atomic(
        resources.path / "settings" / ("deep" + std::to_string(rung.depth) + ".json"),
        document_text(rung.depth));
    common::write_file_atomic(
        data.path / "projects" / ("deep" + std::to_string(rung.depth) + ".tresk"),
        document_text(rung.depth));
  }
  RunningService service(ctx);
  auto client = service.client();
  auto settings = client.Get("/api/settings");
  ASSERT_TRUE(settings);
  // Replies wrap the values one level deeper than the bound; read them without it.
  const Json settings_reply = Json::parse(settings->body);

  for (const Rung& rung : kLadder) {
    SCOPED_TRACE("depth " + std::to_string(rung.depth));
    const std::string name = "deep" + std::to_string(rung.depth);
    const std::string text = document_text(rung.depth);

    // Request body: {"filename", "document"} adds one level around the document.
    auto saved = client.Post(
        "/api/save",
        "{\"filename\":\"body" + name + "\",\"document\":" + document_text(rung.depth - 1) + "}",
        "application/json");
    ASSERT_TRUE(saved);
    const fs::path saved_file = data.path / "projects" / ("body" + name + ".tresk");
    if (rung.accepted) {
      EXPECT_EQ(saved->status, 200) << saved->body.substr(0, 200);
      EXPECT_TRUE(common::parse_json_text(common::read_file_bytes(saved_file))["deep"] ==
                  common::parse_json_text(document_text(rung.depth - 1))["deep"]);
    } else {
      EXPECT_EQ(saved->status, 422);
      EXPECT_EQ(saved->body, std::string("{\"detail\":\"JSON decode error: ") + kTooDeep + "\"}");
      EXPECT_FALSE(fs::exists(saved_file));
    }

    // A .tresk in the projects folder, opened.
    auto opened = client.Get("/api/open/" + name + ".tresk");
    ASSERT_TRUE(opened);
    if (rung.accepted) {
      ASSERT_EQ(opened->status, 200);
      EXPECT_TRUE(Json::parse(opened->body)["document"] == common::parse_json_text(text));
    } else {
      // The reply of any project file that can't be read as a document.
      EXPECT_EQ(opened->status, 500);
      EXPECT_EQ(opened->body, R"({"detail":"Internal Server Error"})");
    }

    // A .tresk picked for import.
    auto imported = client.Post("/api/import-file",
                                httplib::MultipartFormDataItems{
                                    {"file", text, name + ".tresk", "application/octet-stream"}});
    ASSERT_TRUE(imported);
    if (rung.accepted) {
      ASSERT_EQ(imported->status, 200);
      EXPECT_TRUE(Json::parse(imported->body)["document"]["deep"] ==
                  common::parse_json_text(text)["deep"]);
    } else {
      EXPECT_EQ(imported->status, 400);
      EXPECT_EQ(imported->body, std::string("{\"detail\":\"Import failed: ") + kTooDeep + "\"}");
    }

    // A settings file: listed with its error instead of its content.
    if (rung.accepted)
      EXPECT_TRUE(settings_reply[name] == common::parse_json_text(text));
    else
      EXPECT_EQ(settings_reply[name], (Json{{"error", kTooDeep}}));
    expect_alive(client);
  }
}

// The plug-in used by both plug-in ladders: "measure" reports how deep its payload is,
// walking it without recursion; "build" answers with a value nested as deep as asked (the
// reply object is one more level).
void write_depth_plugins(const fs::path& plugins) {
  common::write_file_atomic(
      plugins / "measure.py",
      "def run(p):\n"
      "    depth, level = 0, [(p, 1)]\n"
      "    while level:\n"
      "        v, d = level.pop()\n"
      "        if isinstance(v, (list, dict)):\n"
      "            depth = max(depth, d)\n"
      "            level.extend((x, d + 1) for x in (v.values() if isinstance(v, dict) else v))\n"
      "    return {'depth': depth}\n");
  common::write_file_atomic(plugins / "build.py",
                            "def run(p):\n"
                            "    v = 1\n"
                            "    for _ in range(p['levels']):\n"
                            "        v = [v]\n"
                            "    return {'v': v}\n");
}

// Plug-in calls carry the request body into Python: past the bound the body is refused
// before any conversion.
TEST_F(JsonDepthTest, PluginCallsRefuseNestingPastTheBound) {
  write_depth_plugins(resources.path / "plugins_py");
  RunningService service(context());
  auto client = service.client();
  for (const Rung& rung : kLadder) {
    SCOPED_TRACE("depth " + std::to_string(rung.depth));
    auto call = client.Post("/api/plugins-py/measure/run", "{\"a\":" + nested(rung.depth - 1) + "}",
                            "application/json");
    ASSERT_TRUE(call);
    if (rung.accepted) {
      EXPECT_EQ(call->status, 200);
      EXPECT_EQ(call->body, "{\"depth\":" + std::to_string(rung.depth) + "}");
    } else {
      EXPECT_EQ(call->status, 422);
      EXPECT_EQ(call->body, std::string("{\"detail\":\"JSON decode error: ") + kTooDeep + "\"}");
    }
    expect_alive(client);
  }
}

// Plug-in replies come back from Python objects and hold to the same bound: up to it the
// value passes, past it the call is the plug-in's failure.
TEST_F(JsonDepthTest, PluginRepliesRefuseNestingPastTheBound) {
  write_depth_plugins(resources.path / "plugins_py");
  RunningService service(context());
  auto client = service.client();
  for (const Rung& rung : kLadder) {
    SCOPED_TRACE("depth " + std::to_string(rung.depth));
    auto reply =
        client.Post("/api/plugins-py/build/run",
                    "{\"levels\":" + std::to_string(rung.depth - 1) + "}", "application/json");
    ASSERT_TRUE(reply);
    if (rung.accepted) {
      EXPECT_EQ(reply->status, 200) << reply->body.substr(0, 200);
      EXPECT_EQ(reply->body.size(), std::string("{\"v\":}").size() + 2 * (rung.depth - 1) + 1);
    } else {
      EXPECT_EQ(reply->status, 500);
      EXPECT_EQ(reply->body.find("{\"v\""), std::string::npos);
    }
    expect_alive(client);
  }
}

}  // namespace
}  // namespace quorlin::backend
