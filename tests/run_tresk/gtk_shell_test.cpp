// Window shell tests against real GTK windows; they need a display and run under Xvfb
// (see tests.cmake), and skip themselves when started without one.
#include "run_tresk/window_shell.h"

#include "backend/document/storage.h"
#include "backend/domain_errors.h"
#include "common/file_io.h"
#include "run_tresk/dialog_host.h"
#include "run_tresk/launcher_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace quorlin::shell {

// Built by show_error_box before it is shown (gtk_shell.cpp); inspected here without showing it.
GtkWidget* make_error_box(const std::string& title, const std::string& text);

namespace {

namespace fs = std::filesystem;

#define REQUIRE_DISPLAY() \
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)"

TEST(FileTypePatterns, ReadsThePatternsOfAFileTypeText) {
  struct Case {
    std::string text;
    std::vector<std::string> patterns;
  };
  const Case cases[] = {
      {"SVG files (*.svg)", {"*.svg"}},
      {"All files (*.*)", {"*"}},
      {"Images (*.png;*.jpg)", {"*.png", "*.jpg"}},
      {"Drawings (files) (*.dxf *.DXF)", {"*.dxf", "*.DXF"}},
      {"*.tresk", {"*.tresk"}},
  };
  for (const auto& c : cases) EXPECT_EQ(file_type_patterns(c.text), c.patterns) << c.text;
}

WindowOptions page(const std::string& html) {
  WindowOptions options;
  options.title = "Quorlin";
  options.html = html;
  return options;
}

TEST(GtkShell, PageCallsReachTheBridgeAndCloseAppEndsTheLoop) {
  REQUIRE_DISPLAY();
  auto shell = make_window_shell();
  std::vector<std::string> opened;
  WebviewApi bridge([&](const std::string& url) { opened.push_back(url); },
                    [&] { shell->close_all(); });
  shell->create_window(page(R"(<script>
    const b = window.quorlinBridge;
    b.open_external("https://example.com/help");
    b.open_external("HTTP://example.com/caps");
    b.open_external("mailto:x@example.com");
    b.open_external(42);
    b.open_external();
    b.open_external("http://example.com/second");
    b.close_app();
  </script>)"),
                       &bridge);
  EXPECT_TRUE(shell->has_window());
  shell->run(nullptr);
  EXPECT_FALSE(shell->has_window());
  EXPECT_EQ(opened,
            (std::vector<std::string>{"https://example.com/help", "http://example.com/second"}));
}

// The menu entry's StartupWMClass and Icon name the windows as the shell names them, so the
// desktop groups the windows under the entry and shows its icon.
TEST(GtkShell, WindowsCarryTheNameAndIconOfTheMenuEntry) {
  REQUIRE_DISPLAY();
  auto shell = make_window_shell();
  WebviewApi bridge([](const std::string&) {}, [&] { shell->close_all(); });
  shell->create_window(page("<p>named</p>"), &bridge);
  const std::string desktop =
      common::read_file_bytes(fs::path(QUORLIN_SOURCE_DIR) / "packaging" / "quorlin.desktop");
  auto entry = [&](const std::string& key) {
    const std::size_t at = desktop.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t start = at + key.size() + 2;
    return desktop.substr(start, desktop.find('\n', start) - start);
  };
  EXPECT_EQ(entry("StartupWMClass"), kDesktopName);
  EXPECT_EQ(entry("Icon"), kDesktopName);
  // GTK names a window's WM_CLASS instance after the program name.
  EXPECT_STREQ(g_get_prgname(), kDesktopName);
  EXPECT_STREQ(gtk_window_get_default_icon_name(), kDesktopName);
  std::size_t windows = 0;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL || !gtk_window_get_title(window))
      continue;
    ++windows;
    const gchar* named = gtk_window_get_icon_name(window);
    // Either set on the window itself or taken from the default, never a different one.
    EXPECT_TRUE(named == nullptr || std::string(named) == kDesktopName) << named;
  }
  g_list_free(toplevels);
  EXPECT_EQ(windows, 1u);
  shell->close_all();
}

