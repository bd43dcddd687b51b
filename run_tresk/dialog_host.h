// The service's save dialogs, answered by the window shell.
#pragma once

#include "backend/document/save_dialog.h"
#include "run_tresk/window_shell.h"

namespace quorlin::shell {

// Passes the service's dialog requests straight on to the window shell and hands back its answers,
// keeping no state of its own. The GTK shell's save_dialog blocks until the user answers and
// throws on the GUI thread, so requests must come from another thread.
class ShellDialogHost : public backend::DialogHost {
 public:
  explicit ShellDialogHost(WindowShell& shell) : shell_(shell) {}
  bool has_window() const override { return shell_.has_window(); }
  std::vector<std::string> save_dialog(const std::string& title,
                                       const std::filesystem::path& initial_dir,
                                       const std::string& initial_name,
                                       const std::vector<std::string>& file_types) override {
    return shell_.save_dialog(title, initial_dir, initial_name, file_types);
  }

 private:
  // Not owned: the shell has to outlive this object.
  WindowShell& shell_;
};

}  // namespace quorlin::shell
