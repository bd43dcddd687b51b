// The laser preparation route: a document and options in, the prepared document and the
// report out.
#include "backend/http/http_errors.h"
#include "backend/http/routes.h"
#include "backend/laser/laser_prep_document.h"

namespace quorlin::backend {

namespace {

// {"ok": true, "document", "report"} for a {"document", "options"} body; a request the
// preparation refuses is a 422 with its message.
Json laser_prep_reply(Json body) {
  if (!body.contains("document") || !body["document"].is_object())
    throw RequestError("document must be a JSON object");
  try {
    LaserPrepRequest request =
        parse_laser_prep_request(body.contains("options") ? body["options"] : Json());
    // The drawing moves through the preparation instead of being copied at each step.
    DocumentPrepResult result = prepare_document(std::move(body["document"]), request);
    Json reply = Json::object();
    reply["ok"] = true;
    reply["document"] = std::move(result.document);
    reply["report"] = std::move(result.report);
    return reply;
  } catch (const LaserPrepError& e) {
    throw RequestError(e.what());
  }
}

}  // namespace

void register_laser_prep_routes(Router& router, const ServiceContext&) {
  router.post("/api/laser-prep", [](const httplib::Request& req, httplib::Response& res) {
    // A large drawing's reply is written from the document as it goes, not held as text too.
    send_json_streamed(res, laser_prep_reply(parse_json_object_body(req)));
  });
}

}  // namespace quorlin::backend
