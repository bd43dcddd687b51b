// The subcommands of the `tresk` command-line tool.  Each takes the arguments after its
// name and returns the process exit status: 0 success, 2 bad input (usage, settings, image),
// 1 any other failure.
#pragma once

#include <string>
#include <vector>

namespace quorlin::tools {

using Arguments = std::vector<std::string>;

int run_trace_command(const Arguments& args);
int run_samples_command(const Arguments& args);
int run_prep_command(const Arguments& args);
int run_gcode_command(const Arguments& args);
int run_test_grid_command(const Arguments& args);
int run_nest_command(const Arguments& args);
int run_text_command(const Arguments& args);

}  // namespace quorlin::tools
