// The windowed start-up: port, log, service thread, splash, window and the swap to the editor.
#pragma once

#include "run_tresk/launcher_support.h"
#include "run_tresk/window_shell.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace quorlin::shell {

using ErrorBox = std::function<void(const std::string& title, const std::string& text)>;

// Logs the whole message, then shows its first 3000 characters in an error box titled
// "Quorlin".  Failures of either are ignored.
void show_error(const std::filesystem::path& log_file, const std::string& message,
                const ErrorBox& box = show_error_box);

// Waits for the service, keeps the splash up for SPLASH_MIN_TIME in all (counted from
// splash_shown_at, the splash's first paint), then navigates window to url.  Logs when the service
// never answered.
void swap_splash_for_app(WindowShell& shell, WindowId window, const std::string& url, int port,
                         std::chrono::steady_clock::time_point splash_shown_at,
                         const std::filesystem::path& log_file, const ServerWait& wait = {});

// Without a splash the window loads the editor itself: waits for the service first and logs
// when it never answered.
void wait_before_direct_load(int port, const std::filesystem::path& log_file,
                             const ServerWait& wait = {});

// The whole windowed program; ends the process with status 0 once the last window closes, with
// status 1 once a start-up failure has been told on standard error, logged and shown.  startup_file
// (absolute, or empty) is opened by the editor.
[[noreturn]] void run_window_app(const std::filesystem::path& startup_file = {});

}  // namespace quorlin::shell
