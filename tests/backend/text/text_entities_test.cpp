// Text entities as polylines: placement where the text stands, style carried over, the
// exports' text_as reading, and texts replaced in a document.
#include "backend/text/text_entities.h"

#include "backend/domain_errors.h"
#include "backend/dxf/dxf_export.h"
#include "backend/svg/svg_export.h"
#include "common/json_text.h"

#include <gtest/gtest.h>

namespace quorlin::backend {
namespace {

Json J(const std::string& text) { return common::parse_json_text(text); }

// Returns min x, min y, max x, max y over the listed points; bulges are not followed, so an arc
// may reach further. An empty list gives the starting values back, with the minimum above the
// maximum.
std::array<double, 4> bounds(const Json& entities) {
  std::array<double, 4> b{1e9, 1e9, -1e9, -1e9};
  for (const Json& e : entities) {
    for (const Json& p : e["points"]) {
      b[0] = std::min(b[0], p[0].get<double>());
      b[1] = std::min(b[1], p[1].get<double>());
      b[2] = std::max(b[2], p[0].get<double>());
      b[3] = std::max(b[3], p[1].get<double>());
    }
  }
  return b;
}

TEST(TextEntities, PathsStandOnTheBaselineAtXYWithTheTextsStyle) {
  const Json text = J(R"({"id": "t", "type": "text", "x": 100, "y": 50, "size": 10, "text": "H",
                          "font": "DejaVu Sans", "layer": "cut", "color": "#00ff00", "lineWidth": 0.1})");
  const Json paths = text_entity_paths(text, TextAs::outlines);
  // An H is a single closed outline, hence one path.
  ASSERT_EQ(paths.size(), 1u);
  const auto b = bounds(paths);
  // y grows downwards, so the baseline is the largest y and the top of the letter the smallest.
  EXPECT_NEAR(b[3], 50.0, 1e-9);         // the baseline
  EXPECT_NEAR(b[1], 50.0 - 7.29, 0.05);  // the cap height above it
  EXPECT_GT(b[0], 100.5);
  EXPECT_LT(b[2], 100.0 + 7.6);
  EXPECT_EQ(paths[0]["layer"], "cut");
  EXPECT_EQ(paths[0]["color"], "#00ff00");
  EXPECT_EQ(paths[0]["lineWidth"], 0.1);
  // The id is the text's own id with a running number added.
  EXPECT_EQ(paths[0]["id"], "t_00001");
  // A second line sits 1.2 em lower.
  const Json two =
      text_entity_paths(J(R"({"x": 0, "y": 0, "size": 10, "text": "H\nH", "font": "DejaVu Sans"})"),
                        TextAs::outlines);
  // The second baseline is at 1.2 * 10 = 12, and as the lowest point it sets the maximum.
  EXPECT_NEAR(bounds(two)[3], 12.0, 1e-9);
  // Curves keep their arcs.
  const Json o = text_entity_paths(J(R"({"text": "o", "size": 10})"), TextAs::outlines);
  // The letter o has an outer and an inner contour, one path for each. Font and position are left
  // out here, so defaults have to serve.
  ASSERT_EQ(o.size(), 2u);
  EXPECT_TRUE(o[0].contains("bulges"));
}

TEST(TextEntities, AlignMovesTheLinesAsTheExportsAnchorThem) {
  // An "H" right-aligned ends where a left-aligned one starts plus its advance; centred, half
  // way; an unknown word is taken as left, as a missing one is.
  auto left_of = [](const char* align) {
    Json e = J(R"({"x": 100, "y": 50, "size": 10, "text": "H", "font": "DejaVu Sans"})");
    if (align != nullptr) e["align"] = align;
    // The left edge of the drawn letter, not the anchor. The gap between the two is the same for
    // each alignment, so it cancels in the differences below.
    return bounds(text_entity_paths(e, TextAs::outlines))[0];
  };
  const double left = left_of(nullptr), center = left_of("center"), right = left_of("right");
  EXPECT_DOUBLE_EQ(left_of("left"), left);
  EXPECT_DOUBLE_EQ(left_of("middle"), left);
  // Right alignment shifts the letter by its full advance and centring by half of it.
  EXPECT_GT(left - right, 5.0);
  EXPECT_NEAR(left - center, (left - right) / 2, 1e-3);
}

TEST(TextEntities, TheOutlineRouteReadsAlign) {
  const Json ok = text_outline_reply(
      J(R"({"text": "H", "font": "DejaVu Sans", "size_mm": 10, "align": "right"})"));
  // The request gives no position, so the text is anchored at x = 0 and right alignment puts the
  // whole letter to the left of it.
  EXPECT_LT(bounds(ok["entities"])[2], 0.0);
  // The route is stricter than text_entity_paths: there "middle" is read as left, here it is
  // refused, as are values that are not strings.
  for (const char* bad : {R"("middle")", "1", "[]"}) {
    SCOPED_TRACE(bad);
    try {
      text_outline_reply(J(std::string(R"({"text": "H", "size_mm": 10, "align": )") + bad + "}"));
      // Records a failure without throwing, so the handler below does not mistake it for the
      // expected error.
      ADD_FAILURE() << "accepted";
    } catch (const DomainError& e) {
      // A reverse search limited to position 0 is a starts-with check: the message has to begin
      // with the field's name.
      EXPECT_EQ(std::string(e.what()).rfind("align", 0), 0u) << e.what();
    }
  }
}

TEST(TextEntities, TextAsReadsThreeWords) {
  // A null value, as from an absent field, means plain text.
  EXPECT_EQ(parse_text_as(Json()), TextAs::text);
  EXPECT_EQ(parse_text_as("text"), TextAs::text);
  EXPECT_EQ(parse_text_as("outlines"), TextAs::outlines);
  EXPECT_EQ(parse_text_as("strokes"), TextAs::strokes);
  // The words are case-sensitive, and other JSON types are refused with the same kind of error.
  for (const Json& bad : {Json("Outlines"), Json(1), Json::array()}) {
    try {
      parse_text_as(bad);
      ADD_FAILURE() << bad;
    } catch (const DomainError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::invalid_field);
      EXPECT_NE(std::string(e.what()).find("text_as"), std::string::npos);
    }
  }
}