TEST(NoDisplayText, SaysWhichDisplayWasTried) {
  struct Case {
    const char* x11;
    const char* wayland;
    std::string text;
  };
  const Case cases[] = {
      {nullptr, nullptr,
       "cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set (without a display, "
       "--headless serves the editor for a browser)"},
      {"", "",
       "cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set (without a "
       "display, --headless serves the editor for a browser)"},
      {":7", nullptr, "cannot open the display (DISPLAY=:7)"},
      {nullptr, "wayland-1", "cannot open the display (WAYLAND_DISPLAY=wayland-1)"},
      {":7", "wayland-1", "cannot open the display (DISPLAY=:7, WAYLAND_DISPLAY=wayland-1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(no_display_text(c.x11, c.wayland), c.text);
}

TEST(GtkShell, NavigatesFromAnotherThread) {
  REQUIRE_DISPLAY();
  fs::path dir = fs::temp_directory_path() / ("quorlin_gtk_nav_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The second page proves it was loaded by closing the window through the bridge.
  std::ofstream(dir / "editor.html")
      << "<p>editor</p><script>window.quorlinBridge.close_app()</script>";
  auto shell = make_window_shell();
  WebviewApi bridge([](const std::string&) {}, [&] { shell->close_all(); });
  WindowId window = shell->create_window(page("<p>splash</p>"), &bridge);
  std::thread::id started_on;
  shell->run([&] {
    started_on = std::this_thread::get_id();
    shell->navigate(window, "file://" + (dir / "editor.html").string());
  });
  EXPECT_NE(started_on, std::this_thread::get_id());
  EXPECT_FALSE(shell->has_window());
}

// Answers file-chooser dialogs as they appear, recording what each showed.
struct DialogScript {
  struct Seen {
    std::string title, folder, name;
    std::vector<std::string> filters;
    bool confirms_overwrite = false;
    bool modal = false;
  };
  std::vector<std::string> answers;  // name to save as, "" to cancel, kCloseWindow
  WindowShell* shell = nullptr;      // needed for kCloseWindow
  static constexpr const char* kCloseWindow = "<close the window>";
  std::vector<Seen> seen;

  static gboolean poll(gpointer data) {
    auto* self = static_cast<DialogScript*>(data);
    GList* toplevels = gtk_window_list_toplevels();

    for (GList* item = toplevels; item; item = item->next) {
      if (!GTK_IS_FILE_CHOOSER_DIALOG(item->data) ||
          !gtk_widget_get_visible(GTK_WIDGET(item->data)) ||
          g_object_get_data(G_OBJECT(item->data), "answered"))
        continue;
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(item->data);
      // The chooser ignores its buttons until it has loaded its folder, as a user would see.
      gchar* folder = gtk_file_chooser_get_current_folder(chooser);
      if (!folder) break;
      // A dialog may stay up for a moment while it checks the chosen file: answer it once.
      g_object_set_data(G_OBJECT(item->data), "answered", GINT_TO_POINTER(1));
      Seen seen;
      seen.title = gtk_window_get_title(GTK_WINDOW(chooser));
      seen.folder = folder;
      g_free(folder);
      gchar* name = gtk_file_chooser_get_current_name(chooser);
      seen.name = name ? name : "";
      g_free(name);
      GSList* filters = gtk_file_chooser_list_filters(chooser);
      for (GSList* f = filters; f; f = f->next)
        seen.filters.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
      g_slist_free(filters);
      seen.confirms_overwrite = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
      seen.modal = gtk_window_get_modal(GTK_WINDOW(chooser));
      std::string answer = self->answers.at(self->seen.size());
      self->seen.push_back(seen);
      if (answer == kCloseWindow) {
        self->shell->close_all();
        break;
      }
      // Pressing the dialog's own buttons, as a user would.
      if (!answer.empty()) gtk_file_chooser_set_current_name(chooser, answer.c_str());
      GtkWidget* button = gtk_dialog_get_widget_for_response(
          GTK_DIALOG(chooser), answer.empty() ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
      gtk_button_clicked(GTK_BUTTON(button));
      break;
    }
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
  }
};

TEST(GtkShell, SaveDialogShowsOnTheGuiThreadWhileTheCallerWaits) {
  REQUIRE_DISPLAY();
  fs::path dir = fs::temp_directory_path() / ("quorlin_gtk_dialog_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto shell = make_window_shell();
  WebviewApi bridge([](const std::string&) {}, [] {});
  shell->create_window(page("<p>editor</p>"), &bridge);

  DialogScript script;
  script.answers = {"plan.svg", ""};
  guint poller = g_timeout_add(50, &DialogScript::poll, &script);
  const std::vector<std::string> types = {"SVG files (*.svg)", "All files (*.*)"};
  std::vector<std::string> saved, cancelled;
  shell->run([&] {
    saved = shell->save_dialog("SVGファイルを保存", dir, "untitled.svg", types);
    cancelled = shell->save_dialog("SVGファイルを保存", dir, "drawing.svg", types);
    shell->close_all();
  });
  g_source_remove(poller);

  EXPECT_EQ(saved, std::vector<std::string>{(dir / "plan.svg").string()});
  EXPECT_TRUE(cancelled.empty());
  ASSERT_EQ(script.seen.size(), 2u);
  EXPECT_EQ(script.seen[0].title, "SVGファイルを保存");
  EXPECT_EQ(script.seen[0].folder, dir.string());
  EXPECT_EQ(script.seen[0].name, "untitled.svg");
  EXPECT_EQ(script.seen[1].name, "drawing.svg");
  EXPECT_EQ(script.seen[0].filters, types);
  EXPECT_TRUE(script.seen[0].confirms_overwrite);
  EXPECT_TRUE(script.seen[0].modal);
}

// Watches the screen until the splash logo's green shows, then saves the screen as a picture
// for people to look at and closes the window.
struct SplashWatch {
  WindowShell* shell = nullptr;
  std::string picture;
  bool seen = false;

  static gboolean poll(gpointer data) {
    auto* self = static_cast<SplashWatch*>(data);
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* screen = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                   gdk_window_get_height(root));
    if (!screen) return G_SOURCE_CONTINUE;
    const int n = gdk_pixbuf_get_n_channels(screen), stride = gdk_pixbuf_get_rowstride(screen);
    const guchar* pixels = gdk_pixbuf_get_pixels(screen);
    long green = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(screen); ++y)
      for (int x = 0; x < gdk_pixbuf_get_width(screen); ++x) {
        const guchar* p = pixels + y * stride + x * n;
        if (p[1] > 180 && p[0] < 170 && p[2] < 130) ++green;
      }
    if (green > 500) {
      self->seen = true;
      gdk_pixbuf_save(screen, self->picture.c_str(), "png", nullptr, nullptr);
      self->shell->close_all();
    }
    g_object_unref(screen);
    return self->seen ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }
};

TEST(GtkShell, ShippedSplashPagePaintsTheLogo) {
  REQUIRE_DISPLAY();
  auto html = build_splash_html(QUORLIN_SOURCE_DIR);
  ASSERT_TRUE(html.has_value());
  auto shell = make_window_shell();
  WebviewApi bridge([](const std::string&) {}, [] {});
  shell->create_window(page(*html), &bridge);
  fs::path pictures = fs::path(QUORLIN_BINARY_DIR) / "tests" / "run_tresk_window";
  fs::create_directories(pictures);
  SplashWatch watch;
  watch.shell = shell.get();
  watch.picture = (pictures / "screenshot_splash.png").string();
  g_timeout_add(100, &SplashWatch::poll, &watch);
  shell->run(nullptr);  // ends when the watch has seen the logo
  EXPECT_TRUE(watch.seen);
}

TEST(GtkShell, WindowClosedUnderAnOpenDialogAnswersTheWaitingCallerAsCancelled) {
  REQUIRE_DISPLAY();
  auto shell = make_window_shell();
  WebviewApi bridge([](const std::string&) {}, [] {});
  shell->create_window(page("<p>editor</p>"), &bridge);
  DialogScript script;
  script.shell = shell.get();
  script.answers = {DialogScript::kCloseWindow};
  guint poller = g_timeout_add(50, &DialogScript::poll, &script);
  std::promise<std::vector<std::string>> answer;
  auto answered = answer.get_future();
  shell->run([&] { answer.set_value(shell->save_dialog("t", "/tmp", "a.svg", {})); });
  g_source_remove(poller);
  // The loop has ended with the window; the caller must not be left waiting.
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(answered.get().empty());
  EXPECT_EQ(script.seen.size(), 1u);
}

TEST(GtkShell, DocumentSaveAsGoesThroughTheNativeDialog) {
  REQUIRE_DISPLAY();
  fs::path data = fs::temp_directory_path() / ("quorlin_gtk_save_as_" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::path last_dir = data / "drawings";
  fs::create_directories(last_dir);
  auto shell = make_window_shell();
  backend::DocumentContext ctx;
  ctx.paths = backend::make_service_paths(data, data);
  backend::create_data_folders(ctx.paths);
  ctx.dialogs = std::make_shared<ShellDialogHost>(*shell);
  common::write_json_file(ctx.paths.recent_save_path,
                          common::Json{{"last_dir", last_dir.string()}});
  WebviewApi bridge([](const std::string&) {}, [] {});
  shell->create_window(page("<p>editor</p>"), &bridge);

  DialogScript script;
  script.answers = {"plan.svg", ""};  // the user types another extension, then cancels
  guint poller = g_timeout_add(50, &DialogScript::poll, &script);
  backend::DocumentSavePathPayload payload;
  payload.filename = "plan";
  payload.document = common::Json{{"entities", common::Json::array()}};
  common::Json saved, cancelled;
  shell->run([&] {
    saved = backend::save_as_tresk(ctx, payload);
    cancelled = backend::save_as_tresk(ctx, payload);
    shell->close_all();
  });
  g_source_remove(poller);

  fs::path written = last_dir / "plan.tresk";
  EXPECT_EQ(saved,
            (common::Json{{"ok", true}, {"filename", "plan.tresk"}, {"path", written.string()}}));
  EXPECT_TRUE(fs::exists(written));
  EXPECT_EQ(cancelled, (common::Json{{"ok", false}, {"cancelled", true}}));
  ASSERT_EQ(script.seen.size(), 2u);
  EXPECT_EQ(script.seen[0].title, "Quorlinファイルを保存");
  EXPECT_EQ(script.seen[0].folder, last_dir.string());
  EXPECT_EQ(script.seen[0].name, "plan.tresk");
  EXPECT_EQ(script.seen[0].filters,
            (std::vector<std::string>{"Quorlinファイル (*.tresk)", "すべてのファイル (*.*)"}));

  // With the window gone the service is told so instead of waiting for a dialog.
  try {
    backend::save_as_tresk(ctx, payload);
    ADD_FAILURE() << "a dialog without a window";
  } catch (const backend::DomainError& e) {
    EXPECT_EQ(e.kind(), backend::ErrorKind::dialog_unavailable);
    EXPECT_EQ(std::string(e.what()), "保存ダイアログを起動できません: ウィンドウが見つかりません");
  }
}

// Pages served on loopback, as the service serves the editor; address() is its origin.
class PageServer {
 public:
  explicit PageServer(std::map<std::string, std::string> pages) {
    for (const auto& [path, html] : pages)
      server_.Get(path, [html](const httplib::Request&, httplib::Response& res) {
        res.set_content(html, "text/html; charset=utf-8");
      });
    // One request per connection: stopping the server then waits for no idle connection.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Bound sockets already listen: pages load even before the thread runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Ends the loop after a minute whatever happens, so that a failing test fails instead of
// hanging; removed again when the test ends first.
struct Guard {
  WindowShell* shell;
  guint source = 0;
  explicit Guard(WindowShell& s) : shell(&s) {
    source = g_timeout_add_seconds(
        60,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Guard*>(data);
          self->source = 0;
          self->shell->close_all();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  ~Guard() {
    if (source) g_source_remove(source);
  }
};

// An address on loopback where nothing listens (a port the system just handed out and took
// back): a navigation that escaped the policy goes nowhere beyond this machine.
std::string elsewhere_origin() {
  httplib::Server probe;
  const int port = probe.bind_to_any_port("127.0.0.1");
  return "http://127.0.0.1:" + std::to_string(port);
}

TEST(GtkShell, TheWindowShowsOnlyItsOwnOriginAndOnlyItsPagesReachTheBridge) {
  REQUIRE_DISPLAY();
  const std::string elsewhere = elsewhere_origin();
  // The editor reports itself and the service token it was given (with what the splash saw
  // of it in the address), then follows a link elsewhere; the shell hands the link to the
  // default browser (the test's recorder), which ends the test.
  PageServer pages({{"/",
                     "<p>editor</p><script>const b = window.quorlinBridge;"
                     "b.open_external('" +
                         elsewhere +
                         "/editor-saw-the-bridge');"
                         "b.open_external('" +
                         elsewhere +
                         "/token-' + window.quorlinServiceToken + location.search);"
                         "location.href = '" +
                         elsewhere + "/help';</script>"}});
  auto shell = make_window_shell();
  std::vector<std::string> opened;
  WebviewApi bridge(
      [&](const std::string& url) {
        opened.push_back(url);
        if (url == elsewhere + "/help") shell->close_all();
      },
      [&] { shell->close_all(); });
  // The initial page is no page of the service: its calls must reach nothing.
  WindowOptions options = page(
      "<script>const b = window.quorlinBridge;"
      "b.open_external('" +
      elsewhere +
      "/splash-saw-the-bridge');"
      "b.close_app();"
      "location.href = '" +
      pages.origin() + "/?splash=' + typeof window.quorlinServiceToken;</script>");
  options.own_origin = pages.origin();
  options.service_token = "t0k3n";
  shell->create_window(options, &bridge);
  {
    Guard guard(*shell);
    shell->run(nullptr);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{elsewhere + "/editor-saw-the-bridge",
                                              elsewhere + "/token-t0k3n?splash=undefined",
                                              elsewhere + "/help"}));

  EXPECT_TRUE(in_origin(pages.origin() + "/", pages.origin()));
  EXPECT_TRUE(in_origin(pages.origin(), pages.origin()));
  EXPECT_TRUE(in_origin(pages.origin() + "?a=1", pages.origin()));
  EXPECT_FALSE(in_origin(pages.origin() + "0/", pages.origin()));
  EXPECT_FALSE(in_origin(pages.origin() + ".evil.example/", pages.origin()));
  EXPECT_FALSE(in_origin("about:blank", pages.origin()));
  EXPECT_FALSE(in_origin("anything", ""));
}

// run's on_started comes once the initial page has loaded and painted, not at once: the
// splash's least time counts from what the user sees.
TEST(GtkShell, StartComesAfterTheInitialContentHasLoaded) {
  REQUIRE_DISPLAY();
  auto shell = make_window_shell();
  std::mutex mutex;
  std::vector<std::string> opened;
  WebviewApi bridge(
      [&](const std::string& url) {
        std::lock_guard<std::mutex> lock(mutex);
        opened.push_back(url);
      },
      [] {});
  shell->create_window(page("<p>splash</p><script>window.quorlinBridge.open_external("
                            "'http://127.0.0.1:1/loaded');</script>"),
                       &bridge);
  std::vector<std::string> seen_at_start;
  shell->run([&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      seen_at_start = opened;
    }
    shell->close_all();
  });
  EXPECT_EQ(seen_at_start, std::vector<std::string>{"http://127.0.0.1:1/loaded"});
}

// Clicks the middle of every visible window until the page felt it (a page's unsaved-changes
// guard counts only after the user has touched the page), and lets the page go when asked.
struct CloseScript {
  WindowShell* shell = nullptr;
  std::atomic<bool> clicked{false};
  bool question_seen = false;

  static gboolean poll(gpointer data) {
    auto* self = static_cast<CloseScript*>(data);
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      GtkWidget* widget = GTK_WIDGET(item->data);
      if (!gtk_widget_get_visible(widget)) continue;
      if (GTK_IS_MESSAGE_DIALOG(widget)) {
        self->question_seen = true;
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
        break;
      }
      GtkWidget* view = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
      if (!self->clicked && view && gtk_widget_get_window(view)) {
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
          GdkEvent* event = gdk_event_new(type);
          event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
          event->button.x = gtk_widget_get_allocated_width(view) / 2.0;
          event->button.y = gtk_widget_get_allocated_height(view) / 2.0;
          event->button.button = 1;
          event->button.time = GDK_CURRENT_TIME;
          gdk_event_set_device(
              event,
              gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view))));
          gtk_widget_event(view, event);
          gdk_event_free(event);
        }
      }
    }
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
  }
};

// The close button asks the page first: a page with unsaved work closes only once the user
// has let it go; a page without closes at once.
TEST(GtkShell, CloseButtonAsksThePageFirst) {
  REQUIRE_DISPLAY();
  for (bool unsaved : {true, false}) {
    auto shell = make_window_shell();
    CloseScript script;
    script.shell = shell.get();
    WindowId window = 0;
    WebviewApi bridge(
        [&](const std::string&) {
          // The page felt the click: now the close button.
          if (!script.clicked.exchange(true)) shell->request_close(window);
        },
        [] {});
    const std::string guard =
        unsaved ? "window.addEventListener('beforeunload', (e) => {"
                  " e.preventDefault(); e.returnValue = 'unsaved'; return 'unsaved'; });"
                : "";
    window = shell->create_window(
        page("<body style='height:100vh;margin:0'><p>editor</p><script>" + guard +
             "document.body.addEventListener('mousedown', () =>"
             " window.quorlinBridge.open_external('http://127.0.0.1:1/clicked'));</script></body>"),
        &bridge);
    guint poller = g_timeout_add(50, &CloseScript::poll, &script);
    {
      Guard guard_timer(*shell);
      shell->run(nullptr);
    }
    g_source_remove(poller);
    EXPECT_TRUE(script.clicked) << unsaved;
    EXPECT_EQ(script.question_seen, unsaved) << "unsaved: " << unsaved;
    EXPECT_FALSE(shell->has_window());
  }
}

TEST(GtkShell, ErrorBoxCarriesTheErrorIcon) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkWidget* box = make_error_box("Quorlin", "Quorlin startup failed.");
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* image = gtk_message_dialog_get_image(GTK_MESSAGE_DIALOG(box));
  G_GNUC_END_IGNORE_DEPRECATIONS
  ASSERT_TRUE(image && GTK_IS_IMAGE(image));
  const gchar* icon = nullptr;
  gtk_image_get_icon_name(GTK_IMAGE(image), &icon, nullptr);
  EXPECT_STREQ(icon, "dialog-error");
  EXPECT_TRUE(gtk_widget_get_visible(image));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "Quorlin");
  gtk_widget_destroy(box);
}

