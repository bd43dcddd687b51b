/*
 * Checks how a drawing is cut down, moved and scaled for output. The number readers come first,
 * because the later steps inherit their lenient rules. prepare_output_document is then tested with
 * a range that sets the sheet, selects entities by their bounds, shifts the range's corner to the
 * origin and applies the percentage. entity_bounds, transform_entity_for_output and
 * is_layer_exportable are also called directly, so that a failure can be placed. Several checks
 * compare dumped text, since 10 and 10.0 are equal as Json values but are written differently.
 */
#include "backend/output/output_prep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace quorlin::backend {
namespace {

Json J(const char* text) { return Json::parse(text); }

TEST(OutputPrepNum, ReadsNumbersLeniently) {
  struct Case {
    const char* value;
    std::optional<double> expected;
  };
  // Booleans count as 1 and 0, and text may carry outer spaces, a plus sign, an exponent or a
  // spelled infinity. The whole text has to be a number, so "12abc", "1e" and "0x10" give nothing
  // rather than their leading digits.
  const Case cases[] = {
      {"3", 3.0},
      {"-2.5", -2.5},
      {"true", 1.0},
      {"false", 0.0},
      {"\" 12.5 \"", 12.5},
      {"\"+1e3\"", 1000.0},
      {"\".5\"", 0.5},
      {"\"5.\"", 5.0},
      {"\"-Infinity\"", -HUGE_VAL},
      {"\"inf\"", HUGE_VAL},
      {"\"12abc\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"\".\"", std::nullopt},
      {"\"1e\"", std::nullopt},
      {"\"0x10\"", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(detail::read_number(J(c.value)), c.expected);
  }
  // NaN is unequal to itself and so can't stand in the table above.
  EXPECT_TRUE(std::isnan(*detail::read_number(Json("nan"))));
}

TEST(OutputPrepNum, FallbackKeepsItsKind) {
  // The fallback is handed back as it came, so an integer 297 stays an integer, while a value that
  // was read becomes a floating-point number.
  EXPECT_TRUE(detail::num_or(Json(), Json(297)).is_number_integer());
  EXPECT_TRUE(detail::num_or(Json("x"), Json(297)).is_number_integer());
  Json read = detail::num_or(Json(210), Json(297));
  EXPECT_TRUE(read.is_number_float());
  EXPECT_EQ(read.get<double>(), 210.0);
  // Without a fallback to return, unreadable text and null both throw.
  EXPECT_THROW(detail::strict_number(Json("abc")), NumberReadError);
  EXPECT_THROW(detail::strict_number(Json()), NumberReadError);
}

TEST(OutputPrep, WithoutRangeReturnsTheDocumentUnchanged) {
  Json doc = J(R"({"paper":{"width":297},"entities":[{"type":"rect","x":10}]})");
  // Null and an empty object both mean that no range was given. The integer check on x shows that
  // the entities weren't passed through the transformation, which would have made it 10.0.
  for (const char* range : {"null", "{}"}) {
    Json out = prepare_output_document(doc, J(range));
    EXPECT_EQ(out, doc);
    EXPECT_FALSE(out.contains("outputRange"));
    EXPECT_TRUE(out["entities"][0]["x"].is_number_integer());
  }
  // A null document comes back as an empty object.
  EXPECT_EQ(prepare_output_document(Json(), Json()), Json::object());
}

TEST(OutputPrep, PaperFromSheetAndMargin) {
  struct Case {
    const char* range;
    double width, height;
    const char* size;
    const char* orientation;
  };
  // A margin is taken off both sides: A4 with 10 gives 210 - 20 = 190 by 297 - 20 = 277. A
  // negative margin counts as none, and the unknown B5 gets the A4 sheet. Size and orientation are
  // repeated as written, even null; only absent keys become "custom" and "portrait". Explicit
  // output sides replace the sheet and are rounded to six places.
  const Case cases[] = {
      {R"({"paper":"A4","orientation":"portrait","printMargin":10})", 190, 277, R"("A4")",
       R"("portrait")"},
      {R"({"x":0})", 210, 297, R"("custom")", R"("portrait")"},
      {R"({"paper":"a3","orientation":"LANDSCAPE"})", 420, 297, R"("a3")", R"("LANDSCAPE")"},
      {R"({"paper":"B5","printMargin":-4})", 210, 297, R"("B5")", R"("portrait")"},
      {R"({"paper":null,"orientation":null})", 210, 297, "null", "null"},
      {R"({"outputWidth":"100.1234567","outputHeight":50})", 100.123457, 50, R"("custom")",
       R"("portrait")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    Json out = prepare_output_document(J(R"({"entities":[]})"), J(c.range));
    Json expected = Json::object();
    expected["width"] = c.width;
    expected["height"] = c.height;
    expected["size"] = J(c.size);
    expected["orientation"] = J(c.orientation);
    // Comparing the dumps also fixes the order of the keys and the decimal form of the sides.
    EXPECT_EQ(out["paper"].dump(), expected.dump());
    EXPECT_TRUE(out["paper"]["width"].is_number_float());
    EXPECT_EQ(out["outputRange"], J(c.range));
  }
}

TEST(OutputPrep, PaperSizeTable) {
  EXPECT_EQ(output_paper_size(Json("A0"), Json()), std::make_pair(841.0, 1189.0));
  // Names are matched in either case, and landscape swaps the sides: 420 by 594 becomes 594 by
  // 420.
  EXPECT_EQ(output_paper_size(Json("a2"), Json("Landscape")), std::make_pair(594.0, 420.0));
  EXPECT_EQ(output_paper_size(Json(""), Json("")), std::make_pair(210.0, 297.0));
  // Letter isn't known here, so this is the A4 sheet turned.
  EXPECT_EQ(output_paper_size(Json("Letter"), Json("landscape")), std::make_pair(297.0, 210.0));
}

// Which of a set of probe entities survive a range, by id.
std::vector<std::string> kept_ids(const Json& entities, const Json& range) {
  Json doc = Json::object();
  doc["entities"] = entities;
  std::vector<std::string> ids;
  Json out = prepare_output_document(doc, range);
  for (const Json& e : out["entities"]) ids.push_back(e["id"]);
  return ids;
}

TEST(OutputPrep, KeepsEntitiesTouchingTheRange) {
  // The range below covers x 10 to 110 and y 20 to 120, and touching an edge counts as inside. A
  // radius of -5 is taken as 5, so touch_top reaches 15 + 5 = 20, while the circle named above
  // ends at 17.9. The rect with x "abc" is read as x 0 and lies outside. A polyline without a
  // usable point and an unknown type are dropped, but the dimension with an unreadable center is
  // kept.
  Json entities = J(R"([
    {"id":"touch_right","type":"rect","x":110,"y":30,"width":5,"height":5},
    {"id":"beyond_right","type":"rect","x":110.001,"y":30,"width":5,"height":5},
    {"id":"touch_top","type":"circle","cx":50,"cy":15,"r":-5},
    {"id":"above","type":"circle","cx":50,"cy":14,"r":3.9},
    {"id":"touch_bottom","type":"rect","x":30,"y":120,"width":5,"height":5},
    {"id":"below","type":"rect","x":30,"y":120.001,"width":5,"height":5},
    {"id":"touch_left","type":"rect","x":5,"y":30,"width":5,"height":5},
    {"id":"left_of","type":"rect","x":4.998,"y":30,"width":5,"height":5},
    {"id":"no_points","type":"polyline","points":[[1]]},
    {"id":"start_end","type":"line","start":[20,30],"end":[40,30]},
    {"id":"unknown","type":"spline","x":30,"y":30},
    {"id":"lenient_zero","type":"rect","x":"abc","y":30},
    {"id":"unreadable","type":"dimension","center":"abc","tx":500},
    {"id":"dim","type":"dimension","p1":0,"tx":30,"ty":30}
  ])");
  Json range = J(R"({"x":10,"y":20,"width":100,"height":100})");
  EXPECT_EQ(kept_ids(entities, range),
            (std::vector<std::string>{"touch_right", "touch_top", "touch_bottom", "touch_left",
                                      "start_end", "unreadable", "dim"}));
}

TEST(OutputPrep, ShortRangeSidesFallBackToTheSheet) {
  Json entities = J(R"([{"id":"far","type":"rect","x":100,"y":0,"width":1,"height":1}])");
  // Sides under 5 are ignored and the A4 sheet is used, which holds x = 100. From 5 on the range
  // counts, ends at x = 5 and leaves the entity out.
  EXPECT_EQ(kept_ids(entities, J(R"({"width":4.9,"height":4.9})")).size(), 1u);
  EXPECT_EQ(kept_ids(entities, J(R"({"width":5,"height":5})")).size(), 0u);
}

TEST(OutputPrep, ScalesCoordinatesAndSizesButNotStrokeWidths) {
  Json doc = J(R"({"entities":[
    {"type":"hatch","points":[[10,20],[30,20,7],"x",[30,40]],"lineWidth":0.5,"hatchSpacing":4,
     "hatchAngle":30},
    {"type":"text","x":12,"y":22,"size":6,"text":"A"},
    {"type":"polyline","points":[[10,20],[14,20]],"cornerKind":"fillet","center":[12,20],
     "radius":2,"startAngleDeg":0,"endAngleDeg":180,"ccw":false}
  ]})");
  struct Case {
    const char* percent;
    double k;
  };
  // Percentages of zero or below mean no scaling, and numeric text is read, so "200" doubles.
  for (const Case& c : {Case{"0", 1.0}, Case{"-50", 1.0}, Case{"50", 0.5}, Case{"\"200\"", 2.0}}) {
    SCOPED_TRACE(c.percent);
    Json range = J((std::string(R"({"x":10,"y":20,"percent":)") + c.percent + "}").c_str());
    Json out = prepare_output_document(doc, range)["entities"];
    ASSERT_EQ(out.size(), 3u);
    // Each coordinate becomes (value - range corner) * k: at 50 percent, 30 turns into (30 - 10) *
    // 0.5 = 10. The third coordinate 7 is dropped, but the entry "x" keeps its place in the list.
    EXPECT_EQ(out[0]["points"].dump(),
              Json::array({Json::array({0.0, 0.0}), Json::array({20 * c.k, 0.0}), "x",
                           Json::array({20 * c.k, 20 * c.k})})
                  .dump());
    EXPECT_EQ(out[0]["lineWidth"], 0.5);
    EXPECT_EQ(out[0]["hatchSpacing"], 4);
    EXPECT_EQ(out[0]["hatchAngle"], 30);
    EXPECT_EQ(out[1]["x"], 2 * c.k);
    EXPECT_EQ(out[1]["size"], 6 * c.k);
    // The center moves and scales like a point, whereas the radius only scales. Angles and
    // direction stay, because a uniform scale turns nothing.
    EXPECT_EQ(out[2]["center"].dump(), Json::array({2 * c.k, 0.0}).dump());
    EXPECT_EQ(out[2]["radius"], 2 * c.k);
    EXPECT_EQ(out[2]["startAngleDeg"], 0);
    EXPECT_EQ(out[2]["ccw"], false);
  }
}

