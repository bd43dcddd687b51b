// Routes of the script plug-ins: listing them and running one on the editor's object.
#include "backend/plugins.h"
#include "backend/routes.h"

namespace quorlin::backend {

void register_plugin_routes(Router& router, const ServiceContext& ctx) {
  start_plugin_interpreter();
  const fs::path plugins_dir = ctx.paths.plugins_py_dir;
  router.get("/api/plugins-py", [plugins_dir](const httplib::Request&, httplib::Response& res) {
    send_json(res, list_py_plugins(plugins_dir));
  });
  router.post(R"(/api/plugins-py/([^/]+)/run)",
              [plugins_dir](const httplib::Request& req, httplib::Response& res) {
                Json payload = parse_json_object_body(req);
                send_json(res, run_py_plugin(plugins_dir, req.matches[1].str(), payload));
              });
}

}  // namespace quorlin::backend
