/*
 * Checks how finished traces are turned into metrics records, for outline, colour-layer and
 * centerline results. Most tests fill a result struct by hand, pass it with an image path to the
 * matching compute function, and compare the record with counts worked out on paper; the last two
 * run the real tracer on small generated images. The image path supplies only the name and byte
 * size in the hand-built cases, while the dimensions come from the result struct. Pixel comparison
 * works on the shapes and the mask, whereas the laser checks read the SVG text, so a hand-built
 * trace has to keep those in agreement.
 */
#include "image_trace/metrics.h"

#include "common/file_io.h"
#include "common/json_text.h"
#include "image_trace/engine.h"
#include "image_trace/engine_centerline.h"
#include "image_trace/engine_color.h"
#include "image_trace/image_io.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace quorlin::image_trace {
namespace {

// Gives every test its own scratch directory holding a placeholder image. The placeholder is 123
// bytes of text and not a decodable PNG, which is enough because the hand-built tests need only
// its name and size.
class Metrics : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests apart when several test processes run
    // at the same time.
    dir_ = std::filesystem::temp_directory_path() /
           ("metrics_test_" + std::to_string(::getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A directory left behind by an interrupted run with the same process id would otherwise leak
    // its files into this test.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    image_ = dir_ / "scan.png";
    common::write_file_atomic(image_, std::string(123, 'x'));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::filesystem::path image_;
};

// Fills the stored area from the same points, so the two members of the loop cannot disagree.
Loop loop(Points points) { return Loop{points, shoelace(points)}; }

// Lists four corners without repeating the first one, so a rectangle counts as 4 anchor points.
// Reversing the list gives the opposite winding, which block_trace uses for its hole.
Points rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A 6 x 5 mask holding the 4 x 3 block from (1, 1) with a hole at (2, 2), and the matching
// traced outline.
TraceResult block_trace() {
  TraceResult r;
  r.image_width_px = 6;
  r.image_height_px = 5;
  r.width = 6;
  r.height = 5;
  r.binary = BinaryImage{6, 5, std::vector<std::uint8_t>(30, 0)};
  // Pixels are stored row by row, so (x, y) is at y * 6 + x. The loops set 12 pixels and the hole
  // clears one, leaving 11 ink pixels out of 30; the visual difference test relies on these
  // numbers.
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 5; ++x) r.binary.pixels[y * 6 + x] = 1;
  r.binary.pixels[2 * 6 + 2] = 0;
  Points hole = rect(2, 2, 3, 3);
  // The hole runs the opposite way round from the outer loop, as it does in the SVG text below.
  std::reverse(hole.begin(), hole.end());
  r.shapes = {Shape{loop(rect(1, 1, 5, 4)), {loop(hole)}}};
  // Must describe the same outline as the shapes above, since some metrics come from this text and
  // others from the shapes.
  r.svg =
      "<svg><path d=\"M1,1 L5,1 L5,4 L1,4 Z M2,2 L2,3 L3,3 L3,2 Z\" fill-rule=\"evenodd\"/></svg>";
  // Differs from the final SVG by one extra point at (3, 1) and a second, open path. That makes 2
  // paths and 5 + 4 + 2 = 11 anchor points, so the counts before simplification cannot be confused
  // with those after it.
  r.svg_before_simplify =
      "<svg><path d=\"M1,1 L3,1 L5,1 L5,4 L1,4 Z M2,2 L2,3 L3,3 L3,2 Z\"/><path d=\"M0,0 "
      "L1,0\"/></svg>";
  r.elapsed_seconds = 0.25;
  return r;
}

TEST_F(Metrics, OutlineRecordFromATrace) {
  TraceResult r = block_trace();
  // The reasons are interleaved so that grouping is tested: two area entries and one bbox entry
  // must be added up by reason and not by adjacent runs.
  r.removed = {{{}, RemovalReason::area, 1.0},
               {{}, RemovalReason::bbox, 2.0},
               {{}, RemovalReason::area, 3.0}};
  r.dropped_tiny_count = 3;
  ShapeCandidate circle, box;
  circle.kind = ShapeKind::circle;
  box.kind = ShapeKind::rect;
  r.shape_candidates = {circle, box, circle};
  r.max_shape_error = 0.75;
  r.max_recognition_error = 0.5;
  RunMetrics m = compute_metrics(image_, r);

  EXPECT_EQ(m.image_name, "scan.png");
  EXPECT_EQ(m.image_size_bytes, 123);
  EXPECT_EQ(m.image_width, 6);
  EXPECT_EQ(m.image_height, 5);
  EXPECT_EQ(m.generation_time_seconds, 0.25);
  EXPECT_EQ(m.svg_file_size_bytes, static_cast<long long>(r.svg.size()));
  // The svg root element is not part of the count.
  EXPECT_EQ(m.svg_element_count, 1);
  EXPECT_EQ(m.path_count, 1);
  // The outer loop and its hole are two sub-paths of one path element, with 4 + 4 anchor points.
  // The closed path count below is per path element and therefore stays at 1.
  EXPECT_EQ(m.subpath_count, 2);
  EXPECT_EQ(m.total_anchor_points, 8);
  EXPECT_EQ(m.closed_path_count, 1);
  EXPECT_EQ(m.open_path_count, 0);
  EXPECT_EQ(m.visual_diff_ratio, 0.0);
  EXPECT_EQ(m.self_intersecting_subpath_count, 0);
  EXPECT_EQ(m.tiny_subpath_count, 0);
  EXPECT_EQ(m.dropped_tiny_regions_at_trace_time, 3);
  EXPECT_EQ(m.removed_by_reason, (OrderedCounts{{"area", 2}, {"bbox", 1}}));
  EXPECT_EQ(m.simplify_path_count_before, 2);
  EXPECT_EQ(m.simplify_anchor_points_before, 11);
  EXPECT_EQ(m.simplify_svg_size_before_bytes, static_cast<long long>(r.svg_before_simplify.size()));
  EXPECT_EQ(m.shape_candidates_by_kind, (OrderedCounts{{"circle", 2}, {"rect", 1}}));
  EXPECT_EQ(m.max_shape_error_px, 0.75);
  EXPECT_EQ(m.max_recognition_error_px, 0.5);
}

TEST_F(Metrics, VisualDiffCountsPixelsTheOutlinesGetWrong) {
  TraceResult r = block_trace();
  // Without its hole the outline paints one pixel too many; one column further right and
  // without the hole it misses a column of 3, adds another 3 and paints the hole pixel.
  r.shapes[0].holes.clear();
  EXPECT_DOUBLE_EQ(compute_metrics(image_, r).visual_diff_ratio, 1.0 / 30);
  r.shapes = {Shape{loop(rect(2, 1, 6, 4)), {}}};
  EXPECT_DOUBLE_EQ(compute_metrics(image_, r).visual_diff_ratio, 7.0 / 30);
  r.shapes.clear();
  // With no shapes nothing is painted, so all 11 ink pixels of the mask are missed.
  EXPECT_DOUBLE_EQ(compute_metrics(image_, r).visual_diff_ratio, 11.0 / 30);
  // The last pixel (30 is not a multiple of 8: it is counted after the eight-pixel words).
  r = block_trace();
  // Pixel 29 lies in the remainder after three words of eight, which cover pixels 0 to 23. Setting
  // it in the mask alone must give exactly one differing pixel.
  r.binary.pixels.back() = 1;
  EXPECT_DOUBLE_EQ(compute_metrics(image_, r).visual_diff_ratio, 1.0 / 30);
}

TEST_F(Metrics, GeometryCountsInPixelCoordinatesEvenWhenCalibrated) {
  TraceResult r = block_trace();
  // The edges cross at (1, 1) and the two halves cancel in the shoelace sum, giving 0. The loop is
  // still expected not to be tiny, which fits its 2 x 2 extent of 4, so replacing the size test
  // with the stored loop area would break the count below.
  Points bow_tie = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
  r.shapes = {
      Shape{loop(rect(0, 0, 1, 3.5)), {loop(bow_tie)}},  // tiny outer (3.5), crossed hole
      Shape{loop(bow_tie), {}},                          // crossed outer, area 4: not tiny
      Shape{loop(rect(3, 0, 6, 5)), {loop(rect(4, 1, 4.5, 1.5))}},  // tiny holes don't count
  };
  RunMetrics plain = compute_metrics(image_, r);
  // Crossed holes count as well as crossed outer loops: one from the first shape's hole and one
  // from the second shape's outline.
  EXPECT_EQ(plain.self_intersecting_subpath_count, 2);
  EXPECT_EQ(plain.tiny_subpath_count, 1);

  TraceResult mm = r;
  mm.calibrated = true;
  mm.unit = "mm";
  mm.settings.scale_mm_per_px = 0.25;
  // Shapes of a calibrated trace are in millimetres, so the metrics have to divide the scale back
  // out. Without that, even the largest outer loop would shrink from 15 to about 0.94 and all
  // three would be counted as tiny.
  for (Shape& s : mm.shapes) s = scale_shape(s, 0.25);
  RunMetrics calibrated = compute_metrics(image_, mm);
  EXPECT_EQ(calibrated.self_intersecting_subpath_count, 2);
  EXPECT_EQ(calibrated.tiny_subpath_count, 1);
  EXPECT_EQ(calibrated.visual_diff_ratio, plain.visual_diff_ratio);
  EXPECT_TRUE(calibrated.calibrated);
  EXPECT_EQ(calibrated.unit, "mm");
  EXPECT_EQ(calibrated.scale_mm_per_px, 0.25);
  // A custom limit applies to the outer loops the same way.
  EXPECT_EQ(compute_metrics(image_, r, 3.0).tiny_subpath_count, 0);
}

TEST_F(Metrics, LaserChecksFollowTheOutputStyle) {
  const std::string cut = "<svg><path d=\"M0,0 L10,0 L10,10 L0,10 Z\" fill=\"none\"/></svg>";
  const std::string engrave = "<svg><path d=\"M0,0 L10,0 L10,10 L0,10 Z\"/><image/></svg>";
  // One output style, whether separate layer documents exist, and which of the two optional checks
  // must then be present.
  struct Case {
    OutputStyle style;
    bool with_layers;
    bool cut_check, engrave_check;
  };
  // A single-style trace gets one check, made on its main SVG. The combined style gets both checks
  // from its layer documents, and neither when those are missing, because falling back to the
  // combined SVG would report the repeated outlines as duplicates.
  const Case cases[] = {
      {OutputStyle::fill, false, false, true},
      {OutputStyle::stroke, false, true, false},
      {OutputStyle::cut_and_engrave, true, true, true},
      {OutputStyle::cut_and_engrave, false, false, false},
  };
  for (const Case& c : cases) {
    TraceResult r = block_trace();
    r.settings.output_style = c.style;
    // The combined document draws everything twice; it must never be the one checked.
    r.svg = "<svg>" + cut + engrave + "</svg>";
    if (c.with_layers) {
      r.svg_cut_layer = cut;
      r.svg_engrave_layer = engrave;
    }
    RunMetrics m = compute_metrics(image_, r);
    // These assertions stop the test before an empty optional is dereferenced below.
    ASSERT_EQ(m.laser_cut_check.has_value(), c.cut_check) << to_text(c.style);
    ASSERT_EQ(m.laser_engrave_check.has_value(), c.engrave_check) << to_text(c.style);
    if (c.with_layers) {
      EXPECT_TRUE(m.laser_cut_check->ok);
      EXPECT_EQ(m.laser_engrave_check->embedded_image_count, 1);
      EXPECT_FALSE(m.laser_engrave_check->ok);
    } else if (c.cut_check || c.engrave_check) {
      const LaserReadiness& check = c.cut_check ? *m.laser_cut_check : *m.laser_engrave_check;
      // Here the main SVG is what gets checked. It holds the square twice, so each of the 4 sides
      // is a duplicate line.
      EXPECT_EQ(check.duplicate_line_count, 4) << to_text(c.style);
    }
  }
}

TEST_F(Metrics, LaserChecksUseTheTinyAreaLimit) {
  TraceResult r = block_trace();
  // A square of area 9 is above the default limit but below the limit of 10, so only the second
  // call counts it as tiny.
  r.svg = "<svg><path d=\"M0,0 L3,0 L3,3 L0,3 Z\"/></svg>";
  EXPECT_EQ(compute_metrics(image_, r).laser_engrave_check->tiny_path_count, 0);
  EXPECT_EQ(compute_metrics(image_, r, 10.0).laser_engrave_check->tiny_path_count, 1);
}

TEST_F(Metrics, MissingImageFileFails) {
  // All three functions must report a missing image as an error instead of returning a record with
  // a zero file size. Empty results are enough to show this for the colour and centerline
  // versions.
  EXPECT_THROW(compute_metrics(dir_ / "gone.png", block_trace()),
               std::filesystem::filesystem_error);
  EXPECT_THROW(compute_color_metrics(dir_ / "gone.png", ColorTraceResult{}),
               std::filesystem::filesystem_error);
  EXPECT_THROW(compute_centerline_metrics(dir_ / "gone.png", TraceCenterlineResult{}),
               std::filesystem::filesystem_error);
}

TEST_F(Metrics, OutlineMapFormAndFile) {
  TraceResult r = block_trace();
  r.removed = {{{}, RemovalReason::area, 1.0}};
  RunMetrics m = compute_metrics(image_, r);
  // The ordered JSON type keeps insertion order, so the comparison below pins the order of the
  // keys as well as their names.
  nlohmann::ordered_json j = m.to_dict();
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  const std::vector<std::string> expected = {"image_name",
                                             "image_size_bytes",
                                             "image_width",
                                             "image_height",
                                             "generation_time_seconds",
                                             "svg_file_size_bytes",
                                             "svg_element_count",
                                             "path_count",
                                             "subpath_count",
                                             "total_anchor_points",
                                             "max_path_points",
                                             "closed_path_count",
                                             "open_path_count",
                                             "self_intersecting_subpath_count",
                                             "tiny_subpath_count",
                                             "visual_diff_ratio",
                                             "dropped_tiny_regions_at_trace_time",
                                             "removed_by_reason",
                                             "simplify_path_count_before",
                                             "simplify_anchor_points_before",
                                             "simplify_svg_size_before_bytes",
                                             "max_shape_error_px",
                                             "shape_candidates_by_kind",
                                             "max_recognition_error_px",
                                             "calibrated",
                                             "unit",
                                             "scale_mm_per_px",
                                             "output_width",
                                             "output_height",
                                             "laser_cut_check",
                                             "laser_engrave_check"};
  EXPECT_EQ(keys, expected);
  // A check that was not made stays in the map as null, so the key is present whatever the output
  // style. An empty count map is written as an empty object, not as null.
  EXPECT_TRUE(j["laser_cut_check"].is_null());
  EXPECT_TRUE(j["laser_engrave_check"].is_object());
  EXPECT_TRUE(j["shape_candidates_by_kind"].is_object());

  // Neither parent directory exists yet, so save has to create them.
  m.save(dir_ / "out" / "nested" / "metrics.json");
  const std::string text = common::read_file_bytes(dir_ / "out" / "nested" / "metrics.json");
  // These fragments pin the text format: two-space indentation, one key per line, and
  // floating-point values that keep their decimal part even when whole, as in 6.0.
  EXPECT_NE(text.find("\n  \"image_name\": \"scan.png\",\n"), std::string::npos);
  EXPECT_NE(text.find("\"output_width\": 6.0,"), std::string::npos);
  EXPECT_NE(text.find("\"visual_diff_ratio\": 0.0,"), std::string::npos);
  EXPECT_NE(text.find("\"removed_by_reason\": {\n    \"area\": 1\n  },"), std::string::npos);
  EXPECT_NE(text.find("\"shape_candidates_by_kind\": {},"), std::string::npos);
  EXPECT_NE(text.find("\"laser_cut_check\": null,"), std::string::npos);
  EXPECT_EQ(common::parse_json_text(text), j);
}

TEST_F(Metrics, ColourRecordPerLayer) {
  ColorTraceResult r;
  r.image_width_px = 40;
  r.image_height_px = 30;
  r.elapsed_seconds = 1.5;
  r.svg = "<svg>layers</svg>";
  r.background_color = "#ffffff";
  ColorLayerResult red{"#ff0000", {}, {}, 900};
  // The three outlines are a plain square with a hole, a crossed outer loop, and a 1 x 1 square
  // with a crossed hole. Together they have 8 + 4 + 8 = 20 anchor points.
  red.shapes = {Shape{loop(rect(0, 0, 10, 10)), {loop(rect(2, 2, 3, 3))}},
                Shape{loop({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), {}},
                Shape{loop(rect(20, 20, 21, 21)), {loop({{0, 0}, {2, 2}, {2, 0}, {0, 2}})}}};
  // A layer with pixels but no shapes still has to appear in the record, with zero counts.
  ColorLayerResult blue{"#0000ff", {}, {}, 50};
  r.layers = {red, blue};
  ColorRunMetrics m = compute_color_metrics(image_, r);
  EXPECT_EQ(m.image_name, "scan.png");
  EXPECT_EQ(m.image_width, 40);
  EXPECT_EQ(m.generation_time_seconds, 1.5);
  EXPECT_EQ(m.svg_file_size_bytes, 17);
  EXPECT_EQ(m.color_count, 2);
  EXPECT_EQ(m.background_color, "#ffffff");
  EXPECT_EQ(m.total_path_count, 3);
  EXPECT_EQ(m.total_anchor_points, 20);
  ASSERT_EQ(m.layers.size(), 2u);
  // Only outer loops are examined for crossings here: the crossed hole of the third shape is left
  // out, unlike in the outline metrics, which count holes too. The one tiny path is the 1 x 1
  // outer square.
  EXPECT_EQ(m.layers[0].to_dict().dump(),
            R"({"color":"#ff0000","pixel_count":900,"path_count":3,"total_anchor_points":20,)"
            R"("self_intersecting_count":1,"tiny_path_count":1})");
  EXPECT_EQ(m.layers[1].path_count, 0);
  nlohmann::ordered_json j = m.to_dict();
  EXPECT_EQ(j["layers"].size(), 2u);
  EXPECT_EQ(j["layers"][1]["color"], "#0000ff");
  // An area equal to the limit is not tiny, so the 1 x 1 square drops out at a limit of exactly 1.
  EXPECT_EQ(compute_color_metrics(image_, r, 1.0).layers[0].tiny_path_count, 0);
}

TEST_F(Metrics, ColourRecordWithoutLayers) {
  ColorTraceResult r;
  r.background_color = "#000000";
  ColorRunMetrics m = compute_color_metrics(image_, r);
  EXPECT_EQ(m.color_count, 0);
  EXPECT_EQ(m.total_path_count, 0);
  EXPECT_EQ(m.total_anchor_points, 0);
  nlohmann::ordered_json j = m.to_dict();
  // Without layers the value must still be an empty array, so that readers can iterate over it
  // without a null test.
  EXPECT_TRUE(j["layers"].is_array());
  EXPECT_TRUE(j["layers"].empty());
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "image_name", "image_size_bytes", "image_width", "image_height",
                      "generation_time_seconds", "svg_file_size_bytes", "color_count",
                      "background_color", "total_path_count", "total_anchor_points", "layers"}));
}

