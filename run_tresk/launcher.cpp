// Start-up of the windowed program, step by step, and its single error handler.
#include "run_tresk/launcher.h"

#include "backend/http/app.h"
#include "run_tresk/dialog_host.h"
#include "run_tresk/port.h"
#include "run_tresk/service_token.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace quorlin::shell {

namespace fs = std::filesystem;

namespace {

// A windowed start may come without standard streams; the server must be able to write
// warnings all the same, so missing ones go to the null device.
void ensure_standard_streams() {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

// Failures before the log exists: told on standard error and in the error box.
[[noreturn]] void fail_before_log(const std::exception& failure) {
  std::string text = std::string(APP_NAME) + " startup failed.\n\n" + failure.what();
  std::cerr << text << std::endl;
  show_error_box(APP_NAME, truncate_utf8(text, kErrorBoxTextLimit));
  std::_Exit(1);
}

[[noreturn]] void end_process(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

void show_error(const fs::path& log_file, const std::string& message, const ErrorBox& box) {
  write_log(log_file, message);
  try {
    box(APP_NAME, truncate_utf8(message, kErrorBoxTextLimit));
  } catch (...) {
  }
}

void swap_splash_for_app(WindowShell& shell, WindowId window, const std::string& url, int port,
                         std::chrono::steady_clock::time_point splash_shown_at,
                         const fs::path& log_file, const ServerWait& wait) {
  if (!wait_for_server(HOST, port, wait))
    write_log(log_file, "Server did not become ready in time; loading main window anyway.");
  auto remaining = SPLASH_MIN_TIME - (std::chrono::steady_clock::now() - splash_shown_at);
  if (remaining > std::chrono::steady_clock::duration::zero())
    std::this_thread::sleep_for(remaining);
  shell.navigate(window, url);
}

void wait_before_direct_load(int port, const fs::path& log_file, const ServerWait& wait) {
  if (!wait_for_server(HOST, port, wait))
    write_log(log_file, "Server did not become ready in time; opening window anyway.");
}

void run_window_app(const fs::path& startup_file) {
  int port = 0;
  fs::path log_file;
  fs::path resource_dir;
  std::string token;
  try {
    token = service_token_for_launch();
    port = find_free_port();
    backend::PlatformInfo platform = backend::current_platform();
    fs::path app_base_dir = platform.packaged
                                ? backend::resolve_path(platform.executable_path).parent_path()
                                : platform.project_root;
    resource_dir = backend::get_resource_dir(platform);
    // An installed program's folder (/usr/bin) is not writable: its log goes to the data folder.
    const bool installed = platform.packaged && platform.system == backend::HostSystem::linux_like;
    fs::path log_dir = (installed ? backend::get_data_dir(platform) : app_base_dir) / "logs";
    // A folder the user can't write to only costs the log: log failures never stop the start.
    std::error_code ignored;
    fs::create_directories(log_dir, ignored);
    log_file = log_dir / "tresk_runtime.log";
  } catch (const std::exception& e) {
    fail_before_log(e);
  }
  std::string url = std::string("http://") + HOST + ":" + std::to_string(port);
  ensure_standard_streams();
  ::setenv("TRESK_PORT", std::to_string(port).c_str(), 1);
  write_log(log_file, std::string(APP_NAME) + " " + VERSION + " starting: " + url);

  std::string step = "opening the display";
  try {
    // Lives until the process ends, like everything the threads below hold on to.
    WindowShell* shell = make_window_shell().release();

    step = "loading the service";
    backend::ServiceContext ctx;
    ctx.paths = backend::load_service_paths();
    ctx.dialogs = std::make_shared<ShellDialogHost>(*shell);
    ctx.startup_file = startup_file;
    ctx.access_token = token;
    auto* service = new backend::Service(ctx);
    write_log(log_file, "Loaded backend from embedded module");

    step = "starting the server thread";
    // Bound here rather than on the server thread, so that a port another program took since
    // the probe is noticed: the service moves to a port the system hands out.
    if (!service->bind(port)) {
      const int taken = port;
      if (!service->bind(0)) throw std::runtime_error("No free port available");
      port = service->port();
      url = std::string("http://") + HOST + ":" + std::to_string(port);
      ::setenv("TRESK_PORT", std::to_string(port).c_str(), 1);
      write_log(log_file,
                "Port " + std::to_string(taken) + " was taken meanwhile; serving on " + url);
    }
    std::thread([service] { service->listen(); }).detach();

    step = "building the splash page";
    std::optional<std::string> splash = build_splash_html(resource_dir);

    step = "creating the window";
    auto* bridge = new WebviewApi(open_in_default_browser, [shell] { shell->close_all(); });
    WindowOptions options;
    options.title = APP_NAME;
    options.html = splash;
    options.url = url;
    options.own_origin = url;
    options.service_token = token;
    WindowId window = shell->create_window(options, bridge);

    step = "running the window";
    if (splash) {
      // The shell starts this once the splash has painted: its least time counts from there.
      shell->run([shell, window, url, port, log_file] {
        swap_splash_for_app(*shell, window, url, port, std::chrono::steady_clock::now(), log_file);
      });
    } else {
      wait_before_direct_load(port, log_file);
      shell->run(nullptr);
    }
  } catch (const std::exception& e) {
    // Started from a terminal, the user reads why there; from the menu, in the box and the log.
    const std::string text = startup_failure_text(e, step);
    std::cerr << text << std::endl;
    show_error(log_file, text);
    end_process(1);
  }
  end_process(0);
}

}  // namespace quorlin::shell
