// The `tresk` command table and the program's own options (help, version).
#include "tools/command_table.h"

#include "common/build_version.h"
#include "tools/batch_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace quorlin::tools {

namespace {

// Single source for the command line: dispatch, usage lines, per-command help and the program
// help's command list are all built from these rows, so a new command needs only a row here and
// its run function. Row order is the order users see in the program help. The texts are fragments:
// usage leaves out the "usage: tresk " prefix, summary starts in lower case and has no full stop
// because the help code adds both, and each non-empty options text ends with its own newline.
constexpr Command kCommands[] = {
    {"trace",
     "trace IMAGE [--settings FILE] [--set name=value]... [--preprocess FILE_OR_JSON] [--fit "
     "FILE_OR_JSON] [-o OUT.svg] [--json OUT.json] [--metrics OUT.json]",
     "trace a PNG, JPEG, BMP, TIFF or PNM image into SVG outlines, colour layers or centerlines",
     "  --settings FILE          the trace settings as a JSON object\n"
     "  --set name=value         change one setting (the value is JSON, or plain text)\n"
     "  --preprocess FILE_OR_JSON  even out lighting, choose the threshold from the image\n"
     "  --fit FILE_OR_JSON       fit the outlines with lines and arcs ({\"curves\": \"arcs\"})\n"
     "  -o, --output OUT.svg     write the SVG there (standard output without it)\n"
     "  --json OUT.json          write the whole trace result\n"
     "  --metrics OUT.json       write the trace metrics\n",
     run_trace_command},
    {"samples", "samples OUT_DIR", "write the synthetic test images into OUT_DIR", "",
     run_samples_command},
    {"prep",
     "prep IN -o OUT [--join MM] [--dedupe MM] [--kerf MM] [--order] [--curves flatten|arcs] "
     "[--report REPORT.json]",
     "prepare a drawing (.dxf, .svg or .tresk, in and out) for the laser",
     "  -o OUT                   the prepared drawing (.dxf, .svg or .tresk)\n"
     "  --join MM                join open ends within MM\n"
     "  --dedupe MM              remove segments repeated within MM\n"
     "  --kerf MM                offset closed outlines by half the kerf width MM\n"
     "  --order                  sort the cuts into cut order, inner shapes first\n"
     "  --curves flatten|arcs    arcs: keep circles and arcs (read from SVG as arcs, kerfed to\n"
     "                           arcs); flatten (the default): kerf turns them into chords\n"
     "  --report REPORT.json     write what each step did as JSON\n"
     "\nAn SVG is read in its real size, in millimetres (units and view box applied), each\n"
     "sub-path of a path its own path.\n",
     run_prep_command},
    {"text",
     "text STRING [--font NAME] --size MM [--strokes] [--align left|center|right] "
     "-o OUT.svg|.dxf|.tresk [--report REPORT.json]",
     "draw a text as outlines or single-line strokes into a drawing file",
     "  --font NAME              the font (default: sans-serif, or the stroke fonts)\n"
     "  --size MM                the text's size\n"
     "  --strokes                single-line strokes instead of outlines\n"
     "  --align WHERE            each line starts (left), is centred on (center) or ends at\n"
     "                           (right) x = 0\n"
     "  -o OUT                   the drawing (.svg, .dxf or .tresk)\n"
     "  --report REPORT.json     write the fonts used and the missing characters\n",
     run_text_command},
    {"gcode",
     "gcode IN -o OUT.gcode [--operations OPS.json] [--machine MACHINE.json] [--estimate EST.json]",
     "write G-code for a GRBL laser from a drawing file (.tresk, .svg or .dxf)",
     "  -o OUT.gcode             the G-code file\n"
     "  --operations OPS.json    each layer's cut settings, keyed by layer id\n"
     "  --machine MACHINE.json   the machine profile\n"
     "  --estimate EST.json      write the job's time and length estimate\n",
     run_gcode_command},
    {"test-grid",
     "test-grid --speeds A:B:N --powers C:D:M -o grid.tresk [--size MM] [--gap MM] [--mode "
     "fill|line]",
     "draw a grid of labelled squares over speeds and powers, to test a material",
     "  --speeds A:B:N           N speeds from A to B, across\n"
     "  --powers C:D:M           M powers from C to D, down\n"
     "  -o grid.tresk            the drawing\n"
     "  --size MM, --gap MM      each square's size and the gap between squares\n"
     "  --mode fill|line         engrave the squares filled or cut their outlines\n",
     run_test_grid_command},
    {"nest",
     "nest IN -o OUT --sheet WxH [--gap MM] [--rotations none|90|STEP|free] [--mirror] "
     "[--part-in-part] [--copies N] [--seconds S] [--seed N] [--iterations N] [--report "
     "REPORT.json]",
     "lay out a drawing's parts on sheets of W x H mm",
     "  -o OUT                   the laid-out drawing\n"
     "  --sheet WxH              the sheet size in mm\n"
     "  --gap MM                 the gap between parts\n"
     "  --rotations none|90|STEP|free  the rotations a part may take\n"
     "  --mirror                 parts may be mirrored\n"
     "  --part-in-part           parts may go into the holes of others\n"
     "  --copies N               copies of every part\n"
     "  --seconds S, --iterations N  stop the search after S seconds or N layouts\n"
     "  --seed N                 the search's seed (same seed and iterations, same file)\n"
     "  --report REPORT.json     write sheets, parts placed and utilisation\n",
     run_nest_command},
    {"batch",
     "batch IN_DIR --settings FILE --out OUT_DIR [--preprocess FILE_OR_JSON] [--fit FILE_OR_JSON] "
     "[--twice] [--jobs N]",
     "trace every image of a folder and write a summary and a page to compare them",
     "  --settings FILE          the trace settings as a JSON object\n"
     "  --out OUT_DIR            where the results go\n"
     "  --preprocess FILE_OR_JSON  preprocess every image before its trace\n"
     "  --fit FILE_OR_JSON       fit the outlines with lines and arcs\n"
     "  --twice                  trace every image twice and compare the results\n"
     "  --jobs N                 images traced at once (default: one per core)\n",
     run_batch_command},
};

// Matches the whole argument, so `--help=x` is not a help request. The bare word `help` is left
// out here because it counts only as the first argument; further along it may be ordinary input,
// such as the string for `text`.
bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// Writes the bytes as they are instead of using them as a printf format, since the text can
// contain what the user typed: an unknown command named `%s` is shown literally.
void print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

// The span points into the static table, so it stays valid for the whole run and the caller has
// nothing to free.
std::span<const Command> commands() { return kCommands; }

// Compares whole names and case: `Trace` or `tra` finds nothing. The result points into the static
// table, or is null for an unknown name.
const Command* find_command(std::string_view name) {
  for (const Command& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

// The name must be one from the table, because the lookup result is dereferenced without a check.
// Text typed by the user has to go through find_command first.
std::string usage_text(std::string_view name) {
  return "usage: tresk " + std::string(find_command(name)->usage) + "\n";
}

// Puts the usage line, the summary as a sentence and the options under each other. For `samples`,
// whose options text is empty, the result ends after "Write the synthetic test images into
// OUT_DIR." with no options heading.
std::string command_help_text(const Command& command) {
  std::string summary(command.summary);
  // Changes the copy, as the table's text is constant. The summary must not be empty, and the cast
  // to unsigned char is needed because toupper is undefined for negative char values.
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  std::string text = usage_text(command.name) + "\n" + summary + ".\n";
  if (!command.options.empty()) text += "\noptions:\n" + std::string(command.options);
  return text;
}

std::string program_help_text() {
  std::string text =
      "usage: tresk COMMAND [ARGUMENTS]\n"
      "       tresk COMMAND --help\n"
      "       tresk --help | --version\n"
      "\nQuorlin's tracing and laser preparation from the command line.\n\ncommands:\n";
  for (const Command& c : kCommands) {
    std::string name(c.name);
    // Pads names to 11 columns so that the summaries line up: `prep` gets 7 spaces, `test-grid`
    // gets 2. A name of 11 or more characters still gets one space, which pushes its own summary
    // to the right but never cuts the name. The explicit size_t is needed because the literal 11
    // is an int and max could not deduce one type.
    name.resize(std::max<std::size_t>(name.size() + 1, 11), ' ');
    text += "  " + name + std::string(c.summary) + "\n";
  }
  text +=
      "\nExit status: 0 on success, 1 when an input can't be read or an output written, 2 for "
      "bad arguments.\n";
  return text;
}

std::string version_text() {
  return std::string("tresk (Quorlin) ") + common::build_version() + "\ncommit " +
         common::build_commit() + "\n";
}

// Expects the arguments without the program name, so args[0] is the command. The program's own
// options are tried before the table, which means a table row named `help` would never be reached.
// Returns the exit status: 0 for help and version, 2 for a missing or unknown command, otherwise
// whatever the command returns.
int run_command_line(const Arguments& args) {
  // Has to come first, since args[0] is read right after it. The help goes to stderr here because
  // the call failed, while help that was asked for goes to stdout.
  if (args.empty()) {
    print(stderr, "tresk: no command given\n" + program_help_text());
    return 2;
  }
  const std::string& first = args[0];
  if (is_help(first) || first == "help") {
    // `tresk help trace` is `tresk trace --help`.
    const Command* about = args.size() > 1 ? find_command(args[1]) : nullptr;
    // An unknown name falls back to the program help, so `tresk help nosuch` still prints the
    // command list and returns 0.
    print(stdout, about ? command_help_text(*about) : program_help_text());
    return 0;
  }
  if (first == "--version") {
    print(stdout, version_text());
    return 0;
  }
  const Command* command = find_command(first);
  if (!command) {
    // Only the wording depends on the leading dash: `--verbose` is reported as an unknown option,
    // `trcae` as an unknown command. Both return 2.
    const char* what = !first.empty() && first[0] == '-' ? "option" : "command";
    print(stderr,
          "tresk: unknown " + std::string(what) + " '" + first + "'\n" + program_help_text());
    return 2;
  }
  // Commands see only what follows their name: `trace a.png -o b.svg` passes on `a.png`, `-o`,
  // `b.svg`.
  const Arguments rest(args.begin() + 1, args.end());
  // A help flag at any position wins and the command doesn't run, so `trace a.png -o b.svg -h`
  // writes no file. This holds even where the flag stands in the place of an option's value.
  if (std::any_of(rest.begin(), rest.end(), is_help)) {
    print(stdout, command_help_text(*command));
    return 0;
  }
  return command->run(rest);
}

}  // namespace quorlin::tools
