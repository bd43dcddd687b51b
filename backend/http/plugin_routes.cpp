// Routes of the script plug-ins: listing them and running one on the editor's object.
// Plug-ins come from the program's folder and from the user's folder in the data folder (an
// installed program's own folder is read-only); for one id the program's plug-in wins.
#include "backend/document/safe_stem.h"
#include "backend/http/routes.h"
#include "backend/plugins/plugins.h"

#include <set>
#include <vector>

namespace quorlin::backend {

namespace {

std::vector<fs::path> plugin_folders(const ServicePaths& paths) {
  std::vector<fs::path> folders{paths.plugins_py_dir};
  if (!paths.user_plugins_py_dir.empty() &&
      resolve_path(paths.user_plugins_py_dir) != resolve_path(paths.plugins_py_dir))
    folders.push_back(paths.user_plugins_py_dir);
  return folders;
}

Json list_all_plugins(const std::vector<fs::path>& folders) {
  Json plugins = Json::array();
  std::set<std::string> seen;
  for (const fs::path& folder : folders) {
    Json listing = list_py_plugins(folder);
    for (Json& plugin : listing["plugins"]) {
      if (seen.insert(plugin["id"].get<std::string>()).second) plugins.push_back(std::move(plugin));
    }
  }
  return Json{{"plugins", std::move(plugins)}};
}

// The first folder holding the plug-in's file; the program's folder when none does (the run
// then answers "Plugin not found").
fs::path folder_of(const std::vector<fs::path>& folders, const std::string& plugin_id) {
  std::error_code ec;
  for (const fs::path& folder : folders)
    if (fs::is_regular_file(folder / (safe_stem(plugin_id) + ".py"), ec)) return folder;
  return folders.front();
}

}  // namespace

void register_plugin_routes(Router& router, const ServiceContext& ctx) {
  start_plugin_interpreter();
  const std::vector<fs::path> folders = plugin_folders(ctx.paths);
  router.get("/api/plugins-py", [folders](const httplib::Request&, httplib::Response& res) {
    send_json(res, list_all_plugins(folders));
  });
  router.post(R"(/api/plugins-py/([^/]+)/run)",
              [folders](const httplib::Request& req, httplib::Response& res) {
                Json payload = parse_json_object_body(req);
                const std::string id = req.matches[1].str();
                send_json(res, run_py_plugin(folder_of(folders, id), id, payload));
              });
}

}  // namespace quorlin::backend