TEST_F(Metrics, CenterlineRecordCountsTheResult) {
  TraceCenterlineResult r;
  // The SVG holds just a circle, while the expected counts are 2 paths and 3 + 2 = 5 points. This
  // shows that the counts come from the result's lists and that the SVG supplies only its 28-byte
  // length.
  r.svg = "<svg><circle r=\"1.5\"/></svg>";
  r.paths = {CenterlinePath{{{0.5, 0.5}, {5.5, 0.5}, {5.5, 5.5}}, true, false},
             CenterlinePath{{{9.5, 0.5}, {9.5, 8.5}}, false, true}};
  r.endpoints = {{9.5, 0.5}, {9.5, 8.5}};
  r.branch_points = {};
  r.pruned_count = 4;
  r.image_width_px = 12;
  r.image_height_px = 10;
  CenterlineMetrics m = compute_centerline_metrics(image_, r);
  // Comparing the dumped text checks key order and number formatting along with the values.
  EXPECT_EQ(m.to_dict().dump(),
            R"({"image_name":"scan.png","image_size_bytes":123,"image_width":12,"image_height":10,)"
            R"("generation_time_seconds":0.0,"svg_file_size_bytes":28,"path_count":2,)"
            R"("closed_loop_count":1,"total_anchor_points":5,"endpoint_count":2,)"
            R"("branch_point_count":0,"pruned_spur_count":4})");
}

