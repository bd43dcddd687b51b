// `tresk nest IN -o OUT --sheet WxH [--gap MM] [--rotations none|90|STEP|free] [--mirror]
// [--part-in-part] [--copies N] [--seconds S] [--seed N] [--iterations N] [--report REPORT.json]`:
// the drawing's parts laid out on sheets; with --iterations the layout is the same on any machine.
// IN and OUT are each .dxf, .svg or .tresk.  Exit status 0 on success, 2 on bad arguments (nothing
// written, the message names the argument), 1 when the input can't be read or the output can't be
// written.
#include "tools/command_table.h"
#include "tools/drawing_files.h"

#include "backend/laser/nest_document.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "common/number_text.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorlin::tools {

namespace {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// strtod stops at the first character it can't use, so end must reach the end of the text: "12mm"
// is refused. Empty text needs its own test, because there end equals the end too. The range is
// not checked here.
double number(const std::string& flag, const std::string& text) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size())
    throw UsageError(flag + " needs a number: '" + text + "'");
  return value;
}

// As number(), in base 10: "010" is 10, and "1.5" is refused because strtoll stops at the point.
long long whole(const std::string& flag, const std::string& text) {
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || end != text.c_str() + text.size())
    throw UsageError(flag + " needs a whole number: '" + text + "'");
  return value;
}

struct NestArguments {
  std::string input;
  std::string output;
  std::optional<std::string> report;
  // Gets a key just for the options given on the command line, so parse_nest_options can tell an
  // option left out from one that was set.
  Json options = Json::object();
};

// The option fields' names as the arguments that set them, for messages.
std::string argument_message(const std::string& message) {
  // The names are matched as prefixes in this order. None of them begins another, so the order is
  // free; a new name that begins another one has to come after it.
  static const std::pair<const char*, const char*> kNames[] = {
      {"sheet_width_mm", "--sheet (width)"},
      {"sheet_height_mm", "--sheet (height)"},
      {"gap_mm", "--gap"},
      {"rotations", "--rotations"},
      {"copies", "--copies"},
      {"seconds", "--seconds"},
      {"seed", "--seed"},
      {"iterations", "--iterations"}};
  // Only a field name at the very start is replaced: "gap_mm is bad" becomes "--gap is bad".
  // Messages that start otherwise pass unchanged.
  for (const auto& [field, argument] : kNames)
    if (message.rfind(field, 0) == 0) return argument + message.substr(std::string(field).size());
  return message;
}

NestArguments parse_arguments(const Arguments& args) {
  NestArguments out;
  bool sheet = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i on to the value, so the loop doesn't read it again as an argument. The value is
    // taken as it stands, even with a leading '-': "--gap -1" gives number() the text "-1".
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "-o") {
      out.output = value();
    } else if (a == "--report") {
      out.report = value();
    } else if (a == "--sheet") {
      const std::string& text = value();
      // Splits at the first x: "600x400" gives 600 and 400, while "600x" leaves an empty height,
      // which number() refuses.
      std::size_t x = text.find_first_of("xX");
      if (x == std::string::npos)
        throw UsageError("--sheet needs WIDTHxHEIGHT in mm: '" + text + "'");
      out.options["sheet_width_mm"] = number("--sheet", text.substr(0, x));
      out.options["sheet_height_mm"] = number("--sheet", text.substr(x + 1));
      sheet = true;
    } else if (a == "--gap") {
      out.options["gap_mm"] = number(a, value());
    } else if (a == "--rotations") {
      out.options["rotations"] = value();
    } else if (a == "--mirror") {
      out.options["mirror"] = true;
    } else if (a == "--part-in-part") {
      out.options["part_in_part"] = true;
    } else if (a == "--copies") {
      long long n = whole(a, value());
      // Tested as a long long, before the cast, so that a huge count can't wrap into the range as
      // an int.
      if (n < 1 || n > 10000)
        throw UsageError("--copies must be within 1-10000: " + std::to_string(n));
      out.options["copies"] = static_cast<int>(n);
    } else if (a == "--seconds") {
      out.options["seconds"] = number(a, value());
    } else if (a == "--seed") {
      out.options["seed"] = whole(a, value());
    } else if (a == "--iterations") {
      out.options["iterations"] = whole(a, value());
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else if (out.input.empty()) {
      out.input = a;
    } else {
      throw UsageError("more than one input: " + a);
    }
  }
  // What is required can be tested only after the loop, since the arguments may come in any order.
  if (out.input.empty()) throw UsageError("no input file");
  if (out.output.empty()) throw UsageError("no output file (-o OUT)");
  if (!sheet) throw UsageError("no sheet size (--sheet WxH)");
  // The results are dropped; the calls are here to throw on a wrong extension before a long
  // nesting run starts.
  format_of(out.input);
  format_of(out.output);
  return out;
}

}  // namespace

// Works in three stages, each with its own catch, because the stage that fails decides the exit
// status: arguments and options 2, reading 1, nesting and writing 1.
int run_nest_command(const Arguments& args) {
  NestArguments parsed;
  laser_prep::NestOptions options;
  try {
    parsed = parse_arguments(args);
    options = backend::parse_nest_options(parsed.options);
  } catch (const std::exception& e) {
    // Errors of parse_nest_options name option fields, which argument_message turns into flags.
    // Those of parse_arguments don't start with a field name and stay as they are.
    std::fprintf(stderr, "tresk nest: %s\n%s", argument_message(e.what()).c_str(),
                 usage_text("nest").c_str());
    return 2;
  }
  ReadDocument input;
  try {
    // No SvgReading is passed, so an SVG is read in user units with its curves as chords.
    input = read_document(parsed.input);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk nest: cannot read %s: %s\n", parsed.input.c_str(), e.what());
    return 1;
  }
  try {
    backend::DocumentNestResult result = backend::nest_document(input.document, options);
    // input goes along for its mirror sum, which puts a DXF made from a DXF back in the input's
    // coordinates. The drawing is written before the report, so when the report fails the drawing
    // is already there.
    write_document(parsed.output, std::move(result.document), input);
    if (parsed.report)
      common::write_file_atomic(*parsed.report, common::dump_json_file_text(result.report) + "\n");
    // Moving result.document away left result.report untouched, so it can still be read.
    const Json& r = result.report;
    std::printf("sheets %s, placed %s, unplaced %zu, utilisation %s, %s s\n",
                common::dump_json_compact(r["sheets"]).c_str(),
                common::dump_json_compact(r["placed"]).c_str(), r["unplaced"].size(),
                common::format_fixed(r["utilisation"].get<double>(), 4).c_str(),
                common::format_fixed(r["seconds"].get<double>(), 2).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk nest: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace quorlin::tools
