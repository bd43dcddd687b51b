/*
 * Checks how traced loops, recognised shapes and centerlines become JSON entities, and how layers,
 * removed regions, candidates and the reference image are described. Shapes are walked in order,
 * outer loop before holes, and a recognised kind may replace a loop's polyline. The same entities
 * can be built as a tree or written straight to text, and the two forms must agree byte for byte.
 * Coordinates are rounded to two decimals, and loops that yield no entity must leave no gap in the
 * ids.
 */
#include "backend/trace/trace_entities.h"

#include "common/bulge.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorlin::backend {
namespace {

using image_trace::Loop;
using image_trace::Point;
using image_trace::Points;
using image_trace::RemovalReason;
using image_trace::RemovedRegion;
using image_trace::Shape;
using image_trace::ShapeCandidate;
using image_trace::ShapeKind;

// Taking the points by value lets a braced list be moved into the loop.
Loop loop(Points points) { return Loop{std::move(points), 0.0}; }

TEST(TraceEntities, LayerDefinitions) {
  EXPECT_EQ(
      image_trace_layer_def().dump(),
      R"({"id":"image_trace_layer","name":"画像トレース結果","visible":true,"printable":true,)"
      R"("locked":false,"group":"image","order":99,"scale":1,"scaleDrawing":1,"scaleReal":1})");
  Json ref = image_reference_layer_def();
  EXPECT_EQ(ref["printable"], false);
  EXPECT_EQ(ref["locked"], true);
  EXPECT_EQ(ref["order"], 97);
  // The index 3 shows up both in the id and in the order, 83.
  Json color = image_trace_color_layer_def(3, "#ff0000");
  EXPECT_EQ(color["id"], "image_trace_color_layer_3");
  EXPECT_EQ(color["name"], "色レイヤー #ff0000");
  EXPECT_EQ(color["order"], 83);
  EXPECT_EQ(image_trace_centerline_layer_def()["name"], "中心線トレース結果");
}

TEST(TraceEntities, ClosedAndOpenPolylines) {
  // Closing appends the first point, so three corners give four points.
  auto closed = polyline_entity("trace_00001", "L", {{0, 0}, {10, 0}, {10, 10}});
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->dump(),
            R"({"id":"trace_00001","type":"polyline","layer":"L","points":[[0.0,0.0],[10.0,0.0],)"
            R"([10.0,10.0],[0.0,0.0]],"color":"#000000","fill":"none","lineType":"solid",)"
            R"("dasharray":"","lineWidth":0.25})");
  // The last point equals the first once rounded: nothing is appended.
  auto already = polyline_entity("e", "L", {{0.001, 0}, {5, 5}, {0, 0.004}});
  // 0.001 and 0.004 both round to 0.0, so the ends already meet. The comparison has to come after
  // rounding, or the entity would carry the same point twice in a row.
  EXPECT_EQ((*already)["points"].size(), 3u);
  auto open = open_polyline_entity("e", "L", {{0, 0}, {1, 1}, {2, 0}}, "#ff0000");
  EXPECT_EQ((*open)["points"].size(), 3u);
  EXPECT_EQ((*open)["color"], "#ff0000");
  // Fewer than two points make no line, and the result is empty, not an entity without length.
  EXPECT_FALSE(polyline_entity("e", "L", {{1, 1}}));
  EXPECT_FALSE(open_polyline_entity("e", "L", {}));
}

