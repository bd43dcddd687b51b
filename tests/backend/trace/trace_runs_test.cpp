#include "backend/trace/trace_runs.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlin::backend {
namespace {

TEST(TraceRuns, CancelStopsARunInFlightOrAsItStarts) {
  TraceRuns runs;
  auto in_flight = runs.start("page-1");
  EXPECT_FALSE(in_flight->load());
  EXPECT_TRUE(runs.cancel("page-1"));
  EXPECT_TRUE(in_flight->load());
  runs.finish("page-1");

  // Cancelled before it starts: the run starts stopped, once; other ids are not touched.
  EXPECT_FALSE(runs.cancel("page-2"));
  EXPECT_FALSE(runs.start("page-3")->load());
  EXPECT_TRUE(runs.start("page-2")->load());
  runs.finish("page-2");
  EXPECT_FALSE(runs.start("page-2")->load());
  runs.finish("page-2");

  // A run without an id can't be named, so it can't be cancelled.
  EXPECT_FALSE(runs.cancel(""));
  EXPECT_FALSE(runs.start("")->load());
}

TEST(TraceRuns, EarlyCancelsAreBoundedOldestForgottenFirst) {
  TraceRuns runs;
  const std::size_t kept = TraceRuns::kEarlyCancelsKept;
  for (std::size_t i = 0; i <= kept; ++i) runs.cancel("run-" + std::to_string(i));
  // Cancelling an id twice keeps one entry.
  runs.cancel("run-" + std::to_string(kept));
  EXPECT_FALSE(runs.start("run-0")->load());
  EXPECT_TRUE(runs.start("run-1")->load());
  EXPECT_TRUE(runs.start("run-" + std::to_string(kept))->load());
}

}  // namespace
}  // namespace quorlin::backend
