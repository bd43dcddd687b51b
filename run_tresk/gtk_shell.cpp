// The window shell on GTK 3 and WebKitGTK: windows with the page bridge, navigation from other
// threads, the native save dialog, the error box and the default browser.
#include "run_tresk/window_shell.h"

#include "backend/document/safe_stem.h"
#include "common/ascii_case.h"
#include "common/json_text.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

namespace quorlin::shell {

namespace {

// Defines the bridge object in every page; each call becomes one JSON message to the shell.
constexpr const char* kBridgeScript = R"JS((function () {
  if (window.quorlinBridge) return;
  function post(message) {
    try {
      window.webkit.messageHandlers.quorlin.postMessage(JSON.stringify(message));
    } catch (e) {}
  }
  window.quorlinBridge = Object.freeze({
    open_external: function (url) { post({op: "open_external", arg: url}); },
    close_app: function () { post({op: "close_app"}); }
  });
})();)JS";

// Gives the service's token to the pages of the service's own origin before any of their
// scripts run; pages of any other origin (the splash included) never see it.
std::string token_script(const std::string& own_origin, const std::string& token) {
  return "(function () {\n"
         "  if (location.origin !== " +
         common::dump_json_compact(common::Json(own_origin)) +
         ") return;\n"
         "  Object.defineProperty(window, 'quorlinServiceToken', {value: " +
         common::dump_json_compact(common::Json(token)) +
         ", enumerable: false});\n"
         "})();";
}

