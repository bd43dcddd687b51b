// Routes for listing, saving, overwriting and opening .tresk documents, managing projects
// (rename, trash, restore), and the recovery copy.
#include "backend/document/project_files.h"
#include "backend/document/recovery.h"
#include "backend/document/storage.h"
#include "backend/http/http_errors.h"
#include "backend/http/request_records.h"
#include "backend/http/routes.h"

namespace quorlin::backend {

namespace {

// A missing key and a value of another type get different messages, both led by the key; null
// counts as the wrong type. An empty string passes, so callers that need more must check it
// themselves.
std::string text_member(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end()) throw RequestError(std::string(key) + ": Field required");
  if (!it->is_string()) throw RequestError(std::string(key) + ": Input should be a valid string");
  return it->get<std::string>();
}

}  // namespace

void register_storage_routes(Router& router, const ServiceContext& ctx) {
  // The lambdas hold ctx by value, so the caller's object need not outlive this call. The copies
  // still share the runs object through its shared_ptr.
  router.get("/api/projects", [ctx](const httplib::Request&, httplib::Response& res) {
    send_json(res, list_projects(ctx));
  });
  // The document, most of a save body, is written from the body's text: a tree of it costs
  // many times its size.  Bodies whose text can't be taken as it stands go the tree's way.
  router.post("/api/save", [ctx](const httplib::Request& req, httplib::Response& res) {
    std::optional<std::string_view> document_text;
    // The payload is read from a body whose "document" member was checked but not built, so
    // payload serves for the other fields and the document comes from document_text. That view
    // points into req.body and must not be kept past the request.
    const DocumentPayload payload = parse_document_payload(
        parse_json_object_body_leaving_member(req, "document", document_text));
    if (document_text) {
      send_json(res, save_project_text(ctx, payload, *document_text));
      return;
    }
    // Without a usable text the body is parsed a second time, now with the document as a tree, and
    // a fresh payload is made from it.
    send_json(res, save_project(ctx, parse_document_payload(parse_json_object_body(req))));
  });
  router.post("/api/save-as-tresk", [ctx](const httplib::Request& req, httplib::Response& res) {
    // Parsing comes before the save, so a body the parsers refuse throws before save_as_tresk is
    // called.
    send_json(res,
              save_as_tresk(ctx, parse_document_save_path_payload(parse_json_object_body(req))));
  });
  router.post("/api/overwrite-tresk", [ctx](const httplib::Request& req, httplib::Response& res) {
    send_json(res,
              overwrite_tresk(ctx, parse_document_save_path_payload(parse_json_object_body(req))));
  });
  // The group takes one non-empty path segment: /api/open/a/b doesn't match. matches[0] would be
  // the whole path.
  router.get(R"(/api/open/([^/]+))", [ctx](const httplib::Request& req, httplib::Response& res) {
    send_json(res, open_project(ctx, req.matches[1].str()));
  });
  router.get("/api/projects/details", [ctx](const httplib::Request&, httplib::Response& res) {
    send_json(res, list_project_details(ctx));
  });
  router.post("/api/projects/rename", [ctx](const httplib::Request& req, httplib::Response& res) {
    Json body = parse_json_object_body(req);
    // Both members are checked before rename_project starts.
    send_json(res,
              rename_project(ctx, text_member(body, "filename"), text_member(body, "new_name")));
  });
  router.post("/api/projects/delete", [ctx](const httplib::Request& req, httplib::Response& res) {
    Json body = parse_json_object_body(req);
    send_json(res, delete_project(ctx, text_member(body, "filename")));
  });
  router.get("/api/trash", [ctx](const httplib::Request&, httplib::Response& res) {
    send_json(res, list_trash(ctx));
  });
  router.post("/api/trash/restore", [ctx](const httplib::Request& req, httplib::Response& res) {
    Json body = parse_json_object_body(req);
    send_json(res, restore_project(ctx, text_member(body, "trash_id")));
  });
  router.get("/api/recovery", [ctx](const httplib::Request&, httplib::Response& res) {
    send_json(res, read_recovery(ctx));
  });
  router.post("/api/recovery", [ctx](const httplib::Request& req, httplib::Response& res) {
    // Unlike /api/save, this builds the whole document as a tree.
    send_json(res, write_recovery(ctx, parse_document_payload(parse_json_object_body(req))));
  });
  router.post("/api/recovery/clear", [ctx](const httplib::Request&, httplib::Response& res) {
    // The request body is not read here, so the call needs no fields.
    send_json(res, clear_recovery(ctx));
  });
}

}  // namespace quorlin::backend
