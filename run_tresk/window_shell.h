// The window shell as the launcher and the service see it: native windows with an embedded
// browser, a save dialog, an error box and the default browser.  GTK lives behind this
// interface (gtk_shell.cpp); another system's shell can be added beside it.
#pragma once

#include "run_tresk/bridge.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorlin::shell {

// The page reaches the bridge as window.quorlinBridge.open_external(url) and
// window.quorlinBridge.close_app().
constexpr const char* kBridgeObjectName = "quorlinBridge";

struct WindowOptions {
  std::string title;
  std::optional<std::string> html;  // initial content; when absent the window loads url
  std::string url;
  // The service's own origin ("http://127.0.0.1:58731").  When set, the window shows only
  // pages of it (the initial html aside): links elsewhere open in the default browser through
  // the bridge, and only its pages may use the bridge.
  std::string own_origin;
  // The service's token, given to the pages of own_origin (and no other) before their scripts
  // run, as window.quorlinServiceToken; never put in an address.
  std::string service_token;
  int width = 1440;
  int height = 900;
  int min_width = 1100;
  int min_height = 700;
};

using WindowId = int;

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // GUI thread.  The bridge must outlive the window.
  virtual WindowId create_window(const WindowOptions& options, const WebviewApi* bridge) = 0;
  // Any thread: the window loads url (ignored when the window is gone).
  virtual void navigate(WindowId window, const std::string& url) = 0;
  // Any thread: closes every open window, walking over a copy of the list.
  virtual void close_all() = 0;
  // Any thread.
  virtual bool has_window() const = 0;
  // Runs the event loop until the last window has closed; once the first window's initial
  // content has painted (or, should it never, after a while), on_started (when given) runs on
  // a background thread of its own.
  virtual void run(std::function<void()> on_started) = 0;
  // Any thread: closes the window as its close button does.  A page with unsaved work is
  // asked first (its unsaved-changes guard), and the window stays when the user keeps it.
  virtual void request_close(WindowId window) = 0;
  // From a thread other than the GUI thread: shows the save dialog of the first window on the
  // GUI thread and waits for the user.  The chosen path, or an empty list when cancelled.
  // file_types are texts like "SVG files (*.svg)".  Throws std::runtime_error when no dialog
  // can be shown.
  virtual std::vector<std::string> save_dialog(const std::string& title,
                                               const std::filesystem::path& initial_dir,
                                               const std::string& initial_name,
                                               const std::vector<std::string>& file_types) = 0;
};

// The name the desktop knows the windows by: their WM_CLASS (and Wayland application id) and icon
// name, matched by the menu entry's StartupWMClass and Icon (packaging/quorlin.desktop).
constexpr const char* kDesktopName = "quorlin";

// The GTK 3 + WebKitGTK shell; its windows carry kDesktopName.  Throws std::runtime_error
// saying why when no display can be opened.
std::unique_ptr<WindowShell> make_window_shell();

// Why no display could be opened, from the display variables the program saw (null when unset).
std::string no_display_text(const char* x11_display, const char* wayland_display);

// A native error box without owner window, titled title, with the error icon; failures are
// ignored.
void show_error_box(const std::string& title, const std::string& text);

// The path a save dialog's answer is saved under: the name with its extension replaced by that
// of the first file type's first pattern ("plan" with "Quorlin files (*.tresk)" gives
// "plan.tresk"), as the service forces it.  Unchanged when the first pattern has no extension.
std::string path_with_forced_extension(const std::string& path,
                                       const std::vector<std::string>& file_types);

// True when address lies in origin: the origin itself or a path below it.
bool in_origin(const std::string& address, const std::string& origin);

// Opens address in the system's default web browser.
void open_in_default_browser(const std::string& address);

// The file name patterns of a file-type text: "SVG files (*.svg)" gives {"*.svg"}; several
// patterns may be separated by ";" or blanks.  "*.*" means every file and becomes "*".
std::vector<std::string> file_type_patterns(const std::string& file_type);

}  // namespace quorlin::shell
