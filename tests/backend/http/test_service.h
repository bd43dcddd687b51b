// Test support: a real service on a free loopback port with its own temporary data folder.
#pragma once

#include "../test_folders.h"
#include "backend/http/app.h"

#include <httplib.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorlin::backend::testing {

namespace fs = std::filesystem;

// The token every test service asks for; clients of RunningService send it.
inline constexpr const char* kTestToken = "0123456789abcdef0123456789abcdef";

// The header line a raw request sends the token in.
inline std::string token_header_line() {
  return std::string("X-Quorlin-Token: ") + kTestToken + "\r\n";
}

// The document context of make_test_documents, served with the service's default limits.
inline ServiceContext make_test_context(const fs::path& data_dir,
                                        std::shared_ptr<DialogHost> dialogs = nullptr,
                                        fs::path base_dir = QUORLIN_SOURCE_DIR) {
  ServiceContext ctx;
  static_cast<DocumentContext&>(ctx) =
      make_test_documents(data_dir, std::move(dialogs), std::move(base_dir));
  ctx.access_token = kTestToken;
  return ctx;
}

// Serves ctx on a free port for the object's lifetime.
class RunningService {
 public:
  explicit RunningService(const ServiceContext& ctx) : service_(ctx) {
    if (!service_.bind(0)) throw std::runtime_error("cannot bind a test port");
    thread_ = std::thread([this] { service_.listen(); });
    // Wait until the listener accepts.
    for (int i = 0; i < 200; ++i) {
      httplib::Client probe = client();
      if (probe.Get("/api/health")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~RunningService() {
    service_.stop();
    thread_.join();
  }
  int port() const { return service_.port(); }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", service_.port());
    c.set_read_timeout(120, 0);
    c.set_default_headers({{"X-Quorlin-Token", kTestToken}});
    return c;
  }

 private:
  Service service_;
  std::thread thread_;
};

}  // namespace quorlin::backend::testing
