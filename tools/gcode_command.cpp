// `tresk gcode IN -o OUT.gcode [--operations OPS.json] [--machine MACHINE.json]
// [--estimate EST.json]`: G-code for a GRBL laser from a drawing file (.tresk, .svg or .dxf).
// OPS is an object keyed by layer id holding each layer's cut settings (without it, the layers'
// own settings); MACHINE is a machine profile (without it, the defaults).  A DXF keeps its own
// coordinates (y up) as the machine's.  Exit status 0 on
// success, 2 on bad arguments or settings (nothing written), 1 when the input can't be read or
// an output can't be written.
#include "tools/command_table.h"
#include "tools/drawing_files.h"

#include "backend/laser/gcode_document.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "common/number_text.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorlin::tools {

namespace {

namespace fs = std::filesystem;
using common::Json;

struct GcodeArguments {
  std::string input;
  std::string output;
  std::optional<std::string> operations;
  std::optional<std::string> machine;
  std::optional<std::string> estimate;
};

GcodeArguments parse_arguments(const Arguments& args) {
  GcodeArguments out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "-o")
      out.output = value();
    else if (a == "--operations")
      out.operations = value();
    else if (a == "--machine")
      out.machine = value();
    else if (a == "--estimate")
      out.estimate = value();
    else if (!a.empty() && a[0] == '-')
      throw std::invalid_argument("unknown option " + a);
    else if (out.input.empty())
      out.input = a;
    else
      throw std::invalid_argument("more than one input: " + a);
  }
  if (out.input.empty()) throw std::invalid_argument("no input file");
  if (out.output.empty()) throw std::invalid_argument("no output file (-o OUT.gcode)");
  format_of(out.input);
  return out;
}

Json read_json_argument(const std::string& flag, const std::string& path) {
  try {
    return common::parse_json_text(common::read_file_bytes(path));
  } catch (const std::exception& e) {
    throw std::invalid_argument(flag + " " + path + ": " + e.what());
  }
}

}  // namespace

int run_gcode_command(const Arguments& args) {
  GcodeArguments parsed;
  Json operations;
  laser_prep::MachineProfile machine;
  try {
    parsed = parse_arguments(args);
    if (parsed.operations) operations = read_json_argument("--operations", *parsed.operations);
    if (parsed.machine)
      machine = backend::parse_machine_profile(read_json_argument("--machine", *parsed.machine));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk gcode: %s\n%s", e.what(), usage_text("gcode").c_str());
    return 2;
  }
  ReadDocument input;
  try {
    input = read_document(parsed.input);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk gcode: cannot read %s: %s\n", parsed.input.c_str(), e.what());
    return 1;
  }
  backend::GcodeExport result;
  try {
    result =
        backend::export_gcode(input.document, operations, machine,
                              fs::path(parsed.input).filename().string(), input.dxf_mirror_sum);
  } catch (const backend::GcodeError& e) {
    std::fprintf(stderr, "tresk gcode: %s\n", e.what());
    return 2;
  }
  try {
    common::write_file_atomic(parsed.output, result.text);
    if (parsed.estimate)
      common::write_file_atomic(*parsed.estimate,
                                common::dump_json_file_text(result.estimate) + "\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk gcode: %s\n", e.what());
    return 1;
  }
  const Json& est = result.estimate;
  std::printf("%zu operations, about %s s, cut %s mm, travel %s mm\n", est["layers"].size(),
              common::format_fixed(est["seconds"].get<double>(), 1).c_str(),
              common::format_fixed(est["cut_mm"].get<double>(), 3).c_str(),
              common::format_fixed(est["travel_mm"].get<double>(), 3).c_str());
  return 0;
}

}  // namespace quorlin::tools
