// The `tresk` commands in one table: each command's name, usage line, summary and options, and
// the function that runs it.  The program's help, every command's --help and the usage lines the
// commands print with their argument errors are all read from here.
#pragma once

#include "tools/commands.h"

#include <span>
#include <string>
#include <string_view>

namespace quorlin::tools {

struct Command {
  std::string_view name;
  std::string_view usage;    // the arguments after "tresk", as the usage line shows them
  std::string_view summary;  // one line: what the command does
  std::string_view options;  // one line per option: "  --flag VALUE  what it does"
  int (*run)(const Arguments& args);
};

// Every command, in the order the help lists them.
std::span<const Command> commands();

// The command of that name, or nullptr.
const Command* find_command(std::string_view name);

// "usage: tresk NAME ARGUMENTS\n" of the command name (which must be in the table).
std::string usage_text(std::string_view name);

// What `tresk NAME --help` prints: the usage line, the summary and the options.
std::string command_help_text(const Command& command);

// What `tresk --help` prints: how to call the program and every command with its summary.
std::string program_help_text();

// What `tresk --version` prints: "tresk (Quorlin) VERSION", then the commit.
std::string version_text();

// The whole command line after the program name: help, version, or the named command.  Help
// and version go to standard output (status 0); an unknown command or option gets one line and
// the usage on standard error (status 2).
int run_command_line(const Arguments& args);

}  // namespace quorlin::tools
