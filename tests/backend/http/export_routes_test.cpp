/*
 * Starts the real HTTP service on a local port for each test and drives its SVG and DXF export
 * routes through an HTTP client. Plain routes return the drawing and also write it into the
 * exports folder; the "-as" routes ask a dialog host for a path and write there. A fake host
 * supplies the answer and records the question. Each test has its own folder tree under the temp
 * directory, so the files on disk can be checked along with the replies. Where both formats must
 * behave alike, the tests loop over one table of routes.
 */
#include "backend/http/app.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "test_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

namespace quorlin::backend {
namespace {

namespace fs = std::filesystem;
using common::Json;

Json J(const std::string& text) { return Json::parse(text); }

// Stands in for the window shell: answers every dialog with a fixed choice and remembers how
// it was asked.
class FakeDialogs : public DialogHost {
 public:
  // Tests set these two before a request: whether a window exists, and the paths the dialog
  // returns. An empty answer means the user cancelled.
  bool window = true;
  std::vector<std::string> answer;
  // Taken from the latest call, so check them before the next request overwrites them.
  std::string title, initial_name;
  std::vector<std::string> file_types;
  int calls = 0;

  bool has_window() const override { return window; }
  std::vector<std::string> save_dialog(const std::string& t, const fs::path&,
                                       const std::string& name,
                                       const std::vector<std::string>& types) override {
    ++calls;
    title = t;
    initial_name = name;
    file_types = types;
    return answer;
  }
};

// Owns one running service per test. The service listens on its own thread while the test body
// sends requests, so the fake dialogs should be changed only between requests, not while one is in
// progress.
class ExportRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("quorlin_export_routes_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears files of an aborted run first; the tests count and look up files in this tree.
    fs::remove_all(root_);
    ServicePaths paths = make_service_paths(root_ / "resources", root_ / "data");
    create_data_folders(paths);
    dialogs_ = std::make_shared<FakeDialogs>();
    ServiceContext ctx;
    ctx.paths = paths;
    ctx.dialogs = dialogs_;
    ctx.access_token = testing::kTestToken;
    service_ = std::make_unique<Service>(ctx);
    // Port 0 lets the system pick a free port, so parallel runs do not collide. Binding comes
    // before the thread starts, so port() is known when the client is made.
    ASSERT_TRUE(service_->bind(0));
    thread_ = std::thread([this] { service_->listen(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", service_->port());
    // Sent with every request of this client; a client made elsewhere has to set the header
    // itself.
    client_->set_default_headers({{"X-Quorlin-Token", testing::kTestToken}});
    client_->set_read_timeout(30, 0);
  }
  void TearDown() override {
    // The order matters: stopping makes listen() return, only then can the join finish, and the
    // folder goes last, when the server thread has ended.
    service_->stop();
    thread_.join();
    fs::remove_all(root_);
  }

  // Retries only when no reply came at all; an HTTP error status is returned at once. After 50
  // waits of 20 ms, about a second plus the time of the attempts, it returns the empty result,
  // which is why callers check it before reading the status.
  httplib::Result post(const std::string& route, const Json& body) {
    for (int attempt = 0;; ++attempt) {
      auto res = client_->Post(route, body.dump(), "application/json");
      if (res || attempt == 50) return res;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // server still starting
    }
  }

  fs::path exports() const { return root_ / "data" / "exports"; }

  fs::path root_;
  // Shared with the service through its context, so a test can change the answers after the
  // service has been built.
  std::shared_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<Service> service_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
};

struct Format {
  const char* route;
  const char* ext;
  const char* mime;
  const char* title;
  const char* types;
};

// The dialog routes are the same paths with "-as" added. The title and type strings are compared
// exactly with what the dialog host receives.
const Format kFormats[] = {
    {"/api/export/svg", ".svg", "image/svg+xml", "SVGファイルを保存", "SVGファイル (*.svg)"},
    {"/api/export/dxf", ".dxf", "application/octet-stream", "DXFファイルを保存",
     "DXFファイル (*.dxf)"},
};

// The rect lies on the paper; the circle at (500, 500) lies far outside, which lets the output
// range test see it dropped.
const char* kDocument = R"({"paper":{"width":297,"height":210},"entities":[
  {"type":"rect","x":10,"y":20,"width":30,"height":40},
  {"type":"circle","cx":500,"cy":500,"r":5}]})";

TEST_F(ExportRoutesTest, DownloadWritesIntoExportsFolder) {
  struct Case {
    const char* filename;
    const char* stem;
  };
  for (const Format& f : kFormats) {
    // The project extension goes, a space becomes an underscore, directory parts are dropped so
    // that the file still lands in the exports folder, and non-Latin names survive.
    for (const Case& c : {Case{"My Drawing.tresk", "My_Drawing"}, Case{"../../x.tresk", "x"},
                          Case{"図面", "図面"}}) {
      SCOPED_TRACE(std::string(f.route) + " " + c.filename);
      Json body = Json::object();
      body["filename"] = c.filename;
      body["document"] = J(kDocument);
      auto res = post(f.route, body);
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, 200) << res->body;
      fs::path file = exports() / (std::string(c.stem) + f.ext);
      ASSERT_TRUE(fs::exists(file));
      // The reply and the file must be the same bytes.
      EXPECT_EQ(res->body, common::read_file_bytes(file));
      EXPECT_EQ(res->get_header_value("Content-Type"), f.mime);
      EXPECT_NE(res->get_header_value("Content-Disposition").find(std::string(c.stem) + f.ext),
                std::string::npos);
    }
  }
  // Without a file name the stem is "untitled".
  EXPECT_EQ(post("/api/export/svg", J(std::string(R"({"document":)") + kDocument + "}"))->status,
            200);
  EXPECT_TRUE(fs::exists(exports() / "untitled.svg"));
}

