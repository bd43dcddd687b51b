// `tresk trace`: traces one image with settings from a file and/or --set pairs and writes the
// SVG (stdout without -o) and optionally the result record and the trace metrics as JSON.
// `--preprocess FILE_OR_JSON` flattens the lighting and/or picks the threshold before the
// trace (`{"photo": true}`: lighting from the paper, shapes fitted; `speck_area_mm2` erases
// grain at the settings' scale); the record then ends with what was applied.  `--fit FILE_OR_JSON`
// fits the outlines with lines and arcs (`{"curves": "arcs"}`).  Bad settings or an unreadable
// image give a one-line message and exit status 2, and no file is written.
#include "tools/commands.h"

#include "common/file_io.h"
#include "common/json_text.h"
#include "image_trace/trace_in_mode.h"
#include "tools/record_option.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace quorlin::tools {

namespace {

struct TraceOptions {
  std::string image;
  std::string settings_file;
  std::vector<std::pair<std::string, std::string>> sets;
  std::string svg_out;
  std::string json_out;
  std::string metrics_out;
  std::optional<image_trace::PreprocessSettings> preprocess;
  std::optional<image_trace::FitOptions> fit;
};

// Raised for anything the user must fix: usage, settings, image.
struct BadInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TraceOptions parse_options(const Arguments& args) {
  TraceOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw BadInput("option " + a + " needs a value");
      return args[++i];
    };
    if (a == "--settings") {
      options.settings_file = value();
    } else if (a == "--set") {
      const std::string& pair = value();
      std::size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0)
        throw BadInput("--set expects name=value, got '" + pair + "'");
      options.sets.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    } else if (a == "-o" || a == "--output") {
      options.svg_out = value();
    } else if (a == "--json") {
      options.json_out = value();
    } else if (a == "--metrics") {
      options.metrics_out = value();
    } else if (a == "--preprocess") {
      try {
        options.preprocess = read_preprocess_option(value());
      } catch (const std::invalid_argument& e) {
        throw BadInput(e.what());
      }
    } else if (a == "--fit") {
      try {
        options.fit = read_fit_option(value());
      } catch (const std::invalid_argument& e) {
        throw BadInput(e.what());
      }
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      // One line, as every argument error of this command: the usage is one --help away.
      throw BadInput("unknown option " + a + " (usage: tresk trace --help)");
    } else if (options.image.empty()) {
      options.image = a;
    } else {
      throw BadInput("more than one image given: '" + a + "'");
    }
  }
  if (options.image.empty()) throw BadInput("no image given");
  return options;
}

// A --set value is JSON when it parses as JSON (numbers, true, null, quoted text), otherwise
// the plain text itself (so --set output_style=stroke works unquoted).
common::Json set_value(const std::string& text) {
  try {
    return common::parse_json_text(text);
  } catch (const std::exception&) {
    return common::Json(text);
  }
}

image_trace::TraceSettings build_settings(const TraceOptions& options) {
  common::Json map = common::Json::object();
  if (!options.settings_file.empty()) {
    try {
      map = common::parse_json_text(common::read_file_bytes(options.settings_file));
    } catch (const std::exception& e) {
      throw BadInput("cannot read settings file '" + options.settings_file + "': " + e.what());
    }
    if (!map.is_object())
      throw BadInput("settings file '" + options.settings_file + "' does not hold a JSON object");
  }
  for (const auto& [name, text] : options.sets) map[name] = set_value(text);
  try {
    return image_trace::TraceSettings::from_dict(map);
  } catch (const std::invalid_argument& e) {
    throw BadInput(std::string("invalid settings: ") + e.what());
  }
}

}  // namespace

int run_trace_command(const Arguments& args) {
  try {
    TraceOptions options = parse_options(args);
    image_trace::TraceSettings settings = build_settings(options);
    image_trace::ModeTraceOptions trace_options;
    trace_options.preprocess = options.preprocess;
    trace_options.fit = options.fit;
    trace_options.with_metrics = !options.metrics_out.empty();
    // Nothing is written for a scale that takes the drawing's sizes out of the range of numbers.
    trace_options.check_scale = true;
    image_trace::ModeTrace result;
    common::Json record;  // null unless asked for: a large trace's record is costly to build
    common::Json metrics;
    try {
      result = image_trace::trace_in_mode(options.image, settings, trace_options);
      if (!options.json_out.empty()) record = result.result_to_dict();
      metrics = result.metrics_to_dict();
    } catch (const std::runtime_error& e) {
      throw BadInput(e.what());
    } catch (const std::invalid_argument& e) {
      throw BadInput(std::string("invalid settings: ") + e.what());
    }
    // Every text is built before anything is written.
    std::string json_text;
    if (!options.json_out.empty()) json_text = common::dump_json_file_text(record);
    std::string metrics_text;
    if (!options.metrics_out.empty()) metrics_text = common::dump_json_file_text(metrics);
    const std::string& svg = result.svg();
    if (options.svg_out.empty()) {
      std::fwrite(svg.data(), 1, svg.size(), stdout);
      std::fputc('\n', stdout);
    } else {
      common::write_file_atomic(options.svg_out, svg);
    }
    if (!options.json_out.empty()) common::write_file_atomic(options.json_out, json_text);
    if (!options.metrics_out.empty()) {
      std::filesystem::path metrics_path(options.metrics_out);
      if (metrics_path.has_parent_path())
        std::filesystem::create_directories(metrics_path.parent_path());
      common::write_file_atomic(metrics_path, metrics_text);
    }
    return 0;
  } catch (const BadInput& e) {
    std::fprintf(stderr, "tresk trace: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk trace: failed: %s\n", e.what());
    return 1;
  }
}

}  // namespace quorlin::tools
