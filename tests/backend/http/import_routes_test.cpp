/*
 * Uploads SVG, DXF and .tresk files as multipart forms to the import route of a live service and
 * checks the document, the message or the refusal that comes back. The fixture starts the service
 * on a thread of its own and talks to it through one client that carries the access token.
 * Optional form fields choose how a drawing is read, and the tests compare the reply without a
 * field to the reply with it. A file that cannot be imported answers 400 with a reason, while an
 * unknown field value answers 422.
 */
#include "backend/document/folders.h"
#include "backend/http/app.h"
#include "common/json_text.h"
#include "test_service.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <cmath>

#include <filesystem>
#include <thread>

namespace quorlin::backend {
namespace {

namespace fs = std::filesystem;

class ImportRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder, so different tests do not share files even when they
    // run at the same time.
    root_ = fs::temp_directory_path() /
            (std::string("quorlin_import_route_") +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run may have left, since TearDown did not get to remove
    // it then.
    fs::remove_all(root_);
    ServicePaths paths = make_service_paths(root_ / "resources", root_ / "data");
    create_data_folders(paths);
    uploads_ = paths.uploads_dir;
    ServiceContext ctx;
    ctx.paths = paths;
    ctx.dialogs = nullptr;
    ctx.access_token = testing::kTestToken;
    service_ = std::make_unique<Service>(ctx);
    // Port 0 lets the system pick a free one, so the client below can ask for the number only
    // after this call. It also has to come before the thread, which goes straight to listen().
    ASSERT_TRUE(service_->bind(0));
    // listen() blocks until the service is stopped, hence the separate thread.
    thread_ = std::thread([this] { service_->listen(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", service_->port());
    // Sent with every request of this client, so the tests need not add the token themselves.
    client_->set_default_headers({{"X-Quorlin-Token", testing::kTestToken}});
    client_->set_read_timeout(60, 0);
  }
  void TearDown() override {
    // The order is fixed: stop() makes listen() return, only then can join() finish, and the
    // folder is removed once the service no longer runs on it.
    service_->stop();
    thread_.join();
    fs::remove_all(root_);
  }

  // The content type is the same for every kind of file, so it gives the service no hint about
  // which reader to use.
  httplib::Result upload(const std::string& filename, const std::string& content) {
    return client_->Post(
        "/api/import-file",
        httplib::MultipartFormDataItems{{"file", content, filename, "application/octet-stream"}});
  }

  // Adds the unit choice as a second form part with no filename, which makes it a plain field
  // rather than a file.
  httplib::Result upload_with_units(const std::string& filename, const std::string& content,
                                    const std::string& units) {
    return client_->Post(
        "/api/import-file",
        httplib::MultipartFormDataItems{{"file", content, filename, "application/octet-stream"},
                                        {"dxf_units", units, "", ""}});
  }

  fs::path root_, uploads_;
  std::unique_ptr<Service> service_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ImportRouteTest, EachKindOfFileBecomesADocument) {
  struct Case {
    const char* filename;
    std::string content;
    const char* reply_name;
    const char* message_start;
  };
  // The names are part of the test: an upper-case extension is accepted, a leading folder is
  // dropped, and only the last extension is replaced, so "part.v2.dxf" becomes "part.v2.tresk".
  // The .tresk content starts with a UTF-8 byte order mark, which must not upset the JSON reader.
  const Case cases[] = {
      {"plan.SVG", "<svg><line x2='3'/></svg>", "plan.tresk", "SVG imported: 1 entities"},
      {"drawings/part.v2.dxf",
       "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n2\n0\nENDSEC\n0\nEOF\n",
       "part.v2.tresk", "DXF imported: 1 entities"},
      {"saved.tresk", "\xEF\xBB\xBF{\"entities\": [{\"id\": \"e1\", \"x\": 3}], \"paper\": 1}",
       "saved.tresk", "Imported saved.tresk"},
  };
  for (const Case& c : cases) {
    const auto res = upload(c.filename, c.content);
    ASSERT_TRUE(res) << c.filename;
    ASSERT_EQ(res->status, 200) << c.filename << " " << res->body;
    const common::Json reply = common::parse_json_text(res->body);
    std::vector<std::string> keys;
    for (const auto& item : reply.items()) keys.push_back(item.key());
    // Compares the order of the keys too, not just their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"ok", "filename", "document", "message"}));
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["filename"], c.reply_name);
    // rfind with position 0 matches only at the very start, so this is a test for a prefix.
    EXPECT_EQ(reply["message"].get<std::string>().rfind(c.message_start, 0), 0u)
        << reply["message"];
    EXPECT_EQ(reply["document"]["entities"].size(), 1u);
  }
  // The .tresk keeps what it had (numbers as integers) and gains the missing keys.
  const common::Json tresk = common::parse_json_text(upload("saved.tresk", cases[2].content)->body);
  // A paper that is a plain number is kept as it is; only keys that are absent are filled in.
  EXPECT_EQ(tresk["document"]["paper"], 1);
  EXPECT_TRUE(tresk["document"]["entities"][0]["x"].is_number_integer());
  EXPECT_EQ(tresk["document"]["layers"].size(), 12u);
  EXPECT_EQ(tresk["document"]["app"], "Quorlin");
  // The DXF reader keeps a copy of the upload.
  EXPECT_TRUE(fs::exists(uploads_ / "part.v2_import.dxf"));
}

TEST_F(ImportRouteTest, FailuresAreReportedWithTheirReason) {
  struct Case {
    const char* filename;
    std::string content;
    const char* detail_start;
  };
  // The binary contents give their length explicitly, because a string built from the bare literal
  // would end at its first zero byte. ".svg" is refused although its content is valid: the whole
  // name counts as the stem and leaves no extension. "cut.dxf" stops after group code 11 without
  // the value that belongs to it.
  const Case cases[] = {
      {"notes.txt", "hello", "Unsupported file type"},
      {".svg", "<svg/>", "Unsupported file type"},
      {"list.tresk", "[1, 2]", "Import failed: "},
      {"broken.tresk", "{\"a\": ", "Import failed: "},
      {"bad.tresk", "{\"a\": \"\xff\"}", "Import failed: "},
      {"broken.svg", "<svg><rect></svg>", "Import failed: "},
      {"truncated.svg", "<svg><line x1=\"1", "Import failed: "},
      {"binary.svg", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "Import failed: "},
      {"empty.dxf", "", "Import failed: the file is empty"},
      {"photo.dxf", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       "Import failed: the file is "},
      {"binary.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0", 24),
       "Import failed: binary DXF is not supported"},
      {"cut.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n20\n2\n11",
       "Import failed: the file is truncated"},
  };
  for (const Case& c : cases) {
    const auto res = upload(c.filename, c.content);
    ASSERT_TRUE(res) << c.filename;
    EXPECT_EQ(res->status, 400) << c.filename;
    const std::string detail = common::parse_json_text(res->body)["detail"];
    EXPECT_EQ(detail.rfind(c.detail_start, 0), 0u) << c.filename << ": " << detail;
    // The prefix alone is 15 characters long, so a longer detail proves that some reason follows
    // it.
    if (std::string(c.detail_start) == "Import failed: ") {
      EXPECT_GT(detail.size(), 15u);
    }
  }
}

// "dxf_units" brings a drawing in at its real size: "auto" follows $INSUNITS (missing, 0 or
// unknown codes are millimetres), an explicit unit overrides the file; the reply names the unit
// last.  Without the field the import is as it always was.
TEST_F(ImportRouteTest, DxfUnitsScaleTheDrawingIntoMillimetres) {
  // Builds a line from (0, 0) to (1, 2), whose coordinates make the scale easy to read off. A null
  // code leaves out the whole HEADER section, which stands for a file that states no unit.
  const auto drawing = [](const char* insunits) {
    std::string header =
        insunits == nullptr
            ? ""
            : std::string("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n") + insunits + "\n0\nENDSEC\n";
    return header +
           "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n2\n0\nENDSEC\n0\nEOF\n";
  };
  struct Case {
    const char* insunits;
    const char* choice;  // nullptr: no field
    double mm;
    const char* unit;
  };
  // The first row is the unscaled import: the file says inches, but without the field 1 stays 1
  // and no unit is named. The last three rows give a unit that differs from the file's, so for "6"
  // with "in" the factor is 25.4 and not 1000.
  const Case cases[] = {
      {"1", nullptr, 1, nullptr}, {"1", "auto", 25.4, "in"},  {"2", "auto", 304.8, "ft"},
      {"4", "auto", 1, "mm"},     {"5", "auto", 10, "cm"},    {"6", "auto", 1000, "m"},
      {"0", "auto", 1, "mm"},     {nullptr, "auto", 1, "mm"}, {"10", "auto", 914.4, "yd"},
      {"99", "auto", 1, "mm"},    {"1", "cm", 10, "cm"},      {"6", "in", 25.4, "in"},
      {"4", "ft", 304.8, "ft"},
  };
  for (const Case& c : cases) {
    // The dashes stand in for null pointers, from which a std::string must not be built.
    SCOPED_TRACE(std::string(c.insunits ? c.insunits : "-") + " " + (c.choice ? c.choice : "-"));
    const auto res = c.choice ? upload_with_units("plan.dxf", drawing(c.insunits), c.choice)
                              : upload("plan.dxf", drawing(c.insunits));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const common::Json reply = common::parse_json_text(res->body);
    const common::Json& points = reply["document"]["entities"][0]["points"];
    EXPECT_DOUBLE_EQ(points[1][0].get<double>(), c.mm);
    // The y axis is mirrored, so the line's start at y 0 lands at the drawing's full height. In
    // inches that is 2 * 25.4 = 50.8.
    EXPECT_DOUBLE_EQ(points[0][1].get<double>(), 2 * c.mm);
    if (c.unit == nullptr) {
      EXPECT_FALSE(reply.contains("dxf_unit"));
    } else {
      // The key order counts here as well: the unit is appended behind the keys of the plain
      // reply.
      EXPECT_EQ(std::prev(reply.end()).key(), "dxf_unit");
      EXPECT_EQ(reply["dxf_unit"], c.unit);
    }
  }
  const auto bad = upload_with_units("plan.dxf", drawing("1"), "furlong");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 422);
}

TEST_F(ImportRouteTest, DxfCurvesFieldKeepsArcsInMillimetresOrRefusesUnknownValues) {
  // In inches: an R1 quarter ARC and a bulged LWPOLYLINE.
  const std::string dxf =
      "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
      "0\nARC\n8\n0\n10\n0\n20\n0\n40\n1\n50\n0\n51\n90\n"
      "0\nLWPOLYLINE\n8\n0\n90\n2\n70\n0\n10\n0\n20\n0\n42\n1\n10\n2\n20\n0\n0\nENDSEC\n0\nEOF\n";
  // A null argument leaves the field out of the form altogether.
  const auto send = [&](const char* curves) {
    httplib::MultipartFormDataItems items{{"file", dxf, "plan.dxf", "application/dxf"},
                                          {"dxf_units", "auto", "", ""}};
    if (curves) items.push_back({"dxf_curves", curves, "", ""});
    return client_->Post("/api/import-file", items);
  };
  const auto without = send(nullptr);
  ASSERT_TRUE(without);
  ASSERT_EQ(without->status, 200) << without->body;
  const common::Json plain = common::parse_json_text(without->body);
  // Without the field both curves come in as plain points, with no trace of the arcs they were.
  for (const common::Json& e : plain["document"]["entities"]) {
    EXPECT_FALSE(e.contains("bulges"));
    EXPECT_FALSE(e.contains("cornerKind"));
  }
  const auto with = send("arcs");
  ASSERT_TRUE(with);
  ASSERT_EQ(with->status, 200) << with->body;
  const common::Json reply = common::parse_json_text(with->body);
  const common::Json& arc = reply["document"]["entities"][0];
  EXPECT_EQ(arc["cornerKind"], "fillet");
  EXPECT_DOUBLE_EQ(arc["radius"].get<double>(), 25.4);
  // Drawn within 0.01 mm in millimetres, not 0.01 inch.
  const common::Json& points = arc["points"];
  // The gap between a chord and its arc is widest at the chord's midpoint, so checking the
  // midpoints covers the whole curve. Had the tolerance been applied before scaling, the gap could
  // reach 0.01 * 25.4 = 0.254 mm. Writing i + 1 < size() avoids the unsigned wrap that size() - 1
  // would have on an empty list.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const double mx = (points[i][0].get<double>() + points[i + 1][0].get<double>()) / 2 -
                      arc["center"][0].get<double>();
    const double my = (points[i][1].get<double>() + points[i + 1][1].get<double>()) / 2 -
                      arc["center"][1].get<double>();
    EXPECT_LE(25.4 - std::hypot(mx, my), 0.01);
  }
  const common::Json& line = reply["document"]["entities"][1];
  // The file's bulge is 1, a half circle; mirroring y reverses the sense of turning, so the sign
  // flips. The segment's end moves from 2 inches to 50.8 mm.
  EXPECT_EQ(line["bulges"], common::Json::array({-1.0}));
  EXPECT_DOUBLE_EQ(line["points"][1][0].get<double>(), 50.8);
  // One for the ARC and one for the polyline's bulged segment.
  EXPECT_NE(reply["message"].get<std::string>().find("arcs kept: 2"), std::string::npos);

