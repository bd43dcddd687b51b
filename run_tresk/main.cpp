// Program entry point: the window with the editor, or with --headless [--port N] the service
// alone, printing its URL.  A file named on the command line is opened by the editor.
#include "backend/http/app.h"
#include "run_tresk/launcher.h"
#include "run_tresk/port.h"
#include "run_tresk/service_token.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

namespace {

// The port named on the command line: whole decimal digits from 1 to 65535, nothing else.
int parse_port(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 5 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const long value = digits ? std::stol(text) : 0;
  if (value < 1 || value > 65535)
    throw std::invalid_argument("--port takes a port number from 1 to 65535, not \"" + text + "\"");
  return static_cast<int>(value);
}

// port 0 means: 58731 when free, otherwise any free port.  A port named with --port is used
// as it is: when another program holds it the start fails instead of moving elsewhere.
int run_headless(int requested_port, const std::filesystem::path& startup_file) {
  using namespace quorlin;
  backend::ServiceContext ctx;
  ctx.paths = backend::load_service_paths();
  ctx.dialogs = std::make_shared<backend::NoWindowDialogHost>();
  ctx.startup_file = startup_file;
  ctx.access_token = shell::service_token_for_launch();
  backend::Service service(ctx);
  if (requested_port > 0) {
    if (!service.bind(requested_port))
      throw std::runtime_error("Port " + std::to_string(requested_port) + " on " + shell::HOST +
                               " is already in use; choose another with --port");
  } else if (!service.bind(shell::find_free_port()) && !service.bind(0)) {
    // Taken between the probe and the bind: any free port will do.
    throw std::runtime_error("No free port available");
  }
  const int port = service.port();
  ::setenv("TRESK_PORT", std::to_string(port).c_str(), 1);
  // The token goes to standard output only, for the user to open the editor with; it is in no
  // log and no file.
  std::cout << "Quorlin editor: "
            << shell::editor_url_with_token("http://127.0.0.1:" + std::to_string(port) + "/",
                                            ctx.access_token)
            << std::endl;
  service.listen();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Everything the program writes (log, drawings, state files) is the user's alone.
  ::umask(077);
  bool headless = false;
  std::optional<std::string> port_text;
  std::filesystem::path startup_file;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--headless")
      headless = true;
    else if (arg == "--port" && i + 1 < argc)
      port_text = argv[++i];
    else if (!arg.empty() && arg[0] != '-')
      startup_file = quorlin::backend::resolve_path(arg);
  }
  if (!headless) quorlin::shell::run_window_app(startup_file);
  try {
    return run_headless(port_text ? parse_port(*port_text) : 0, startup_file);
  } catch (const std::exception& e) {
    std::cerr << "Quorlin startup failed.\n\n" << e.what() << "\n";
    return 1;
  }
}
