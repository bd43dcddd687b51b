// Program entry point: the window with the editor, or with --headless [--port N] the service
// alone, printing its URL.  A file named on the command line is opened by the editor.
#include "backend/app.h"
#include "run_tresk/launcher.h"
#include "run_tresk/port.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// port 0 means: 58731 when free, otherwise any free port.
int run_headless(int requested_port, const std::filesystem::path& startup_file) {
  using namespace quorlin;
  int port = requested_port > 0 ? requested_port : shell::find_free_port();
  ::setenv("TRESK_PORT", std::to_string(port).c_str(), 1);
  backend::ServiceContext ctx;
  ctx.paths = backend::load_service_paths();
  ctx.dialogs = std::make_shared<backend::NoWindowDialogHost>();
  ctx.startup_file = startup_file;
  backend::Service service(ctx);
  if (!service.bind(port)) throw std::runtime_error("No free port available");
  std::cout << "Quorlin editor: http://127.0.0.1:" << port << "/" << std::endl;
  service.listen();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  int port = 0;
  std::filesystem::path startup_file;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--headless") headless = true;
    else if (arg == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (!arg.empty() && arg[0] != '-') startup_file = quorlin::backend::resolve_path(arg);
  }
  if (!headless) quorlin::shell::run_window_app(startup_file);
  try {
    return run_headless(port, startup_file);
  } catch (const std::exception& e) {
    std::cerr << "Quorlin startup failed.\n\n" << e.what() << "\n";
    return 1;
  }
}