TEST(OutputPrep, InputDocumentIsNotChanged) {
  Json doc = J(R"({"paper":{"size":"A3"},"entities":[{"type":"rect","x":10,"y":10}]})");
  // The copy is a deep one, so a change made through the argument would show up in the comparison.
  Json copy = doc;
  prepare_output_document(doc, J(R"({"x":5,"percent":50})"));
  EXPECT_EQ(doc, copy);
}

TEST(OutputPrep, MalformedStructuresFail) {
  // A range is needed to reach the failing code: without one the document is returned untouched.
  Json range = J(R"({"x":0})");
  for (const char* doc : {R"({"entities":{"a":1}})", R"({"entities":[3]})",
                          R"({"entities":[{"type":"polyline","points":[["a",1],[2,3]]}]})",
                          R"({"entities":[{"type":"line","start":[0,0],"end":[null,1]}]})"}) {
    SCOPED_TRACE(doc);
    EXPECT_ANY_THROW(prepare_output_document(J(doc), range));
  }
}

TEST(EntityBounds, ByType) {
  struct Case {
    const char* entity;
    std::optional<std::array<double, 4>> bounds;
  };
  // Text is 0.6 of its size wide per character and reaches one size above and below y: "AB" at
  // size 5 is 2 * 3 = 6 wide. Characters are counted, not bytes, so the two kanji and the line
  // break make 3 * 3 = 9 at the default size 5, and empty text counts as one character. Negative
  // radii and widths still give ordered corners. A line with an empty point list uses start and
  // end, and a dimension gathers whichever of its points are usable.
  const Case cases[] = {
      {R"({"type":"text","x":0,"y":10,"size":5,"text":"AB"})", {{0, 5, 6, 15}}},
      {R"({"type":"text","text":"図面\n"})", {{0, -5, 9, 5}}},
      {R"({"type":"text","x":1,"y":1,"size":1,"text":""})", {{1, 0, 1.6, 2}}},
      {R"({"type":"circle","cx":1,"cy":2,"r":-3})", {{-2, -1, 4, 5}}},
      {R"({"type":"ellipse","cx":0,"cy":0,"rx":2,"ry":"-1"})", {{-2, -1, 2, 1}}},
      {R"({"type":"rect","x":10,"y":10,"width":-4,"height":2})", {{6, 10, 10, 12}}},
      {R"({"type":"image","x":"1"})", {{1, 0, 1, 0}}},
      {R"({"type":"fillarea","points":[[3,1],[1,5],[2,"2"]]})", {{1, 1, 3, 5}}},
      {R"({"type":"line","points":[],"start":[5,6],"end":[1,2]})", {{1, 2, 5, 6}}},
      {R"({"type":"polyline","points":[[1],"x"]})", std::nullopt},
      {R"({"type":"dimension","p1":[0,0],"p2":[10,0],"d1":[0,-5],"center":null,"edge":[],
          "tx":5,"ty":-8})",
       {{0, -8, 10, 0}}},
      {R"({"type":"dimension","tx":5})", std::nullopt},
      {R"({"type":"group","x":1})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    auto b = entity_bounds(J(c.entity));
    ASSERT_EQ(b.has_value(), c.bounds.has_value());
    // Both sides agree that there are no bounds, so b must not be dereferenced below.
    if (!b) continue;
    EXPECT_DOUBLE_EQ(b->x1, (*c.bounds)[0]);
    EXPECT_DOUBLE_EQ(b->y1, (*c.bounds)[1]);
    EXPECT_DOUBLE_EQ(b->x2, (*c.bounds)[2]);
    EXPECT_DOUBLE_EQ(b->y2, (*c.bounds)[3]);
  }
  // An unreadable coordinate throws, unlike an entry that isn't a point, which is skipped.
  EXPECT_THROW(entity_bounds(J(R"({"type":"line","points":[[0,0],["x",1]]})")), NumberReadError);
}