// svg_profile "laser" writes layer groups and closed outlines; the DXF export ignores it, and
// any other value is refused before anything is written.
TEST_F(ExportRoutesTest, TheSvgLaserProfileIsTakenFromTheRequest) {
  struct Case {
    const char* route;
    Json profile;
    int status;
    const char* present;
    const char* absent;
  };
  const char* doc = R"({"layers":[{"id":"cut","name":"Cut"}],"entities":[
    {"type":"polyline","layer":"cut","points":[[0,0],[9,0],[9,9]],"closed":true}]})";
  // A null profile stands for a request without the member. The dialog route replies with JSON
  // rather than the drawing, so its row looks for "ok", and the file itself is read after the
  // loop.
  const Case cases[] = {
      {"/api/export/svg", Json(), 200, "<polyline points=\"0,0 9,0 9,9\"", "<g "},
      {"/api/export/svg", "laser", 200,
       "<g id=\"cut\" inkscape:label=\"Cut\" inkscape:groupmode=\"layer\">\n<path "
       "d=\"M0,0 L9,0 L9,9 Z\"",
       "<polyline"},
      {"/api/export/svg-as", "laser", 200, "\"ok\":true", "svg_profile"},
      {"/api/export/dxf", "laser", 200, "LWPOLYLINE", "inkscape"},
      {"/api/export/svg", "cnc", 422, "svg_profile", "<svg"},
      {"/api/export/svg", Json::array(), 422, "svg_profile", "<svg"},
  };
  // Only the "-as" row opens a dialog; the other rows ignore this answer.
  dialogs_->answer = {(root_ / "chosen.svg").string()};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + common::dump_json_compact(c.profile));
    Json body = {{"filename", "laser"}, {"document", J(doc)}};
    if (!c.profile.is_null()) body["svg_profile"] = c.profile;
    auto res = post(c.route, body);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, c.status) << res->body;
    EXPECT_NE(res->body.find(c.present), std::string::npos) << res->body;
    EXPECT_EQ(res->body.find(c.absent), std::string::npos) << res->body;
  }
  EXPECT_NE(common::read_file_bytes(root_ / "chosen.svg").find("inkscape:groupmode"),
            std::string::npos);
}

