// Bridge operations and the filter on addresses handed to the default browser.
#include "run_tresk/bridge.h"

#include <cstdlib>
#include <iostream>

namespace quorlin::shell {

// Takes JSON messages from the page and turns the two known operations into calls of the functions
// the object was built with. Anything malformed is dropped without a reply.
bool is_external_url(const common::Json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  return text.starts_with("http://") || text.starts_with("https://");
}

void WebviewApi::open_external(const common::Json& url) const {
  // The check sits here, so it covers direct callers as well as page messages.
  if (!is_external_url(url)) return;
  try {
    open_url_(url.get<std::string>());
  } catch (const std::exception& e) {
    std::cerr << "open_external: " << e.what() << "\n";
  }
}

void WebviewApi::close_app() const {
  try {
    close_windows_();
  } catch (...) {
    // Ends the process without running destructors or exit handlers.
    std::_Exit(0);
  }
}

void WebviewApi::handle_message(const std::string& message_json) const {
  common::Json message;
  try {
    message = common::parse_json_text(message_json);
  } catch (const std::exception&) {
    return;
  }
  if (!message.is_object()) return;
  auto op = message.find("op");
  if (op == message.end() || !op->is_string()) return;
  if (*op == "open_external") {
    auto arg = message.find("arg");
    // A missing argument becomes a null value, which is_external_url rejects.
    open_external(arg == message.end() ? common::Json() : *arg);
  } else if (*op == "close_app") {
    close_app();
  }
}

}  // namespace quorlin::shell
