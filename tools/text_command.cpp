// `tresk text STRING [--font NAME] --size MM [--strokes] [--align left|center|right]
// -o OUT.svg|.dxf|.tresk [--report REPORT.json]`: a text as outlines (or single-line strokes) in
// a drawing file, its first baseline starting (or centred, or ending) at (0, MM).  Without --font:
// the default stroke fonts with --strokes, else the system's sans-serif with its CJK fallback.  The
// report holds `missing`, `font_used`, `outline_fallback` and `length_mm`.  Exit status 0 on
// success, 2 on bad arguments or a text that can't be drawn (nothing written), 1 when the output
// can't be written.
#include "tools/command_table.h"

#include "backend/document/document.h"
#include "backend/domain_errors.h"
#include "backend/dxf/dxf_export.h"
#include "backend/output/output_prep.h"
#include "backend/svg/svg_export.h"
#include "backend/text/text_entities.h"
#include "common/ascii_case.h"
#include "common/file_io.h"
#include "common/json_text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorlin::tools {

namespace {

namespace fs = std::filesystem;
using common::Json;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TextArguments {
  Json request = Json::object();
  std::string output;
  std::optional<std::string> report;
};

TextArguments parse(const Arguments& args) {
  TextArguments parsed;
  std::optional<std::string> text, size;
  parsed.request["mode"] = "outlines";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--font") {
      parsed.request["font"] = value();
    } else if (a == "--size") {
      size = value();
    } else if (a == "--strokes") {
      parsed.request["mode"] = "strokes";
    } else if (a == "--align") {
      parsed.request["align"] = value();
    } else if (a == "-o") {
      parsed.output = value();
    } else if (a == "--report") {
      parsed.report = value();
    } else if (!text && (a.empty() || a[0] != '-')) {
      text = a;
    } else {
      throw UsageError("unknown argument '" + a + "'");
    }
  }
  if (!text) throw UsageError("text: STRING is missing");
  if (!size) throw UsageError("size: --size MM is missing");
  if (parsed.output.empty()) throw UsageError("-o OUT is missing");
  const std::string ext = common::ascii_lower(fs::path(parsed.output).extension().string());
  if (ext != ".svg" && ext != ".dxf" && ext != ".tresk") {
    throw UsageError("'" + parsed.output + "' must end in .svg, .dxf or .tresk");
  }
  char* end = nullptr;
  const double mm = std::strtod(size->c_str(), &end);
  if (size->empty() || end != size->c_str() + size->size()) {
    throw UsageError("size: --size needs a number of millimetres: '" + *size + "'");
  }
  parsed.request["text"] = *text;
  parsed.request["size_mm"] = mm;
  return parsed;
}

void write_drawing(const Json& entities, const std::string& path) {
  Json document = backend::make_import_doc(fs::path(path).filename().string());
  for (Json e : entities) {
    e["layer"] = "layer_01";
    document["entities"].push_back(std::move(e));
  }
  const std::string ext = common::ascii_lower(fs::path(path).extension().string());
  if (ext == ".tresk") {
    common::write_file_atomic(path, common::dump_json_file_text(document));
  } else if (ext == ".svg") {
    common::write_file_atomic(
        path, backend::build_svg(backend::prepare_output_document(document, Json())));
  } else {
    // CAD programs read DXF with y upwards: mirrored as the editor's DXF export does by default,
    // and the arcs kept as arcs.
    backend::build_dxf(backend::prepare_output_document(document, Json()), path,
                       backend::DxfExportOptions{.y_up = true, .native_curves = true});
  }
}

}  // namespace

int run_text_command(const Arguments& args) {
  TextArguments parsed;
  Json reply;
  try {
    parsed = parse(args);
    reply = backend::text_outline_reply(parsed.request);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tresk text: %s\n%s", e.what(), usage_text("text").c_str());
    return 2;
  } catch (const backend::DomainError& e) {
    std::fprintf(stderr, "tresk text: %s\n", e.what());
    return 2;
  }
  try {
    write_drawing(reply["entities"], parsed.output);
    if (parsed.report) {
      Json report = Json::object();
      for (const char* key : {"missing", "font_used", "outline_fallback", "length_mm"})
        report[key] = reply[key];
      common::write_file_atomic(*parsed.report, common::dump_json_file_text(report) + "\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk text: %s\n", e.what());
    return 1;
  }
  std::printf("%zu paths, %.1f mm; missing %zu characters\n", reply["entities"].size(),
              reply["length_mm"].get<double>(), reply["missing"].size());
  return 0;
}

}  // namespace quorlin::tools