// Runs fn on the GUI thread's main loop (from any thread).
void invoke_on_gui(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

struct DialogCall {
  std::string title;
  std::filesystem::path initial_dir;
  std::string initial_name;
  std::vector<std::string> file_types;
  std::promise<std::vector<std::string>> answer;
  bool answered = false;

  void finish(std::vector<std::string> paths) {
    if (answered) return;
    answered = true;
    answer.set_value(std::move(paths));
  }
};

class GtkShell;

struct WindowRecord {
  GtkShell* shell = nullptr;
  WindowId id = 0;
  const WebviewApi* bridge = nullptr;
  std::string own_origin;  // empty: no navigation policy
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

// How long run() waits for the first window's initial content to paint before it starts
// on_started anyway (a page that never finishes loading must not hold up the start).
constexpr guint kFirstPaintWaitMs = 10000;

// on_started of run(), started once: after the first paint, or when the wait runs out.
// Used on the GUI thread only.
struct StartOnce {
  std::function<void()> task;
  bool done = false;
  void fire() {
    if (done) return;
    done = true;
    std::thread(std::move(task)).detach();
  }
};

class GtkShell : public WindowShell {
 public:
  GtkShell() : gui_thread_(std::this_thread::get_id()) {
    // Set before GTK starts: it names the windows' WM_CLASS after the program.
    g_set_prgname(kDesktopName);
    if (!gtk_init_check(nullptr, nullptr))
      throw std::runtime_error(
          no_display_text(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")));
    gtk_window_set_default_icon_name(kDesktopName);
  }

  WindowId create_window(const WindowOptions& options, const WebviewApi* bridge) override {
    auto record = std::make_unique<WindowRecord>();
    record->shell = this;
    record->id = next_id_++;
    record->bridge = bridge;
    record->own_origin = options.own_origin;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    if (!options.own_origin.empty() && !options.service_token.empty()) {
      const std::string source = token_script(options.own_origin, options.service_token);
      WebKitUserScript* token =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, token);
      webkit_user_script_unref(token);
    }
    g_signal_connect(content, "script-message-received::quorlin", G_CALLBACK(on_script_message),
                     record.get());
    webkit_user_content_manager_register_script_message_handler(content, "quorlin");

    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    g_object_unref(content);
    record->view = WEBKIT_WEB_VIEW(view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), record.get());
    // The page agreed to close (no unsaved work, or the user let it go).
    g_signal_connect(view, "close", G_CALLBACK(on_page_closed), record.get());
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), record.get());

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    record->window = window;
    gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), record.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(on_close_requested), record.get());

    if (options.html)
      webkit_web_view_load_html(record->view, options.html->c_str(), nullptr);
    else
      webkit_web_view_load_uri(record->view, options.url.c_str());
    gtk_widget_show_all(window);

    WindowId id = record->id;
    windows_.push_back(std::move(record));
    open_count_.fetch_add(1);
    return id;
  }

  void navigate(WindowId window, const std::string& url) override {
    invoke_on_gui([this, window, url] {
      for (const auto& record : windows_)
        if (record->id == window) webkit_web_view_load_uri(record->view, url.c_str());
    });
  }

  void close_all() override {
    if (std::this_thread::get_id() != gui_thread_) {
      invoke_on_gui([this] { close_all(); });
      return;
    }
    // Destroying a window removes its record, so walk over a copy of the list.
    std::vector<GtkWidget*> copy;
    for (const auto& record : windows_) copy.push_back(record->window);
    for (GtkWidget* window : copy) gtk_widget_destroy(window);
  }

  bool has_window() const override { return open_count_.load() > 0; }

  void run(std::function<void()> on_started) override {
    if (windows_.empty()) return;
    if (on_started) {
      // The start counts from what the user sees: the initial content's first paint, not the
      // moment the window was asked for (WebKit shows grey until its first frame).
      auto start = std::make_shared<StartOnce>();
      start->task = std::move(on_started);
      // Each callback holds the start itself: any of them may outlive this shell.
      WebKitWebView* view = windows_.front()->view;
      g_signal_connect_data(view, "load-changed", G_CALLBACK(on_initial_load_changed),
                            new std::shared_ptr<StartOnce>(start), release_start, GConnectFlags(0));
      g_timeout_add_full(
          G_PRIORITY_DEFAULT, kFirstPaintWaitMs,
          [](gpointer data) -> gboolean {
            (*static_cast<std::shared_ptr<StartOnce>*>(data))->fire();
            return G_SOURCE_REMOVE;
          },
          new std::shared_ptr<StartOnce>(start),
          [](gpointer data) { release_start(data, nullptr); });
    }
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
  }

  void request_close(WindowId window) override {
    invoke_on_gui([this, window] {
      for (const auto& record : windows_)
        if (record->id == window) gtk_window_close(GTK_WINDOW(record->window));
    });
  }

  std::vector<std::string> save_dialog(const std::string& title,
                                       const std::filesystem::path& initial_dir,
                                       const std::string& initial_name,
                                       const std::vector<std::string>& file_types) override {
    if (std::this_thread::get_id() == gui_thread_)
      throw std::runtime_error("the save dialog can't wait on the GUI thread");
    auto call = std::make_shared<DialogCall>();
    call->title = title;
    call->initial_dir = initial_dir;
    call->initial_name = initial_name;
    call->file_types = file_types;
    auto answer = call->answer.get_future();
    invoke_on_gui([this, call] { open_dialog(call); });
    return answer.get();
  }

 private:
  static void release_start(gpointer data, GClosure*) {
    delete static_cast<std::shared_ptr<StartOnce>*>(data);
  }

  // The initial content has loaded: it is painted with the next frame of the window.
  static void on_initial_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto start = *static_cast<std::shared_ptr<StartOnce>*>(data);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_initial_load_changed),
                                         data);
    gtk_widget_add_tick_callback(
        GTK_WIDGET(view),
        [](GtkWidget*, GdkFrameClock*, gpointer held) -> gboolean {
          (*static_cast<std::shared_ptr<StartOnce>*>(held))->fire();
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<StartOnce>(start), [](gpointer held) { release_start(held, nullptr); });
  }

  // The close button: the page decides first.  WebKit runs its unsaved-changes guard
  // (beforeunload) and emits "close" when the page may go.
  static gboolean on_close_requested(GtkWidget*, GdkEvent*, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    webkit_web_view_try_close(record->view);
    return TRUE;
  }

  // The page's unsaved-changes question as a native box over the window, so it looks like
  // the program's other questions.
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      return FALSE;
    auto* record = static_cast<WindowRecord*>(data);
    // The window may be destroyed while the question is up: view and question stay alive
    // until it is answered.
    g_object_ref(view);
    webkit_script_dialog_ref(dialog);
    GtkWidget* ask = gtk_message_dialog_new(
        GTK_WINDOW(record->window),
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_NONE, "%s", "保存されていない変更があります。変更を破棄して閉じますか？");
    gtk_dialog_add_buttons(GTK_DIALOG(ask), "キャンセル", GTK_RESPONSE_CANCEL, "破棄して閉じる",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(ask), GTK_RESPONSE_CANCEL);
    const bool leave = gtk_dialog_run(GTK_DIALOG(ask)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(ask);
    webkit_script_dialog_confirm_set_confirmed(dialog, leave);
    webkit_script_dialog_unref(dialog);
    g_object_unref(view);
    return TRUE;
  }

  static void on_page_closed(WebKitWebView*, gpointer data) {
    gtk_widget_destroy(static_cast<WindowRecord*>(data)->window);
  }

  // Only the service's own pages are shown: any other address opens in the default browser
  // (through the bridge's filter) and the window stays where it is.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    if (record->own_origin.empty()) return FALSE;
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri ? uri : "";
    // The editor's own pages, blank frames, and objects it made itself (blob: addresses of its
    // origin, as its file downloads use).
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (in_origin(address, record->own_origin) ||
         in_origin(address, "blob:" + record->own_origin) || address == "about:blank"))
      return FALSE;
    if (record->bridge) record->bridge->open_external(common::Json(address));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    if (!record->bridge) return;
    // The bridge belongs to the editor: pages of any other origin get nothing from it.
    const gchar* shown = webkit_web_view_get_uri(record->view);
    if (!record->own_origin.empty() && !in_origin(shown ? shown : "", record->own_origin)) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    std::string message = text ? text : "";
    g_free(text);
    record->bridge->handle_message(message);
  }

  static void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    GtkShell* shell = record->shell;
    auto& windows = shell->windows_;
    for (auto it = windows.begin(); it != windows.end(); ++it) {
      if (it->get() == record) {
        windows.erase(it);
        break;
      }
    }
    shell->open_count_.fetch_sub(1);
    if (windows.empty() && shell->loop_running_) gtk_main_quit();
  }

  void open_dialog(const std::shared_ptr<DialogCall>& call) {
    if (windows_.empty()) {
      call->answered = true;
      call->answer.set_exception(
          std::make_exception_ptr(std::runtime_error("ウィンドウが見つかりません")));
      return;
    }
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        call->title.c_str(), GTK_WINDOW(windows_.front()->window), GTK_FILE_CHOOSER_ACTION_SAVE,
        "キャンセル", GTK_RESPONSE_CANCEL, "保存", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Enter saves; the chooser also relies on a default button to confirm a typed name.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // The chooser asks only about the name as typed; the service saves under the name with
    // the file type's extension, which is asked about here.
    g_object_set_data_full(
        G_OBJECT(dialog), "quorlin-file-types", new std::vector<std::string>(call->file_types),
        [](gpointer data) { delete static_cast<std::vector<std::string>*>(data); });
    gtk_file_chooser_set_current_folder(chooser, call->initial_dir.c_str());
    gtk_file_chooser_set_current_name(chooser, call->initial_name.c_str());
    for (const auto& file_type : call->file_types) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, file_type.c_str());
      for (const auto& pattern : file_type_patterns(file_type))
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
    // The dialog owns one reference to the call until it is destroyed, so a window closed
    // under an open dialog still answers the waiting request (as cancelled).
    auto* holder = new std::shared_ptr<DialogCall>(call);
    g_object_set_data_full(G_OBJECT(dialog), "quorlin-call", holder, [](gpointer data) {
      auto* held = static_cast<std::shared_ptr<DialogCall>*>(data);
      (*held)->finish({});
      delete held;
    });
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), holder);
    gtk_widget_show_all(dialog);
  }

  // True when the user lets the file the answer will be saved under be replaced (or it
  // does not exist, or is the very name the chooser already asked about).
  static bool may_replace(GtkDialog* dialog, const std::string& chosen) {
    const auto* file_types = static_cast<std::vector<std::string>*>(
        g_object_get_data(G_OBJECT(dialog), "quorlin-file-types"));
    if (!file_types) return true;
    const std::string target = path_with_forced_extension(chosen, *file_types);
    std::error_code ec;
    if (target == chosen || !std::filesystem::exists(target, ec)) return true;
    const std::string name = std::filesystem::path(target).filename().string();
    GtkWidget* ask = gtk_message_dialog_new(
        GTK_WINDOW(dialog), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "「%s」は既に存在します。置き換えますか？",
        name.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(ask), "キャンセル", GTK_RESPONSE_CANCEL, "置き換える",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(ask), GTK_RESPONSE_CANCEL);
    const bool replace = gtk_dialog_run(GTK_DIALOG(ask)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(ask);
    return replace;
  }

  static void on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
    auto& call = *static_cast<std::shared_ptr<DialogCall>*>(data);
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
      gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      if (file) paths.emplace_back(file);
      g_free(file);
      // Kept: the save dialog stays open for another name.
      if (!paths.empty() && !may_replace(dialog, paths.front())) return;
    }
    call->finish(std::move(paths));
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }

  std::thread::id gui_thread_;
  std::vector<std::unique_ptr<WindowRecord>> windows_;  // GUI thread only
  std::atomic<int> open_count_{0};
  WindowId next_id_ = 1;
  bool loop_running_ = false;
};

}  // namespace

