/*
 * Drives the picture routes over HTTP: upload, trace, cancel, SVG saving, perspective correction
 * and corner detection. One fixture owns a temporary folder and a running service and uploads
 * pictures kept in the source tree; a second one derives from it and posts bytes drawn in memory
 * along with freely chosen form fields. The drawing helpers use simple formulas, so expected
 * sizes, thresholds and counts can be worked out by hand. Replies are checked for their values and
 * often for the order of their members, and many tests finish by checking that the service left
 * nothing in its temporary trace folder.
 */
#include "common/file_io.h"
#include "common/json_text.h"
#include "image_trace/binarize.h"
#include "image_trace/contours.h"
#include "image_trace/image_io.h"
#include "image_trace/settings.h"
#include "test_service.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <thread>

namespace quorlin::backend {
namespace {

using common::Json;
using testing::RunningService;
using testing::TempDir;

// The pictures are read from the source tree, so the tests need that folder at run time and not
// just the built program.
const fs::path kFixtures =
    fs::path(QUORLIN_SOURCE_DIR) / "tests" / "backend" / "fixtures" / "trace";

// Returns the names in the order the object iterates them. The expected lists are not
// alphabetical, so comparing against them also pins the order of the reply and relies on Json
// keeping the order of insertion.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The service must be declared after the folder: it is built from the folder's path, and being
// destroyed first it has stopped before the folder goes.
class TraceRoutesTest : public ::testing::Test {
 protected:
  TempDir data{"trace"};
  RunningService service{testing::make_test_context(data.path)};

  // Posts a stored picture as the file part under a name of the test's choosing, so content and
  // name can disagree. A null field sends no text part, while an empty text with a field still
  // sends an empty part.
  httplib::Result post_image(const std::string& route, const std::string& fixture,
                             const std::string& upload_name, const char* field = nullptr,
                             const std::string& text = "") {
    // The part is labelled as plain bytes, so the content type tells the service nothing about the
    // picture format.
    httplib::MultipartFormDataItems items = {{"file", common::read_file_bytes(kFixtures / fixture),
                                              upload_name, "application/octet-stream"}};
    if (field) items.push_back({field, text, "", ""});
    return service.client().Post(route.c_str(), items);
  }

  // Runs a trace and returns the parsed body, also for error statuses, so callers can read the
  // detail. An empty name means the fixture's own name. The settings part is sent even when the
  // string is empty.
  Json trace(const std::string& fixture, const std::string& settings, int expected_status = 200,
             const std::string& name = "") {
    auto res = post_image("/api/image-trace/run", fixture, name.empty() ? fixture : name,
                          "settings", settings);
    EXPECT_TRUE(res);
    // The fatal gtest checks need a function returning void, so a lost connection is recorded by
    // the check above and a null value is returned instead of reading a missing response.
    if (!res) return Json();
    EXPECT_EQ(res->status, expected_status) << res->body.substr(0, 300);
    return Json::parse(res->body);
  }

  // is_empty throws when the folder does not exist, so this also requires that the service has
  // created it.
  bool tmp_dir_empty() { return fs::is_empty(data.path / "image_trace_tmp"); }
};

TEST_F(TraceRoutesTest, UploadImageStoresAcceptedFormats) {
  struct Case {
    const char* fixture;
    const char* name;
    int status;
    const char* stored;
    const char* mime;
  };
  // The stored name is a cleaned form of the uploaded one: a space becomes an underscore, the
  // extension becomes lower case and an empty name becomes image.png. A TIFF is stored and
  // returned as PNG. The refused cases contain a good PNG, so the name alone decides there.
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
      // A refusal has no stored name or data URL, so the remaining checks are skipped for it.
      EXPECT_EQ(reply["detail"], "Unsupported image format");
      continue;
    }
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"ok", "name", "data_url"}));
    EXPECT_EQ(reply["name"], c.stored);
    std::string url = reply["data_url"];
    // rfind with position 0 can match at the very start only, which makes it a prefix test. The
    // same form is used for data URLs and error details further down.
    EXPECT_EQ(url.rfind(c.mime, 0), 0u) << url.substr(0, 40);
    fs::path stored = data.path / "uploads" / c.stored;
    ASSERT_TRUE(fs::exists(stored));
    // Accepted PNG and JPEG uploads must be kept byte for byte. The TIFF is converted, so its
    // bytes cannot match; instead the letters PNG are looked for at bytes 1 to 3, where a PNG
    // signature has them.
    if (std::string(c.fixture) != "scan.tiff")
      EXPECT_EQ(common::read_file_bytes(stored), common::read_file_bytes(kFixtures / c.fixture));
    else
      EXPECT_EQ(common::read_file_bytes(stored).substr(1, 3), "PNG");
  }
  // Only the accepted uploads were written.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(data.path / "uploads"))
    files += entry.is_regular_file();
  // The four accepted cases end up under four different names, so none replaces another and the
  // count shows that the two refused ones left no file.
  EXPECT_EQ(files, 4);
}

TEST_F(TraceRoutesTest, OutlineReplyHasEveryMemberInOrder) {
  // An empty settings text counts as the defaults, which the comparison with a default
  // TraceSettings below confirms.
  Json reply = trace("shapes.png", "");
  EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"ok",
                                                      "svg",
                                                      "removal_preview_svg",
                                                      "removed_candidates",
                                                      "removed_total",
                                                      "svg_before_recognition",
                                                      "shape_candidates",
                                                      "shape_candidates_total",
                                                      "width",
                                                      "height",
                                                      "calibrated",
                                                      "unit",
                                                      "image_width_px",
                                                      "image_height_px",
                                                      "settings",
                                                      "metrics",
                                                      "layer",
                                                      "reference_layer",
                                                      "reference_image",
                                                      "entities",
                                                      "binarized_preview",
                                                      "message"}));
  // The number is compared as text because 160 and 160.0 are equal as numbers. Without a scale the
  // width has to stay a whole number of pixels; a calibrated reply writes it with a decimal point.
  EXPECT_EQ(reply["width"].dump(), "160");
  EXPECT_EQ(reply["image_height_px"], 120);
  EXPECT_EQ(reply["unit"], "");
  EXPECT_EQ(reply["layer"]["id"], "image_trace_layer");
  // Rectangle, ring outer and ring hole.
  ASSERT_EQ(reply["entities"].size(), 3u);
  for (const auto& e : reply["entities"]) EXPECT_EQ(e["type"], "polyline");
  EXPECT_EQ(reply["message"], "3 本のパスを検出しました。");
  EXPECT_EQ(
      reply["binarized_preview"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0),
      0u);
  EXPECT_EQ(
      reply["reference_image"]["data_url"].get<std::string>().rfind("data:image/png;base64,", 0),
      0u);
  EXPECT_EQ(reply["settings"], image_trace::TraceSettings{}.to_dict());
  EXPECT_TRUE(reply["metrics"].is_object());
  EXPECT_TRUE(tmp_dir_empty());
}