TEST(TraceEntities, ShapesBecomePrimitivesOrPolylinesWithGaplessIds) {
  ShapeCandidate circle;
  circle.kind = ShapeKind::circle;
  circle.params.cx = 10.004;
  circle.params.cy = 20.005;
  circle.params.r = 3.333;
  ShapeCandidate rotated;
  rotated.kind = ShapeKind::rect_rotated;
  std::vector<Shape> shapes = {
      Shape{loop({{0, 0}, {4, 0}, {4, 4}}), {loop({{1, 1}, {2, 1}, {2, 2}})}},
      Shape{loop({{7, 7}}), {}},  // one point: no entity, no id used
      Shape{loop({{0, 0}, {8, 0}, {8, 3}}), {}},
      Shape{loop({{0, 0}, {9, 0}, {9, 9}}), {}},
  };
  // The key is the shape's position in the list passed in, counting shapes that give no entity.
  RecognizedMap recognized{{0, circle}, {3, rotated}};
  Json entities = image_trace_shapes_to_entities(shapes, "image_trace_layer", recognized);
  // Shape 0 gives a circle and its hole, shape 1 nothing, and shapes 2 and 3 one polyline each:
  // four in all.
  ASSERT_EQ(entities.size(), 4u);
  EXPECT_EQ(
      entities[0].dump(),
      R"({"id":"trace_00001","type":"circle","layer":"image_trace_layer","cx":10.0,"cy":20.0,)"
      R"("r":3.33,"color":"#000000","fill":"none","lineType":"solid","dasharray":"","lineWidth":0.25})");
  EXPECT_EQ(entities[1]["id"], "trace_00002");  // the hole of the circle
  EXPECT_EQ(entities[1]["type"], "polyline");
  EXPECT_EQ(entities[2]["id"], "trace_00003");
  EXPECT_EQ(entities[3]["type"], "polyline");  // a rotated rectangle stays a polyline

  ShapeCandidate rect;
  rect.kind = ShapeKind::rect;
  rect.params.x = 1.125;
  rect.params.y = 2;
  rect.params.width = 3;
  rect.params.height = 4.375;
  ShapeCandidate ellipse;
  ellipse.kind = ShapeKind::ellipse;
  ellipse.params.rx = 2;
  ellipse.params.ry = 1;
  // The keys refer to this shorter list, so 1 means shapes[2] here. The hole of the first shape
  // lies between the two, which puts the ellipse at index 2.
  Json more =
      image_trace_shapes_to_entities({shapes[0], shapes[2]}, "L", {{0, rect}, {1, ellipse}});
  EXPECT_EQ(more[0]["type"], "rect");
  // 1.125 and 4.375 are exact in binary and lie halfway between two results. Such ties go to the
  // even digit, giving 1.12 and 4.38.
  EXPECT_EQ(more[0]["x"].dump(), "1.12");
  EXPECT_EQ(more[0]["height"].dump(), "4.38");
  EXPECT_EQ(more[2]["type"], "ellipse");
  EXPECT_EQ(more[2]["rx"].dump(), "2.0");
}

TEST(TraceEntities, Centerlines) {
  std::vector<CenterlinePoints> paths = {
      {{{0.5, 0.5}, {3.5, 0.5}, {3.5, 3.5}}, true},
      {{{0.5, 0.5}}, false},
      {{{0.5, 0.5}, {3.5, 0.5}, {3.5, 3.5}}, false},
  };
  Json entities = image_trace_centerlines_to_entities(paths, IMAGE_TRACE_CENTERLINE_LAYER_ID);
  // The one-point path yields nothing and uses no id. The closed path gets its first point again,
  // 4 points, and the open one keeps its 3.
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_EQ(entities[0]["id"], "centerline_00001");
  EXPECT_EQ(entities[0]["points"].size(), 4u);
  EXPECT_EQ(entities[1]["id"], "centerline_00002");
  EXPECT_EQ(entities[1]["points"].size(), 3u);
}

// The entities written straight to text are byte for byte the trees' text: recognised and
// refused kinds, one-point loops, holes, closing after rounding, negative zero, NaN, texts to
// escape, open and closed centerlines.
TEST(TraceEntities, TextFormIsTheTreesText) {
  ShapeCandidate circle;
  circle.kind = ShapeKind::circle;
  // Rounds to zero from below, where the sign of the zero could differ between the two forms.
  circle.params.cx = -0.004;
  circle.params.cy = 20.005;
  circle.params.r = 3.333;
  ShapeCandidate rect;
  rect.kind = ShapeKind::rect;
  rect.params.x = 1.125;
  rect.params.width = 1e-7;
  rect.params.height = 4.375e9;
  ShapeCandidate ellipse;
  ellipse.kind = ShapeKind::ellipse;
  ellipse.params.rx = 2;
  ellipse.params.ry = 0.015;
  ShapeCandidate rotated;
  rotated.kind = ShapeKind::rect_rotated;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The rows cover one-point outer loops and holes, ends that meet after rounding, a NaN and very
  // large and very small numbers. NaN is unequal to itself, so a loop that starts and ends on one
  // does not compare as closed.
  const std::vector<Shape> shapes = {
      Shape{loop({{0, 0}, {4, 0}, {4, 4}}), {loop({{1, 1}, {2, 1}, {2, 2}}), loop({{3, 3}})}},
      Shape{loop({{7, 7}}), {loop({{1, 1}, {2, 2}})}},
      Shape{loop({{0.001, 0}, {8, 0}, {0, 0.004}}), {}},
      Shape{loop({{-0.001, 0.005}, {9.995, 0}, {9, 9.125}}), {}},
      Shape{loop({{nan, 1}, {2, 2}, {nan, 1}}), {}},
      Shape{loop({{1e12, -3.14159}, {1e-9, 123456.789}}), {}},
  };
  struct Case {
    const char* name;
    RecognizedMap recognized;
    std::string layer;
    std::string color;
  };
  // The third row recognises a shape whose outer loop has a single point, and its layer and colour
  // hold characters that JSON must escape.
  const std::vector<Case> cases = {
      {"nothing recognised", {}, "image_trace_layer", "#000000"},
      {"every kind", {{0, circle}, {2, rect}, {3, ellipse}, {5, rotated}}, "L", "#ff0000"},
      {"one-point outer recognised", {{1, circle}}, "la\"yer\\\n", "c\t"},
      {"no shapes", {}, "L", "#000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The conditional yields a temporary vector on either branch, a copy in the case of shapes;
    // binding it to a const reference keeps it alive to the end of the loop body.
    const auto& input = std::string(c.name) == "no shapes" ? std::vector<Shape>{} : shapes;
    // No case produces 99 entities, so a count left unwritten shows up, even when the right answer
    // is 0.
    std::size_t count = 99;
    const std::string text =
        image_trace_shapes_to_entities_text(input, c.layer, c.recognized, c.color, &count);
    const Json tree = image_trace_shapes_to_entities(input, c.layer, c.recognized, c.color);
    // This proves agreement between the two forms; the values themselves are pinned by the tests
    // of the tree above. A change to one form has to be made in the other too.
    EXPECT_EQ(text, common::dump_json_compact(tree));
    EXPECT_EQ(count, tree.size());
  }

  const std::vector<CenterlinePoints> paths = {
      {{{0.5, 0.5}, {3.5, 0.5}, {3.5, 3.5}}, true},
      {{{0.5, 0.5}}, true},
      {{}, true},
      {{{0.5, 0.5}, {3.5, 0.5}, {0.501, 0.5}}, true},  // ends where it starts once rounded
      {{{1, 1}, {2, 2}, {1, 1}}, true},
      {{{0.5, 0.5}, {3.5, 0.5}, {3.5, 3.5}}, false},
  };
  std::size_t count = 0;
  const std::string text = image_trace_centerlines_to_entities_text(paths, "C", "#00ff00", &count);
  const Json tree = image_trace_centerlines_to_entities(paths, "C", "#00ff00");
  EXPECT_EQ(text, common::dump_json_compact(tree));
  EXPECT_EQ(count, tree.size());
}

// Fitted shapes: closed polylines carry one bulge per segment (the closing one last), read
// back by the document's one bulge reading; a hole recognised as a circle is a circle.
TEST(TraceEntities, FittedShapesCarryBulgesAndRecognisedHolesAsCircles) {
  // The first loop is two points joined by two half circles. The second is a square with two
  // holes, one round and one triangular.
  const std::vector<Shape> shapes{
      Shape{loop({{0, 0}, {10, 0}}), {}},
      Shape{loop({{20, 0}, {40, 0}, {40, 20}, {20, 20}}),
            {loop({{26, 10}, {34, 10}}), loop({{22, 2}, {24, 2}, {24, 4}})}},
  };
  // Runs parallel to the shapes: the outer loop's bulges, then one list per hole, with as many
  // values as the loop has points. A bulge is the tangent of a quarter of the arc's angle, so 1.0
  // is a half circle and -1.0 one turning the other way.
  const std::vector<image_trace::ShapeBulges> bulges{{{1.0, 1.0}, {}},
                                                     {{0.0, 0.0, 0.25, 0.0}, {{-1.0, -1.0}, {}}}};
  ShapeCandidate hole;
  hole.shape_index = 1;
  hole.is_hole = true;
  hole.hole_index = 0;
  hole.kind = ShapeKind::circle;
  // Matches the round hole's points: (26,10) and (34,10) are the ends of a diameter, giving centre
  // (30,10) and radius 4.
  hole.params.cx = 30;
  hole.params.cy = 10;
  hole.params.r = 4;
  std::size_t count = 0;
  // Holes have a map of their own, keyed by shape and hole index; the empty braces before it mean
  // that no outer loop was recognised.
  const Json entities = common::parse_json_text(image_trace_fitted_shapes_to_entities_text(
      shapes, bulges, "L", {}, {{{1, 0}, hole}}, "#000000", &count));
  ASSERT_EQ(entities.size(), 4u);
  EXPECT_EQ(count, 4u);
  // The start point is repeated to close the line, so there is one more point than there are
  // bulges.
  EXPECT_EQ(entities[0]["points"], common::parse_json_text("[[0.0,0.0],[10.0,0.0],[0.0,0.0]]"));
  EXPECT_EQ(entities[0]["bulges"], common::parse_json_text("[1.0,1.0]"));
  // Three points make two segments, the 2 passed here.
  EXPECT_EQ(common::read_bulges(entities[0], 2), (std::vector<double>{1.0, 1.0}));
  // The closing segment's bulge is the last.
  EXPECT_EQ(entities[1]["bulges"], common::parse_json_text("[0.0,0.0,0.25,0.0]"));
  // Four corners and the repeated first one, against four bulges.
  EXPECT_EQ(entities[1]["points"].size(), 5u);
  EXPECT_EQ(entities[2]["type"], "circle");
  EXPECT_EQ(entities[2]["r"], 4.0);
  EXPECT_EQ(entities[2]["id"], "trace_00003");
  // A straight hole still says so, segment by segment.
  EXPECT_EQ(entities[3]["bulges"], common::parse_json_text("[0.0,0.0,0.0]"));
  // The bulges sit between the points and the style, the members' usual order otherwise.
  std::vector<std::string> keys;
  // Iteration gives the members in the order in which they were written, which this check relies
  // on.
  for (auto it = entities[1].begin(); it != entities[1].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "layer", "points", "bulges", "color",
                                            "fill", "lineType", "dasharray", "lineWidth"}));
}