std::unique_ptr<WindowShell> make_window_shell() { return std::make_unique<GtkShell>(); }

std::string no_display_text(const char* x11_display, const char* wayland_display) {
  const bool x11 = x11_display && *x11_display;
  const bool wayland = wayland_display && *wayland_display;
  if (!x11 && !wayland)
    return "cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set (without a "
           "display, --headless serves the editor for a browser)";
  std::string names = x11 ? "DISPLAY=" + std::string(x11_display) : "";
  if (wayland)
    names += (x11 ? ", WAYLAND_DISPLAY=" : "WAYLAND_DISPLAY=") + std::string(wayland_display);
  return "cannot open the display (" + names + ")";
}

// The start-up error box; the window tests build one to check its icon.
GtkWidget* make_error_box(const std::string& title, const std::string& text);
GtkWidget* make_error_box(const std::string& title, const std::string& text) {
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  // GTK 3 message boxes show no image by default: the error icon is set explicitly, on the
  // box and as its window icon.
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box),
                               gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG));
  gtk_widget_show_all(gtk_message_dialog_get_image(GTK_MESSAGE_DIALOG(box)));
  gtk_window_set_icon_name(GTK_WINDOW(box), "dialog-error");
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  return box;
}

void show_error_box(const std::string& title, const std::string& text) {
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* box = make_error_box(title, text);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  while (gtk_events_pending()) gtk_main_iteration();
}

