/*
 * Sends six circles to the nest route of a running service and checks that they are placed on the
 * sheet, that bad options are refused by name, and that a long run can be stopped from outside.
 * Requests go through the fixture's post(), which makes a client per call, so the cancel test can
 * post from two threads at once. There the run_id in the nest body is what ties the cancel
 * requests to the run.
 */
#include "common/json_text.h"
#include "test_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quorlin::backend {
namespace {

using common::Json;
using testing::make_test_context;
using testing::RunningService;
using testing::TempDir;

Json J(const std::string& text) { return common::parse_json_text(text); }

// Discs of 37 mm that never fill a sheet, so the search runs its whole budget.
Json discs() {
  Json doc = J(R"({"layers": [{"id": "cut", "name": "Cut"}], "entities": []})");
  // Radii grow from 18.5 to 23.5 mm with centres 50 mm apart. The two largest neighbours need 22.5
  // + 23.5 = 46 mm, so no discs overlap in the source drawing.
  for (int i = 0; i < 6; ++i)
    doc["entities"].push_back({{"id", "d" + std::to_string(i)},
                               {"type", "circle"},
                               {"layer", "cut"},
                               {"cx", 50 * i},
                               {"cy", 0},
                               {"r", 18.5 + i}});
  return doc;
}

class NestRouteTest : public ::testing::Test {
 protected:
  TempDir data{"nest_route"};
  RunningService service{make_test_context(data.path)};

  httplib::Result post(const std::string& route, const Json& body) {
    return service.client().Post(route, common::dump_json_compact(body), "application/json");
  }
};

TEST_F(NestRouteTest, NestsOntoTheSheetAndReports) {
  Json body = {{"document", discs()},
               {"options", {{"sheet_width_mm", 200}, {"sheet_height_mm", 100}, {"seconds", 0.2}}}};
  auto res = post("/api/nest", body);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  Json reply = J(res->body);
  EXPECT_EQ(reply["report"]["placed"], 6);
  EXPECT_EQ(reply["document"]["paper"]["width"], 200.0);
  for (const Json& e : reply["document"]["entities"]) {
    double cx = e["cx"].get<double>(), r = e["r"].get<double>();
    // The tolerance lets a disc that touches the sheet's left edge pass despite rounding.
    EXPECT_GE(cx - r, -1e-6);
  }
}

TEST_F(NestRouteTest, BadOptionsAreRefusedNamingTheField) {
  auto res = post("/api/nest", {{"document", discs()}, {"options", {{"sheet_width_mm", 0}}}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 422);
  EXPECT_NE(res->body.find("sheet_width_mm"), std::string::npos) << res->body;
  auto unknown = post("/api/nest", {{"document", discs()}, {"options", {{"sheet", 1}}}});
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 422);
  EXPECT_NE(unknown->body.find("unknown option: sheet"), std::string::npos) << unknown->body;
}

TEST_F(NestRouteTest, TheCancelRouteStopsARun) {
  // The budget of 60 seconds is twice the limit asserted at the end, so a run that ignored the
  // cancel could not pass by finishing early.
  Json body = {{"document", discs()},
               {"run_id", "nest-1"},
               {"options", {{"sheet_width_mm", 90}, {"sheet_height_mm", 90}, {"seconds", 60}}}};
  // A plain int is enough here: the thread writes it before it ends and the test reads it after
  // join(). The flag done is polled while the thread runs and so has to be atomic.
  int status = 0;
  std::atomic<bool> done{false};
  auto started = std::chrono::steady_clock::now();
  std::thread run([&] {
    auto res = post("/api/nest", body);
    status = res ? res->status : -1;
    done = true;
  });
  // A cancel before the run starts stops it as soon as it starts; keep cancelling until it ends.
  while (!done && std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
    // Nest runs are cancelled through the image-trace route, by run_id. It is expected to answer
    // 200 even when the run has not started yet.
    auto res = post("/api/image-trace/cancel", {{"run_id", "nest-1"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  run.join();
  EXPECT_EQ(status, 409);
  // Uncancelled, the run would spend its whole minute.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

}  // namespace
}  // namespace quorlin::backend
