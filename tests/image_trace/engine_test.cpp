/*
 * Checks the image tracer end to end: black shapes are drawn on white, saved as PNG and traced,
 * and the resulting SVG, shapes, removals and recognition candidates are compared with values that
 * follow from the drawing. Lower-level tests skip the file and feed small text masks to
 * binary_to_shapes, whose shapes may then go through optimize_shape. Many checks compare two
 * traces of one image instead of fixed output, so a change that alters both alike passes them.
 * Image files share one directory per process, so a test that writes one needs a file name of its
 * own.
 */
#include "image_trace/engine.h"

#include "common/file_io.h"
#include "image_trace/image_io.h"
#include "mask_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cmath>
#include <filesystem>

namespace quorlin::image_trace {
namespace {

using testing::mask;
using testing::pts;

// The process id keeps test processes that run at the same time out of each other's files. Calling
// it again is harmless, since create_directories accepts a directory that is already there.
std::filesystem::path temp_dir() {
  auto dir = std::filesystem::temp_directory_path() /
             ("quorlin_engine_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// A white image with black discs (cx, cy, r) and rings (cx, cy, r outer, r inner).
std::filesystem::path write_image(const std::string& name, int width, int height,
                                  const std::vector<std::array<double, 4>>& rings) {
  GrayImage image{width, height,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 255)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (const auto& [cx, cy, r_out, r_in] : rings) {
        // Distances are taken from pixel centres, hence the 0.5. Both radii are inclusive, and an
        // inner radius of 0 gives a full disc because no distance is below 0.
        double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (d <= r_out && d >= r_in) image.pixels[static_cast<std::size_t>(y) * width + x] = 0;
      }
  auto path = temp_dir() / name;
  common::write_file_atomic(path, encode_png(image));
  return path;
}

// With nothing to trace, the errors must be exactly 0.0 and the SVG an opening and a closing tag
// with no element between them, still carrying the image's size.
TEST(Engine, BlankImageGivesAnEmptyTrace) {
  auto path = write_image("blank.png", 640, 480, {});
  TraceResult r = trace_image(path);
  EXPECT_TRUE(r.shapes.empty());
  EXPECT_TRUE(r.removed.empty());
  EXPECT_EQ(r.dropped_tiny_count, 0);
  EXPECT_EQ(r.max_shape_error, 0.0);
  EXPECT_TRUE(r.shape_candidates.empty());
  EXPECT_EQ(r.max_recognition_error, 0.0);
  EXPECT_EQ(
      r.svg,
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="640" height="480" viewBox="0 0 640 480">)"
      "\n</svg>");
  EXPECT_EQ(r.settings, default_settings());
  EXPECT_FALSE(r.svg_cut_layer.has_value());
  EXPECT_EQ(r.binary.width, 640);
}

// The path does not exist, so the kind of exception shows which step ran first:
// std::invalid_argument comes from the settings, std::runtime_error from the file. Neither
// standard type derives from the other, so they can't be mistaken.
TEST(Engine, InvalidSettingsFailBeforeTheFileIsRead) {
  TraceSettings s;
  s.threshold = 300;
  try {
    trace_image("/no/such/image.png", s);
    // Reached when trace_image returns without throwing; otherwise a missing exception would let
    // the test pass in silence.
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "threshold must be within 0-255: 300");
  }
  EXPECT_THROW(trace_image("/no/such/image.png"), std::runtime_error);
  auto bad = temp_dir() / "corrupt.png";
  // The bytes begin with the PNG signature, so looking at the signature alone would accept them;
  // the error has to come from what follows it.
  common::write_file_atomic(bad, "\x89PNG\r\n\x1a\nnot really");
  EXPECT_THROW(trace_image(bad), std::runtime_error);
}

// A trace asks its cancel check before decoding and between stages: told to stop at any of
// those questions it stops there, asking nothing more; never told, it gives the same result
// as a trace without a check.
TEST(Engine, CancelCheckStopsAtEveryStageAndChangesNothingOtherwise) {
  auto path = write_image("cancel.png", 200, 150, {{50, 50, 30, 0}, {140, 80, 40, 20}});
  const TraceResult plain = trace_image(path);
  // The first run with a check that keeps answering no counts the questions; the loop below then
  // uses that count to stop at each of them in turn.
  int asked = 0;
  const TraceResult checked = trace_image(path, std::nullopt, std::nullopt, [&] {
    ++asked;
    return false;
  });
  EXPECT_EQ(checked.svg, plain.svg);
  EXPECT_EQ(checked.svg_before_recognition, plain.svg_before_recognition);
  EXPECT_EQ(checked.removal_preview_svg, plain.removal_preview_svg);
  EXPECT_EQ(checked.shapes.size(), 2u);
  EXPECT_GE(asked, 4);  // before decoding, after the mask, the shapes and their optimisation
  // With stop_at = 2, for example, the first question is answered no and the second yes, so the
  // trace must throw with the counter at exactly 2.
  for (int stop_at = 1; stop_at <= asked; ++stop_at) {
    int questions = 0;
    // The comparison is == and not >=: a trace that carried on after being told to stop would get
    // a no at its next question, and the counter would then run past stop_at.
    EXPECT_THROW(
        trace_image(path, std::nullopt, std::nullopt, [&] { return ++questions == stop_at; }),
        TraceCancelled);
    EXPECT_EQ(questions, stop_at) << "the trace went on after it was told to stop";
  }
  // Cancelled before it starts, a trace does not even open its file.
  std::atomic<bool> flag{true};
  // Opening this path would fail with a different error, so TraceCancelled shows that the check is
  // asked before the file is touched.
  EXPECT_THROW(trace_image("/no/such/image.png", std::nullopt, std::nullopt, cancel_check_of(flag)),
               TraceCancelled);
  flag = false;
  EXPECT_EQ(trace_image(path, std::nullopt, std::nullopt, cancel_check_of(flag)).svg, plain.svg);
}

// One default trace is the baseline; each variant changes a single setting and is compared with
// it, which shows both what the setting affects and what it must leave alone.
TEST(Engine, OutputVariants) {
  // A ring, a disc and a speck. The speck's centre is that of pixel (600, 50) and the neighbouring
  // centres are 1 px away, beyond its radius of 0.6, so it is a single black pixel.
  auto path = write_image("rings.png", 640, 480,
                          {{200, 200, 80, 50}, {450, 240, 60, 0}, {600.5, 50.5, 0.6, 0}});
  TraceResult plain = trace_image(path);
  ASSERT_EQ(plain.shapes.size(), 2u);
  EXPECT_EQ(plain.shapes[0].holes.size(), 1u);
  // Recognition is off by default, so the final SVG must be the one recorded before that stage.
  EXPECT_EQ(plain.svg, plain.svg_before_recognition);
  EXPECT_EQ(plain.removed.size(), 1u);  // the speck, by area
  EXPECT_EQ(to_text(plain.removed[0].reason), "area");
  EXPECT_EQ(plain.unit, "");
  EXPECT_FALSE(plain.calibrated);
  // Candidates are computed even with recognition off: both loops of the ring and the disc.
  EXPECT_EQ(plain.shape_candidates.size(), 3u);
  // Simplified crack outlines lie on pixel corners: rounding to two decimals moves nothing.
  EXPECT_EQ(plain.max_shape_error, 0.0);
  TraceSettings coarse;
  // A long minimum segment forces a coarser outline, so the error must become visible yet stay
  // bounded. The SVG recorded before simplification must not depend on this setting.
  coarse.min_segment_length_px = 25;
  TraceResult coarse_result = trace_image(path, coarse);
  EXPECT_GT(coarse_result.max_shape_error, 0.5);
  EXPECT_LT(coarse_result.max_shape_error, 10.0);
  EXPECT_EQ(coarse_result.svg_before_simplify, plain.svg_before_simplify);

  TraceSettings scaled;
  // At 0.1 mm per pixel, 640 x 480 px becomes 64 x 48 mm, while image_width_px goes on reporting
  // pixels.
  scaled.scale_mm_per_px = 0.1;
  TraceResult mm = trace_image(path, scaled);
  EXPECT_EQ(mm.width, 64.0);
  EXPECT_EQ(mm.height, 48.0);
  EXPECT_EQ(mm.unit, "mm");
  EXPECT_TRUE(mm.calibrated);
  EXPECT_EQ(mm.image_width_px, 640);
  EXPECT_NE(mm.svg.find(R"(width="64mm" height="48mm" viewBox="0 0 64 48")"), std::string::npos);
  // Scaling applies to the final result and its candidates. The removal preview, the SVG from
  // before recognition and the overall recognition error stay in pixels, so they must equal the
  // baseline.
  EXPECT_EQ(mm.removal_preview_svg, plain.removal_preview_svg);
  EXPECT_EQ(mm.svg_before_recognition, plain.svg_before_recognition);
  EXPECT_EQ(mm.max_recognition_error, plain.max_recognition_error);
  ASSERT_EQ(mm.shape_candidates.size(), plain.shape_candidates.size());
  // Despite its name, a candidate's max_error_px is in output units once a scale is set.
  EXPECT_DOUBLE_EQ(mm.shape_candidates[0].max_error_px,
                   plain.shape_candidates[0].max_error_px * 0.1);
  // Areas grow with the square of the scale: 0.1 * 0.1 = 0.01.
  EXPECT_DOUBLE_EQ(mm.shapes[0].outer.signed_area, plain.shapes[0].outer.signed_area * 0.01);

  TraceSettings both;
  both.output_style = OutputStyle::cut_and_engrave;
  TraceResult layered = trace_image(path, both);
  EXPECT_NE(layered.svg.find(R"(<g id="engrave_layer" data-purpose="engrave">)"),
            std::string::npos);
  EXPECT_NE(layered.svg.find(R"(<g id="cut_layer" data-purpose="cut">)"), std::string::npos);
  // Both layers are optional and get dereferenced below, so the test has to end here if either is
  // absent.
  ASSERT_TRUE(layered.svg_cut_layer && layered.svg_engrave_layer);
  EXPECT_NE(layered.svg_cut_layer->find(R"(stroke="#000000")"), std::string::npos);
  // The engrave layer on its own is the same document as the default output, byte for byte.
  EXPECT_EQ(*layered.svg_engrave_layer, plain.svg);

  TraceSettings no_holes;
  // Holes dropped by this setting are not reported as removals: the speck is still the one entry
  // in the list.
  no_holes.keep_holes = false;
  TraceResult stripped = trace_image(path, no_holes);
  EXPECT_TRUE(stripped.shapes[0].holes.empty());
  EXPECT_EQ(stripped.removed.size(), 1u);

  TraceSettings recognise;
  recognise.shape_recognition_enabled = true;
  TraceResult primitives = trace_image(path, recognise);
  EXPECT_NE(primitives.svg, primitives.svg_before_recognition);
  // Recognition replaces the disc's traced outline with a 48-point polygon. The disc has index 1
  // because the ring comes first.
  EXPECT_EQ(primitives.shapes[1].outer.points.size(), 48u);

  // Same image, same settings: same bytes.
  EXPECT_EQ(trace_image(path, both).svg, layered.svg);
}

TEST(Engine, RecognisedCirclesKeepTheirRadius) {
  // A ring (outer 80, hole 50) and a disc (60), off the pixel grid.
  auto path = write_image("round.png", 400, 300, {{120.3, 130.6, 80, 50}, {300.45, 150.8, 60, 0}});
  TraceSettings recognise;
  recognise.shape_recognition_enabled = true;
  TraceResult r = trace_image(path, recognise);
  struct Expected {
    double cx, cy, r;
  };
  // The order matters, as results are matched by index: the ring's outer loop, its hole, then the
  // disc.
  const Expected expected[] = {{120.3, 130.6, 80}, {120.3, 130.6, 50}, {300.45, 150.8, 60}};
  ASSERT_EQ(r.shape_candidates.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const ShapeCandidate& c = r.shape_candidates[i];
    // Asserted before the parameters are read, since cx, cy and r describe the loop only when it
    // was recognised as a circle.
    ASSERT_EQ(to_text(c.kind), "circle") << i;
    EXPECT_NEAR(c.params.cx, expected[i].cx, 0.15) << i;
    EXPECT_NEAR(c.params.cy, expected[i].cy, 0.15) << i;
    EXPECT_NEAR(c.params.r, expected[i].r, 0.15) << i;
  }
  // The disc's loop is rebuilt from the refitted circle.
  ASSERT_EQ(r.shapes.size(), 2u);
  for (const Point& p : r.shapes[1].outer.points)
    EXPECT_NEAR(std::hypot(p.x - 300.45, p.y - 150.8), 60.0, 0.15);
}

// Runs the mask clean-up and the shape filters together. The single pixel at the top left is below
// the denoise limit of 2 and goes from the mask itself, so it doesn't appear among the removed
// shapes.
TEST(Engine, BinaryToShapesCleansTheMaskAndOrdersRemovals) {
  TraceSettings s;
  s.denoise_min_pixels = 2;
  s.fill_holes_max_pixels = 1;
  s.min_area_px = 3;
  s.min_perimeter_px = 10;
  BinaryShapes out = binary_to_shapes(
      mask({"#.........", "..........", "####...##.", "#..#...##.", "####......", "......##.."}),
      s);
  EXPECT_EQ(testing::rows_of(out.binary)[0], "..........");  // speck erased
  ASSERT_EQ(out.shapes.size(), 1u);
  // The bar has area 2, under the minimum of 3. The block has area 4 but perimeter 8, under 10.
  // The bar's perimeter of 6 is too short as well, so its reason shows that area is tested first;
  // it also comes first in the list although it lies lower in the image.
  ASSERT_EQ(out.removed.size(), 2u);
  EXPECT_EQ(to_text(out.removed[0].reason), "area");       // the two-pixel bar
  EXPECT_EQ(to_text(out.removed[1].reason), "perimeter");  // the 2x2 block
}

TEST(Engine, Scaling) {
  EXPECT_EQ(scale_point({2, 3}, 0.5), (Point{1, 1.5}));
  // The stored area is multiplied by the factor squared, 5 * 4 = 20, and not worked out again from
  // the points: this triangle's true area is 4, which would have given 16.
  EXPECT_EQ(scale_loop({pts({{0, 0}, {4, 0}, {4, 2}}), 5.0}, 2.0),
            (Loop{pts({{0, 0}, {8, 0}, {8, 4}}), 20.0}));
  ShapeCandidate circle;
  circle.shape_index = 3;
  circle.is_hole = true;
  circle.hole_index = 1;
  circle.kind = ShapeKind::circle;
  circle.params.cx = 10;
  circle.params.cy = 20;
  circle.params.r = 5;
  circle.params.width = 99;  // not a circle parameter: dropped
  circle.max_error_px = 0.5;
  circle.original_points = pts({{1, 1}});
  circle.note = "similar";
  // Indices and the note are carried over unchanged, while lengths, positions, the error and the
  // original points are multiplied by the factor.
  ShapeCandidate c = scale_candidate(circle, 0.1);
  EXPECT_EQ(c.shape_index, 3);
  EXPECT_EQ(c.hole_index, 1);
  EXPECT_EQ(c.note, "similar");
  EXPECT_DOUBLE_EQ(c.params.r, 0.5);
  EXPECT_DOUBLE_EQ(c.params.cy, 2.0);
  EXPECT_EQ(c.params.width, 0.0);
  EXPECT_DOUBLE_EQ(c.max_error_px, 0.05);
  EXPECT_DOUBLE_EQ(c.original_points[0].x, 0.1);
  ShapeCandidate snap;
  snap.kind = ShapeKind::axis_snap;
  snap.params.snapped_points = pts({{10, 20}});
  // A count has no unit, so it must come through scaling unchanged.
  snap.params.edge_count = 4;
  ShapeCandidate s2 = scale_candidate(snap, 2);
  EXPECT_EQ(s2.params.snapped_points, pts({{20, 40}}));
  EXPECT_EQ(s2.params.edge_count, 4);
  ShapeCandidate rotated;
  rotated.kind = ShapeKind::rect_rotated;
  rotated.params.corners = pts({{1, 2}, {3, 4}, {5, 6}, {7, 8}});
  EXPECT_EQ(scale_candidate(rotated, 2).params.corners, pts({{2, 4}, {6, 8}, {10, 12}, {14, 16}}));
}

}  // namespace
}  // namespace quorlin::image_trace

namespace quorlin::image_trace {
namespace {

// Share of the mask's foreground pixel centres inside some shape (outer, not a hole), and
// the shapes' total outer area.
std::pair<double, double> stroke_cover(const BinaryImage& image, const std::vector<Shape>& shapes) {
  int ink = 0, covered = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (!image.get(x, y)) continue;
      ++ink;
      const Point centre{x + 0.5, y + 0.5};
      for (const Shape& shape : shapes) {
        // Being in one shape's hole does not settle the matter, as another shape may lie inside
        // that hole; the search therefore goes on to the next shape.
        if (!point_in_polygon(centre, shape.outer.points)) continue;
        bool in_hole = false;
        for (const Loop& hole : shape.holes)
          in_hole = in_hole || point_in_polygon(centre, hole.points);
        if (!in_hole) {
          ++covered;
          // Stops at the first shape that covers the pixel, so overlapping shapes can't count it
          // twice and the share stays at or below 1.
          break;
        }
      }
    }
  double area = 0.0;
  for (const Shape& shape : shapes) area += shape.outer.signed_area;
  // A mask without foreground gives a share of 0 instead of dividing by zero.
  return {ink == 0 ? 0.0 : static_cast<double>(covered) / ink, area};
}

// Traces each stroke twice, without and with keep_thin_strokes. In every case the expected cover
// without it is 0.0, meaning that no stroke pixel's centre ends up inside a shape.
TEST(Engine, KeepThinStrokesKeepsOnePixelLinesAtAnyAngle) {
  struct Case {
    const char* name;
    BinaryImage image;
    double cover_without;  // today's share of the stroke kept
  };
  const Case cases[] = {
      {"1 px at 0 deg",
       testing::mask({"............", "............", ".#########..", "............"}), 0.0},
      {"1 px at 90 deg",
       testing::mask({"....", ".#..", ".#..", ".#..", ".#..", ".#..", ".#..", "...."}), 0.0},
      {"1 px at 45 deg",
       testing::mask({"#.........", ".#........", "..#.......", "...#......", "....#.....",
                      ".....#....", "......#...", ".......#..", "........#.", ".........#"}),
       0.0},
      {"1 px at 30 deg",
       testing::mask({"##..........", "..##........", "....#.......", ".....##.....",
                      ".......##...", ".........#..", "..........##"}),
       0.0},
      {"2 px at 0 deg",
       testing::mask({"............", ".##########.", ".##########.", "............"}), 0.0},
      {"2 px at 45 deg",
       testing::mask({"##........", ".##.......", "..##......", "...##.....", "....##....",
                      ".....##...", "......##..", ".......##.", "........##"}),
       0.0},
  };
  TraceSettings settings;  // the defaults: 1.5 px tolerance, shapes of 4 px² or more kept
  settings.denoise_min_pixels = 3;
  settings.min_bbox_size_px = 3.0;
  FitOptions keep;
  keep.keep_thin_strokes = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryShapes without = binary_to_shapes(c.image, settings);
    std::vector<Shape> plain;
    for (const Shape& s : without.shapes) plain.push_back(optimize_shape(s, settings));
    EXPECT_DOUBLE_EQ(stroke_cover(c.image, plain).first, c.cover_without);

    BinaryShapes with = binary_to_shapes(c.image, settings, keep);
    EXPECT_EQ(with.binary.pixels, c.image.pixels);  // no pixel erased as a speck
    std::vector<Shape> kept;
    // The option has to be passed to both steps, as the cover is measured on the optimised shapes
    // and not on those binary_to_shapes returns.
    for (const Shape& s : with.shapes) kept.push_back(optimize_shape(s, settings, keep));
    const auto [cover, area] = stroke_cover(c.image, kept);
    // A positive total rules out shapes that collapsed to a line or turned their orientation
    // round. The cover limit below then allows the ten-pixel 45 degree line to miss one pixel,
    // 9/10, but the six-pixel upright line none, as 5/6 is about 0.83.
    EXPECT_GT(area, 0.0);
    // A straight chord across a staircase may leave one pixel's centre outside (potrace keeps
    // about 80 % of such a line).
    EXPECT_GE(cover, 0.9);
  }
}

// The figure is five pixels high and at least six wide in each of its rows, so the option must
// make no difference to the shapes found.
TEST(Engine, KeepThinStrokesLeavesThickShapesAsTheyWere) {
  const BinaryImage image = testing::mask({"..........", ".######...", ".########.", ".########.",
                                           ".########.", "..######..", ".........."});
  const TraceSettings settings;
  FitOptions keep;
  keep.keep_thin_strokes = true;
  EXPECT_EQ(binary_to_shapes(image, settings, keep).shapes,
            binary_to_shapes(image, settings).shapes);
}

}  // namespace
}  // namespace quorlin::image_trace