TEST_F(TraceRoutesTest, MetricsNameTheUsersPicture) {
  struct Case {
    const char* upload;
    const char* image_name;
  };
  // The metrics show the cleaned upload name rather than that of a temporary file. Japanese
  // letters stay, folders are dropped, and a name with no usable character left falls back to
  // image.
  const Case cases[] = {
      {"木の看板.png", "木の看板.png"},
      {"My Scan.PNG", "My_Scan.png"},
      {"../../etc/shapes.png", "shapes.png"},
      {"？？.png", "image.png"},
  };
  for (const auto& c : cases) {
    Json reply = trace("shapes.png", "", 200, c.upload);
    EXPECT_EQ(reply["metrics"]["image_name"], c.image_name) << c.upload;
    EXPECT_TRUE(tmp_dir_empty()) << c.upload;
  }
}

TEST_F(TraceRoutesTest, OutlineMessageSuggestsCenterlineWhenManyShapesCollapse) {
  // Short strokes one pixel wide collapse to zero area; 2-pixel-wide ones keep their area.
  // Each case: (thin strokes, wide strokes), and whether the hint is given (over a tenth).
  struct Case {
    int thin, wide;
    bool hint;
  };
  // The hint needs strictly more than a tenth of the shapes to collapse. 4 of 10 is enough, 1 of
  // 10 is exactly a tenth and gives no hint, 0 of 5 gives none, and 2 of 2 shows that it also
  // works when nothing else is left.
  const Case cases[] = {{4, 6, true}, {1, 9, false}, {0, 5, false}, {2, 0, true}};
  for (const Case& c : cases) {
    image_trace::BinaryImage mask;
    mask.width = 200;
    mask.height = 100;
    mask.pixels.assign(200 * 100, 0);
    // Strokes are stacked 8 rows apart starting at row 10, thin ones first. With ten strokes the
    // last starts at row 82, inside the 100 rows, and the gaps keep neighbours from merging into
    // one shape.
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
    // The path count comes from the reply itself, so this test does not fix how many paths remain
    // after strokes collapse. It checks just that the message agrees with the entities and adds
    // the right hint.
    std::string expected = std::to_string(reply["entities"].size()) + " 本のパスを検出しました。";
    // The hint names the total first and the collapsed shapes second: for 4 thin and 6 wide
    // strokes it says 10 and then 4.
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
  // The order matters here: the hole has to be the last entity, after the recognised shapes.
  EXPECT_EQ(types.back(), "polyline");
  EXPECT_GE(reply["shape_candidates_total"].get<int>(), 2);

  // At 0.5 mm per pixel the 160 pixel wide picture measures 80 mm. The reference image must be
  // scaled by the same factor, or it would no longer lie under the traced paths.
  Json calibrated = trace("shapes.png", R"({"scale_mm_per_px": 0.5})");
  EXPECT_EQ(calibrated["unit"], "mm");
  EXPECT_EQ(calibrated["width"].dump(), "80.0");
  EXPECT_EQ(calibrated["reference_image"]["width"].dump(), "80.0");
}

TEST_F(TraceRoutesTest, ModeChoiceAndModeReplies) {
  // Both modes are requested at once. The reply has the centerline members and no colour ones, so
  // centerline takes precedence.
  Json centerline =
      trace("lines.png", R"({"trace_mode": "centerline", "color_mode_enabled": true})");
  EXPECT_EQ(
      keys_of(centerline),
      (std::vector<std::string>{"ok", "centerline_mode", "svg", "width", "height", "calibrated",
                                "unit", "image_width_px", "image_height_px", "endpoints",
                                "branch_points", "pruned_count", "settings", "metrics", "layer",
                                "entities", "reference_layer", "reference_image", "message"}));
  EXPECT_EQ(centerline["layer"]["id"], "image_trace_centerline_layer");
  EXPECT_FALSE(centerline["entities"].empty());
  EXPECT_NE(centerline["message"].get<std::string>().find("本の中心線・端点"), std::string::npos);

  // Shape recognition is switched on as well, yet the layers below must hold nothing but
  // polylines: a colour trace does not turn its outlines into primitives.
  Json color =
      trace("colors.png", R"({"color_mode_enabled": true, "shape_recognition_enabled": true})");
  EXPECT_EQ(keys_of(color),
            (std::vector<std::string>{"ok", "color_mode", "svg", "width", "height", "calibrated",
                                      "unit", "image_width_px", "image_height_px",
                                      "background_color", "settings", "metrics", "color_layers",
                                      "reference_layer", "reference_image", "message"}));
  // Without this check an empty list would let the loop below pass without testing anything.
  ASSERT_GE(color["color_layers"].size(), 2u);
  for (const auto& layer : color["color_layers"]) {
    EXPECT_EQ(keys_of(layer),
              (std::vector<std::string>{"color", "pixel_count", "layer", "entities"}));
    for (const auto& e : layer["entities"]) EXPECT_EQ(e["type"], "polyline");
    // Entity ids start again at 1 in each colour layer, so an id is unique within its layer but
    // not across the reply.
    EXPECT_EQ(layer["entities"][0]["id"], "trace_00001");
  }
  EXPECT_EQ(color["background_color"], "#ffffff");
  EXPECT_TRUE(tmp_dir_empty());
}

TEST_F(TraceRoutesTest, BadSettingsAndBadImagesAreRefusedCleanly) {
  struct Case {
    const char* fixture;
    const char* name;
    const char* settings;
    const char* detail_prefix;
  };
  // Just the start of each detail is compared, since the rest may come from a parser or decoder.
  // "Invalid settings" marks options refused as such, "Image trace failed" a picture that could
  // not be processed. On the scale cases: 160 px times 1e308 exceeds the largest double, about
  // 1.8e308. With 1e154 the width is still finite, but an area needs the square, 1e308 for a
  // single pixel, and overflows for the whole picture.
  const Case cases[] = {
      {"shapes.png", "a.gif", "{}", "Unsupported image format"},
      {"shapes.png", "a.png", "[1]", "Invalid settings: settings must be a JSON object"},
      {"shapes.png", "a.png", "{\"threshold\": 300}",
       "Invalid settings: threshold must be within 0-255: 300"},
      {"shapes.png", "a.png", "{\"threshold\": \"abc\"}", "Invalid settings: "},
      {"shapes.png", "a.png", "{not json", "Invalid settings: "},
      {"not_image.png", "a.png", "{}", "Image trace failed: "},
      {"truncated.png", "a.png", "{}", "Image trace failed: "},
      {"huge_declared.png", "a.png", "{}", "Image trace failed: "},
      // Cut to 60 %: every trace mode refuses them instead of tracing the missing part.
      {"truncated.jpg", "a.jpg", "{}", "Image trace failed: Cannot decode image"},
      {"truncated.jpg", "a.jpg", "{\"color_mode_enabled\": true}",
       "Image trace failed: Cannot decode image"},
      {"truncated.jpg", "a.jpg", "{\"trace_mode\": \"centerline\"}",
       "Image trace failed: Cannot decode image"},
      {"truncated.bmp", "a.bmp", "{}", "Image trace failed: Cannot decode image"},
      // Sizes beyond the range of numbers would put Infinity into the reply.
      {"shapes.png", "a.png", "{\"scale_mm_per_px\": 1e308}",
       "Invalid settings: scale_mm_per_px 1e+308 takes"},
      {"shapes.png", "a.png", "{\"scale_mm_per_px\": 1e154, \"color_mode_enabled\": true}",
       "Invalid settings: scale_mm_per_px 1e+154 takes"},
      {"lines.png", "a.png", "{\"scale_mm_per_px\": 1e308, \"trace_mode\": \"centerline\"}",
       "Invalid settings: scale_mm_per_px 1e+308 takes"},
  };
  for (const auto& c : cases) {
    Json reply = trace(c.fixture, c.settings, 400, c.name);
    // A reply object without a detail yields an empty string, which then fails the prefix check
    // with a readable message instead of throwing.
    std::string detail = reply.value("detail", "");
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
  // This is a well-formed form that has settings but no file, so it is refused for the missing
  // field just like the body that is no form.
  auto no_file = client.Post("/api/image-trace/run",
                             httplib::MultipartFormDataItems{{"settings", "{}", "", ""}});
  ASSERT_TRUE(no_file);
  EXPECT_EQ(no_file->status, 422);
  // The body and its boundary are written by hand because the client's form helper would add the
  // closing boundary. The part ends after "abc", and that is answered as a malformed request, 400,
  // not as a missing field, 422.
  auto cut = client.Post(
      "/api/image-trace/run",
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n\r\nabc",
      "multipart/form-data; boundary=XyZ");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->status, 400);
  EXPECT_TRUE(Json::parse(cut->body).contains("detail"));
  EXPECT_TRUE(tmp_dir_empty());
  // A 1x1 image and a BMP name are traced.
  EXPECT_EQ(trace("one_pixel.png", "{}", 200, "tiny.png")["image_width_px"], 1);
  // The trace accepts a BMP and ignores the case of the extension, although the upload route
  // refuses that format. It finds the same three shapes as in the PNG.
  EXPECT_EQ(trace("shapes.bmp", "{}", 200, "photo.BMP")["entities"].size(), 3u);
}

TEST_F(TraceRoutesTest, SaveSvgWritesIntoExports) {
  // The folders in the name are dropped and the space becomes an underscore, so the file stays
  // inside exports as a_b.svg. The reply returns the same SVG that was written.
  auto res = service.client().Post("/api/image-trace/save-svg",
                                   R"({"filename":"../../a b.svg","svg":"<svg>図</svg>"})",
                                   "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_EQ(res->body, "<svg>図</svg>");
  EXPECT_EQ(common::read_file_bytes(data.path / "exports" / "a_b.svg"), "<svg>図</svg>");
  // A missing svg member is an error, whereas the next request shows that an empty one is accepted
  // and that an empty file name falls back to trace.svg.
  auto missing =
      service.client().Post("/api/image-trace/save-svg", R"({"filename":"x"})", "application/json");
  EXPECT_EQ(missing->status, 422);
  auto fallback = service.client().Post("/api/image-trace/save-svg", R"({"filename":"","svg":""})",
                                        "application/json");
  EXPECT_EQ(fallback->status, 200);
  EXPECT_TRUE(fs::exists(data.path / "exports" / "trace.svg"));
  // Folders the user removed while the service runs come back with the next save.
  fs::remove_all(data.path / "exports");
  fs::remove_all(data.path / "uploads");
  // This request has no filename member at all and must reach the same fallback name as an empty
  // one.
  EXPECT_EQ(service.client()
                .Post("/api/image-trace/save-svg", R"({"svg":"<svg/>"})", "application/json")
                ->status,
            200);
  // A trace.svg existed earlier in this test, but its folder has been deleted since, so finding it
  // now proves a new write.
  EXPECT_TRUE(fs::exists(data.path / "exports" / "trace.svg"));
  EXPECT_EQ(post_image("/api/upload-image", "shapes.png", "again.png")->status, 200);
  EXPECT_TRUE(fs::exists(data.path / "uploads" / "again.png"));
}

TEST_F(TraceRoutesTest, PerspectiveCorrection) {
  // Uploads the fixture as "sheet" with the fixture's own extension, so name and content agree.
  // The body is parsed for any status, which lets the same helper serve the refusals.
  auto correct = [&](const std::string& params, int status,
                     const std::string& fixture = "shapes.png") {
    auto res = post_image("/api/image-trace/correct-perspective", fixture,
                          "sheet" + fs::path(fixture).extension().string(), "params", params);
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, status) << params << " " << res->body.substr(0, 200);
    return Json::parse(res->body);
  };
  // The corners run top left, top right, bottom right, bottom left and span the whole 160 by 120
  // picture. A correction without real sizes therefore keeps the width of 160.
  const std::string corners = R"("corners": [[0,0],[160,0],[160,120],[0,120]])";

  // Without px_per_mm the output uses 10 pixels per mm: 100 by 50 mm becomes 1000 by 500 px, and
  // one pixel is 0.1 mm.
  Json real = correct("{" + corners + R"(, "real_width_mm": 100, "real_height_mm": 50})", 200);
  EXPECT_EQ(keys_of(real), (std::vector<std::string>{
                               "ok", "corrected_image", "output_width", "output_height",
                               "scale_mm_per_px", "dimension_checks", "any_warning", "message"}));
  EXPECT_EQ(real["output_width"], 1000);
  EXPECT_EQ(real["output_height"], 500);
  EXPECT_EQ(real["scale_mm_per_px"], 0.1);
  EXPECT_EQ(real["message"], "補正画像を生成しました(1000x500px)。");

  // The width is given as text and must be read as a number. At 4 pixels per mm, 100 mm becomes
  // 400 px and the scale is 1/4 = 0.25 mm per pixel.
  Json four = correct(
      "{" + corners + R"(, "real_width_mm": "100", "real_height_mm": 50, "px_per_mm": 4})", 200);
  EXPECT_EQ(four["output_width"], 400);
  EXPECT_EQ(four["scale_mm_per_px"], 0.25);

  // A scale needs both real sizes. With the width alone the output keeps the pixel size of the
  // corners, the scale is null, and the verify point is left unchecked because there is nothing to
  // convert pixels to mm with.
  Json only_width = correct(
      "{" + corners +
          R"(, "real_width_mm": 100, "verify_points": [{"p1":[0,0],"p2":[1,1],"expected_mm":1}]})",
      200);
  EXPECT_EQ(only_width["output_width"], 160);
  EXPECT_TRUE(only_width["scale_mm_per_px"].is_null());
  EXPECT_TRUE(only_width["dimension_checks"].empty());

  // A negative px_per_mm is not an error: it is treated like a missing scale, even though both
  // real sizes are given.
  Json negative = correct(
      "{" + corners + R"(, "real_width_mm": 100, "real_height_mm": 50, "px_per_mm": -5})", 200);
  EXPECT_EQ(negative["output_width"], 160);
  EXPECT_TRUE(negative["scale_mm_per_px"].is_null());

  // The points are taken as pixels of the corrected image: (0,0) to (300,400) is 500 px, or 50 mm
  // at 0.1 mm per pixel. Against an expected 48 mm the error is about 4 % and gives no warning,
  // against 47 mm about 6 % and does. A threshold of 0 therefore does not mean that any error
  // warns.
  Json checks = correct(
      "{" + corners + R"(, "real_width_mm": 100, "real_height_mm": 50, "warning_threshold_pct": 0,
      "verify_points": [{"label":"top","p1":[0,0],"p2":[300,400],"expected_mm":48},
                        {"p1":[0,0],"p2":[300,400],"expected_mm":47},
                        {"p1":[0,0],"p2":[300,400]}, "junk", {"p1":[0],"p2":[1,1],"expected_mm":3}]})",
      200);
  // Five entries were sent. The one without expected_mm, the plain string and the one whose point
  // has a single coordinate are skipped without an error, so two checks remain.
  ASSERT_EQ(checks["dimension_checks"].size(), 2u);
  EXPECT_EQ(checks["dimension_checks"][0]["label"], "top");
  EXPECT_EQ(checks["dimension_checks"][0]["warning"], false);
  EXPECT_EQ(checks["dimension_checks"][1]["warning"], true);
  EXPECT_EQ(checks["any_warning"], true);
  EXPECT_EQ(checks["message"],
            "補正画像を生成しました(1000x500px)。 寸法誤差チェック2件中1件が誤差大。");

  struct Bad {
    std::string params;
    const char* detail;
  };
  // The number cases: 1 divided by 5e-324 overflows; 1e18 mm at 10 pixels per mm is 1e19 px, and
  // the height of -1 mm becomes -10; from -1e308 to 1e308 is 2e308, beyond a double; 50 mm
  // compared with 1e-320 mm gives an endless error ratio. Verify entries are counted from 1 in the
  // message, so the second entry is reported as 2 although the first one is fine.
  const Bad bad[] = {
      {R"({"corners": [[0,0],[1,0],[1,1]]})",
       "Invalid params: corners must be exactly 4 [x, y] points (TL, TR, BR, BL)"},
      {"[]", "Invalid params: params must be a JSON object"},
      {R"({"corners": [[0,0],[10,0],[20,0],[30,0]]})",
       "Perspective correction failed: Cannot solve for a perspective transform from these points "
       "(degenerate/collinear corners?)"},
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
  // The corners alone are valid parameters, so the refusal must come from reading the picture. The
  // message has to say that the file is cut off, not merely that decoding failed.
  for (const char* truncated : {"truncated.jpg", "truncated.bmp"}) {
    Json reply = correct("{" + corners + "}", 400, truncated);
    EXPECT_NE(reply["detail"].get<std::string>().find("file is truncated"), std::string::npos)
        << reply["detail"];
  }
  EXPECT_TRUE(tmp_dir_empty());
}

}  // namespace
}  // namespace quorlin::backend

