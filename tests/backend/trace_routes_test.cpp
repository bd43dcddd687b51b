/*
 * Drives the image upload, trace, SVG save and perspective routes over HTTP against a service
 * running on a temporary data folder. The fixture sends test images as multipart forms; the tests
 * compare the member order, counts and messages of the replies, then look into the folder for what
 * was stored or left behind. Tracing and correction are expected to leave the temporary image
 * folder empty, on success and on refusal alike. Each test has its own service and folder, so
 * files from one test do not affect the counts in another.
 */
#include "common/file_io.h"
#include "common/json_text.h"
#include "image_trace/binarize.h"
#include "image_trace/settings.h"
#include "test_service.h"

#include <gtest/gtest.h>

namespace quorlin::backend {
namespace {

using common::Json;
using testing::RunningService;
using testing::TempDir;

const fs::path kFixtures = fs::path(QUORLIN_SOURCE_DIR) / "tests" / "backend" / "fixtures" / "trace";

// Lists the names in iteration order, so comparing with an expected vector checks order as well as
// presence and catches extra members.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

class TraceRoutesTest : public ::testing::Test {
 protected:
  // Declared before the service because members are built in this order and destroyed in reverse:
  // the service takes its path from here and has to go before the folder is removed.
  TempDir data{"trace"};
  RunningService service{testing::make_test_context(data.path)};

  // Sends the fixture's bytes under a separate upload name, so a test can set name and contents at
  // odds. With a null field no second part is sent and text is ignored.
  httplib::Result post_image(const std::string& route, const std::string& fixture,
                             const std::string& upload_name, const char* field = nullptr,
                             const std::string& text = "") {
    httplib::MultipartFormDataItems items = {
        {"file", common::read_file_bytes(kFixtures / fixture), upload_name, "application/octet-stream"}};
    if (field) items.push_back({field, text, "", ""});
    return service.client().Post(route.c_str(), items);
  }

  // Checks the status and returns the parsed reply, for refusals too, so those must be JSON as
  // well. An empty name means the fixture's own, so a blank upload name cannot be sent through
  // here.
  Json trace(const std::string& fixture, const std::string& settings, int expected_status = 200,
             const std::string& name = "") {
    auto res = post_image("/api/image-trace/run", fixture, name.empty() ? fixture : name, "settings",
                          settings);
    EXPECT_TRUE(res);
    // ASSERT macros need a function returning void, so this leaves by hand before the failed
    // result is dereferenced.
    if (!res) return Json();
    EXPECT_EQ(res->status, expected_status) << res->body.substr(0, 300);
    return Json::parse(res->body);
  }

  // is_empty throws when the folder is missing, so requests must clear the files but keep the
  // folder.
  bool tmp_dir_empty() { return fs::is_empty(data.path / "image_trace_tmp"); }
};

TEST_F(TraceRoutesTest, UploadImageStoresAcceptedFormats) {
  struct Case { const char* fixture; const char* name; int status; const char* stored; const char* mime; };
  // The upload name decides what is accepted: shapes.png sent as photo.BMP or without an extension
  // is refused although its bytes have not changed. A space becomes an underscore, an empty name
  // becomes image.png, the extension is put in lower case, and a TIFF is stored as PNG.
  const Case cases[] = {
      {"shapes.png", "My Scan.png", 200, "My_Scan.png", "data:image/png;base64,"},
      {"shapes.png", "", 200, "image.png", "data:image/png;base64,"},
      {"photo.jpg", "photo.JPEG", 200, "photo.jpeg", "data:image/jpeg;base64,"},
      {"scan.tiff", "scan.tiff", 200, "scan.png", "data:image/png;base64,"},
      {"shapes.png", "photo.BMP", 400, nullptr, nullptr},
      {"shapes.png", "noext", 400, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto res = post_image("/api/upload-image", c.fixture, c.name);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.name;
    Json reply = Json::parse(res->body);
    if (c.status != 200) {
      EXPECT_EQ(reply["detail"], "Unsupported image format");
      continue;
    }
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"ok", "name", "data_url"}));
    EXPECT_EQ(reply["name"], c.stored);
    std::string url = reply["data_url"];
    EXPECT_EQ(url.rfind(c.mime, 0), 0u) << url.substr(0, 40);
    fs::path stored = data.path / "uploads" / c.stored;
    ASSERT_TRUE(fs::exists(stored));
    // PNG and JPEG uploads are stored byte for byte. The TIFF is converted, so only the letters
    // PNG at bytes 1 to 3 of the file signature are checked.
    if (std::string(c.fixture) != "scan.tiff")
      EXPECT_EQ(common::read_file_bytes(stored), common::read_file_bytes(kFixtures / c.fixture));
    else
      EXPECT_EQ(common::read_file_bytes(stored).substr(1, 3), "PNG");
  }
  // Only the accepted uploads were written.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(data.path / "uploads")) files += entry.is_regular_file();
  // The four accepted rows have four different stored names, so none overwrites another and the
  // count is exact.
  EXPECT_EQ(files, 4);
}

