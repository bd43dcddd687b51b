// Opened and imported .tresk documents: JSON text in, completed document out, and the
// written text must read back as the same document.
#include "backend/document/document.h"
#include "common/json_text.h"
#include "fuzz/fuzz_support.h"

#include <stdexcept>
#include <string_view>

using quorlin::common::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Json document;
  try {
    document = quorlin::common::parse_json_text(std::string(text));
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (document.is_object()) quorlin::backend::normalize_imported_doc(document);

  const std::string file_text = quorlin::common::dump_json_file_text(document);
  const std::string compact = quorlin::common::dump_json_compact(document);
  quorlin::fuzz::require(quorlin::common::parse_json_text(file_text) == document,
                         "file text reads back as the same value");
  quorlin::fuzz::require(quorlin::common::parse_json_text(compact) == document,
                         "compact text reads back as the same value");
  return 0;
}