// Exports of one name at once each send back their own drawing, and the file left in the
// exports folder is one of them.
TEST_F(ExportRoutesTest, SameNameExportsAtOnceEachGetTheirOwn) {
  constexpr int kRequests = 20;
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.route);
    std::vector<Json> bodies;
    std::vector<std::string> expected;
    for (int i = 0; i < kRequests; ++i) {
      Json body = J(kDocument);
      // A different width in each request makes every drawing unique, so a reply that belongs to
      // another request cannot pass as its own.
      body["entities"][0]["width"] = 30 + i;
      Json request = Json::object();
      request["filename"] = "shared";
      request["document"] = body;
      auto res = post(f.route, request);
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, 200) << res->body;
      // The replies to requests sent one after another serve as the reference for the parallel
      // round.
      expected.push_back(res->body);
      bodies.push_back(request);
    }
    std::vector<std::string> replies(kRequests);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i)
      threads.emplace_back([&, i] {
        // Each thread has its own client and writes only its own element of replies, so no lock is
        // needed. A failed request leaves an empty string, which counts as a miss below.
        httplib::Client client("127.0.0.1", service_->port());
        client.set_read_timeout(30, 0);
        client.set_default_headers({{"X-Quorlin-Token", testing::kTestToken}});
        auto res = client.Post(f.route, bodies[i].dump(), "application/json");
        if (res && res->status == 200) replies[i] = res->body;
      });
    for (auto& t : threads) t.join();
    int own = 0;
    for (int i = 0; i < kRequests; ++i) own += replies[i] == expected[i];
    EXPECT_EQ(own, kRequests);
    // Any of the drawings may be written last, but the file must equal one of them whole, not a
    // mix of two.
    std::string kept = common::read_file_bytes(exports() / (std::string("shared") + f.ext));
    EXPECT_NE(std::find(expected.begin(), expected.end(), kept), expected.end());
  }
}

TEST_F(ExportRoutesTest, OutputRangeIsApplied) {
  Json body = J(std::string(R"({"filename":"r","output_range":{"x":5,"y":10,"width":100,
      "height":100,"percent":50,"outputWidth":60,"outputHeight":70},"document":)") +
                kDocument + "}");
  auto svg = post("/api/export/svg", body);
  ASSERT_EQ(svg->status, 200);
  // The paper size comes from outputWidth and outputHeight, not from the document's 297 by 210.
  EXPECT_NE(svg->body.find("width=\"60.0mm\" height=\"70.0mm\""), std::string::npos);
  // Positions are shifted by the range and scaled to 50 percent: x = (10 - 5) * 0.5 = 2.5 and y =
  // (20 - 10) * 0.5 = 5; the size 30 by 40 becomes 15 by 20.
  EXPECT_NE(svg->body.find("<rect x=\"2.5\" y=\"5.0\" width=\"15.0\" height=\"20.0\""),
            std::string::npos);
  // The range ends at x 105 and y 110, so the circle is outside it.
  EXPECT_EQ(svg->body.find("<circle"), std::string::npos);
  auto dxf = post("/api/export/dxf", body);
  ASSERT_EQ(dxf->status, 200);
  EXPECT_NE(dxf->body.find("LWPOLYLINE"), std::string::npos);
  EXPECT_EQ(dxf->body.find("CIRCLE"), std::string::npos);
}

TEST_F(ExportRoutesTest, SaveAsWritesTheChosenPathWithItsExtension) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.route);
    // The test does not create this folder, so the route has to. The wrong extension .txt must be
    // replaced by that of the format.
    fs::path chosen = root_ / "picked" / f.ext / "plan.txt";
    dialogs_->answer = {chosen.string()};
    Json body = J(std::string(R"({"filename":"drawing.tresk","document":)") + kDocument + "}");
    auto res = post(std::string(f.route) + "-as", body);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    fs::path written = chosen.parent_path() / (std::string("plan") + f.ext);
    Json expected = Json::object();
    expected["ok"] = true;
    expected["filename"] = written.filename().string();
    expected["path"] = written.string();
    EXPECT_EQ(J(res->body), expected);
    EXPECT_TRUE(fs::exists(written));
    EXPECT_EQ(dialogs_->title, f.title);
    // The dialog proposes the request's name with the project extension exchanged for the export
    // one.
    EXPECT_EQ(dialogs_->initial_name, std::string("drawing") + f.ext);
    EXPECT_EQ(dialogs_->file_types, (std::vector<std::string>{f.types, "すべてのファイル (*.*)"}));

    // Sent only for the name it proposes: an empty file name is treated like a missing one. The
    // reply is not checked.
    post(std::string(f.route) + "-as", J(std::string(R"({"filename":"","document":{}})")));
    EXPECT_EQ(dialogs_->initial_name, std::string("untitled") + f.ext);
  }
}

TEST_F(ExportRoutesTest, CancelledDialogWritesNothing) {
  dialogs_->answer = {};
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.route);
    auto res =
        post(std::string(f.route) + "-as", J(std::string(R"({"document":)") + kDocument + "}"));
    ASSERT_EQ(res->status, 200);
    // Cancelling is a normal outcome with status 200, told apart by the body.
    EXPECT_EQ(res->body, R"({"ok":false,"cancelled":true})");
  }
  // A cancelled dialog must not be remembered as the latest save location either.
  EXPECT_FALSE(fs::exists(root_ / "data" / "settings" / "recent_save_path.json"));
}

