// Routes for images: upload, trace in three modes, perspective correction, sheet corner
// detection and trace SVG saves.
#include "backend/document/safe_stem.h"
#include "backend/http/http_errors.h"
#include "backend/http/routes.h"
#include "backend/trace/image_upload.h"
#include "backend/trace/trace_replies.h"
#include "backend/trace/trace_runs.h"
#include "common/ascii_case.h"
#include "common/file_io.h"

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>

namespace quorlin::backend {

namespace {

// No ".bmp" here: store_uploaded_image keeps everything but TIFF as it came and labels whatever
// isn't ".png" as JPEG. A new suffix needs its own branch there.
const std::vector<std::string> kUploadSuffixes = {".jpg", ".jpeg", ".png", ".tif", ".tiff"};
const std::vector<std::string> kTraceSuffixes = {".bmp", ".jpg", ".jpeg", ".png", ".tif", ".tiff"};

// The upload's lower-case extension; an upload without a name counts as "image.png".
std::string upload_suffix(const std::string& filename) {
  // Taking filename() first keeps dots in folder names out of the extension: "scans.v2/Plan.PNG"
  // is cut to "Plan.PNG".
  std::string name = fs::path(filename.empty() ? "image.png" : filename).filename().string();
  std::string suffix = file_suffix(name);
  return common::ascii_lower(suffix);
}

// The comparison is exact and upload_suffix lowers the case, so entries of accepted must be
// lower-case and start with a dot. The suffix is returned so that callers name their files with
// the checked value.
std::string require_suffix(const httplib::MultipartFormData& upload,
                           const std::vector<std::string>& accepted) {
  std::string suffix = upload_suffix(upload.filename);
  if (std::find(accepted.begin(), accepted.end(), suffix) == accepted.end())
    throw HttpError(400, "Unsupported image format");
  return suffix;
}

// The upload kept on disk for the engine, deleted when the request is over whatever happens.
// It lies in a folder of its own ("tmp_{pid}_{ms}_{n}") under the user's own file name, so the
// run's metrics and messages name the user's picture, not a temporary name.
class TemporaryImage {
 public:
  TemporaryImage(const fs::path& dir, const std::string& prefix, const std::string& filename,
                 const std::string& suffix, const std::string& bytes) {
    static std::atomic<unsigned> serial{0};
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    folder_ = dir / (prefix + std::to_string(::getpid()) + "_" + std::to_string(ms) + "_" +
                     std::to_string(serial++));
    const std::string name = fs::path(filename).filename().string();
    path_ = folder_ / (safe_stem(name, "image") + suffix);
    fs::create_directories(folder_);
    // Lives only for this request: written plainly, without the flush and rename of saves.
    std::ofstream out(path_, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove_all(folder_, ec);
      throw std::runtime_error("cannot write " + path_.string());
    }
  }
  ~TemporaryImage() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  TemporaryImage(const TemporaryImage&) = delete;
  TemporaryImage& operator=(const TemporaryImage&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path folder_;
  fs::path path_;
};

Json upload_image(const ServiceContext& ctx, const httplib::MultipartFormData& upload) {
  std::string suffix = require_suffix(upload, kUploadSuffixes);
  return store_uploaded_image(ctx.paths.uploads_dir, upload.content, upload.filename, suffix);
}

// The optional "preprocess" text field parsed; unset when the form has none.
std::optional<image_trace::PreprocessSettings> preprocess_field(const UploadForm& form) {
  // Only an absent field means no preprocessing; a field that is present but empty still goes to
  // parse_preprocess.
  auto it = form.find("preprocess");
  if (it == form.end()) return std::nullopt;
  return parse_preprocess(it->second.content);
}

// The optional "fit" text field parsed; unset when the form has none.
std::optional<image_trace::FitOptions> fit_field(const UploadForm& form) {
  auto it = form.find("fit");
  if (it == form.end()) return std::nullopt;
  return parse_fit(it->second.content);
}

// The optional "run_id" form field names the run for "/api/image-trace/cancel"; a cancelled
// run is refused with 409.
Json image_trace_run(const ServiceContext& ctx, TraceRuns& runs, const UploadForm& form) {
  TraceRunScope run(runs, form_text_field(form, "run_id", ""));
  const httplib::MultipartFormData& upload = require_upload(form, "file");
  std::string suffix = require_suffix(upload, kTraceSuffixes);
  image_trace::TraceSettings settings =
      parse_trace_settings(form_text_field(form, "settings", "{}"));
  std::optional<image_trace::PreprocessSettings> preprocess = preprocess_field(form);
  std::optional<image_trace::FitOptions> fit = fit_field(form);
  // "mask_preview": "true" asks the colour and centerline modes for the binarised preview too.
  const bool mask_preview = form_text_field(form, "mask_preview", "") == "true";
  const image_trace::CancelCheck cancelled = image_trace::cancel_check_of(run.flag());
  try {
    image_trace::stop_if_cancelled(cancelled);
    TemporaryImage image(ctx.paths.image_trace_tmp_dir, "tmp_", upload.filename, suffix,
                         upload.content);
    return run_trace(image.path(), settings, upload.content, suffix, preprocess, mask_preview,
                     cancelled, fit);
  } catch (const image_trace::TraceCancelled&) {
    throw HttpError(409, "Image trace cancelled");
  }
}

// {"run_id": text}: stops that run between its stages, or as soon as it starts.
Json image_trace_cancel(TraceRuns& runs, const Json& body) {
  auto id = body.find("run_id");
  if (id == body.end()) throw RequestError("run_id: Field required");
  if (!id->is_string()) throw RequestError("run_id: Input should be a valid string");
  Json reply = Json::object();
  reply["ok"] = true;
  // "ok" is true whenever the body is valid; "running" carries what cancel() returned, so the page
  // should read that one to learn about the run.
  reply["running"] = runs.cancel(id->get<std::string>());
  return reply;
}

Json image_trace_correct_perspective(const ServiceContext& ctx, const UploadForm& form) {
  const httplib::MultipartFormData& upload = require_upload(form, "file");
  std::string suffix = require_suffix(upload, kTraceSuffixes);
  PerspectiveParams params = parse_perspective_params(form_text_field(form, "params", "{}"));
  std::optional<image_trace::PreprocessSettings> preprocess = preprocess_field(form);
  TemporaryImage image(ctx.paths.image_trace_tmp_dir, "tmp_persp_", upload.filename, suffix,
                       upload.content);
  return correct_perspective(image.path(), params, preprocess);
}

Json image_trace_detect_corners(const ServiceContext& ctx, const UploadForm& form) {
  const httplib::MultipartFormData& upload = require_upload(form, "file");
  std::string suffix = require_suffix(upload, kTraceSuffixes);
  TemporaryImage image(ctx.paths.image_trace_tmp_dir, "tmp_corners_", upload.filename, suffix,
                       upload.content);
  return detect_corners(image.path());
}

// Both fields are checked before the disk is touched. A missing filename becomes "trace.svg",
// while one that is present but not text, null included, is refused.
void image_trace_save_svg(const ServiceContext& ctx, const Json& body, httplib::Response& res) {
  std::string filename = "trace.svg";
  auto name_field = body.find("filename");
  if (name_field != body.end()) {
    if (!name_field->is_string()) throw RequestError("filename: Input should be a valid string");
    filename = name_field->get<std::string>();
  }
  auto svg_field = body.find("svg");
  if (svg_field == body.end()) throw RequestError("svg: Field required");
  if (!svg_field->is_string()) throw RequestError("svg: Input should be a valid string");
  std::string name = safe_stem(filename, "trace") + ".svg";
  // A reference spares a copy of what may be a large text; it stays valid because body outlives
  // this function.
  const std::string& svg = svg_field->get_ref<const std::string&>();
  fs::create_directories(ctx.paths.exports_dir);  // the user may have removed it meanwhile
  // Written before the reply is built, so if the write throws, no download is sent.
  common::write_file_atomic(ctx.paths.exports_dir / name, svg);
  send_file_download(res, svg, name, "image/svg+xml");
}

}  // namespace

void register_trace_routes(Router& router, const ServiceContext& ctx) {
  auto runs = ctx.runs;
  router.post_upload("/api/upload-image", [ctx](const httplib::Request&, const UploadForm& form,
                                                httplib::Response& res) {
    send_json_streamed(res, upload_image(ctx, require_upload(form, "file")));
  });
  router.post_upload(
      "/api/image-trace/run",
      [ctx, runs](const httplib::Request&, const UploadForm& form, httplib::Response& res) {
        send_json_streamed(res, image_trace_run(ctx, *runs, form));
      });
  router.post("/api/image-trace/cancel",
              [runs](const httplib::Request& req, httplib::Response& res) {
                send_json(res, image_trace_cancel(*runs, parse_json_object_body(req)));
              });
  router.post_upload(
      "/api/image-trace/correct-perspective",
      [ctx](const httplib::Request&, const UploadForm& form, httplib::Response& res) {
        send_json_streamed(res, image_trace_correct_perspective(ctx, form));
      });
  router.post_upload(
      "/api/image-trace/detect-corners",
      [ctx](const httplib::Request&, const UploadForm& form, httplib::Response& res) {
        send_json_streamed(res, image_trace_detect_corners(ctx, form));
      });
  router.post("/api/image-trace/save-svg",
              [ctx](const httplib::Request& req, httplib::Response& res) {
                image_trace_save_svg(ctx, parse_json_object_body(req), res);
              });
}

}  // namespace quorlin::backend
