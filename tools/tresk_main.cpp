// `tresk`: the tracing engine and service functions from the command line.  Dispatches the
// first argument to one subcommand; each lives in its own file.
#include "tools/batch_command.h"
#include "tools/commands.h"

#include <cstdio>
#include <string_view>

namespace {

struct Subcommand {
  std::string_view name;
  std::string_view usage;
  int (*run)(const quorlin::tools::Arguments&);
};

constexpr Subcommand kSubcommands[] = {
    {"trace",
     "trace IMAGE [--settings FILE] [--set name=value]... [--preprocess FILE_OR_JSON] [--fit "
     "FILE_OR_JSON] [-o OUT.svg] [--json OUT.json] [--metrics OUT.json]",
     quorlin::tools::run_trace_command},
    {"samples", "samples OUT_DIR", quorlin::tools::run_samples_command},
    {"prep",
     "prep IN -o OUT [--join MM] [--dedupe MM] [--kerf MM] [--order] [--report REPORT.json]",
     quorlin::tools::run_prep_command},
    {"text",
     "text STRING [--font NAME] --size MM [--strokes] -o OUT.svg|.dxf|.tresk [--report "
     "REPORT.json]",
     quorlin::tools::run_text_command},
    {"gcode",
     "gcode IN -o OUT.gcode [--operations OPS.json] [--machine MACHINE.json] [--estimate EST.json]",
     quorlin::tools::run_gcode_command},
    {"test-grid",
     "test-grid --speeds A:B:N --powers C:D:M -o grid.tresk [--size MM] [--gap MM] [--mode "
     "fill|line]",
     quorlin::tools::run_test_grid_command},
    {"nest",
     "nest IN -o OUT --sheet WxH [--gap MM] [--rotations none|90|STEP|free] [--mirror] "
     "[--part-in-part] [--copies N] [--seconds S] [--seed N] [--iterations N] [--report "
     "REPORT.json]",
     quorlin::tools::run_nest_command},
    {"batch",
     "batch IN_DIR --settings FILE --out OUT_DIR [--preprocess FILE_OR_JSON] [--fit FILE_OR_JSON] "
     "[--twice] [--jobs N]",
     quorlin::tools::run_batch_command},
};

void print_usage() {
  std::fputs("usage:\n", stderr);
  for (const Subcommand& s : kSubcommands)
    std::fprintf(stderr, "  tresk %.*s\n", static_cast<int>(s.usage.size()), s.usage.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    print_usage();
    return 2;
  }
  std::string_view name = argv[1];
  for (const Subcommand& s : kSubcommands) {
    if (s.name == name) return s.run(quorlin::tools::Arguments(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "tresk: unknown command '%s'\n", argv[1]);
  print_usage();
  return 2;
}
