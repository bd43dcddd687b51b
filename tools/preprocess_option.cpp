// The `--preprocess FILE_OR_JSON` option: inline JSON or a file, read into the option record.
#include "tools/preprocess_option.h"

#include "common/file_io.h"
#include "common/json_text.h"

#include <stdexcept>

namespace quorlin::tools {

// Decides between inline JSON and a file by the first character that isn't white space, then sends
// both through the same parser and option reader, with an error prefix that tells unreadable input
// from invalid options.
image_trace::PreprocessSettings read_preprocess_option(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // Blank text has no first character, so npos is tested before indexing, and such text is treated
  // as a file name.
  const bool inline_json = first != std::string::npos && text[first] == '{';
  common::Json map;
  try {
    map = common::parse_json_text(inline_json ? text : common::read_file_bytes(text));
  } catch (const std::exception& e) {
    throw std::invalid_argument(std::string("cannot read preprocess ") +
                                (inline_json ? "JSON" : "file '" + text + "'") + ": " + e.what());
  }
  try {
    return image_trace::PreprocessSettings::from_dict(map);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(std::string("invalid preprocess: ") + e.what());
  }
}

}  // namespace quorlin::tools
