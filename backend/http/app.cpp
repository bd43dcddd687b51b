// The service object: request checks, static files, page routes and route registration.
#include "backend/http/app.h"

#include "backend/http/access_checks.h"
#include "backend/http/connection_gate.h"
#include "backend/http/http_errors.h"
#include "backend/http/routes.h"
#include "common/file_io.h"

#include <httplib.h>

#include <sys/socket.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace quorlin::backend {

namespace {

const char* content_type_for(const fs::path& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"}};
  std::string ext = path.extension().string();
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

// Validators of a static file, from its size and modification time: the page's modules are
// asked again on every start (no-cache) and answered with 304 while they are unchanged.
struct FileValidators {
  std::string etag;           // quoted, as sent in ETag and compared with If-None-Match
  std::string last_modified;  // HTTP date
  std::time_t modified_s = 0;
};

FileValidators validators_of(const fs::path& file) {
  FileValidators v;
  auto ftime = fs::last_write_time(file);
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(ftime.time_since_epoch()).count();
  char etag[64];
  std::snprintf(etag, sizeof etag, "\"%jx-%llx\"", static_cast<uintmax_t>(fs::file_size(file)),
                static_cast<unsigned long long>(ns));
  v.etag = etag;
  v.modified_s = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::chrono::file_clock::to_sys(ftime)));
  std::tm tm{};
  gmtime_r(&v.modified_s, &tm);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  v.last_modified = date;
  return v;
}

// Whether the browser's copy is current: If-None-Match decides when sent, else If-Modified-Since.
bool copy_is_current(const httplib::Request& req, const FileValidators& v) {
  if (req.has_header("If-None-Match")) {
    std::string tags = req.get_header_value("If-None-Match");
    if (tags.find('*') != std::string::npos) return true;
    std::size_t start = 0;
    while (start < tags.size()) {
      std::size_t end = tags.find(',', start);
      if (end == std::string::npos) end = tags.size();
      std::string tag = tags.substr(start, end - start);
      tag.erase(0, tag.find_first_not_of(" \t"));
      tag.erase(tag.find_last_not_of(" \t") + 1);
      if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
      if (tag == v.etag) return true;
      start = end + 1;
    }
    return false;
  }
  if (req.has_header("If-Modified-Since")) {
    std::tm tm{};
    std::string since = req.get_header_value("If-Modified-Since");
    const char* end = strptime(since.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return end != nullptr && *end == '\0' && v.modified_s <= timegm(&tm);
  }
  return false;
}

// A path inside root, with links resolved, or empty when it would leave root.
fs::path contained_path(const fs::path& root, const std::string& relative) {
  std::error_code ec;
  fs::path canonical_root = fs::canonical(root, ec);
  if (ec) return {};
  fs::path candidate = fs::weakly_canonical(canonical_root / fs::path(relative), ec);
  if (ec) return {};
  auto [root_end, ignored] = std::mismatch(canonical_root.begin(), canonical_root.end(),
                                           candidate.begin(), candidate.end());
  (void)ignored;
  if (root_end != canonical_root.end()) return {};
  return candidate;
}

bool allowed_host(const std::string& host, int port) {
  std::string p = std::to_string(port);
  return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

bool allowed_origin(const std::string& origin, int port) {
  std::string p = std::to_string(port);
  return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

// Address reuse lets a restarted service bind its port while connections of the previous
// one linger in TIME_WAIT; port sharing is never turned on, so a port another process
// listens on is refused instead of splitting requests between two services.
void listening_socket_options(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

void register_page_routes(Router& router, const ServiceContext& ctx) {
  const ServicePaths paths = ctx.paths;
  router.get("/", [paths](const httplib::Request&, httplib::Response& res) {
    std::string html = common::read_file_bytes(paths.frontend_dir / "index.html");
    // No other site may show the editor inside a frame of its own: a framed page could be
    // clicked into saving, exporting or shutting down without the user seeing it.
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    res.set_content(html, "text/html; charset=utf-8");
  });
  router.get(R"(/static/(.+))", [paths](const httplib::Request& req, httplib::Response& res) {
    fs::path file = contained_path(paths.frontend_dir, req.matches[1].str());
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) throw HttpError(404, "Not Found");
    FileValidators v = validators_of(file);
    res.set_header("Cache-Control", "no-cache");
    res.set_header("ETag", v.etag);
    res.set_header("Last-Modified", v.last_modified);
    if (copy_is_current(req, v)) {
      res.status = 304;
      return;
    }
    res.set_content(common::read_file_bytes(file), content_type_for(file));
  });
  router.get("/api/health", [](const httplib::Request&, httplib::Response& res) {
    Json body = Json::object();
    body["ok"] = true;
    body["app"] = "Quorlin";
    body["version"] = "1.1.1";
    body["creator"] = "Veltrane";
    body["port"] = nullptr;
    if (const char* env = std::getenv("TRESK_PORT")) {
      char* end = nullptr;
      long value = std::strtol(env, &end, 10);
      if (end != env && *end == '\0' && value != 0) body["port"] = value;
    }
    send_json(res, body);
  });
  router.get("/api/settings", [paths](const httplib::Request&, httplib::Response& res) {
    Json body = Json::object();
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(paths.settings_dir, ec)) {
      std::string name = entry.path().filename().string();
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 &&
          // In a development run the preferences share this folder; they have a route of their own.
          name != "smtp_config.json" && name != "preferences.json")
        files.push_back(entry.path());
    }
    // Listed by name so the reply is the same on every file system.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::string key = file.filename().string();
      key.resize(key.size() - 5);
      try {
        body[key] = common::parse_json_text(common::read_file_bytes(file));
      } catch (const std::exception& e) {
        Json error = Json::object();
        error["error"] = e.what();
        body[key] = error;
      }
    }
    send_json(res, body);
  });
  router.post("/api/shutdown", [](const httplib::Request&, httplib::Response& res) {
    Json body = Json::object();
    body["ok"] = true;
    body["message"] = "Quorlin shutdown requested";
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      std::_Exit(0);
    }).detach();
    send_json(res, body);
  });
}

