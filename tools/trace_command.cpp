// `tresk trace`: traces one image with settings from a file and/or --set pairs and writes the
// SVG (stdout without -o) and optionally the result record and the trace metrics as JSON.
// `--preprocess FILE_OR_JSON` flattens the lighting and/or picks the threshold before the
// trace; the record then ends with what was applied.  Bad settings or an unreadable image give a one-line message and exit status 2, and no
// file is written.
#include "tools/commands.h"

#include "common/file_io.h"
#include "common/json_text.h"
#include "image_trace/engine.h"
#include "image_trace/engine_centerline.h"
#include "image_trace/engine_color.h"
#include "image_trace/metrics.h"
#include "tools/preprocess_option.h"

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
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      throw BadInput("unknown option " + a);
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

struct TraceOutput {
  std::string svg;
  common::Json record;   // null unless asked for: a large trace's record is costly to build
  common::Json metrics;  // null unless asked for
};

common::Json metrics_of(const std::string& image, const image_trace::TraceResult& result) {
  return image_trace::compute_metrics(image, result).to_dict();
}
common::Json metrics_of(const std::string& image, const image_trace::ColorTraceResult& result) {
  return image_trace::compute_color_metrics(image, result).to_dict();
}
common::Json metrics_of(const std::string& image,
                        const image_trace::TraceCenterlineResult& result) {
  return image_trace::compute_centerline_metrics(image, result).to_dict();
}

// Nothing is written for a scale that takes the drawing's sizes out of the range of numbers.
template <class Result>
TraceOutput output_of(Result result, const std::string& image,
                      const image_trace::TraceSettings& settings, bool with_record,
                      bool with_metrics) {
  image_trace::check_scale_fits(settings, result.image_width_px, result.image_height_px);
  common::Json record = with_record ? common::Json(result.to_dict()) : common::Json();
  common::Json metrics = with_metrics ? metrics_of(image, result) : common::Json();
  return {std::move(result.svg), std::move(record), std::move(metrics)};
}

// The mode is chosen from the settings as the service chooses it.
TraceOutput trace_in_chosen_mode(const std::string& image,
                                 const image_trace::TraceSettings& settings,
                                 const std::optional<image_trace::PreprocessSettings>& preprocess,
                                 bool with_record, bool with_metrics) {
  const image_trace::TracePipeline mode = image_trace::chosen_trace_mode(settings);
  if (mode == image_trace::TracePipeline::centerline) {
    return output_of(image_trace::trace_image_centerline(image, settings, preprocess), image,
                     settings, with_record, with_metrics);
  }
  if (mode == image_trace::TracePipeline::color) {
    return output_of(image_trace::trace_image_color(image, settings, preprocess), image,
                     settings, with_record, with_metrics);
  }
  return output_of(image_trace::trace_image(image, settings, preprocess), image, settings,
                   with_record, with_metrics);
}

}  // namespace

int run_trace_command(const Arguments& args) {
  try {
    TraceOptions options = parse_options(args);
    image_trace::TraceSettings settings = build_settings(options);
    TraceOutput result;
    try {
      result = trace_in_chosen_mode(options.image, settings, options.preprocess,
                                    !options.json_out.empty(), !options.metrics_out.empty());
    } catch (const std::runtime_error& e) {
      throw BadInput(e.what());
    } catch (const std::invalid_argument& e) {
      throw BadInput(std::string("invalid settings: ") + e.what());
    }
    // Every text is built before anything is written.
    std::string json_text;
    if (!options.json_out.empty()) json_text = common::dump_json_file_text(result.record);
    std::string metrics_text;
    if (!options.metrics_out.empty()) metrics_text = common::dump_json_file_text(result.metrics);
    if (options.svg_out.empty()) {
      std::fwrite(result.svg.data(), 1, result.svg.size(), stdout);
      std::fputc('\n', stdout);
    } else {
      common::write_file_atomic(options.svg_out, result.svg);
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