TEST(TransformEntity, RoundsToSixPlacesAndDropsExtraCoordinates) {
  Json out = transform_entity_for_output(
      J(R"({"type":"polyline","points":[[1,2,3],[0.1,0.2]],"x":null,"width":null,"r":-3})"), 0.2,
      0.1, 1.0);
  // In binary 0.1 + 0.2 is slightly more than 0.3; rounding to six places removes the tail.
  EXPECT_EQ(out["points"].dump(), "[[1.2,2.1],[0.3,0.3]]");
  EXPECT_EQ(out["x"], 0.2);  // present, even null: read as 0 and moved
  // Sizes are treated differently from positions: a null width stays null, while the null x was
  // read as 0 and moved.
  EXPECT_TRUE(out["width"].is_null());
  EXPECT_EQ(out["r"], -3.0);
  Json same = transform_entity_for_output(J(R"({"points":[[1,2,3]]})"), 0, 0, 1);
  // Even a transformation that moves nothing drops the third coordinate and turns integers into
  // decimals.
  EXPECT_EQ(same["points"].dump(), "[[1.0,2.0]]");
  // 1.0000015 lies just below the tie in binary and rounds down; 0.1000005 lies above it.
  EXPECT_EQ(transform_entity_for_output(J(R"({"cx":1.0000015})"), 0, 0, 1)["cx"], 1.000001);
  EXPECT_EQ(transform_entity_for_output(J(R"({"cy":0.1000005})"), 0, 0, 1)["cy"], 0.100001);
}

