// DXF import through both readers (dxflib and the pair-code reader) and the choice between
// them: any bytes either fail with a message or give a document the service can send.
#include "backend/dxf_import.h"
#include "common/json_text.h"
#include "fuzz/fuzz_support.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = quorlin::fuzz::input_text(data, size);

  // The pair-code reader never fails, whatever the pairs.
  quorlin::backend::ImportResult minimal =
      quorlin::backend::import_dxf_document_minimal(bytes, "fuzz.dxf");
  quorlin::common::dump_json_compact(minimal.document);

  quorlin::backend::ImportResult result;
  try {
    result = quorlin::backend::import_dxf_document(bytes, "fuzz.dxf", quorlin::fuzz::scratch_dir());
  } catch (const std::runtime_error&) {
    return 0;
  }
  quorlin::fuzz::require(result.document.is_object(), "the import gives a document object");
  quorlin::common::dump_json_compact(result.document);
  return 0;
}