namespace quorlin::backend {
namespace {

// Inherits the folder, the service and the temporary folder check, and adds a post that takes
// bytes instead of a fixture name, for pictures drawn by the tests. Fields are sent in the order
// given.
class PhotoRoutesTest : public TraceRoutesTest {
 protected:
  // A multipart post of the bytes as `file` with the given text fields.
  httplib::Result post_bytes(const std::string& route, const std::string& bytes,
                             const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& fields) {
    httplib::MultipartFormDataItems items = {{"file", bytes, name, "application/octet-stream"}};
    for (const auto& [field, text] : fields) items.push_back({field, text, "", ""});
    return service.client().Post(route.c_str(), items);
  }
};

// Collects 6 bits per digit and writes a byte whenever at least 8 are waiting. For four digits the
// count goes 6, 12 (byte, 4 left), 10 (byte, 2 left), 8 (byte, 0 left): three bytes. Characters
// outside the alphabet, including the = padding, are skipped, and leftover bits at the end are
// dropped.
std::string base64_decode(const std::string& text) {
  static const std::string digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0, value = 0;
  for (char c : text) {
    const auto at = digits.find(c);
    if (at == std::string::npos) continue;
    value = (value << 6) | static_cast<int>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  return out;
}

// A page lit from the right: its left margin is darker than the usual threshold.
std::string unevenly_lit_page_png() {
  image_trace::GrayImage page{300, 200, std::vector<std::uint8_t>(300 * 200)};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      // Paper brightness climbs from 80 at the left edge to 240 at column 150 and stays there. It
      // passes 128 at column 45, so with a fixed threshold of 128 the paper left of that column
      // counts as ink.
      const double paper = 80 + 160 * std::min(1.0, x / 150.0);
      // The ink is a cross of two lines, each 5 pixels wide: rows 98 to 102 and columns 198 to
      // 202.
      const bool ink = std::abs(y - 100) < 3 || std::abs(x - 200) < 3;
      // Ink is a quarter of the paper around it, from 20 to 60, so it stays much darker than its
      // surroundings everywhere, as in a real uneven exposure.
      page.pixels[static_cast<std::size_t>(y) * 300 + x] =
          static_cast<std::uint8_t>(ink ? paper / 4 : paper);
    }
  return image_trace::encode_png(page);
}

// A run the editor cancelled is refused with 409, whether the cancel came before the run
// started or while it was in flight; runs with other ids or none are traced as before, and the
// run after a cancelled one gets its result.
TEST_F(PhotoRoutesTest, CancelledRunsStopAndTheNextRunIsTraced) {
  const std::string page = unevenly_lit_page_png();
  auto cancel = [&](const std::string& body) {
    return service.client().Post("/api/image-trace/cancel", body, "application/json");
  };
  // An empty id sends no run_id field at all, which is the case of a caller that does not use
  // cancelling.
  auto run = [&](const std::string& image, const std::string& run_id) {
    std::vector<std::pair<std::string, std::string>> fields;
    if (!run_id.empty()) fields.push_back({"run_id", run_id});
    return post_bytes("/api/image-trace/run", image, "page.png", fields);
  };
  // Nothing is running yet, so the answer says so, but the id is remembered: the run sent
  // afterwards under the same id is refused.
  auto refused = cancel(R"({"run_id": "editor-1"})");
  ASSERT_TRUE(refused);
  EXPECT_EQ(Json::parse(refused->body), Json::parse(R"({"ok": true, "running": false})"));
  auto early = run(page, "editor-1");
  ASSERT_TRUE(early);
  EXPECT_EQ(early->status, 409);
  EXPECT_EQ(Json::parse(early->body)["detail"], "Image trace cancelled");
  EXPECT_TRUE(tmp_dir_empty());
  for (const std::string id : {"editor-2", ""}) {
    auto traced = run(page, id);
    ASSERT_TRUE(traced);
    EXPECT_EQ(traced->status, 200) << id;
    EXPECT_TRUE(Json::parse(traced->body)["ok"].get<bool>());
  }

  // A big drawing, cancelled right after it is sent: it stops (in flight or as it starts).
  image_trace::GrayImage big{3000, 2000, std::vector<std::uint8_t>(3000 * 2000, 255)};
  // Draws blocks of 7 by 5 pixels in diagonal rows, one in nine black. That makes about 19,000
  // black blocks, which gives the trace enough work for the cancel to have a chance of arriving
  // while it runs.
  for (int y = 0; y < 2000; ++y)
    for (int x = 0; x < 3000; ++x)
      if ((x / 7 + y / 5) % 9 == 0) big.pixels[static_cast<std::size_t>(y) * 3000 + x] = 0;
  const std::string big_png = image_trace::encode_png(big);
  // Starts at 0 so that a request without any response fails the comparison with 409. The main
  // thread reads it after join, so the two threads do not touch it at the same time.
  int in_flight_status = 0;
  std::thread sender([&] {
    auto res = run(big_png, "editor-3");
    if (res) in_flight_status = res->status;
  });
  // Nothing makes the sender go first. If the cancel wins the race, the remembered id refuses the
  // run when it starts, so 409 is expected either way. The check must not be a fatal one:
  // returning before join would destroy a running thread object and end the whole test program.
  EXPECT_TRUE(cancel(R"({"run_id": "editor-3"})"));
  sender.join();
  EXPECT_EQ(in_flight_status, 409);
  auto next = run(page, "editor-4");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
  EXPECT_TRUE(tmp_dir_empty());

  // A run_id that is missing or not a string is refused, so a faulty request cannot count as a
  // cancel.
  for (const char* bad : {"{}", R"({"run_id": 3})"}) {
    auto res = cancel(bad);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422) << bad;
  }
}

TEST_F(PhotoRoutesTest, PreprocessIsAppliedAndEchoedOnlyWhenGiven) {
  const std::string page = unevenly_lit_page_png();
  // One entry for each trace mode: outline, centerline and colour. The options have to work the
  // same way in all three.
  const std::vector<std::string> modes = {R"({})", R"({"trace_mode": "centerline"})",
                                          R"({"color_mode_enabled": true})"};
  for (const std::string& settings : modes) {
    SCOPED_TRACE(settings);
    auto plain = post_bytes("/api/image-trace/run", page, "page.png", {{"settings", settings}});
    auto given =
        post_bytes("/api/image-trace/run", page, "page.png",
                   {{"settings", settings},
                    {"preprocess", R"({"flatten_radius_px": 30, "auto_threshold": "otsu"})"}});
    ASSERT_EQ(plain->status, 200);
    ASSERT_EQ(given->status, 200) << given->body.substr(0, 200);
    Json a = Json::parse(plain->body);
    Json b = Json::parse(given->body);
    EXPECT_FALSE(a.contains("preprocess"));
    // The expected order is that of the plain reply with one name appended, so the new member must
    // come last and leave the others where they were.
    std::vector<std::string> keys = keys_of(a);
    keys.push_back("preprocess");
    EXPECT_EQ(keys_of(b), keys);
    EXPECT_EQ(b["preprocess"]["flatten_radius_px"], 30);
    EXPECT_EQ(b["preprocess"]["auto_threshold"], "otsu");
    // A colour trace does not split the picture by one threshold, so it reports null. The other
    // modes report the whole number that was chosen for this picture.
    if (settings == R"({"color_mode_enabled": true})")
      EXPECT_TRUE(b["preprocess"]["threshold"].is_null());
    else
      EXPECT_TRUE(b["preprocess"]["threshold"].is_number_integer());
  }
  // Outline: the dark margin is one blob without flattening, gone with it.
  Json plain = Json::parse(post_bytes("/api/image-trace/run", page, "page.png", {})->body);
  Json flat = Json::parse(post_bytes("/api/image-trace/run", page, "page.png",
                                     {{"preprocess", R"({"flatten_radius_px": 30})"}})
                              ->body);
  // Flattening was asked for without an automatic threshold, so the default of 128 must stay in
  // use.
  EXPECT_EQ(flat["preprocess"]["threshold"], 128);
  EXPECT_GT(plain["entities"].size(), 0u);
  EXPECT_GT(plain["svg"].get<std::string>().size(), 0u);
  EXPECT_NE(plain["svg"], flat["svg"]);

  // An empty field counts as {}: nothing applied, everything else as without it.
  Json empty =
      Json::parse(post_bytes("/api/image-trace/run", page, "page.png", {{"preprocess", ""}})->body);
  EXPECT_EQ(empty["svg"], plain["svg"]);
  // The field was sent, although empty, so the options are echoed with their defaults. Leaving the
  // field out altogether adds no such member.
  EXPECT_EQ(empty["preprocess"],
            Json::parse(R"({"flatten_radius_px":0,"auto_threshold":"none","threshold":128})"));

  struct Bad {
    const char* text;
    const char* detail;
  };
  const Bad bad[] = {
      {R"({"radius": 3})", "Invalid preprocess: unknown option 'radius'"},
      {R"({"auto_threshold": "triangle"})",
       "Invalid preprocess: auto_threshold must be 'none' or 'otsu': triangle"},
      {R"([1])", "Invalid preprocess: preprocess must be a JSON object: [1]"},
  };
  for (const Bad& b : bad) {
    // Both routes must refuse the same options with the same words. The params field is needed by
    // the correction; sending it to both lets one form serve the two routes.
    for (const char* route : {"/api/image-trace/run", "/api/image-trace/correct-perspective"}) {
      auto res = post_bytes(route, page, "page.png",
                            {{"params", R"({"corners": [[0,0],[300,0],[300,200],[0,200]]})"},
                             {"preprocess", b.text}});
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 400) << route;
      EXPECT_EQ(Json::parse(res->body)["detail"], b.detail) << route;
    }
  }
  // The text is broken JSON, so the end of the message depends on the parser and just its start is
  // compared.
  auto broken = post_bytes("/api/image-trace/run", page, "page.png", {{"preprocess", "{"}});
  EXPECT_EQ(broken->status, 400);
  EXPECT_EQ(Json::parse(broken->body)["detail"].get<std::string>().rfind("Invalid preprocess: ", 0),
            0u);
  EXPECT_TRUE(tmp_dir_empty());
}