TEST_F(ExportRoutesTest, WithoutWindowTheDialogRoutesFail) {
  dialogs_->window = false;
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.route);
    auto res =
        post(std::string(f.route) + "-as", J(std::string(R"({"document":)") + kDocument + "}"));
    ASSERT_EQ(res->status, 500);
    EXPECT_EQ(J(res->body)["detail"], "保存ダイアログを起動できません: ウィンドウが見つかりません");
  }
  // The window check comes first, so the host is not asked at all.
  EXPECT_EQ(dialogs_->calls, 0);
}

TEST_F(ExportRoutesTest, BrokenDocumentFailsAndKeepsTheEarlierFile) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.route);
    Json good = J(std::string(R"({"filename":"same","document":)") + kDocument + "}");
    ASSERT_EQ(post(f.route, good)->status, 200);
    fs::path file = exports() / (std::string("same") + f.ext);
    std::string before = common::read_file_bytes(file);
    // A point that is a number instead of a pair, entities as an object instead of an array, and a
    // hatch spacing given as text. Each must fail before the existing file of the same name is
    // touched.
    for (const char* doc :
         {R"({"entities":[{"type":"polyline","points":[[0,0],3]}]})", R"({"entities":{"a":1}})",
          R"({"entities":[{"type":"hatch","points":[[0,0],[1,0],[1,1]],
                                "hatchSpacing":"wide"}]})"}) {
      SCOPED_TRACE(doc);
      Json bad = J(std::string(R"({"filename":"same","document":)") + doc + "}");
      auto res = post(f.route, bad);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 500);
      EXPECT_EQ(common::read_file_bytes(file), before);
    }
    // A missing document is a malformed request, 422, unlike the 500 for a document that fails
    // while being written.
    EXPECT_EQ(post(f.route, J(R"({"filename":"x"})"))->status, 422);
  }
  // Just same.svg and same.dxf: the failed exports leave no partial or temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(exports()), fs::directory_iterator()), 2);
}

// Numbers far beyond any drawing still export; a value that leaves the finite range is a 400
// that says so, with nothing left in the exports folder.  "dxf_y_axis" chooses the y direction.
TEST_F(ExportRoutesTest, DxfHugeValuesAndYAxis) {
  // The second y is the lowest finite double, so the values are extreme but still representable.
  auto huge = post("/api/export/dxf", J(R"({"filename":"huge","document":{"entities":[
      {"type":"line","points":[[0,0],[1e240,-1.7976931348623157e308]]}]}})"));
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 200);
  EXPECT_NE(huge->body.find("\n1e+240\n"), std::string::npos);
  // Centre plus radius is 3.4e308, above the largest double of about 1.8e308, so the ellipse's
  // right end overflows to infinity although each input is finite.
  auto over = post("/api/export/dxf", J(R"({"filename":"over","document":{"entities":[
      {"type":"ellipse","cx":1.7e308,"cy":0,"rx":1.7e308,"ry":1}]}})"));
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 400);
  EXPECT_NE(J(over->body)["detail"].get<std::string>().find("DXF export failed"),
            std::string::npos);
  // Must run before the exports below, which add files of their own to the folder.
  for (const auto& entry : fs::directory_iterator(exports()))
    EXPECT_EQ(entry.path().filename().string(), "huge.dxf");

  const char* doc = R"({"entities":[{"type":"line","points":[[0,10],[0,30]]},
                                    {"type":"circle","cx":5,"cy":12,"r":1}]})";
  auto down = post("/api/export/dxf", J(std::string(R"({"filename":"d","document":)") + doc + "}"));
  auto up = post("/api/export/dxf",
                 J(std::string(R"({"filename":"u","dxf_y_axis":"up","document":)") + doc + "}"));
  ASSERT_TRUE(down && up);
  EXPECT_NE(down->body.find("CIRCLE\n  5\n"), std::string::npos);
  // Code 20 is the centre's y. Without the member it stays 12; with "up" it is mirrored over the
  // extent 10 to 30, giving 40 - 12 = 28.
  EXPECT_NE(down->body.find(" 20\n12.0\n"), std::string::npos);
  EXPECT_NE(up->body.find(" 20\n28.0\n"), std::string::npos);
  auto sideways =
      post("/api/export/dxf", J(std::string(R"({"dxf_y_axis":"left","document":)") + doc + "}"));
  ASSERT_TRUE(sideways);
  EXPECT_EQ(sideways->status, 422);
}