TEST(SaveDialogTarget, TheAnswerIsSavedUnderTheFileTypesExtension) {
  const std::vector<std::string> tresk = {"Quorlin files (*.tresk)", "All files (*.*)"};
  EXPECT_EQ(path_with_forced_extension("/d/plan", tresk), "/d/plan.tresk");
  EXPECT_EQ(path_with_forced_extension("/d/plan.txt", tresk), "/d/plan.tresk");
  EXPECT_EQ(path_with_forced_extension("/d/plan.TRESK", tresk), "/d/plan.TRESK");
  EXPECT_EQ(path_with_forced_extension("/d/.hidden", tresk), "/d/.hidden.tresk");
  EXPECT_EQ(path_with_forced_extension("/d/plan", {"All files (*.*)"}), "/d/plan");
  EXPECT_EQ(path_with_forced_extension("/d/plan", {}), "/d/plan");
}

TEST(GtkShell, SaveDialogAsksBeforeReplacingTheFileTheAnswerIsSavedAs) {
  REQUIRE_DISPLAY();
  fs::path dir = fs::temp_directory_path() / ("quorlin_gtk_replace_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  common::write_file_atomic(dir / "plan.tresk", "{}");
  auto shell = make_window_shell();
  WebviewApi bridge([](const std::string&) {}, [] {});
  shell->create_window(page("<p>editor</p>"), &bridge);

  // Types "plan" (saved as plan.tresk, which exists): first keeps the file, then replaces it.
  struct Script {
    int questions = 0;
    int typed = 0;
  } script;
  guint poller = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Script*>(data);
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
          GtkWidget* widget = GTK_WIDGET(item->data);
          if (!gtk_widget_get_visible(widget) || g_object_get_data(G_OBJECT(widget), "answered"))
            continue;
          if (GTK_IS_MESSAGE_DIALOG(widget)) {
            g_object_set_data(G_OBJECT(widget), "answered", GINT_TO_POINTER(1));
            ++self->questions;
            gtk_dialog_response(GTK_DIALOG(widget),
                                self->questions == 1 ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
            break;
          }
          if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && self->typed == self->questions) {
            gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(widget));
            if (!folder) break;
            g_free(folder);
            ++self->typed;
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(widget), "plan");
            gtk_button_clicked(GTK_BUTTON(
                gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT)));
            break;
          }
        }
        g_list_free(toplevels);
        return G_SOURCE_CONTINUE;
      },
      &script);
  std::vector<std::string> saved;
  {
    Guard guard(*shell);
    shell->run([&] {
      saved = shell->save_dialog("Quorlinファイルを保存", dir, "untitled.tresk",
                                 {"Quorlin files (*.tresk)", "All files (*.*)"});
      shell->close_all();
    });
  }
  g_source_remove(poller);
  EXPECT_EQ(script.questions, 2);
  EXPECT_EQ(saved, std::vector<std::string>{(dir / "plan").string()});
}

TEST(GtkShell, SaveDialogRefusesToBlockTheGuiThread) {
  REQUIRE_DISPLAY();
  auto shell = make_window_shell();
  EXPECT_THROW(shell->save_dialog("t", "/tmp", "a.svg", {}), std::runtime_error);
}

}  // namespace
}  // namespace quorlin::shell
