// The window shell on GTK 3 and WebKitGTK: windows with the page bridge, navigation from other
// threads, the native save dialog, the error box and the default browser.
#include "run_tresk/window_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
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
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

class GtkShell : public WindowShell {
 public:
  GtkShell() : gui_thread_(std::this_thread::get_id()) {
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
  }

  WindowId create_window(const WindowOptions& options, const WebviewApi* bridge) override {
    auto record = std::make_unique<WindowRecord>();
    record->shell = this;
    record->id = next_id_++;
    record->bridge = bridge;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(
        kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content, "script-message-received::quorlin", G_CALLBACK(on_script_message),
                     record.get());
    webkit_user_content_manager_register_script_message_handler(content, "quorlin");

    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    g_object_unref(content);
    record->view = WEBKIT_WEB_VIEW(view);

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
      invoke_on_gui([task = std::move(on_started)] { std::thread(task).detach(); });
    }
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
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
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
    auto* record = static_cast<WindowRecord*>(data);
    if (!record->bridge) return;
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

  static void on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
    auto& call = *static_cast<std::shared_ptr<DialogCall>*>(data);
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
      gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      if (file) paths.emplace_back(file);
      g_free(file);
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

void show_error_box(const std::string& title, const std::string& text) {
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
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
