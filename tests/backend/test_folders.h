// Test support for the document functions: temporary folders, a scripted save dialog and a
// document context over a temporary data folder.
#pragma once

#include "backend/document/document_context.h"

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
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
inline DocumentContext make_test_documents(const fs::path& data_dir,
                                           std::shared_ptr<DialogHost> dialogs = nullptr,
                                           fs::path base_dir = QUORLIN_SOURCE_DIR) {
  DocumentContext ctx;
  ctx.paths = make_service_paths(base_dir, data_dir);
  create_data_folders(ctx.paths);
  ctx.dialogs = dialogs ? dialogs : std::make_shared<NoWindowDialogHost>();
  return ctx;
}

}  // namespace quorlin::backend::testing
