// Counting a trace's result against the bounds of a usable drawing.
#include "image_trace/result_limits.h"

#include "image_trace/engine.h"
#include "image_trace/engine_centerline.h"
#include "image_trace/engine_color.h"

#include <string>
#include <vector>

namespace quorlin::image_trace {

namespace {

// Counts the paths and points of a finished trace and throws when they pass the given limits. Each
// check_result_size overload fills a fresh Tally from its own result type and hands it to check,
// which holds the one comparison and builds the message. The reply's size is estimated from the
// two counts, so nothing has to be serialised to find it. The results are only read.
struct Tally {
  std::int64_t paths = 0;
  std::int64_t points = 0;
};

// Adds to the tally without resetting it, so the colour overload can call it once per layer and
// get the sum. A shape with two holes counts as three paths.
void add_shapes(const std::vector<Shape>& shapes, Tally& tally) {
  for (const Shape& shape : shapes) {
    tally.paths += 1 + static_cast<std::int64_t>(shape.holes.size());
    tally.points += static_cast<std::int64_t>(shape.outer.points.size());
    for (const Loop& hole : shape.holes)
      tally.points += static_cast<std::int64_t>(hole.points.size());
  }
}

// Rounds up, so that an estimate just over a whole-megabyte limit does not print as the limit
// itself: 100,000,001 bytes gives 101, while 100,000,000 gives 100.
std::string megabytes(std::int64_t bytes) { return std::to_string((bytes + 999'999) / 1'000'000); }

// what: the kind of path in the message; remedy: the settings that give fewer of them.
void check(const Tally& tally, const TraceResultLimits& limits, const char* what,
           const char* remedy) {
  // With 300,000 paths and 3,000,000 points this is 36,000,000 + 60,000,000 = 96,000,000 bytes,
  // which the default limits let through. Both bounds are inclusive.
  std::int64_t reply_bytes = tally.paths * kReplyBytesPerPath + tally.points * kReplyBytesPerPoint;
  if (tally.paths <= limits.max_paths && reply_bytes <= limits.max_reply_bytes) return;
  throw TraceResultTooLarge("the trace gave " + std::to_string(tally.paths) + " " + what +
                            " with " + std::to_string(tally.points) + " points, a reply of about " +
                            megabytes(reply_bytes) + " MB, more than a drawing can use (at most " +
                            std::to_string(limits.max_paths) + " paths and " +
                            megabytes(limits.max_reply_bytes) + " MB): " + remedy);
}

constexpr const char* kFilledRemedy =
    "raise the noise removal (denoise_min_pixels), move the threshold, or turn on the photo "
    "preprocessing";

}  // namespace

void check_result_size(const TraceResult& result, const TraceResultLimits& limits) {
  Tally tally;
  add_shapes(result.shapes, tally);
  check(tally, limits, "outlines and holes", kFilledRemedy);
}

void check_result_size(const ColorTraceResult& result, const TraceResultLimits& limits) {
  Tally tally;
  for (const ColorLayerResult& layer : result.layers) add_shapes(layer.shapes, tally);
  check(tally, limits, "outlines and holes", kFilledRemedy);
}

void check_result_size(const TraceCenterlineResult& result, const TraceResultLimits& limits) {
  Tally tally;
  for (const CenterlinePath& path : result.paths) {
    ++tally.paths;
    tally.points += static_cast<std::int64_t>(path.points.size());
  }
  check(tally, limits, "strokes",
        "raise the noise removal (denoise_min_pixels) or the shortest branch kept "
        "(centerline_min_branch_length_px), move the threshold, or "
        "turn on the photo preprocessing");
}

}  // namespace quorlin::image_trace
