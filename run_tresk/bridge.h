// The two operations the editor page may call through the window's JavaScript bridge.
#pragma once

#include "common/json_text.h"

#include <functional>
#include <string>

namespace quorlin::shell {

// True only for a string beginning with "http://" or "https://" (case-sensitive).
bool is_external_url(const common::Json& value);

// Stateless apart from the two actions it is wired to, so it can be tested without a window.
class WebviewApi {
 public:
  WebviewApi(std::function<void(const std::string&)> open_url, std::function<void()> close_windows)
      : open_url_(std::move(open_url)), close_windows_(std::move(close_windows)) {}

  // Opens an http(s) address in the default browser; any other value is ignored silently.
  void open_external(const common::Json& url) const;
  // Closes every window; if that fails in any way the process ends at once with status 0.
  void close_app() const;
  // Dispatches one message from the page: {"op": "open_external"|"close_app", "arg": value}.
  // Unknown or malformed messages are ignored.
  void handle_message(const std::string& message_json) const;

 private:
  std::function<void(const std::string&)> open_url_;
  std::function<void()> close_windows_;
};

}  // namespace quorlin::shell