  const auto bad = send("chords");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 422);
  EXPECT_NE(bad->body.find("dxf_curves"), std::string::npos);
}

// "dxf_text" "aligned" places a top-attached MTEXT's baseline one height below its insertion
// point, "dxf_points" chooses what a POINT becomes; other values are refused and name the field.
TEST_F(ImportRouteTest, DxfTextAndPointFieldsChooseTheReadingOrRefuseUnknownValues) {
  // The line from y 0 to 20 fixes the drawing's height, so the mirrored positions stay the same
  // whatever the text and the point become. The text has height 2 and is attached at its top left,
  // at y 10.
  const std::string dxf =
      "0\nSECTION\n2\nENTITIES\n0\nMTEXT\n8\n0\n10\n0\n20\n10\n40\n2\n71\n1\n1\nA\n"
      "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n0\n21\n20\n0\nPOINT\n8\n0\n10\n5\n20\n5\n"
      "0\nENDSEC\n0\nEOF\n";
  const auto send = [&](std::vector<std::pair<const char*, const char*>> fields) {
    httplib::MultipartFormDataItems items{{"file", dxf, "plan.dxf", "application/dxf"}};
    for (const auto& [name, value] : fields) items.push_back({name, value, "", ""});
    return client_->Post("/api/import-file", items);
  };
  struct Case {
    std::vector<std::pair<const char*, const char*>> fields;
    double text_y;  // after the y mirror about 10 (0 + 20 over 2): 10 at the insertion point
    const char* point_type;  // sourceType of the POINT's entity, "" when there is none
  };
  // Aligned text has its baseline at 10 - 2 = 8, which the mirror turns into 20 - 8 = 12. The last
  // row sets both fields at once, so neither may cancel the other.
  const Case cases[] = {
      {{}, 10, "dxf_point_cross"},
      {{{"dxf_text", "aligned"}}, 12, "dxf_point_cross"},
      {{{"dxf_points", "cross"}}, 10, "dxf_point_cross"},
      {{{"dxf_points", "skip"}}, 10, ""},
      {{{"dxf_text", "aligned"}, {"dxf_points", "marker"}}, 12, "dxf_point_marker"},
  };
  for (const Case& c : cases) {
    const auto reply = send(c.fields);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    const common::Json doc = common::parse_json_text(reply->body)["document"];
    const common::Json& entities = doc["entities"];
    // The point adds an entity only when it is not skipped. Entities keep the file's order, so the
    // text is at index 0 and the point, if there is one, at index 2.
    ASSERT_EQ(entities.size(), *c.point_type ? 3u : 2u) << c.fields.size();
    EXPECT_NEAR(entities[0]["y"].get<double>(), c.text_y, 1e-9) << c.fields.size();
    if (*c.point_type) {
      EXPECT_EQ(entities[2]["sourceType"], c.point_type);
    }
  }
  for (const auto& [field, value] : {std::pair{"dxf_text", "insertion"}, {"dxf_points", "dot"}}) {
    const auto bad = send({{field, value}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 422);
    EXPECT_NE(bad->body.find(field), std::string::npos);
  }
}

TEST_F(ImportRouteTest, SvgGeometryFieldChoosesExactMillimetresOrRefusesUnknownValues) {
  // The drawing is 48 px wide with a viewBox of 480 units, so reading user units and reading real
  // size give clearly different numbers. The transform shows whether it is worked into the points.
  const std::string svg =
      R"x(<svg width="48" height="48" viewBox="0 0 480 480"><line x2="480" transform="translate(0 240)"/></svg>)x";
  const auto send = [&](const std::string& content, const char* geometry) {
    httplib::MultipartFormDataItems items{{"file", content, "icon.svg", "image/svg+xml"}};
    if (geometry) items.push_back({"svg_geometry", geometry, "", ""});
    return client_->Post("/api/import-file", items);
  };
  const auto without = send(svg, nullptr);
  ASSERT_TRUE(without);
  ASSERT_EQ(without->status, 200);
  // These are the raw user units: the line still runs to 480 at y 0, and the shift by 240 does not
  // appear in its points.
  EXPECT_EQ(common::parse_json_text(without->body)["document"]["entities"][0]["points"],
            common::Json::parse("[[0,0],[480.0,0]]"));

  const auto exact = send(svg, "exact");
  ASSERT_TRUE(exact);
  ASSERT_EQ(exact->status, 200) << exact->body;
  const common::Json document = common::parse_json_text(exact->body)["document"];
  // A CSS pixel is 1/96 inch, so 48 px are half an inch, 12.7 mm.
  EXPECT_NEAR(document["paper"]["width"].get<double>(), 12.7, 1e-9);
  EXPECT_NEAR(document["entities"][0]["points"][1][0].get<double>(), 12.7, 1e-9);
  // The shift is now part of the points: 240 of 480 units is half the height, 12.7 / 2 = 6.35 mm.
  EXPECT_NEAR(document["entities"][0]["points"][1][1].get<double>(), 6.35, 1e-9);

  // The value must match exactly, including its case.
  for (const char* unknown : {"Exact", "user_units", ""}) {
    const auto res = send(svg, unknown);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422) << unknown;
    EXPECT_EQ(common::parse_json_text(res->body)["detail"],
              "svg_geometry: Input should be 'exact'");
  }

  // A file past the import's bound is refused with the reason, in either geometry.
  std::string curves = "<svg><path d='M0 0";
  // About 1.3 MB of text, yet the limit counts points and not bytes: 100000 curves reach 2000000
  // points at 20 points each.
  for (int i = 0; i < 100000; ++i) curves += " c1 2 3 4 5 6";
  curves += "'/></svg>";
  const auto large = send(curves, nullptr);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 400);
  EXPECT_EQ(common::parse_json_text(large->body)["detail"],
            "Import failed: the drawing exceeds the import limit of 2000000 points");
}