// A disc with a square hole on white.
std::string disc_png() {
  image_trace::GrayImage page{60, 60, std::vector<std::uint8_t>(60 * 60, 255)};
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      // The hole covers columns and rows 26 to 33, so it is 8 pixels square around the middle of
      // the page. Its straight sides give the picture edges that should not become arcs.
      const bool hole = x >= 26 && x < 34 && y >= 26 && y < 34;
      // Distances are measured from pixel centres, hence the added 0.5. That makes the disc
      // symmetric about (30, 30), and its radius of 24 leaves 6 pixels of white on each side.
      if (std::hypot(x + 0.5 - 30, y + 0.5 - 30) < 24 && !hole)
        page.pixels[static_cast<std::size_t>(y) * 60 + x] = 0;
    }
  return image_trace::encode_png(page);
}

TEST_F(PhotoRoutesTest, FitDrawsArcsAndIsEchoedOnlyWhenGiven) {
  const std::string page = disc_png();
  const std::string settings = R"({})";
  Json plain = Json::parse(
      post_bytes("/api/image-trace/run", page, "page.png", {{"settings", settings}})->body);
  auto res = post_bytes("/api/image-trace/run", page, "page.png",
                        {{"settings", settings}, {"fit", R"({"curves": "arcs"})"}});
  ASSERT_EQ(res->status, 200) << res->body.substr(0, 200);
  Json fitted = Json::parse(res->body);
  std::vector<std::string> keys = keys_of(plain);
  keys.push_back("fit");
  EXPECT_EQ(keys_of(fitted), keys);
  EXPECT_EQ(fitted["fit"]["curves"], "arcs");
  // A is the arc command of an SVG path. It has to appear after fitting and be absent from the
  // plain trace, which draws the disc without arcs.
  EXPECT_NE(fitted["svg"].get<std::string>().find(" A"), std::string::npos);
  EXPECT_EQ(plain["svg"].get<std::string>().find(" A"), std::string::npos);
  EXPECT_FALSE(plain["metrics"].contains("segments"));
  EXPECT_GT(fitted["metrics"]["segments"].get<long long>(), 0);
  EXPECT_TRUE(fitted["metrics"].contains("ink_error_ratio"));
  // A bulge of 0 is a straight segment and any other value an arc. The square hole may contribute
  // zeros, so one non-zero value among the entities is enough.
  bool bulged = false;
  for (const Json& e : fitted["entities"])
    if (e.contains("bulges"))
      for (const Json& b : e["bulges"]) bulged = bulged || b.get<double>() != 0.0;
  EXPECT_TRUE(bulged);
  // "curves": "none" fits nothing: the reply is the plain one with the options echoed.
  Json none = Json::parse(post_bytes("/api/image-trace/run", page, "page.png",
                                     {{"settings", settings}, {"fit", R"({})"}})
                              ->body);
  EXPECT_EQ(none["svg"], plain["svg"]);
  // An empty preprocess field is still echoed, but a fit of {} adds no member to the reply.
  EXPECT_FALSE(none.contains("fit"));
  auto bad =
      post_bytes("/api/image-trace/run", page, "page.png", {{"fit", R"({"curves": "bezier"})"}});
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(Json::parse(bad->body)["detail"],
            "Invalid fit: curves must be 'none' or 'arcs': bezier");
  EXPECT_TRUE(tmp_dir_empty());
}

