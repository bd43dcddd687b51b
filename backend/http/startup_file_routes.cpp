// Routes of the command-line file: what it is, and its bytes.  Only that one file is served.
#include "backend/document/startup_file.h"
#include "backend/http/routes.h"

namespace quorlin::backend {

void register_startup_file_routes(Router& router, const ServiceContext& ctx) {
  const fs::path file = ctx.startup_file;
  router.get("/api/startup-file", [file](const httplib::Request&, httplib::Response& res) {
    send_json(res, describe_startup_file(file));
  });
  router.get("/api/startup-file/content", [file](const httplib::Request&, httplib::Response& res) {
    res.set_content(read_startup_file(file), "application/octet-stream");
  });
}

}  // namespace quorlin::backend
