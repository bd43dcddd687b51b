// `tresk`: the tracing engine and service functions from the command line.  The commands and
// the program's own options are in command_table.
#include "tools/command_table.h"

int main(int argc, char** argv) {
  return quorlin::tools::run_command_line(quorlin::tools::Arguments(argv + 1, argv + argc));
}