TEST_F(PhotoRoutesTest, PerspectiveCorrectionFlattensTheCorrectedImageWhenAsked) {
  const std::string page = unevenly_lit_page_png();
  const std::string params = R"({"corners": [[0,0],[300,0],[300,200],[0,200]]})";
  // The corners are those of the 300 by 200 page itself, so the correction leaves positions as
  // they were and the same pixels can be compared before and after.
  Json plain = Json::parse(
      post_bytes("/api/image-trace/correct-perspective", page, "page.png", {{"params", params}})
          ->body);
  auto res = post_bytes("/api/image-trace/correct-perspective", page, "page.png",
                        {{"params", params},
                         {"preprocess", R"({"flatten_radius_px": 30, "auto_threshold": "otsu"})"}});
  ASSERT_EQ(res->status, 200) << res->body.substr(0, 200);
  Json flat = Json::parse(res->body);
  std::vector<std::string> keys = keys_of(plain);
  keys.push_back("preprocess");
  EXPECT_EQ(keys_of(flat), keys);
  EXPECT_FALSE(plain.contains("preprocess"));
  // The threshold was chosen from the picture, so it is read from the reply and not written here
  // as a fixed number.
  const int threshold = flat["preprocess"]["threshold"];
  // The corrected image's dark margin is evened out: with the chosen threshold its left
  // column reads as paper and the ink line as ink.
  auto decode = [](const Json& reply) {
    // Everything up to the comma is the data URL's prefix; the base64 text of the picture follows
    // it.
    const std::string url = reply["corrected_image"];
    return image_trace::decode_gray_image(base64_decode(url.substr(url.find(',') + 1)), "x.png");
  };
  const image_trace::GrayImage before = decode(plain);
  const image_trace::GrayImage after = decode(flat);
  // At column 5 the paper was drawn at about 85, so it would count as ink at 128. After flattening
  // it must lie above both the chosen threshold and 160, while row 100 in the same column, on the
  // ink line, stays at or below the threshold.
  EXPECT_LT(before.at(5, 50), 128);
  EXPECT_GT(after.at(5, 50), std::max(threshold, 160));
  EXPECT_LE(after.at(5, 100), threshold);
}

