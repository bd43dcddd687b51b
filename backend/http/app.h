// The HTTP service: folders, security checks, static files and the route table.
#pragma once

#include "backend/http/route_entry.h"
#include "backend/http/service_context.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace quorlin::backend {

// Resolves the folders of this process (TRESK_DATA_DIR included) and creates the data folders.
ServicePaths load_service_paths();

class Service {
 public:
  explicit Service(ServiceContext ctx);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds 127.0.0.1:port; false when the port is taken.
  bool bind(int port);
  // Serves until stop(); call after bind.
  void listen();
  void stop();
  int port() const { return port_->load(); }
  const ServiceContext& context() const { return ctx_; }
  // The route table, as registered.
  const std::vector<RouteEntry>& routes() const { return routes_; }

 private:
  ServiceContext ctx_;
  std::unique_ptr<httplib::Server> server_;
  std::vector<RouteEntry> routes_;
  std::shared_ptr<std::atomic<int>> port_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace quorlin::backend