void open_in_default_browser(const std::string& address) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "no default browser";
    if (error) g_error_free(error);
    throw std::runtime_error(message);
  }
}

std::string path_with_forced_extension(const std::string& path,
                                       const std::vector<std::string>& file_types) {
  if (file_types.empty()) return path;
  const auto patterns = file_type_patterns(file_types.front());
  if (patterns.empty() || !patterns.front().starts_with("*.") || patterns.front() == "*.*")
    return path;
  const std::string ext = patterns.front().substr(1);
  const std::filesystem::path as_path(path);
  const std::string name = as_path.filename().string();
  const auto dot = backend::extension_dot(name);
  const std::string current = dot == std::string::npos ? "" : name.substr(dot);
  if (common::ascii_iequals(current, ext)) return path;
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  return (as_path.parent_path() / (stem + ext)).string();
}

bool in_origin(const std::string& address, const std::string& origin) {
  if (origin.empty() || !address.starts_with(origin)) return false;
  if (address.size() == origin.size()) return true;
  const char next = address[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::vector<std::string> file_type_patterns(const std::string& file_type) {
  auto open = file_type.rfind('(');
  auto close = file_type.rfind(')');
  std::string inside = open != std::string::npos && close != std::string::npos && close > open
                           ? file_type.substr(open + 1, close - open - 1)
                           : file_type;
  std::vector<std::string> patterns;
  std::string current;
  auto flush = [&] {
    if (current.empty()) return;
    patterns.push_back(current == "*.*" ? "*" : current);
    current.clear();
  };
  for (char c : inside) {
    if (c == ';' || c == ' ' || c == '\t')
      flush();
    else
      current.push_back(c);
  }
  flush();
  return patterns;
}

}  // namespace quorlin::shell