TEST(LayerExportable, VisibleAndPrintableFlags) {
  // Flags are judged by truthiness, so 0 and empty text hide a layer, while "no" and [1] don't. An
  // absent flag counts as set, the later of two records with the same id wins, and the entry that
  // isn't a record is passed over.
  Json doc = J(R"({"layers":[
    {"id":"a"},
    {"id":"hidden","visible":false},
    {"id":"noprint","printable":0},
    {"id":"emptytext","visible":""},
    {"id":"truthy","visible":"no","printable":[1]},
    {"id":"twice","visible":false},
    {"id":"twice","visible":true},
    "not a record"
  ]})");
  struct Case {
    const char* entity;
    bool exported;
  };
  const Case cases[] = {
      {R"({"layer":"a"})", true},
      {R"({"layer":"hidden"})", false},
      {R"({"layer":"noprint"})", false},
      {R"({"layer":"emptytext"})", false},
      {R"({"layer":"truthy"})", true},
      {R"({"layer":"twice"})", true},
      {R"({"layer":"missing"})", true},
      {R"({"layer":""})", true},
      {R"({})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    EXPECT_EQ(is_layer_exportable(doc, J(c.entity)), c.exported);
  }
  // An entity whose layer isn't listed is exported, so an empty list hides nothing.
  EXPECT_TRUE(is_layer_exportable(J(R"({"layers":[]})"), J(R"({"layer":"hidden"})")));
}

