// The text routes in process: outlines and strokes of a text, the font list, refusals that
// name their field, and text_as on both export routes.
#include "common/json_text.h"
#include "test_service.h"

#include <gtest/gtest.h>

namespace quorlin::backend {
namespace {

using common::Json;
using testing::make_test_context;
using testing::RunningService;
using testing::TempDir;

Json J(const std::string& text) { return common::parse_json_text(text); }

// The folder is declared before the service on purpose. Members are built in that order and
// destroyed in reverse, so the service gets a folder that already exists, and it stops before the
// folder is cleaned up.
class TextRoutesTest : public ::testing::Test {
 protected:
  TempDir data{"text_routes"};
  RunningService service{make_test_context(data.path)};

  // Each call makes a new client, which carries the token header by default. The result may hold
  // no response at all, so tests check it before reading the status.
  httplib::Result post(const std::string& route, const Json& body) {
    return service.client().Post(route, common::dump_json_compact(body), "application/json");
  }
};

TEST_F(TextRoutesTest, OutlinesAndStrokesOfAText) {
  struct Case {
    const char* mode;
    const char* source_type;
    const char* first_font;
  };
  // With an empty font the route picks one itself, and the first font it picks depends on the
  // mode.
  const Case cases[] = {{"outlines", "text_outline", "DejaVu Sans"},
                        {"strokes", "text_stroke", "romans"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The text mixes Latin letters with a kanji. Two entries in font_used and an empty missing
    // list together show that a second font was brought in where the first did not serve.
    auto res = post("/api/text-outline",
                    {{"text", "Ab木"}, {"font", ""}, {"size_mm", 10}, {"mode", c.mode}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const Json reply = J(res->body);
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["missing"], Json::array());
    EXPECT_EQ(reply["font_used"][0], c.first_font);
    EXPECT_EQ(reply["font_used"].size(), 2u);
    ASSERT_FALSE(reply["entities"].empty());
    for (const Json& e : reply["entities"]) {
      EXPECT_EQ(e["type"], "polyline");
      EXPECT_EQ(e["sourceType"], c.source_type);
      const Json& pts = e["points"];
      // An outline repeats its first point as its last, while a stroke is an open line. The same
      // comparison therefore has to be true in one mode and false in the other.
      const bool closed = pts.front() == pts.back();
      EXPECT_EQ(closed, std::string(c.mode) == "outlines");
    }
    EXPECT_GT(reply["length_mm"].get<double>(), 10.0);
  }
}

TEST_F(TextRoutesTest, BadRequestsAre422NamingTheField) {
  struct Case {
    Json body;
    const char* field;
  };
  // Each body has a single fault and is otherwise acceptable, so the field named in the reply can
  // only come from that fault. Text is tried both empty and absent, and the size also as a string.
  const Case cases[] = {
      {{{"text", ""}, {"size_mm", 5}}, "text"},
      {{{"size_mm", 5}}, "text"},
      {{{"text", "A"}, {"size_mm", 0}}, "size_mm"},
      {{{"text", "A"}, {"size_mm", -3}}, "size_mm"},
      {{{"text", "A"}, {"size_mm", 1e9}}, "size_mm"},
      {{{"text", "A"}, {"size_mm", "5"}}, "size_mm"},
      {{{"text", "A"}, {"size_mm", 5}, {"font", "Quorlin No Such Face"}}, "font"},
      {{{"text", "A"}, {"size_mm", 5}, {"mode", "engrave"}}, "mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::dump_json_compact(c.body));
    auto res = post("/api/text-outline", c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422);
    // Just the field's name is looked for, so the wording of the message may change without
    // breaking the test.
    EXPECT_NE(res->body.find(c.field), std::string::npos) << res->body;
  }
}

TEST_F(TextRoutesTest, FontsListsFamiliesAndStrokeFonts) {
  auto res = service.client().Get("/api/fonts");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const Json reply = J(res->body);
  // The name is wrapped in Json so that it is compared with list elements of the same type. A list
  // without the name gives false.
  auto has = [](const Json& list, const std::string& name) {
    return std::find(list.begin(), list.end(), Json(name)) != list.end();
  };
  EXPECT_TRUE(has(reply["families"], "DejaVu Sans"));
  EXPECT_TRUE(has(reply["families"], "IPAGothic"));
  EXPECT_TRUE(has(reply["stroke_fonts"], "kst32b"));
  EXPECT_TRUE(has(reply["stroke_fonts"], "romans"));
}

// The backslash-n sits in a raw string, so the JSON parser turns it into a line break and the text
// has two lines. The layer's id and name differ in their first letter, which lets the DXF case
// tell which one was written.
constexpr const char* kDocument = R"({
  "layers": [{"id": "engrave", "name": "Engrave"}],
  "entities": [
    {"id": "t1", "type": "text", "layer": "engrave", "x": 10, "y": 20, "size": 8,
     "text": "Quorlin 木製\nコースター", "font": "Arial", "color": "#ff0000"},
    {"id": "r1", "type": "rect", "layer": "engrave", "x": 0, "y": 0, "width": 5, "height": 5}
  ]})";

TEST_F(TextRoutesTest, ExportsWriteTextsAsAskedAndRefuseOtherValues) {
  struct Case {
    const char* route;
    Json text_as;
    int status;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  // A null text_as stands for a request without that member, which has to behave like "text". The
  // DXF patterns include the line breaks around TEXT, so they match a whole line and not a longer
  // word containing it. The layer pattern expects the name Engrave, not the id engrave.
  const Case cases[] = {
      {"/api/export/svg", Json(), 200, {"<text ", "<rect "}, {"<g>"}},
      {"/api/export/svg", "text", 200, {"<text "}, {"<g>"}},
      {"/api/export/svg",
       "outlines",
       200,
       {"<g>\n<path d=\"M", "stroke=\"#ff0000\"", "<rect "},
       {"<text", "tspan"}},
      {"/api/export/svg", "strokes", 200, {"<g>\n<"}, {"<text", "tspan"}},
      {"/api/export/dxf",
       "outlines",
       200,
       {"LWPOLYLINE", "\n  8\nEngrave\n"},
       {"\nTEXT\n", "MTEXT"}},
      {"/api/export/dxf", "strokes", 200, {"LWPOLYLINE"}, {"\nTEXT\n", "MTEXT"}},
      {"/api/export/dxf", Json(), 200, {"\nTEXT\n"}, {}},
      {"/api/export/svg", "paths", 422, {"text_as"}, {}},
      {"/api/export/dxf", 3, 422, {"text_as"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + common::dump_json_compact(c.text_as));
    Json body = {{"filename", "t"}, {"document", J(kDocument)}};
    // The member is left out altogether rather than sent as null, so the default is tested and not
    // the handling of a null value.
    if (!c.text_as.is_null()) body["text_as"] = c.text_as;
    auto res = post(c.route, body);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, c.status) << res->body;
    for (const char* s : c.present) EXPECT_NE(res->body.find(s), std::string::npos) << s;
    for (const char* s : c.absent) EXPECT_EQ(res->body.find(s), std::string::npos) << s;
  }
}

}  // namespace
}  // namespace quorlin::backend