// "dxf_layer_names": "names" writes the layer names the user sees, in their code page, and
// leaves the empty layer out; without it the ids; any other value is refused.
TEST_F(ExportRoutesTest, DxfLayerNames) {
  const std::string doc = R"({"layers":[{"id":"Cut","name":"切断"},{"id":"Empty","name":"空"}],)"
                          R"("entities":[{"type":"line","layer":"Cut","points":[[0,0],[1,1]]}]})";
  auto ids = post("/api/export/dxf", J(R"({"filename":"i","document":)" + doc + "}"));
  auto names = post("/api/export/dxf",
                    J(R"({"filename":"n","dxf_layer_names":"names","document":)" + doc + "}"));
  ASSERT_TRUE(ids && names);
  ASSERT_EQ(names->status, 200) << names->body;
  // Code 8 holds an entity's layer. The four bytes are the layer's name in code page 932, two
  // bytes per character, matching the ANSI_932 that the file declares.
  EXPECT_NE(names->body.find("\n  8\n\x90\xD8\x92\x66\n"), std::string::npos);
  EXPECT_NE(names->body.find("\nANSI_932\n"), std::string::npos);
  // Code 2 holds the name in a layer table record. Under "names" the unused layer has no such
  // record under its id, while the default export keeps it.
  EXPECT_EQ(names->body.find("\n  2\nEmpty\n"), std::string::npos);
  EXPECT_NE(ids->body.find("\n  8\nCut\n"), std::string::npos);
  EXPECT_NE(ids->body.find("\n  2\nEmpty\n"), std::string::npos);
  // Even "ids", which would describe the default, is refused, and so is an explicit null: the
  // default is asked for by leaving the member out.
  for (const char* value : {R"("ids")", R"("")", "null", "true"}) {
    SCOPED_TRACE(value);
    auto refused = post("/api/export/dxf", J(std::string(R"({"dxf_layer_names":)") + value +
                                             R"(,"document":)" + doc + "}"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 422);
    EXPECT_NE(refused->body.find("dxf_layer_names"), std::string::npos);
  }
}

// "dxf_curves": "native" writes an ellipse as one ELLIPSE on both DXF routes' shared writer;
// without the member it stays 96 LINEs, and any other value is refused.
TEST_F(ExportRoutesTest, DxfCurvesNative) {
  const std::string doc = R"({"entities":[{"type":"ellipse","cx":5,"cy":5,"rx":3,"ry":2}]})";
  auto lines = post("/api/export/dxf", J(R"({"filename":"l","document":)" + doc + "}"));
  auto native = post("/api/export/dxf",
                     J(R"({"filename":"n","dxf_curves":"native","document":)" + doc + "}"));
  ASSERT_TRUE(lines && native);
  EXPECT_EQ(native->status, 200);
  // The line breaks around the name make this match a whole line, not part of a longer one such as
  // LWPOLYLINE.
  EXPECT_EQ(native->body.find("\nLINE\n"), std::string::npos);
  EXPECT_NE(native->body.find("\nELLIPSE\n"), std::string::npos);
  EXPECT_EQ(lines->body.find("\nELLIPSE\n"), std::string::npos);
  EXPECT_NE(lines->body.find("\nLINE\n"), std::string::npos);
  for (const char* value : {R"("arcs")", R"("")", "null", "1"}) {
    SCOPED_TRACE(value);
    auto refused = post("/api/export/dxf", J(std::string(R"({"dxf_curves":)") + value +
                                             R"(,"document":)" + doc + "}"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 422);
  }
  fs::path chosen = root_ / "picked" / "native.dxf";
  dialogs_->answer = {chosen.string()};
  auto as = post("/api/export/dxf-as", J(R"({"dxf_curves":"native","document":)" + doc + "}"));
  ASSERT_TRUE(as);
  ASSERT_EQ(as->status, 200) << as->body;
  // The dialog route's reply does not carry the drawing, so the option is checked in the written
  // file.
  EXPECT_NE(common::read_file_bytes(chosen).find("\nELLIPSE\n"), std::string::npos);
}

}  // namespace
}  // namespace quorlin::backend
