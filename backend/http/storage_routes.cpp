// Routes for listing, saving, overwriting and opening .tresk documents, and the recovery copy.
#include "backend/http/request_records.h"
#include "backend/http/routes.h"
#include "backend/recovery.h"
#include "backend/storage.h"

namespace quorlin::backend {

void register_storage_routes(Router& router, const ServiceContext& ctx) {
  router.get("/api/projects", [ctx](const httplib::Request&, httplib::Response& res) {
    send_json(res, list_projects(ctx));
  });
  router.post("/api/save", [ctx](const httplib::Request& req, httplib::Response& res) {
    send_json(res, save_project(ctx, parse_document_payload(parse_json_object_body(req))));
  });
  router.post("/api/save-as-tresk", [ctx](const httplib::Request& req, httplib::Response& res) {
    send_json(res, save_as_tresk(ctx, parse_document_save_path_payload(parse_json_object_body(req))));
  });
  router.post("/api/overwrite-tresk", [ctx](const httplib::Request& req, httplib::Response& res) {
    send_json(res,
              overwrite_tresk(ctx, parse_document_save_path_payload(parse_json_object_body(req))));
  });
  router.get(R"(/api/open/([^/]+))", [ctx](const httplib::Request& req, httplib::Response& res) {
    send_json(res, open_project(ctx, req.matches[1].str()));
  });
  router.get("/api/recovery", [ctx](const httplib::Request&, httplib::Response& res) {
    send_json(res, read_recovery(ctx));
  });
  router.post("/api/recovery", [ctx](const httplib::Request& req, httplib::Response& res) {
    send_json(res, write_recovery(ctx, parse_document_payload(parse_json_object_body(req))));
  });
  router.post("/api/recovery/clear", [ctx](const httplib::Request&, httplib::Response& res) {
    send_json(res, clear_recovery(ctx));
  });
}

}  // namespace quorlin::backend
