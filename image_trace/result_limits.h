// Bounds of a trace's result: a photo of noise traced as it is gives millions of paths and a
// reply of gigabytes that the editor would then have to parse.  After the pipeline and before
// the metrics, previews and the reply, the paths and points of the result are counted; past a
// bound no drawing can use, the trace stops with a message saying what to change.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace quorlin::image_trace {

struct TraceResult;
struct ColorTraceResult;
struct TraceCenterlineResult;

// About what a drawing can still be edited and cut with: a million separate paths, and a
// reply of 100 MB, estimated from the counts (an entity's members and its share of the SVG
// take about 120 bytes, a point about 20).
inline constexpr std::int64_t kMaxResultPaths = 1'000'000;
inline constexpr std::int64_t kMaxResultReplyBytes = 100'000'000;
inline constexpr std::int64_t kReplyBytesPerPath = 120;
inline constexpr std::int64_t kReplyBytesPerPoint = 20;

struct TraceResultLimits {
  std::int64_t max_paths = kMaxResultPaths;
  std::int64_t max_reply_bytes = kMaxResultReplyBytes;
};

// Thrown when a result passes a bound; the message gives the counts and the settings to change.
class TraceResultTooLarge : public std::length_error {
 public:
  using std::length_error::length_error;
};

// Paths are outlines and holes (outline and colour traces) or strokes (centre lines).  Each
// throws TraceResultTooLarge when a count passes its bound.
void check_result_size(const TraceResult& result, const TraceResultLimits& limits = {});
void check_result_size(const ColorTraceResult& result, const TraceResultLimits& limits = {});
void check_result_size(const TraceCenterlineResult& result, const TraceResultLimits& limits = {});

}  // namespace quorlin::image_trace