// Real traces: a clean image is reproduced pixel for pixel, and calibration changes only the
// output unit, not what is measured in pixels.
TEST_F(Metrics, TracedImagesEndToEnd) {
  GrayImage grey{40, 30, std::vector<std::uint8_t>(40 * 30, 255)};
  // Draws a 26 x 20 black block with a white 6 x 8 hole in it.
  for (int y = 5; y < 25; ++y)
    for (int x = 4; x < 30; ++x)
      grey.pixels[y * 40 + x] = (x >= 10 && x < 16 && y >= 10 && y < 18) ? 255 : 0;
  for (int y = 2; y < 4; ++y)
    for (int x = 34; x < 36; ++x) grey.pixels[y * 40 + x] = 0;  // a 2 x 2 speck
  common::write_file_atomic(dir_ / "blocks.png", encode_png(grey));

  TraceSettings settings = default_settings();
  // Low enough for the speck of 4 pixels to survive the area filter and reach the metrics.
  settings.min_area_px = 1.0;
  settings.simplify_epsilon_px = 0.0;  // simplification would cut corners of the small squares
  TraceResult plain_trace = trace_image(dir_ / "blocks.png", settings);
  RunMetrics plain = compute_metrics(dir_ / "blocks.png", plain_trace);
  EXPECT_EQ(plain.visual_diff_ratio, 0.0);
  EXPECT_EQ(plain.tiny_subpath_count, 0);
  // The block with its hole is one path and the speck is the other.
  EXPECT_EQ(plain.closed_path_count, 2);
  ASSERT_TRUE(plain.laser_engrave_check.has_value());
  EXPECT_TRUE(plain.laser_engrave_check->ok);

  settings.scale_mm_per_px = 0.1;
  TraceResult mm_trace = trace_image(dir_ / "blocks.png", settings);
  RunMetrics mm = compute_metrics(dir_ / "blocks.png", mm_trace);
  EXPECT_TRUE(mm.calibrated);
  EXPECT_EQ(mm.visual_diff_ratio, plain.visual_diff_ratio);
  EXPECT_EQ(mm.tiny_subpath_count, plain.tiny_subpath_count);
  // The checks see millimetres: the speck (0.04 mm²) and the hole (0.48 mm²) are tiny there.
  ASSERT_TRUE(mm.laser_engrave_check.has_value());
  // The laser check also counts tiny holes, whereas tiny_subpath_count looks at outer loops only
  // and in pixels, which is why the two differ here. The block itself is 2.6 mm by 2 mm, or 5.2
  // mm², and is not tiny.
  EXPECT_EQ(mm.laser_engrave_check->tiny_path_count, 2);

  settings.scale_mm_per_px = 0.0;
  settings.output_style = OutputStyle::cut_and_engrave;
  RunMetrics both =
      compute_metrics(dir_ / "blocks.png", trace_image(dir_ / "blocks.png", settings));
  ASSERT_TRUE(both.laser_cut_check && both.laser_engrave_check);
  // Each layer is checked on its own, so an outline present in both is not a duplicate.
  EXPECT_EQ(both.laser_cut_check->duplicate_line_count, 0);
}

