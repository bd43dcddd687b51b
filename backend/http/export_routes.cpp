// Export routes: SVG and DXF files written into the exports folder and sent back as downloads,
// or written where the user picks in the save dialog.
#include "backend/document/safe_stem.h"
#include "backend/document/storage.h"
#include "backend/dxf/dxf_export.h"
#include "backend/http/http_errors.h"
#include "backend/http/request_records.h"
#include "backend/http/routes.h"
#include "backend/output/output_prep.h"
#include "backend/svg/svg_export.h"
#include "backend/text/text_entities.h"
#include "common/file_io.h"

#include <functional>

namespace quorlin::backend {

namespace {

// Writes the prepared document to a path; both formats share the route logic below.
using ExportWriter =
    std::function<void(const Json& prepared, const fs::path& path, const DocumentPayload& payload)>;

void write_svg(const Json& prepared, const fs::path& path, const DocumentPayload& payload) {
  common::write_file_atomic(
      path, build_svg(prepared, SvgExportOptions{parse_text_as(payload.text_as),
                                                 parse_svg_profile(payload.svg_profile)}));
}

void write_dxf(const Json& prepared, const fs::path& path, const DocumentPayload& payload) {
  try {
    // Texts leave as polylines on their layers when asked, before the writer sees them.
    build_dxf(replace_texts(prepared, parse_text_as(payload.text_as)), path,
              DxfExportOptions{payload.dxf_y_up, payload.dxf_native_curves,
                               payload.dxf_user_layer_names});
  } catch (const DxfValueError& error) {
    throw HttpError(400, std::string("DXF export failed: ") + error.what());
  }
}

// A finished export: its bytes and the name of its file in the exports folder.
struct ExportedFile {
  std::string bytes;
  std::string filename;
};

// Writes the file in the exports folder named after the request's filename.  Each request
// writes a temporary of its own and replies with what it wrote there, so exports of one name
// at once each get their own drawing; the last one renamed stays in the folder.
ExportedFile export_to_exports_folder(const ServiceContext& ctx, const DocumentPayload& payload,
                                      const std::string& ext, const ExportWriter& writer) {
  fs::path path = ctx.paths.exports_dir / (safe_stem(payload.filename) + ext);
  Json prepared = prepare_output_document(payload.document, payload.output_range);
  fs::create_directories(path.parent_path());
  fs::path own = common::fresh_write_temporary(path);
  ExportedFile file{{}, path.filename().string()};
  try {
    writer(prepared, own, payload);
    file.bytes = common::read_file_bytes(own);
    fs::rename(own, path);
  } catch (...) {
    std::error_code ignored;
    fs::remove(own, ignored);
    throw;
  }
  return file;
}

// Closing the dialog without a choice is a normal outcome, not an error: the reply has status 200
// with ok false and cancelled true, and the document is never prepared.
Json export_with_dialog(const ServiceContext& ctx, const DocumentPayload& payload,
                        const SaveDialogKind& kind, const ExportWriter& writer) {
  std::string initial = payload.filename.empty() ? kind.initial_filename : payload.filename;
  auto chosen = show_save_dialog(ctx, kind, initial);
  Json reply = Json::object();
  if (!chosen) {
    reply["ok"] = false;
    reply["cancelled"] = true;
    return reply;
  }
  // A relative choice is resolved against the working directory of the process, so the reply
  // reports an absolute path.
  fs::path path = fs::absolute(*chosen);
  Json prepared = prepare_output_document(payload.document, payload.output_range);
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  writer(prepared, path, payload);
  reply["ok"] = true;
  reply["filename"] = path.filename().string();
  reply["path"] = path.string();
  return reply;
}

void register_format(Router& router, const ServiceContext& ctx, const std::string& route,
                     const std::string& ext, const std::string& mime, const SaveDialogKind& kind,
                     ExportWriter writer) {
  router.post(route, [ctx, ext, mime, writer](const httplib::Request& req, httplib::Response& res) {
    DocumentPayload payload = parse_document_payload(parse_json_object_body(req));
    ExportedFile file = export_to_exports_folder(ctx, payload, ext, writer);
    send_file_download(res, std::move(file.bytes), file.filename, mime);
  });
  router.post(route + "-as",
              [ctx, &kind, writer](const httplib::Request& req, httplib::Response& res) {
                DocumentPayload payload = parse_document_payload(parse_json_object_body(req));
                send_json(res, export_with_dialog(ctx, payload, kind, writer));
              });
}

}  // namespace

void register_export_routes(Router& router, const ServiceContext& ctx) {
  register_format(router, ctx, "/api/export/svg", ".svg", "image/svg+xml", kSvgSaveDialog,
                  write_svg);
  register_format(router, ctx, "/api/export/dxf", ".dxf", "application/octet-stream",
                  kDxfSaveDialog, write_dxf);
}

}  // namespace quorlin::backend
