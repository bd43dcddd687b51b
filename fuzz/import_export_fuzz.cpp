// Import then export: any SVG or DXF bytes either fail to import with a message, or give a
// document whose SVG and DXF exports are written and read back by the importers.  Text that
// starts with "<" is read as SVG (in both geometries), anything else as DXF.
#include "backend/dxf/dxf_export.h"
#include "backend/dxf/dxf_import.h"
#include "backend/output/output_prep.h"
#include "backend/svg/svg_export.h"
#include "backend/svg/svg_import.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "fuzz/fuzz_support.h"

#include <stdexcept>
#include <vector>

namespace {

using quorlin::backend::SvgGeometry;
using quorlin::common::Json;

bool looks_like_svg(const std::string& bytes) {
  for (const char c : bytes) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '<' || c == '\xEF';  // a byte-order mark comes before the first tag
  }
  return false;
}

void export_and_read_back(const Json& document) {
  Json prepared;
  try {
    prepared = quorlin::backend::prepare_output_document(document, Json());
  } catch (const std::runtime_error&) {
    quorlin::fuzz::require(false, "an imported document is always exportable");
  }
  const std::string svg = quorlin::backend::build_svg(prepared);
  for (const SvgGeometry geometry : {SvgGeometry::user_units, SvgGeometry::exact}) {
    try {
      quorlin::backend::import_svg_document(svg, "export.svg", geometry);
    } catch (const std::runtime_error&) {
      quorlin::fuzz::require(false, "the SVG export reads back");
    }
  }
  const auto dxf_path = quorlin::fuzz::scratch_dir() / "export.dxf";
  try {
    quorlin::backend::build_dxf(prepared, dxf_path);
  } catch (const std::runtime_error&) {
    return;  // a refusal with a message (numbers no DXF reader takes) is allowed
  }
  const std::string dxf = quorlin::common::read_file_bytes(dxf_path);
  try {
    quorlin::backend::import_dxf_document(dxf, "export.dxf", quorlin::fuzz::scratch_dir());
  } catch (const std::runtime_error&) {
    quorlin::fuzz::require(false, "the DXF export reads back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = quorlin::fuzz::input_text(data, size);
  std::vector<Json> documents;
  try {
    if (looks_like_svg(bytes)) {
      for (const SvgGeometry geometry : {SvgGeometry::user_units, SvgGeometry::exact})
        documents.push_back(
            quorlin::backend::import_svg_document(bytes, "fuzz.svg", geometry).document);
    } else {
      documents.push_back(
          quorlin::backend::import_dxf_document(bytes, "fuzz.dxf", quorlin::fuzz::scratch_dir())
              .document);
    }
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (const Json& document : documents) {
    quorlin::fuzz::require(document.is_object(), "the import gives a document object");
    export_and_read_back(document);
  }
  return 0;
}
