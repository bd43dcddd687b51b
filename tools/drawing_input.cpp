// Drawing files as the commands read them: .tresk parsed and completed, SVG and DXF imported.
#include "tools/drawing_input.h"

#include "backend/document/document.h"
#include "backend/dxf/dxf_import.h"
#include "backend/dxf/dxf_y_mirror.h"
#include "backend/svg/svg_import.h"
#include "common/ascii_case.h"
#include "common/file_io.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace quorlin::tools {

namespace fs = std::filesystem;

DrawingFormat drawing_format(const std::string& path) {
  const std::string ext = common::ascii_lower(fs::path(path).extension().string());
  if (ext == ".dxf") return DrawingFormat::dxf;
  if (ext == ".svg") return DrawingFormat::svg;
  if (ext == ".tresk") return DrawingFormat::tresk;
  throw std::invalid_argument("'" + path + "' must end in .dxf, .svg or .tresk");
}

DrawingInput read_drawing(const std::string& path) {
  std::string bytes = common::read_file_bytes(path);
  std::string name = fs::path(path).filename().string();
  DrawingInput out;
  switch (drawing_format(path)) {
    case DrawingFormat::tresk: {
      std::string_view text = bytes;
      if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
      out.document = common::parse_json_text(std::string(text));
      if (!out.document.is_object()) throw std::runtime_error("the document is not a JSON object");
      backend::normalize_imported_doc(out.document);
      break;
    }
    case DrawingFormat::svg:
      out.document = backend::import_svg_document(bytes, name).document;
      break;
    case DrawingFormat::dxf: {
      // The library reader keeps a copy of the file it reads; it goes to a scratch folder.
      std::string pattern = (fs::temp_directory_path() / "tresk-prep-XXXXXX").string();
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
      out.dxf_mirror_sum = backend::dxf_y_mirror_sum(out.document);
      break;
    }
  }
  return out;
}

}  // namespace quorlin::tools
