// DXF import through both readers (dxflib and the pair-code reader) and the choice between
// them, all in memory: any bytes either fail with a message or give a document the service can
// send, and that document exports as DXF (both y directions) or fails with a value error.
#include "backend/dxf/dxf_export.h"
#include "backend/dxf/dxf_import.h"
#include "common/json_text.h"
#include "fuzz/fuzz_support.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = quorlin::fuzz::input_text(data, size);

  // The pair-code reader fails only past the import bounds, whatever the pairs.
  try {
    quorlin::backend::ImportResult minimal =
        quorlin::backend::import_dxf_document_minimal(bytes, "fuzz.dxf");
    quorlin::common::dump_json_compact(minimal.document);
  } catch (const quorlin::backend::DxfTooLargeError&) {
  }

  quorlin::backend::ImportResult result;
  try {
    result = quorlin::backend::import_dxf_bytes(bytes, "fuzz.dxf");
  } catch (const std::runtime_error&) {
    return 0;
  }
  quorlin::fuzz::require(result.document.is_object(), "the import gives a document object");
  quorlin::common::dump_json_compact(result.document);
  for (bool y_up : {false, true}) {
    try {
      const std::string dxf = quorlin::backend::dxf_file_text(result.document, {.y_up = y_up});
      quorlin::fuzz::require(dxf.size() >= 8 && dxf.compare(dxf.size() - 8, 8, "  0\nEOF\n") == 0,
                             "the export ends with the EOF mark");
    } catch (const quorlin::backend::DxfValueError&) {
    }
  }
  return 0;
}
