/*
 * Tests the recovery copy of an unsaved document, once over HTTP against a running service and
 * once by calling the recovery functions directly on files the test plants. Both routes share one
 * context on a temporary data folder, so the HTTP test can also check the disk.
 */
#include "backend/document/recovery.h"
#include "common/file_io.h"
#include "test_service.h"

#include <gtest/gtest.h>

namespace quorlin::backend {
namespace {

namespace fs = std::filesystem;
using testing::RunningService;
using testing::TempDir;

class RecoveryTest : public ::testing::Test {
 protected:
  // Must stay declared before ctx, whose initializer reads data.path: members are built in
  // declaration order.
  TempDir data{"recovery"};
  ServiceContext ctx = testing::make_test_context(data.path);
};

// Through the service: nothing at first, the copy once written, nothing after clearing;
// the user's projects folder is never touched.
TEST_F(RecoveryTest, WriteReadClearOverHttp) {
  RunningService service(ctx);
  auto client = service.client();
  auto empty = client.Get("/api/recovery");
  ASSERT_TRUE(empty);
  EXPECT_EQ(Json::parse(empty->body).dump(), R"({"ok":true,"found":false})");
  const std::string doc =
      R"({"layers":[{"id":"Cut","name":"カット","operation":"cut"}],"entities":[{"id":"e","type":"circle","r":1.0,"maker":"x"}]})";
  auto written =
      client.Post("/api/recovery", R"({"filename":"木製コースター.tresk","document":)" + doc + "}",
                  "application/json");
  ASSERT_TRUE(written);
  ASSERT_EQ(written->status, 200) << written->body;
  auto read = client.Get("/api/recovery");
  ASSERT_TRUE(read);
  Json reply = Json::parse(read->body);
  EXPECT_EQ(reply["found"], true);
  EXPECT_EQ(reply["filename"], "木製コースター.tresk");
  // Both sides are parsed and dumped again, so spacing can't matter, while the unknown "maker" key
  // must survive.
  EXPECT_EQ(reply["document"].dump(), Json::parse(doc).dump());
  EXPECT_TRUE(fs::is_empty(ctx.paths.projects_dir));
  auto refused = client.Post("/api/recovery", R"({"filename":"x"})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  ASSERT_TRUE(client.Post("/api/recovery/clear", "{}", "application/json"));
  EXPECT_FALSE(fs::exists(recovery_file(ctx)));
  EXPECT_EQ(Json::parse(client.Get("/api/recovery")->body)["found"], false);
}

TEST_F(RecoveryTest, BrokenCopyOffersNothing) {
  fs::create_directories(recovery_file(ctx).parent_path());
  // In turn: JSON cut off midway, a top-level array, a document that is an array, and no document
  // at all.
  for (const char* text : {"{\"document\":", "[]", R"({"document":[1]})", R"({"filename":"a"})"}) {
    SCOPED_TRACE(text);
    common::write_file_atomic(recovery_file(ctx), text);
    EXPECT_EQ(read_recovery(ctx).dump(), R"({"ok":true,"found":false})");
  }
  // A bad filename alone doesn't discard the copy: the number 7 gives way to the default name.
  common::write_file_atomic(recovery_file(ctx), R"({"document":{"entities":[]},"filename":7})");
  EXPECT_EQ(read_recovery(ctx)["filename"], "untitled.tresk");
  EXPECT_EQ(clear_recovery(ctx).dump(), R"({"ok":true})");
  // Clearing again with the copy already gone still succeeds.
  EXPECT_EQ(clear_recovery(ctx).dump(), R"({"ok":true})");
}

}  // namespace
}  // namespace quorlin::backend