ServicePaths load_service_paths() {
  PlatformInfo platform = current_platform();
  ServicePaths paths = make_service_paths(get_resource_dir(platform), get_data_dir(platform));
  create_data_folders(paths);
  return paths;
}

namespace {

ConnectionLimits connection_limits(const ServiceContext& ctx) {
  ConnectionLimits limits;
  limits.max_body_bytes = ctx.max_request_bytes;
  limits.header_timeout = ctx.header_timeout;
  limits.max_connections = ctx.max_connections;
  return limits;
}

}  // namespace

Service::Service(ServiceContext ctx)
    : ctx_(std::move(ctx)), server_(std::make_unique<GuardedServer>(connection_limits(ctx_))) {
  auto port = port_;
  const std::string token = ctx_.access_token;
  server_->set_payload_max_length(ctx_.max_request_bytes);
  // A loopback service is reachable from every page the user opens: only requests addressed
  // to this service by name, and only from its own pages, are served.
  server_->set_pre_routing_handler([port, token](const httplib::Request& req,
                                                 httplib::Response& res) {
    // Replies travel over loopback, where compressing them only costs time: the HTTP library
    // would Brotli-compress a browser's 20 MB trace reply for minutes.  Dropping the
    // client's Accept-Encoding (the request object is the server's own) sends every reply
    // as it is.
    auto& headers = const_cast<httplib::Request&>(req).headers;
    headers.erase("Accept-Encoding");
    // A request without Content-Length or chunked transfer has an empty body; without this
    // the library would wait for the client to close the connection before answering.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
      headers.emplace("Content-Length", "0");
    if (!allowed_host(req.get_header_value("Host"), port->load())) {
      send_error(res, 403, "Forbidden host");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Origin") && !allowed_origin(req.get_header_value("Origin"), port->load())) {
      send_error(res, 403, "Forbidden origin");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Every other account of this machine reaches the loopback port too, and a page of
    // another site can make the browser send a request without an Origin: the data routes
    // answer only this launch's own pages.  Checked here, before any body is read.
    if (is_api_path(req.path)) {
      if (from_another_site(req.get_header_value("Sec-Fetch-Site"))) {
        send_error(res, 403, "Forbidden cross-site request");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (!token_matches(req.get_header_value(kTokenHeader), token)) {
        send_error(res, 403, "Forbidden: missing or wrong service token");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A chunked body cut off at the limit fails as a bad read in the library.
        if (GuardedServer::body_limit_passed()) res.status = 413;
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const char* text = res.status == 404   ? "Not Found"
                           : res.status == 413 ? "Request body too large"
                           : res.status == 405 ? "Method Not Allowed"
                                               : "Bad Request";
        send_error(res, res.status, text);
        return httplib::Server::HandlerResponse::Handled;
      }));

  Router router(*server_);
  register_page_routes(router, ctx_);
  register_storage_routes(router, ctx_);
  register_import_routes(router, ctx_);
  register_export_routes(router, ctx_);
  register_trace_routes(router, ctx_);
  register_plugin_routes(router, ctx_);
  register_startup_file_routes(router, ctx_);
  register_laser_prep_routes(router, ctx_);
  register_gcode_routes(router, ctx_);
  register_nest_routes(router, ctx_);
  register_preferences_routes(router, ctx_);
  register_text_routes(router, ctx_);
  routes_ = router.routes();
}

Service::~Service() = default;

bool Service::bind(int port) {
  // The server library listens with a backlog of 5: a burst of connections (a page loading its
  // assets, many clients at once) overflows it and connections get reset.  The listening
  // socket is caught while the library creates it and given the system's largest backlog.
  int listening = -1;
  server_->set_socket_options([&listening](socket_t sock) {
    listening_socket_options(sock);
    listening = sock;
  });
  bool bound = false;
  if (port == 0) {
    int any = server_->bind_to_any_port("127.0.0.1");
    if (any > 0) {
      port_->store(any);
      bound = true;
    }
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    port_->store(port);
    bound = true;
  }
  server_->set_socket_options(listening_socket_options);
  if (bound && listening >= 0) ::listen(listening, SOMAXCONN);
  return bound;
}

void Service::listen() { server_->listen_after_bind(); }

void Service::stop() { server_->stop(); }

}  // namespace quorlin::backend
