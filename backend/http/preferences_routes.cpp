// Routes of the editor's preferences: the whole set, and changes to some of them.
#include "backend/document/preferences.h"
#include "backend/http/routes.h"

namespace quorlin::backend {

void register_preferences_routes(Router& router, const ServiceContext& ctx) {
  const ServicePaths paths = ctx.paths;
  router.get("/api/preferences", [paths](const httplib::Request&, httplib::Response& res) {
    send_json(res, read_preferences(paths));
  });
  router.post("/api/preferences", [paths](const httplib::Request& req, httplib::Response& res) {
    send_json(res, update_preferences(paths, parse_json_object_body(req)));
  });
}

}  // namespace quorlin::backend
