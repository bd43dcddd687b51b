// Text routes: a text outlined or drawn in single-line strokes, and the fonts there are.
#include "backend/http/routes.h"
#include "backend/text/text_entities.h"

namespace quorlin::backend {

void register_text_routes(Router& router, const ServiceContext&) {
  router.post("/api/text-outline", [](const httplib::Request& req, httplib::Response& res) {
    send_json(res, text_outline_reply(parse_json_object_body(req)));
  });
  router.get("/api/fonts",
             [](const httplib::Request&, httplib::Response& res) { send_json(res, font_list()); });
}

}  // namespace quorlin::backend