TEST(TextEntities, ReplaceTextsKeepsEverythingElse) {
  const Json doc = J(R"({"custom": 1, "entities": [
      {"id": "a", "type": "rect", "width": 1, "height": 1},
      {"id": "t", "type": "text", "text": "Il", "size": 5, "font": "DejaVu Sans", "layer": "x"},
      {"id": "e", "type": "text", "text": "", "size": 5},
      {"id": "b", "type": "circle", "r": 2}]})");
  // With TextAs::text the document comes back unchanged, the empty text included.
  EXPECT_EQ(replace_texts(doc, TextAs::text), doc);
  const Json out = replace_texts(doc, TextAs::outlines);
  EXPECT_EQ(out["custom"], 1);
  const Json& list = out["entities"];
  // The new paths take the place of their text in the list, so the drawing order around them
  // holds.
  ASSERT_EQ(list.size(), 4u);  // the rect, I, l and the circle; the empty text draws nothing
  EXPECT_EQ(list[0]["id"], "a");
  EXPECT_EQ(list[1]["id"], "t_00001");
  EXPECT_EQ(list[2]["id"], "t_00002");
  EXPECT_EQ(list[3]["id"], "b");
  EXPECT_EQ(list[1]["layer"], "x");
}

TEST(TextEntities, ExportsWithTextAsLeaveNoText) {
  const Json doc = J(R"({"layers": [{"id": "engrave", "name": "Engrave"}], "entities": [
      {"id": "t", "type": "text", "text": "Quorlin 木製コースター", "x": 5, "y": 20, "size": 6,
       "layer": "engrave"}]})");
  const std::string as_text = build_svg(doc);
  // Asking for text explicitly gives the same output as leaving the options out.
  EXPECT_EQ(build_svg(doc, SvgExportOptions{TextAs::text}), as_text);
  for (TextAs mode : {TextAs::outlines, TextAs::strokes}) {
    const std::string svg = build_svg(doc, SvgExportOptions{mode});
    EXPECT_EQ(svg.find("<text"), std::string::npos);
    // Equal first and last positions mean at most one group; the next check, which needs a group
    // to be found, rules out none.
    EXPECT_EQ(svg.find("<g>"), svg.rfind("<g>"));  // one group for one text
    EXPECT_NE(svg.find(mode == TextAs::outlines ? "<g>\n<path d=" : "<g>\n<polyline"),
              std::string::npos);
    // The DXF writer is given a document whose texts have already been replaced, whereas build_svg
    // takes the mode as an option.
    const std::string dxf = dxf_file_text(replace_texts(doc, mode));
    // DXF puts each value on a line of its own, so the newlines make this match a whole value and
    // not part of a longer word.
    EXPECT_EQ(dxf.find("\nTEXT\n"), std::string::npos);
    EXPECT_EQ(dxf.find("\nMTEXT\n"), std::string::npos);
    EXPECT_NE(dxf.find("\nLWPOLYLINE\n  5\n"), std::string::npos);
    // Group code 8 holds the layer, written with its name "Engrave" and not its id "engrave".
    EXPECT_NE(dxf.find("\n  8\nEngrave\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorlin::backend