TEST(TraceEntities, RemovedSummariesStopAtTheLimit) {
  std::vector<RemovedRegion> removed(
      60, RemovedRegion{{{1.25, 2.35}, {3.05, 0.0}}, RemovalReason::area, 2.675});
  // A region without points has no extent, and its bbox must then be null.
  removed[1].points.clear();
  Json list = image_trace_removed_candidates(removed);
  // 50 is the default limit, so the last ten regions are left out. Ids are positions counted from
  // 0, unlike entity ids.
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list[49]["id"], 49);
  // The box is min x, min y, max x, max y to one decimal. 1.25 is an exact tie and goes to the
  // even 1.2. 3.05 and 2.675 are stored slightly below their decimal value and round down, while
  // 2.35 is stored slightly above and gives 2.4.
  EXPECT_EQ(list[0].dump(),
            R"({"id":0,"reason":"area","metric_value":2.67,"bbox":[1.2,0.0,3.0,2.4]})");
  EXPECT_TRUE(list[1]["bbox"].is_null());
}

TEST(TraceEntities, CandidateSizeTexts) {
  // The candidates share the same parameters, so each size text shows which of them its kind
  // reads.
  auto candidate = [](ShapeKind kind) {
    ShapeCandidate c;
    c.kind = kind;
    c.params.r = 2.25;
    c.params.rx = 4.35;
    c.params.ry = 1.05;
    c.params.width = 12.25;
    c.params.edge_count = 6;
    c.max_error_px = 0.12345;
    return c;
  };
  std::vector<ShapeCandidate> all = {candidate(ShapeKind::circle), candidate(ShapeKind::ellipse),
                                     candidate(ShapeKind::rect), candidate(ShapeKind::rect_rotated),
                                     candidate(ShapeKind::axis_snap)};
  Json mm = image_trace_shape_candidates(all, 50, "mm");
  std::vector<std::string> sizes;
  for (const auto& item : mm) sizes.push_back(item["size"]);
  // 4.35 is stored just below its decimal value and 1.05 just above, hence 4.3 and 1.1; the ties
  // 2.25 and 12.25 go to the even digit.
  EXPECT_EQ(sizes, (std::vector<std::string>{"r=2.2mm", "rx=4.3 ry=1.1mm", "~12.2mm", "rotated",
                                             "6 edges"}));
  // Without a unit argument sizes are given in px.
  EXPECT_EQ(image_trace_shape_candidates(all)[0]["size"], "r=2.2px");
  EXPECT_EQ(mm[0]["max_error_px"].dump(), "0.123");
  // The second argument caps the list, so two of the five candidates remain.
  EXPECT_EQ(image_trace_shape_candidates(all, 2).size(), 2u);
}

TEST(TraceEntities, ReferenceImageMimeByExtension) {
  struct Case {
    const char* suffix;
    const char* mime;
  };
  // .gif stands for an extension without a type of its own, which is labelled image/png.
  for (const auto& c :
       {Case{".png", "image/png"}, Case{".jpg", "image/jpeg"}, Case{".jpeg", "image/jpeg"},
        Case{".bmp", "image/bmp"}, Case{".tif", "image/tiff"}, Case{".tiff", "image/tiff"},
        Case{".gif", "image/png"}})
    EXPECT_EQ(source_image_mime(c.suffix), c.mime);
  // The bytes "foo" are Zm9v in base64. The size is written as passed, 640 without a decimal point
  // and 48.5 unrounded.
  EXPECT_EQ(common::dump_json_compact(reference_image("foo", ".tif", 640, 48.5)),
            R"({"data_url":"data:image/tiff;base64,Zm9v","x":0,"y":0,"width":640,"height":48.5})");
}

}  // namespace
}  // namespace quorlin::backend
