// Program entry point: the window with the editor, or with --headless [--port N] the service
// alone, printing its URL.  A file named on the command line is opened by the editor.  --help
// and --version print to standard output; a bad argument gets one line and the usage on
// standard error, status 2.
#include "backend/http/app.h"
#include "run_tresk/command_line.h"
#include "run_tresk/launcher.h"
#include "run_tresk/port.h"
#include "run_tresk/service_token.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// port 0 means: 58731 when free, otherwise any free port.  A port named with --port is used
// as it is: when it can't be had the start fails (saying why) instead of moving elsewhere.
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
      throw std::runtime_error(shell::port_unavailable_text(requested_port,
                                                            shell::port_bind_error(requested_port),
                                                            shell::unprivileged_port_start()));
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
  const std::string program =
      argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "quorlin";
  quorlin::shell::CommandLine command_line;
  try {
    command_line =
        quorlin::shell::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const quorlin::shell::CommandLineError& e) {
    std::cerr << program << ": " << e.what() << "\n" << quorlin::shell::help_text(program);
    return 2;
  }
  using quorlin::shell::LaunchMode;
  if (command_line.mode == LaunchMode::help) {
    std::cout << quorlin::shell::help_text(program);
    return 0;
  }
  if (command_line.mode == LaunchMode::version) {
    std::cout << quorlin::shell::version_text(program);
    return 0;
  }
  std::filesystem::path startup_file;
  if (!command_line.startup_file.empty())
    startup_file = quorlin::backend::resolve_path(command_line.startup_file);
  if (command_line.mode == LaunchMode::window) quorlin::shell::run_window_app(startup_file);
  try {
    return run_headless(
        command_line.port_text ? quorlin::shell::parse_port(*command_line.port_text) : 0,
        startup_file);
  } catch (const std::exception& e) {
    std::cerr << "Quorlin startup failed.\n\n" << e.what() << "\n";
    return 1;
  }
}