// "svg_curves": "arcs" keeps the exact reading's circular arcs as bulges; other values are refused.
TEST_F(ImportRouteTest, SvgCurvesFieldKeepsArcsInTheExactGeometryOrRefusesUnknownValues) {
  // The viewBox makes one unit one millimetre, so the coordinates can be compared directly. The
  // arc's ends are 10 apart with radius 5, which makes it exactly a half circle.
  const std::string svg =
      R"x(<svg width="100mm" height="100mm" viewBox="0 0 100 100"><path d="M10 10 A5 5 0 0 1 20 10"/></svg>)x";
  // The exact geometry is requested every time, so only svg_curves differs between the replies.
  const auto send = [&](const char* curves) {
    httplib::MultipartFormDataItems items{{"file", svg, "arc.svg", "image/svg+xml"},
                                          {"svg_geometry", "exact", "", ""}};
    if (curves) items.push_back({"svg_curves", curves, "", ""});
    return client_->Post("/api/import-file", items);
  };
  const auto chords = send(nullptr);
  ASSERT_TRUE(chords);
  ASSERT_EQ(chords->status, 200) << chords->body;
  const common::Json drawn = common::parse_json_text(chords->body)["document"]["entities"][0];
  EXPECT_FALSE(drawn.contains("bulges"));
  // Without the field the half circle is flattened into many short chords.
  EXPECT_GT(drawn["points"].size(), 10u);

  const auto arcs = send("arcs");
  ASSERT_TRUE(arcs);
  ASSERT_EQ(arcs->status, 200) << arcs->body;
  const common::Json kept = common::parse_json_text(arcs->body)["document"]["entities"][0];
  // With arcs kept, only the two ends remain and the curve lives in the single bulge between them.
  EXPECT_EQ(kept["points"], common::Json::parse("[[10.0,10.0],[20.0,10.0]]"));
  ASSERT_EQ(kept["bulges"].size(), 1u);
  // A bulge is the tangent of a quarter of the arc's angle: tan(180° / 4) = 1. No mirror is
  // involved here, so the sign stays positive.
  EXPECT_NEAR(kept["bulges"][0].get<double>(), 1, 1e-12);

  for (const char* unknown : {"Arcs", "chords", ""}) {
    const auto res = send(unknown);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422) << unknown;
    EXPECT_EQ(common::parse_json_text(res->body)["detail"], "svg_curves: Input should be 'arcs'");
  }
}

}  // namespace
}  // namespace quorlin::backend
