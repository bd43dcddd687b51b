// The window program's command line (`quorlin`, also installed as `run_tresk`): what to start
// (the window, the headless service) or what to print (help, version), with the port and file.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::shell {

enum class LaunchMode { window, headless, help, version };

struct CommandLine {
  LaunchMode mode = LaunchMode::window;
  // --port's value as given (headless only), read by parse_port when the service starts;
  // without it, 58731 when free, else any free port.
  std::optional<std::string> port_text;
  std::string startup_file;  // the file to open in the editor, as given; empty for none
};

// An argument the program does not take; the message names it.
class CommandLineError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Reads the arguments after the program's name.  --help, -h and help win over everything else,
// then --version.  Throws CommandLineError for an unknown option, --port without --headless or
// without a value, and a second file.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The port of --port: whole decimal digits from 1 to 65535, nothing else.  Throws
// std::invalid_argument naming the text; a start with such a port fails (status 1).
int parse_port(const std::string& text);

// What --help prints, for the program named program (the name it was started under).
std::string help_text(std::string_view program);

// What --version prints: "quorlin (Quorlin) VERSION", then the commit.
std::string version_text(std::string_view program);

}  // namespace quorlin::shell