// A photographed page at 8 px/mm, darker to the left: a filled 30 mm square and five
// specks of grain of 4 pixels.
std::string photographed_square_png() {
  image_trace::GrayImage page{400, 300, std::vector<std::uint8_t>(400 * 300)};
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      // The paper goes from 120 at the left edge to almost 230 at the right, so its left part is
      // darker than 128.
      const double paper = 120 + 110 * x / 400.0;
      // 240 pixels in both directions, which at 8 pixels per mm is the 30 mm the trace has to
      // report.
      const bool square = x >= 80 && x < 320 && y >= 30 && y < 270;
      // Two rows by two columns, repeated every 60 columns from column 30. The limit of 330 leaves
      // out the one that would start there, so five specks remain at columns 30, 90, 150, 210 and
      // 270.
      const bool speck = y >= 10 && y < 12 && x % 60 >= 30 && x % 60 < 32 && x < 330;
      const bool ink = square || speck;
      page.pixels[static_cast<std::size_t>(y) * 400 + x] =
          static_cast<std::uint8_t>(ink ? paper / 5 : paper);
    }
  return image_trace::encode_png(page);
}

TEST_F(PhotoRoutesTest, PhotoOptionsReachTheTraceAndTheCorrection) {
  const std::string page = photographed_square_png();
  // 0.125 mm per pixel is the same as 8 pixels per mm. The speck limit is given in mm², so it
  // needs this scale.
  const std::string settings = R"({"scale_mm_per_px": 0.125, "shape_recognition_enabled": true})";
  auto res = post_bytes(
      "/api/image-trace/run", page, "page.png",
      {{"settings", settings},
       {"preprocess", R"({"photo": true, "auto_threshold": "otsu", "speck_area_mm2": 0.2})"}});
  ASSERT_EQ(res->status, 200) << res->body.substr(0, 200);
  const Json traced = Json::parse(res->body);
  const Json& pre = traced["preprocess"];
  EXPECT_EQ(pre["photo"], true);
  // One speck is 4 pixels of 1/64 mm², or 0.0625 mm², well under the limit of 0.2. The square has
  // 900 mm² and cannot be taken for one.
  EXPECT_EQ(pre["speck_area_mm2"], 0.2);
  EXPECT_EQ(pre["flatten_radius_used_px"], 4);  // a hundredth of 300 px, at least 4
  EXPECT_EQ(pre["specks_removed"], 5);
  EXPECT_EQ(pre["speck_area_removed_mm2"], 0.312);  // 20 px at 1/64 mm², half-even
  // The filled square stays one filled rectangle of 30 mm.
  int rects = 0;
  for (const Json& e : traced["entities"])
    if (e["type"] == "rect") {
      ++rects;
      // The tolerance of 0.2 mm is 1.6 pixels, so an edge may shift slightly in flattening but the
      // square may not lose a noticeable border.
      EXPECT_NEAR(e["width"].get<double>(), 30.0, 0.2);
      EXPECT_NEAR(e["height"].get<double>(), 30.0, 0.2);
    }
  EXPECT_EQ(rects, 1);
  // The rectangle is the only entity. Any speck that survived would appear here as another one.
  EXPECT_EQ(traced["entities"].size(), 1u);

  // The correction flattens a photo from its paper: the square's middle stays ink, where the
  // closing of a radius the square needs turns it to paper.
  const std::string params = R"({"corners": [[0,0],[400,0],[400,300],[0,300]]})";
  auto decode = [](const Json& reply) {
    const std::string url = reply["corrected_image"];
    return image_trace::decode_gray_image(base64_decode(url.substr(url.find(',') + 1)), "x.png");
  };
  const Json photo =
      Json::parse(post_bytes("/api/image-trace/correct-perspective", page, "page.png",
                             {{"params", params}, {"preprocess", R"({"photo": true})"}})
                      ->body);
  const Json closing =
      Json::parse(post_bytes("/api/image-trace/correct-perspective", page, "page.png",
                             {{"params", params}, {"preprocess", R"({"flatten_radius_px": 40})"}})
                      ->body);
  EXPECT_EQ(photo["preprocess"]["flatten_radius_used_px"], 4);
  // The used radius is reported for a photo, where the service works it out itself. With an
  // explicit radius the member stays out.
  EXPECT_FALSE(closing["preprocess"].contains("flatten_radius_used_px"));
  // The middle of the square was drawn at 35. A closing of radius 40 cannot fill a dark area 240
  // pixels wide, so the middle is taken for background and comes out light; the photo way must
  // keep it dark. The paper at column 20, drawn at about 125, must come out nearly white.
  EXPECT_LT(decode(photo).at(200, 150), 80);
  EXPECT_GT(decode(closing).at(200, 150), 160);
  EXPECT_GT(decode(photo).at(20, 150), 230);
}