TEST_F(TraceRoutesTest, OutlineReplyHasEveryMemberInOrder) {
  Json reply = trace("shapes.png", "");
  EXPECT_EQ(keys_of(reply),
            (std::vector<std::string>{"ok", "svg", "removal_preview_svg", "removed_candidates",
                                      "removed_total", "svg_before_recognition", "shape_candidates",
                                      "shape_candidates_total", "width", "height", "calibrated", "unit",
                                      "image_width_px", "image_height_px", "settings", "metrics", "layer",
                                      "reference_layer", "reference_image", "entities",
                                      "binarized_preview", "message"}));
  // Without calibration the size is the pixel count, written as an integer; with a scale it
  // becomes a decimal number such as 80.0.
  EXPECT_EQ(reply["width"].dump(), "160");
  EXPECT_EQ(reply["image_height_px"], 120);
  EXPECT_EQ(reply["unit"], "");
  EXPECT_EQ(reply["layer"]["id"], "image_trace_layer");
  // Rectangle, ring outer and ring hole.
  ASSERT_EQ(reply["entities"].size(), 3u);
  for (const auto& e : reply["entities"]) EXPECT_EQ(e["type"], "polyline");
  EXPECT_EQ(reply["message"], "3 本のパスを検出しました。");
  EXPECT_EQ(reply["binarized_preview"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_EQ(reply["reference_image"]["data_url"].get<std::string>().rfind("data:image/png;base64,", 0), 0u);
  EXPECT_EQ(reply["settings"], image_trace::TraceSettings{}.to_dict());
  EXPECT_TRUE(reply["metrics"].is_object());
  EXPECT_TRUE(tmp_dir_empty());
}

TEST_F(TraceRoutesTest, OutlineMessageSuggestsCenterlineWhenManyShapesCollapse) {
  // Short strokes one pixel wide collapse to zero area; 2-pixel-wide ones keep their area.
  // Each case: (thin strokes, wide strokes), and whether the hint is given (over a tenth).
  struct Case {
    int thin, wide;
    bool hint;
  };
  // The share must exceed a tenth: 4 of 10 gives the hint, exactly 1 of 10 does not.
  const Case cases[] = {{4, 6, true}, {1, 9, false}, {0, 5, false}, {2, 0, true}};
  for (const Case& c : cases) {
    image_trace::BinaryImage mask;
    mask.width = 200;
    mask.height = 100;
    mask.pixels.assign(200 * 100, 0);
    // Thin strokes come first, and each starts 8 rows below the one before, so blank rows keep
    // them from merging. The last of ten starts at row 10 + 9 * 8 = 82, within the 100 rows.
    for (int i = 0; i < c.thin + c.wide; ++i) {
      const int height = i < c.thin ? 1 : 2;
      for (int y = 10 + i * 8; y < 10 + i * 8 + height; ++y)
        for (int x = 20; x < 180; ++x) mask.pixels[static_cast<std::size_t>(y) * 200 + x] = 1;
    }
    const fs::path image = data.path / "strokes.png";
    common::write_file_atomic(image, image_trace::encode_png(mask));
    httplib::MultipartFormDataItems items = {
        {"file", common::read_file_bytes(image), "strokes.png", "application/octet-stream"}};
    auto res = service.client().Post("/api/image-trace/run", items);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body.substr(0, 300);
    const Json reply = Json::parse(res->body);
    // The path count is taken from the reply, so only the wording, the hint and its two numbers
    // are pinned: 4 thin and 6 wide strokes are reported as 4 out of 10.
    std::string expected = std::to_string(reply["entities"].size()) + " 本のパスを検出しました。";
    if (c.hint)
      expected += " 面積0につぶれた図形が" + std::to_string(c.thin + c.wide) + "個中" +
                  std::to_string(c.thin) + "個あるため、細い線には中心線モードをお試しください。";
    EXPECT_EQ(reply["message"], expected) << c.thin << " thin, " << c.wide << " wide";
  }
}

TEST_F(TraceRoutesTest, RecognitionTurnsOutlinesIntoPrimitives) {
  Json reply = trace("shapes.png", R"({"shape_recognition_enabled": true})");
  std::vector<std::string> types;
  for (const auto& e : reply["entities"]) types.push_back(e["type"]);
  // The rectangle and the ring's outer circle are recognised; the hole stays a polyline.
  EXPECT_EQ(std::count(types.begin(), types.end(), "rect"), 1);
  EXPECT_EQ(std::count(types.begin(), types.end(), "circle"), 1);
  // A hole follows its outer shape in the list, so the ring's hole comes last.
  EXPECT_EQ(types.back(), "polyline");
  EXPECT_GE(reply["shape_candidates_total"].get<int>(), 2);

  // 160 pixels at 0.5 mm each make 80.0, and the reference image is scaled by the same factor so
  // that it stays under the drawing.
  Json calibrated = trace("shapes.png", R"({"scale_mm_per_px": 0.5})");
  EXPECT_EQ(calibrated["unit"], "mm");
  EXPECT_EQ(calibrated["width"].dump(), "80.0");
  EXPECT_EQ(calibrated["reference_image"]["width"].dump(), "80.0");
}

TEST_F(TraceRoutesTest, ModeChoiceAndModeReplies) {
  // Both modes are requested at once: centerline wins, and the reply has no color_mode member.
  Json centerline = trace("lines.png", R"({"trace_mode": "centerline", "color_mode_enabled": true})");
  EXPECT_EQ(keys_of(centerline),
            (std::vector<std::string>{"ok", "centerline_mode", "svg", "width", "height", "calibrated",
                                      "unit", "image_width_px", "image_height_px", "endpoints",
                                      "branch_points", "pruned_count", "settings", "metrics", "layer",
                                      "entities", "reference_layer", "reference_image", "message"}));
  EXPECT_EQ(centerline["layer"]["id"], "image_trace_centerline_layer");
  EXPECT_FALSE(centerline["entities"].empty());
  EXPECT_NE(centerline["message"].get<std::string>().find("本の中心線・端点"), std::string::npos);

  // Recognition is requested as well, yet the entities of a colour trace are expected to stay
  // polylines.
  Json color = trace("colors.png", R"({"color_mode_enabled": true, "shape_recognition_enabled": true})");
  EXPECT_EQ(keys_of(color),
            (std::vector<std::string>{"ok", "color_mode", "svg", "width", "height", "calibrated", "unit",
                                      "image_width_px", "image_height_px", "background_color", "settings",
                                      "metrics", "color_layers", "reference_layer", "reference_image",
                                      "message"}));
  // Must stop the test on failure, because the loop below would check nothing on an empty list.
  ASSERT_GE(color["color_layers"].size(), 2u);
  for (const auto& layer : color["color_layers"]) {
    EXPECT_EQ(keys_of(layer), (std::vector<std::string>{"color", "pixel_count", "layer", "entities"}));
    for (const auto& e : layer["entities"]) EXPECT_EQ(e["type"], "polyline");
    // Ids restart in each layer, so an id names one entity only together with its layer.
    EXPECT_EQ(layer["entities"][0]["id"], "trace_00001");
  }
  EXPECT_EQ(color["background_color"], "#ffffff");
  EXPECT_TRUE(tmp_dir_empty());
}

TEST_F(TraceRoutesTest, BadSettingsAndBadImagesAreRefusedCleanly) {
  struct Case { const char* fixture; const char* name; const char* settings; const char* detail_prefix; };
  // The scale is judged by what it does to the image: 1e308 times 160 pixels overflows a double,
  // while 1e154 is finite as a length but its square, 1e308, overflows once multiplied by the
  // pixel area. Prefixes that end in a colon leave the rest of the wording open.
  const Case cases[] = {
      {"shapes.png", "a.gif", "{}", "Unsupported image format"},
      {"shapes.png", "a.png", "[1]", "Invalid settings: settings must be a JSON object"},
      {"shapes.png", "a.png", "{\"threshold\": 300}", "Invalid settings: threshold must be within 0-255: 300"},
      {"shapes.png", "a.png", "{\"threshold\": \"abc\"}", "Invalid settings: "},
      {"shapes.png", "a.png", "{not json", "Invalid settings: "},
      {"not_image.png", "a.png", "{}", "Image trace failed: "},
      {"truncated.png", "a.png", "{}", "Image trace failed: "},
      {"huge_declared.png", "a.png", "{}", "Image trace failed: "},
      // Cut to 60 %: every trace mode refuses them instead of tracing the missing part.
      {"truncated.jpg", "a.jpg", "{}", "Image trace failed: Cannot decode image"},
      {"truncated.jpg", "a.jpg", "{\"color_mode_enabled\": true}", "Image trace failed: Cannot decode image"},
      {"truncated.jpg", "a.jpg", "{\"trace_mode\": \"centerline\"}", "Image trace failed: Cannot decode image"},
      {"truncated.bmp", "a.bmp", "{}", "Image trace failed: Cannot decode image"},
      // Sizes beyond the range of numbers would put Infinity into the reply.
      {"shapes.png", "a.png", "{\"scale_mm_per_px\": 1e308}", "Invalid settings: scale_mm_per_px 1e+308 takes"},
      {"shapes.png", "a.png", "{\"scale_mm_per_px\": 1e154, \"color_mode_enabled\": true}",
       "Invalid settings: scale_mm_per_px 1e+154 takes"},
      {"lines.png", "a.png", "{\"scale_mm_per_px\": 1e308, \"trace_mode\": \"centerline\"}",
       "Invalid settings: scale_mm_per_px 1e+308 takes"},
  };
  for (const auto& c : cases) {
    Json reply = trace(c.fixture, c.settings, 400, c.name);
    std::string detail = reply.value("detail", "");
    // rfind at position 0 tests for a prefix. A reply without detail gives an empty string and
    // fails here instead of throwing.
    EXPECT_EQ(detail.rfind(c.detail_prefix, 0), 0u) << c.settings << " -> " << detail;
    EXPECT_TRUE(tmp_dir_empty()) << c.fixture;
  }
  // Bodies that are not a usable form: no form at all, a form without the file field, and
  // a multipart body cut off before its closing boundary.
  auto client = service.client();
  auto no_form = client.Post("/api/image-trace/run", "{}", "application/json");
  ASSERT_TRUE(no_form);
  EXPECT_EQ(no_form->status, 422);
  EXPECT_EQ(Json::parse(no_form->body)["detail"], "Field required: file");
  auto no_file = client.Post("/api/image-trace/run", httplib::MultipartFormDataItems{{"settings", "{}", "", ""}});
  ASSERT_TRUE(no_file);
  EXPECT_EQ(no_file->status, 422);
  // A body that breaks off is answered as malformed with 400, while a complete request that lacks
  // the file gets 422.
  auto cut = client.Post("/api/image-trace/run",
                         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n\r\nabc",
                         "multipart/form-data; boundary=XyZ");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->status, 400);
  EXPECT_TRUE(Json::parse(cut->body).contains("detail"));
  EXPECT_TRUE(tmp_dir_empty());
  // A 1x1 image and a BMP name are traced.
  EXPECT_EQ(trace("one_pixel.png", "{}", 200, "tiny.png")["image_width_px"], 1);
  // The trace route takes a BMP name, which the upload route refuses, and finds the same three
  // outlines as in shapes.png.
  EXPECT_EQ(trace("shapes.bmp", "{}", 200, "photo.BMP")["entities"].size(), 3u);
}

TEST_F(TraceRoutesTest, SaveSvgWritesIntoExports) {
  // The folder part of the name is dropped and the space replaced, so the file lands in exports as
  // a_b.svg. The reply body is the SVG itself, not JSON.
  auto res = service.client().Post("/api/image-trace/save-svg",
                                   R"({"filename":"../../a b.svg","svg":"<svg>図</svg>"})",
                                   "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_EQ(res->body, "<svg>図</svg>");
  EXPECT_EQ(common::read_file_bytes(data.path / "exports" / "a_b.svg"), "<svg>図</svg>");
  // A missing svg member is refused, but an empty svg string is accepted, and an empty filename
  // becomes trace.svg.
  auto missing = service.client().Post("/api/image-trace/save-svg", R"({"filename":"x"})", "application/json");
  EXPECT_EQ(missing->status, 422);
  auto fallback = service.client().Post("/api/image-trace/save-svg", R"({"filename":"","svg":""})",
                                        "application/json");
  EXPECT_EQ(fallback->status, 200);
  EXPECT_TRUE(fs::exists(data.path / "exports" / "trace.svg"));
  // Folders the user removed while the service runs come back with the next save.
  fs::remove_all(data.path / "exports");
  fs::remove_all(data.path / "uploads");
  // Leaving filename out also means trace.svg. The earlier copy went with the folder, so finding
  // the file shows that this request wrote it.
  EXPECT_EQ(service.client().Post("/api/image-trace/save-svg", R"({"svg":"<svg/>"})", "application/json")->status, 200);
  EXPECT_TRUE(fs::exists(data.path / "exports" / "trace.svg"));
  EXPECT_EQ(post_image("/api/upload-image", "shapes.png", "again.png")->status, 200);
  EXPECT_TRUE(fs::exists(data.path / "uploads" / "again.png"));
}

TEST_F(TraceRoutesTest, PerspectiveCorrection) {
  // Names the upload sheet plus the fixture's extension, such as sheet.bmp, so name and contents
  // agree, and returns the parsed reply.
  auto correct = [&](const std::string& params, int status, const std::string& fixture = "shapes.png") {
    auto res = post_image("/api/image-trace/correct-perspective", fixture, "sheet" + fs::path(fixture).extension().string(), "params", params);
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, status) << params << " " << res->body.substr(0, 200);
    return Json::parse(res->body);
  };
  // The corners of the whole 160 by 120 image, in the required order: top left, top right, bottom
  // right, bottom left.
  const std::string corners = R"("corners": [[0,0],[160,0],[160,120],[0,120]])";

  // With both real sizes and no px_per_mm the output has 10 pixels per mm: 100 by 50 mm gives 1000
  // by 500 pixels and a scale of 1/10.
  Json real = correct("{" + corners + R"(, "real_width_mm": 100, "real_height_mm": 50})", 200);
  EXPECT_EQ(keys_of(real), (std::vector<std::string>{"ok", "corrected_image", "output_width", "output_height",
                                                     "scale_mm_per_px", "dimension_checks", "any_warning",
                                                     "message"}));
  EXPECT_EQ(real["output_width"], 1000);
  EXPECT_EQ(real["output_height"], 500);
  EXPECT_EQ(real["scale_mm_per_px"], 0.1);
  EXPECT_EQ(real["message"], "補正画像を生成しました(1000x500px)。");

  // A size given as text counts as its number. At 4 pixels per mm, 100 mm gives 400 pixels and a
  // scale of 1/4.
  Json four = correct("{" + corners + R"(, "real_width_mm": "100", "real_height_mm": 50, "px_per_mm": 4})", 200);
  EXPECT_EQ(four["output_width"], 400);
  EXPECT_EQ(four["scale_mm_per_px"], 0.25);

  // One real size is not enough for a scale: the output keeps the 160 pixels between the corners,
  // and the verify points go unchecked, since pixel distances cannot be turned into mm.
  Json only_width = correct("{" + corners + R"(, "real_width_mm": 100, "verify_points": [{"p1":[0,0],"p2":[1,1],"expected_mm":1}]})", 200);
  EXPECT_EQ(only_width["output_width"], 160);
  EXPECT_TRUE(only_width["scale_mm_per_px"].is_null());
  EXPECT_TRUE(only_width["dimension_checks"].empty());

  // A negative px_per_mm is not refused; it gives the same pixel-sized output without a scale as a
  // missing size does.
  Json negative = correct("{" + corners + R"(, "real_width_mm": 100, "real_height_mm": 50, "px_per_mm": -5})", 200);
  EXPECT_EQ(negative["output_width"], 160);
  EXPECT_TRUE(negative["scale_mm_per_px"].is_null());

  // The points lie 500 pixels apart, or 50 mm at 0.1 mm per pixel. Against 48 the error is 2/48,
  // about 4.2 %, and against 47 it is 3/47, about 6.4 %; only the second warns. A threshold of 0
  // is therefore not taken literally, or both would.
  Json checks = correct("{" + corners + R"(, "real_width_mm": 100, "real_height_mm": 50, "warning_threshold_pct": 0,
      "verify_points": [{"label":"top","p1":[0,0],"p2":[300,400],"expected_mm":48},
                        {"p1":[0,0],"p2":[300,400],"expected_mm":47},
                        {"p1":[0,0],"p2":[300,400]}, "junk", {"p1":[0],"p2":[1,1],"expected_mm":3}]})", 200);
  // The entry without expected_mm, the plain text and the entry whose p1 has one number are
  // skipped without an error, leaving two.
  ASSERT_EQ(checks["dimension_checks"].size(), 2u);
  EXPECT_EQ(checks["dimension_checks"][0]["label"], "top");
  EXPECT_EQ(checks["dimension_checks"][0]["warning"], false);
  EXPECT_EQ(checks["dimension_checks"][1]["warning"], true);
  EXPECT_EQ(checks["any_warning"], true);
  EXPECT_EQ(checks["message"], "補正画像を生成しました(1000x500px)。 寸法誤差チェック2件中1件が誤差大。");

  struct Bad { std::string params; const char* detail; };
  // Three rows overflow a double: 1/5e-324, the distance of 2e308 between two points, and an error
  // relative to 1e-320. At 10 pixels per mm, 1e18 mm and -1 mm become the 1e+19 and -10.0 of the
  // size message. Verify entries are counted from 1 in the texts.
  const Bad bad[] = {
      {R"({"corners": [[0,0],[1,0],[1,1]]})", "Invalid params: corners must be exactly 4 [x, y] points (TL, TR, BR, BL)"},
      {"[]", "Invalid params: params must be a JSON object"},
      {R"({"corners": [[0,0],[10,0],[20,0],[30,0]]})",
       "Perspective correction failed: Cannot solve for a perspective transform from these points (degenerate/collinear corners?)"},
      {R"({"corners": [[0,0],[1,0],[1,1],["nan",1]]})", "Invalid params: "},
      // Computations that leave the range of numbers name the setting instead of answering
      // Infinity or casting a size out of range.
      {"{" + corners + R"(, "real_width_mm": 100, "real_height_mm": 50, "px_per_mm": 5e-324})",
       "Invalid params: px_per_mm 5e-324 gives a scale out of range"},
      {"{" + corners + R"(, "real_width_mm": 1e18, "real_height_mm": -1})",
       "Perspective correction failed: output size too large: 1e+19x-10.0 px"},
      {"{" + corners + R"(, "real_width_mm": 100, "real_height_mm": 50,
          "verify_points": [{"p1":[0,0],"p2":[300,400],"expected_mm":48}, {"p1":[-1e308,0],"p2":[1e308,0],"expected_mm":1}]})",
       "Invalid params: verify_points entry 2 gives a length or an error out of range"},
      {"{" + corners + R"(, "real_width_mm": 100, "real_height_mm": 50,
          "verify_points": [{"p1":[0,0],"p2":[300,400],"expected_mm":1e-320}]})",
       "Invalid params: verify_points entry 1 gives a length or an error out of range"},
  };
  for (const auto& b : bad) {
    Json reply = correct(b.params, 400);
    EXPECT_EQ(reply["detail"].get<std::string>().rfind(b.detail, 0), 0u) << reply["detail"];
  }
  // The corners are valid here, so the cut image is the only reason left to refuse the request.
  for (const char* truncated : {"truncated.jpg", "truncated.bmp"}) {
    Json reply = correct("{" + corners + "}", 400, truncated);
    EXPECT_NE(reply["detail"].get<std::string>().find("file is truncated"), std::string::npos) << reply["detail"];
  }
  EXPECT_TRUE(tmp_dir_empty());
}

}  // namespace
}  // namespace quorlin::backend
