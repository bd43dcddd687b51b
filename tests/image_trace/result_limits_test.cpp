/*
 * Builds trace results with a known number of loops, holes or strokes, passes them to
 * check_result_size and judges them by the text of the exception. The limits are tiny, so a
 * handful of points reaches them. Outline and colour results must give the same text for the same
 * counts; centre lines have their own wording.
 */
#include "image_trace/result_limits.h"

#include "image_trace/engine.h"
#include "image_trace/engine_centerline.h"
#include "image_trace/engine_color.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlin::image_trace {
namespace {

// The points lie on one straight line, (0,0), (1,0), (2,0) and so on; only their number matters
// here.
Loop loop_of(int points) {
  Loop loop;
  for (int i = 0; i < points; ++i) loop.points.push_back({static_cast<double>(i), 0.0});
  return loop;
}

// shapes of one outer loop and holes_each holes, every loop of points_each points.
std::vector<Shape> shapes_of(int shapes, int holes_each, int points_each) {
  std::vector<Shape> out;
  for (int s = 0; s < shapes; ++s) {
    Shape shape;
    shape.outer = loop_of(points_each);
    for (int h = 0; h < holes_each; ++h) shape.holes.push_back(loop_of(points_each));
    out.push_back(shape);
  }
  return out;
}

// The message of check, or empty when it passes.
template <typename Result>
std::string refusal(const Result& result, const TraceResultLimits& limits) {
  // Only this exception type becomes text; another one escapes and fails the test.
  try {
    check_result_size(result, limits);
  } catch (const TraceResultTooLarge& e) {
    return e.what();
  }
  return "";
}

TEST(TraceResultLimits, EveryModeStopsPastEitherBoundAndSaysWhatToChange) {
  // 120 bytes a path and 20 a point: six paths of three points each are exactly 1080.
  const TraceResultLimits limits{6, 1080};
  struct Case {
    int shapes;
    int holes_each;
    int points_each;
    std::string message;  // empty: within the bounds
  };
  const std::string filled =
      ", a reply of about 1 MB, more than a drawing can use (at most 6 paths and 1 MB): raise "
      "the noise removal "
      "(denoise_min_pixels), move the threshold, or turn on the photo preprocessing";
  // Seven paths of two points break both bounds: 840 + 280 = 1120 bytes. Six paths of four points
  // break only the byte bound: 720 + 480 = 1200.
  const Case cases[] = {
      {3, 1, 3, ""},  // 6 paths, 18 points: 1080 bytes
      {2, 1, 5, ""},  // 4 paths, 20 points: 880 bytes
      {7, 0, 2, "the trace gave 7 outlines and holes with 14 points" + filled},
      {3, 1, 4, "the trace gave 6 outlines and holes with 24 points" + filled},
      {1, 6, 2, "the trace gave 7 outlines and holes with 14 points" + filled},  // holes count
  };
  for (const Case& c : cases) {
    TraceResult outline;
    outline.shapes = shapes_of(c.shapes, c.holes_each, c.points_each);
    EXPECT_EQ(refusal(outline, limits), c.message) << c.shapes << " " << c.holes_each;
    // Colour layers add up: the same shapes split over two layers count the same.
    ColorTraceResult color;
    color.layers.resize(2);
    std::vector<Shape> all = shapes_of(c.shapes, c.holes_each, c.points_each);
    // The halves come from integer division: seven shapes split into three and four, and a single
    // shape leaves the first layer empty.
    color.layers[0].shapes.assign(all.begin(), all.begin() + all.size() / 2);
    color.layers[1].shapes.assign(all.begin() + all.size() / 2, all.end());
    EXPECT_EQ(refusal(color, limits), c.message) << c.shapes << " " << c.holes_each;
  }
}

TEST(TraceResultLimits, CentreLinesCountStrokesAndTheirPoints) {
  const TraceResultLimits limits{3, 540};
  struct Case {
    int strokes;
    int points_each;
    bool refused;
  };
  // At 120 bytes a stroke and 20 a point, three strokes of three points take exactly 540 and pass.
  // Two strokes of eight take 240 + 320 = 560 and fail on bytes alone.
  const Case cases[] = {{3, 3, false}, {2, 5, false}, {4, 2, true}, {2, 8, true}};
  for (const Case& c : cases) {
    TraceCenterlineResult result;
    for (int i = 0; i < c.strokes; ++i) result.paths.push_back({loop_of(c.points_each).points});
    std::string message = refusal(result, limits);
    EXPECT_EQ(!message.empty(), c.refused) << c.strokes << " x " << c.points_each;
    // The search starts at the word strokes, so the count before it is not compared. Points are a
    // total: 2 x 8 reads as 16.
    if (c.refused)
      EXPECT_NE(message.find("strokes with " + std::to_string(c.strokes * c.points_each) +
                             " points, a reply of about 1 MB, more than a drawing can use (at "
                             "most 3 paths and 1 MB): raise the noise removal (denoise_min_pixels) "
                             "or the "
                             "shortest branch kept (centerline_min_branch_length_px)"),
                std::string::npos)
          << message;
  }
}

}  // namespace
}  // namespace quorlin::image_trace
