// Test support: a real service on a free loopback port with its own temporary data folder.
#pragma once

#include "backend/http/app.h"

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorlin::backend::testing {

namespace fs = std::filesystem;

// A fresh, empty temporary folder removed when the object goes.
struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& tag) {
    static int counter = 0;
    path = fs::temp_directory_path() /
           ("quorlin_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Records each dialog call and answers with a preset path (empty = cancelled).
class FakeDialogHost : public DialogHost {
 public:
  struct Call {
    std::string title;
    fs::path initial_dir;
    std::string initial_name;
    std::vector<std::string> file_types;
  };
  bool window = true;
  std::vector<std::string> answer;
  std::vector<Call> calls;

  bool has_window() const override { return window; }
  std::vector<std::string> save_dialog(const std::string& title, const fs::path& initial_dir,
                                       const std::string& initial_name,
                                       const std::vector<std::string>& file_types) override {
    calls.push_back({title, initial_dir, initial_name, file_types});
    return answer;
  }
};

// Resource folder = the project's own (frontend, settings); data folder = a temporary one.
inline ServiceContext make_test_context(const fs::path& data_dir,
                                        std::shared_ptr<DialogHost> dialogs = nullptr,
                                        fs::path base_dir = QUORLIN_SOURCE_DIR) {
  ServiceContext ctx;
  ctx.paths = make_service_paths(base_dir, data_dir);
  create_data_folders(ctx.paths);
  ctx.dialogs = dialogs ? dialogs : std::make_shared<NoWindowDialogHost>();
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
    return c;
  }

 private:
  Service service_;
  std::thread thread_;
};

}  // namespace quorlin::backend::testing
