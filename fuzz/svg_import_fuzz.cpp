// SVG import: any bytes either fail with the XML parser's message or give a document that
// the service can send as a reply.
#include "backend/svg/svg_import.h"
#include "common/json_text.h"
#include "fuzz/fuzz_support.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorlin::backend::ImportResult result;
  try {
    result =
        quorlin::backend::import_svg_document(quorlin::fuzz::input_text(data, size), "fuzz.svg");
  } catch (const std::runtime_error&) {
    return 0;
  }
  quorlin::fuzz::require(result.document.is_object(), "the import gives a document object");
  quorlin::common::dump_json_compact(result.document);
  return 0;
}
