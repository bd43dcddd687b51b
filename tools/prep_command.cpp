// `tresk prep IN -o OUT [--join MM] [--dedupe MM] [--kerf MM] [--order] [--curves flatten|arcs]
// [--report REPORT.json]`: laser preparation of a drawing file.  IN and OUT are each .dxf, .svg
// or .tresk; a DXF is read with the service's importer and written with its exporter, and a DXF
// written from a DXF keeps the input's coordinates (the importer's y mirror is undone).  An SVG
// is read as the editor imports it: in its real size in millimetres, each sub-path its own path,
// and with --curves arcs its arcs kept as arcs.  Exit status 0 on
// success, 2 on bad arguments (nothing written), 1 when the input can't be read or the output
// can't be written.
#include "tools/command_table.h"
#include "tools/drawing_files.h"

#include "backend/laser/laser_prep_document.h"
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

using common::Json;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

double millimetres(const std::string& flag, const std::string& text) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // The whole text must be consumed: "0.2mm" leaves end at the "m" and is refused. Empty text
  // needs its own test, because there end equals both the start and the finish.
  if (text.empty() || end != text.c_str() + text.size())
    throw UsageError(flag + " needs a number of millimetres: '" + text + "'");
  return value;
}

struct PrepArguments {
  std::string input;
  std::string output;
  std::optional<std::string> report;
  // Starts as an empty object and gains a key only for a flag that was given, so
  // parse_laser_prep_request can tell an absent flag from a set one.
  Json options = Json::object();
};

PrepArguments parse_arguments(const Arguments& args) {
  PrepArguments out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "-o")
      out.output = value();
    else if (a == "--report")
      out.report = value();
    else if (a == "--join")
      out.options["join_mm"] = millimetres(a, value());
    else if (a == "--dedupe")
      out.options["dedupe_mm"] = millimetres(a, value());
    else if (a == "--kerf")
      out.options["kerf_mm"] = millimetres(a, value());
    else if (a == "--order")
      out.options["order"] = true;
    else if (a == "--curves")
      out.options["curves"] = value();
    else if (!a.empty() && a[0] == '-')
      throw UsageError("unknown option " + a);
    else if (out.input.empty())
      out.input = a;
    else
      throw UsageError("more than one input: " + a);
  }
  if (out.input.empty()) throw UsageError("no input file");
  if (out.output.empty()) throw UsageError("no output file (-o OUT)");
  format_of(out.input);
  format_of(out.output);
  return out;
}

std::string mm_text(const Json& value) { return common::format_fixed(value.get<double>(), 3); }

}  // namespace

int run_prep_command(const Arguments& args) {
  PrepArguments parsed;
  backend::LaserPrepRequest request;
  try {
    parsed = parse_arguments(args);
    request = backend::parse_laser_prep_request(parsed.options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk prep: %s\n%s", e.what(), usage_text("prep").c_str());
    return 2;
  }
  ReadDocument input;
  try {
    SvgReading svg;
    svg.geometry = backend::SvgGeometry::exact;
    if (request.options.curves == "arcs") svg.curves = backend::SvgCurves::arcs;
    input = read_document(parsed.input, svg);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk prep: cannot read %s: %s\n", parsed.input.c_str(), e.what());
    return 1;
  }
  try {
    backend::DocumentPrepResult result =
        backend::prepare_document(std::move(input.document), request);
    write_document(parsed.output, std::move(result.document), input);
    if (parsed.report)
      common::write_file_atomic(*parsed.report, common::dump_json_file_text(result.report) + "\n");
    const Json& r = result.report;
    std::printf(
        "joined %s, closed %s, open paths %s, duplicates removed %s mm, holes vanished %s, "
        "travel %s -> %s mm\n",
        common::dump_json_compact(r["joined"]).c_str(),
        common::dump_json_compact(r["closed"]).c_str(),
        common::dump_json_compact(r["open_paths"]).c_str(),
        mm_text(r["duplicates_removed_mm"]).c_str(),
        common::dump_json_compact(r["holes_vanished"]).c_str(),
        mm_text(r["travel_mm_before"]).c_str(), mm_text(r["travel_mm_after"]).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk prep: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace quorlin::tools
