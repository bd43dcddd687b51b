// Reading and writing the drawing files of the `tresk` commands.
#include "tools/drawing_files.h"

#include "backend/document/document.h"
#include "backend/dxf/dxf_export.h"
#include "backend/dxf/dxf_import.h"
#include "backend/output/output_prep.h"
#include "backend/svg/svg_export.h"
#include "backend/svg/svg_import.h"
#include "common/ascii_case.h"
#include "common/file_io.h"

#include <unistd.h>
#include <filesystem>
#include <stdexcept>

namespace quorlin::tools {

namespace fs = std::filesystem;

// The last extension decides, in upper or lower case: "a.SVG" is svg, "a.dxf.bak" throws. The
// argument parsers call this just for the throw, so that a wrong name ends as an argument error
// before the drawing is read.
Format format_of(const std::string& path) {
  const std::string ext = common::ascii_lower(fs::path(path).extension().string());
  if (ext == ".dxf") return Format::dxf;
  if (ext == ".svg") return Format::svg;
  if (ext == ".tresk") return Format::tresk;
  throw std::invalid_argument("'" + path + "' must end in .dxf, .svg or .tresk");
}

ReadDocument read_document(const std::string& path, const SvgReading& svg) {
  std::string bytes = common::read_file_bytes(path);
  std::string name = fs::path(path).filename().string();
  ReadDocument out;
  switch (format_of(path)) {
    case Format::tresk: {
      std::string_view text = bytes;
      // A UTF-8 byte order mark is dropped first, as it is no part of the JSON.
      if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
      out.document = common::parse_json_text(std::string(text));
      if (!out.document.is_object()) throw std::runtime_error("the document is not a JSON object");
      backend::normalize_imported_doc(out.document);
      break;
    }
    case Format::svg:
      out.document = backend::import_svg_document(bytes, name, svg.geometry, svg.curves).document;
      break;
    case Format::dxf: {
      // The library reader keeps a copy of the file it reads; it goes to a scratch folder.
      std::string pattern = (fs::temp_directory_path() / "tresk-drawing-XXXXXX").string();
      // mkdtemp overwrites the X's with the name of the folder it made, so scratch must be taken
      // from pattern after this call.
      if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
      fs::path scratch = pattern;
      try {
        // Arcs stay arcs, so that they leave for the laser as arcs.
        backend::DxfImportOptions options;
        options.keep_arcs = true;
        out.document = backend::import_dxf_document(bytes, name, scratch, options).document;
      } catch (...) {
        fs::remove_all(scratch);
        throw;
      }
      fs::remove_all(scratch);
      // Taken from the document as imported, before a command moves its shapes.
      out.dxf_mirror_sum = backend::dxf_y_mirror_sum(out.document);
      break;
    }
  }
  return out;
}

// The document comes by value because the DXF case mirrors it in place. Of input just
// dxf_mirror_sum is read, so input.document may already be moved away, as run_prep_command does.
void write_document(const std::string& path, Json document, const ReadDocument& input) {
  switch (format_of(path)) {
    case Format::tresk:
      common::write_file_atomic(path, common::dump_json_file_text(document));
      break;
    case Format::svg:
      common::write_file_atomic(
          path, backend::build_svg(backend::prepare_output_document(document, Json())));
      break;
    case Format::dxf:
      // Empty unless the input was a DXF. The same sum undoes the mirror: with sum 100, y 30
      // became 70 and 70 goes back to 30.
      if (input.dxf_mirror_sum) backend::mirror_document_y(document, *input.dxf_mirror_sum);
      backend::build_dxf(backend::prepare_output_document(document, Json()), path);
      break;
  }
}

}  // namespace quorlin::tools