// Bounds of polylines whose segments are arcs.  The arcs of the first rows run on the circle of
// radius sqrt 2 about the origin, a quarter each, so that each reaches past its points into one
// quadrant's extreme; the negative bulges bend the other way, away from that extreme.
TEST(EntityBounds, BulgedPolylinesReachTheirArcExtremes) {
  const double r2 = std::sqrt(2.0);
  // A bulge is the tangent of a quarter of the arc's turn; for 90 degrees that is tan(22.5
  // degrees), about 0.414.
  const double quarter = std::tan(std::numbers::pi / 8);  // bulge of a quarter circle
  struct Case {
    std::string entity;
    EntityBounds expected;
  };
  auto poly = [](const char* points, double bulge) {
    Json e = {{"type", "polyline"}, {"points", Json::parse(points)}, {"bulges", {bulge}}};
    return common::dump_json_compact(e);
  };
  // An arc rises above its chord by the bulge times half the chord. For the chord of length 2 and
  // bulge 2 that is 2 * 1 = 2, hence y = -2, and the radius 1.25 about x = 1 gives -0.25 and 2.25
  // at the sides.
  const Case cases[] = {
      {poly("[[1,1],[-1,1]]", quarter), {-1, 1, 1, r2}},
      {poly("[[-1,1],[-1,-1]]", quarter), {-r2, -1, -1, 1}},
      {poly("[[-1,-1],[1,-1]]", quarter), {-1, -r2, 1, -1}},
      {poly("[[1,-1],[1,1]]", quarter), {1, -1, r2, 1}},
      // bending the other way: the same chords, arcs on circles about the chords' far side
      {poly("[[1,1],[-1,1]]", -quarter), {-1, 2 - r2, 1, 1}},
      {poly("[[1,-1],[1,1]]", -quarter), {2 - r2, -1, 1, 1}},
      // half circles over the chord from (0, 0) to (2, 0): above for +1, below for -1
      {poly("[[0,0],[2,0]]", 1.0), {0, -1, 2, 0}},
      {poly("[[0,0],[2,0]]", -1.0), {0, 0, 2, 1}},
      // more than half a circle (radius 1.25 about (1, -0.75)): top, left and right extremes
      {poly("[[0,0],[2,0]]", 2.0), {-0.25, -2, 2.25, 0}},
      // the closing segment of a closed polyline counts, the spare element of an open one not
      {R"({"type":"polyline","points":[[0,0],[2,0]],"closed":true,"bulges":[0,1]})", {0, 0, 2, 1}},
      {R"({"type":"polyline","points":[[0,0],[2,0]],"bulges":[0,1]})", {0, 0, 2, 0}},
      // one element per segment: the second segment's arc, not the first's
      {R"({"type":"polyline","points":[[0,0],[2,0],[2,2]],"bulges":[0,1]})", {0, 0, 3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    auto b = entity_bounds(J(c.entity.c_str()));
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->x1, c.expected.x1, 1e-9);
    EXPECT_NEAR(b->y1, c.expected.y1, 1e-9);
    EXPECT_NEAR(b->x2, c.expected.x2, 1e-9);
    EXPECT_NEAR(b->y2, c.expected.y2, 1e-9);
  }
}

TEST(PrepareOutputDocument, KeepsBulgesWhenMovingAndScaling) {
  Json doc = J(R"({"entities":[{"type":"polyline","points":[[10,20],[30,20],[30,40]],
      "bulges":[0.5,-1,2],"closed":true}]})");
  Json out = prepare_output_document(doc, J(R"({"x":10,"y":20,"percent":50})"));
  const Json& e = out["entities"][0];
  EXPECT_EQ(e["points"], J("[[0.0,0.0],[10.0,0.0],[10.0,10.0]]"));
  // Moving and a uniform scale leave every arc's turn as it was: the list, kinds and all.
  EXPECT_EQ(common::dump_json_compact(e["bulges"]), "[0.5,-1,2]");
}

// A polyline whose points lie outside the range but whose arc reaches into it is kept.
TEST(PrepareOutputDocument, RangeOverlapCountsArcs) {
  struct Case {
    const char* bulges;
    std::size_t kept;
  };
  // The chord is 20 long at x = -10, so a bulge of 1.5 rises 1.5 * 10 = 15 and reaches x = 5,
  // inside the range. With -1.5 the arc goes to x = -25 instead, and with 0 it stays on the chord.
  const Case cases[] = {{"[1.5]", 1}, {"[-1.5]", 0}, {"[0]", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bulges);
    Json doc = J(R"({"entities":[{"type":"polyline","points":[[-10,40],[-10,60]]}]})");
    doc["entities"][0]["bulges"] = J(c.bulges);
    Json out = prepare_output_document(doc, J(R"({"x":0,"y":0,"width":100,"height":100})"));
    EXPECT_EQ(out["entities"].size(), c.kept);
  }
}

}  // namespace
}  // namespace quorlin::backend