// Fitted traces: a disc and a square come back as arcs and four lines, and the metrics
// count segments, kinks (only the square's corners) and the ink that differs.
TEST_F(Metrics, FittedTracesCountSegmentsKinksAndLostInk) {
  GrayImage grey{60, 40, std::vector<std::uint8_t>(60 * 40, 255)};
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      // Pixels are tested at their centres, hence the added 0.5. The disc has radius 12 around
      // (18, 20).
      const bool disc = std::hypot(x + 0.5 - 18, y + 0.5 - 20) < 12;
      const bool square = x >= 38 && x < 54 && y >= 12 && y < 28;
      if (disc || square) grey.pixels[y * 60 + x] = 0;
    }
  common::write_file_atomic(dir_ / "disc.png", encode_png(grey));
  FitOptions fit;
  fit.curves = CurveKind::arcs;
  // Runs once in pixels and once in millimetres with the same expected values, because segments,
  // kinks and ink error must not depend on the output unit.
  for (double scale : {0.0, 0.25}) {
    SCOPED_TRACE(scale);
    TraceSettings settings = default_settings();
    settings.scale_mm_per_px = scale;
    const TraceResult trace = trace_image(dir_ / "disc.png", settings, std::nullopt, {}, fit);
    ASSERT_EQ(trace.shape_bulges.size(), 2u);
    const RunMetrics m = compute_metrics(dir_ / "disc.png", trace);
    ASSERT_TRUE(m.segments && m.kinks_per_100px && m.ink_error_ratio);
    // Two arcs (the disc) and four lines.
    EXPECT_EQ(*m.segments, 6);
    // The circumference of the disc plus the four sides of the square is about 139.4 pixels, so 4
    // corners give about 2.87 kinks per 100 pixels. The two joints between the arcs are smooth and
    // must not count.
    const double outline_px = 2 * 3.14159265358979323846 * 12 + 4 * 16;
    EXPECT_NEAR(*m.kinks_per_100px, 100.0 * 4 / outline_px, 0.1);
    // The fit stays within half a pixel of the boundary: few pixel centres change side.
    EXPECT_GT(*m.ink_error_ratio, 0.0);
    // The ink is roughly 708 pixels, so this bound allows about 21 of them to differ.
    EXPECT_LT(*m.ink_error_ratio, 0.03);
    // The same differing pixels as visual_diff_ratio, over the ink rather than the image.
    const double ink = static_cast<double>(std::count_if(
        trace.binary.pixels.begin(), trace.binary.pixels.end(), [](auto v) { return v != 0; }));
    EXPECT_NEAR(*m.ink_error_ratio, m.visual_diff_ratio * 60 * 40 / ink, 1e-9);
    EXPECT_EQ(m.self_intersecting_subpath_count, 0);
    const auto map = m.to_dict();
    EXPECT_TRUE(map.contains("ink_error_ratio") && map.contains("segments") &&
                map.contains("kinks_per_100px"));
  }
  const RunMetrics plain = compute_metrics(dir_ / "disc.png", trace_image(dir_ / "disc.png"));
  // A trace made without fit options leaves these three values empty, and their keys are omitted
  // from the map instead of being written as null like the laser checks.
  EXPECT_FALSE(plain.segments || plain.kinks_per_100px || plain.ink_error_ratio);
  EXPECT_FALSE(plain.to_dict().contains("ink_error_ratio"));
}

}  // namespace
}  // namespace quorlin::image_trace
