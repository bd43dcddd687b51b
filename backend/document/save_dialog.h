// The native save dialog as the service sees it; the window shell implements it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorlin::backend {

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // True when the shell has at least one open window to parent the dialog.
  virtual bool has_window() const = 0;
  // Shows the dialog of the first window and waits for the user; file_types are texts like
  // "SVG files (*.svg)".  An empty list means cancelled.  Throws std::runtime_error when the
  // dialog can't be shown.
  virtual std::vector<std::string> save_dialog(const std::string& title,
                                               const std::filesystem::path& initial_dir,
                                               const std::string& initial_name,
                                               const std::vector<std::string>& file_types) = 0;
};

// Used when no window exists (headless service): reachable, but never has a window.
class NoWindowDialogHost : public DialogHost {
 public:
  bool has_window() const override { return false; }
  std::vector<std::string> save_dialog(const std::string&, const std::filesystem::path&,
                                       const std::string&,
                                       const std::vector<std::string>&) override {
    return {};
  }
};

// What the dialog shows, in one language of the interface.
struct SaveDialogTexts {
  std::string title;
  std::vector<std::pair<std::string, std::string>> file_types;  // (label, pattern)
};

struct SaveDialogKind {
  SaveDialogTexts ja;  // in the Japanese interface (the default)
  SaveDialogTexts en;  // in the English one
  std::string initial_filename;
  std::string ext;  // lower case, with its dot
};

extern const SaveDialogKind kTreskSaveDialog;
extern const SaveDialogKind kSvgSaveDialog;
extern const SaveDialogKind kDxfSaveDialog;

}  // namespace quorlin::backend