TEST_F(PhotoRoutesTest, ColourTraceOfNoiseIsRefused) {
  image_trace::RgbImage noise{1800, 1200, std::vector<std::uint8_t>(1800 * 1200 * 3)};
  // A fixed seed makes the same noise on each run. The unsigned arithmetic wraps at 32 bits by
  // definition, and the top byte is used because the low bits of such a generator repeat after
  // short periods.
  std::uint32_t state = 12345;
  for (auto& v : noise.pixels) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(state >> 24);
  }
  // The picture has 2.16 million pixels, so noise in 8 colours can exceed a million regions. A
  // minimum area of 0 asks for none of them to be dropped as too small.
  auto res = post_bytes(
      "/api/image-trace/run", image_trace::encode_png(noise), "noise.png",
      {{"settings", R"({"color_mode_enabled": true, "color_count": 8, "min_area_px": 0})"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(Json::parse(res->body)["detail"],
            "Image trace failed: too many regions for colour tracing (more than 1000000 regions): "
            "raise the "
            "speck size or lower the colour count");
  EXPECT_TRUE(tmp_dir_empty());
}

// A photo of a light sheet, turned and in perspective, on a darker striped table.
std::string sheet_photo_png(const std::array<image_trace::Point, 4>& corners, bool with_sheet) {
  // The matrix takes rows first, so the photo is 640 wide and 480 high. The table stays between
  // about 70 and 141: stripes of 20 around 90, plus up to 31 towards the right. The sheet at 235
  // is clearly lighter at each point of its edge.
  cv::Mat image(480, 640, CV_8UC1);
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.cols; ++x)
      image.at<std::uint8_t>(y, x) =
          static_cast<std::uint8_t>(90 + 20 * std::sin(y * 0.2) + x / 20);
  if (with_sheet) {
    // Drawn 8 times larger and reduced, so the sheet's edge is anti-aliased at its true place.
    cv::Mat big;
    // Enlarging by nearest neighbour copies each pixel into an 8 by 8 block, so averaging the
    // blocks later restores the table unchanged away from the sheet.
    cv::resize(image, big, cv::Size(), 8, 8, cv::INTER_NEAREST);
    std::vector<cv::Point> poly;
    for (const auto& p : corners)
      poly.emplace_back(static_cast<int>(p.x * 8), static_cast<int>(p.y * 8));
    cv::fillConvexPoly(big, poly, cv::Scalar(235));
    cv::resize(big, image, image.size(), 0, 0, cv::INTER_AREA);
  }
  // Copies the whole data block in one go, which is right because this matrix's rows lie directly
  // one after another. With padding between rows the pixels would be shifted.
  image_trace::GrayImage grey{image.cols, image.rows, {image.datastart, image.dataend}};
  return image_trace::encode_png(grey);
}

TEST_F(PhotoRoutesTest, DetectCornersAnswersTheSheetOrThatThereIsNone) {
  // The corners run top left, top right, bottom right, bottom left. The loop below compares them
  // by index, so the reply must use this order as well as the right places.
  const std::array<image_trace::Point, 4> truth = {{{150, 60}, {520, 90}, {560, 420}, {100, 400}}};
  auto res =
      post_bytes("/api/image-trace/detect-corners", sheet_photo_png(truth, true), "photo.png", {});
  ASSERT_EQ(res->status, 200) << res->body.substr(0, 200);
  Json found = Json::parse(res->body);
  EXPECT_EQ(keys_of(found), (std::vector<std::string>{"ok", "corners", "confidence"}));
  EXPECT_EQ(found["ok"], true);
  ASSERT_EQ(found["corners"].size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(found["corners"][i][0].get<double>(), truth[i].x, 2.0) << i;
    EXPECT_NEAR(found["corners"][i][1].get<double>(), truth[i].y, 2.0) << i;
  }
  EXPECT_GT(found["confidence"].get<double>(), 0.5);
  EXPECT_LE(found["confidence"].get<double>(), 1.0);

  // The same table without the sheet. Finding nothing is a regular reply with ok set to false and
  // a message, without corners or confidence, so callers must look at ok first.
  Json none = Json::parse(
      post_bytes("/api/image-trace/detect-corners", sheet_photo_png(truth, false), "photo.png", {})
          ->body);
  EXPECT_EQ(keys_of(none), (std::vector<std::string>{"ok", "message"}));
  EXPECT_EQ(none["ok"], false);

  // The name is acceptable here and the content is not, so the refusal comes from decoding. The
  // .gif request below is refused with the same status, and a form without a file gets 422.
  auto unreadable = post_bytes("/api/image-trace/detect-corners", "not an image", "photo.png", {});
  EXPECT_EQ(unreadable->status, 400);
  EXPECT_EQ(Json::parse(unreadable->body)["detail"].get<std::string>().rfind(
                "Corner detection failed: ", 0),
            0u);
  EXPECT_EQ(post_bytes("/api/image-trace/detect-corners", "x", "photo.gif", {})->status, 400);
  auto missing = service.client().Post("/api/image-trace/detect-corners",
                                       httplib::MultipartFormDataItems{{"params", "{}", "", ""}});
  EXPECT_EQ(missing->status, 422);
  EXPECT_TRUE(tmp_dir_empty());
}

// "mask_preview" gives the colour and centerline replies the mask they traced, after every
// member they had; without it (or with another value) the replies keep their members.
TEST_F(PhotoRoutesTest, MaskPreviewIsAddedToColourAndCenterlineRepliesOnlyWhenAsked) {
  const std::string lines = common::read_file_bytes(kFixtures / "lines.png");
  const std::string colours = common::read_file_bytes(kFixtures / "colors.png");
  // An empty mask argument sends no mask_preview field, which gives the tests a plain reply to
  // compare against.
  auto run = [&](const std::string& bytes, const std::string& settings, const std::string& mask) {
    std::vector<std::pair<std::string, std::string>> fields = {{"settings", settings}};
    if (!mask.empty()) fields.push_back({"mask_preview", mask});
    auto res = post_bytes("/api/image-trace/run", bytes, "image.png", fields);
    EXPECT_EQ(res->status, 200) << res->body.substr(0, 200);
    return Json::parse(res->body);
  };
  auto mask_of = [](const Json& reply) {
    const std::string url = reply["binarized_preview"];
    EXPECT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
    return image_trace::decode_gray_image(base64_decode(url.substr(url.find(',') + 1)), "x.png");
  };
  const std::string centerline = R"({"trace_mode": "centerline", "denoise_min_pixels": 3})";
  const std::string colour = R"({"color_mode_enabled": true})";
  for (const auto& [bytes, settings] : {std::pair{lines, centerline}, std::pair{colours, colour}}) {
    SCOPED_TRACE(settings);
    const Json plain = run(bytes, settings, "");
    EXPECT_FALSE(plain.contains("binarized_preview"));
    // The text "false" must act as if the field were absent. Merely sending the field is not a
    // request for the mask.
    EXPECT_EQ(keys_of(run(bytes, settings, "false")), keys_of(plain));
    const Json asked = run(bytes, settings, "true");
    std::vector<std::string> keys = keys_of(plain);
    keys.push_back("binarized_preview");
    EXPECT_EQ(keys_of(asked), keys);
    // Asking for the mask may add a member but must not change what is traced.
    EXPECT_EQ(asked["svg"], plain["svg"]);
  }
  // Centerline thins the same cleaned mask an outline trace with those settings outlines.
  const Json outline = run(lines, R"({"denoise_min_pixels": 3})", "");
  // The two data URLs are compared as whole strings, so the masks must agree in each pixel and be
  // encoded the same way.
  EXPECT_EQ(run(lines, centerline, "true")["binarized_preview"], outline["binarized_preview"]);
  // An outline reply contains the preview anyway, so asking for it must not add the member again
  // or move it.
  EXPECT_EQ(keys_of(run(lines, R"({"denoise_min_pixels": 3})", "true")), keys_of(outline));
  // Colour: black exactly on the pixels of the colours that got a layer, white elsewhere.
  const Json coloured = run(colours, colour, "true");
  const image_trace::GrayImage mask = mask_of(coloured);
  // Counts the black pixels and, on the way, checks that the mask has no grey values, which would
  // make the count unclear.
  long long ink = 0;
  for (std::uint8_t v : mask.pixels) {
    EXPECT_TRUE(v == 0 || v == 255);
    ink += v == 0;
  }
  long long kept = 0;
  // pixel_count of the layers is added up and must equal the black pixels. A background colour
  // counted as ink, or a layer missing from the mask, would break the equality.
  for (const auto& layer : coloured["color_layers"]) kept += layer["pixel_count"].get<long long>();
  ASSERT_GE(coloured["color_layers"].size(), 2u);
  EXPECT_EQ(ink, kept);
  // Some pixels must stay white. Otherwise a mask that is black all over could pass if the layers
  // covered the whole picture.
  EXPECT_LT(ink, static_cast<long long>(mask.pixels.size()));
}

}  // namespace
}  // namespace quorlin::backend
