// Option records given on the command line: inline JSON or a file.
#include "tools/record_option.h"

#include "common/file_io.h"

namespace quorlin::tools {

common::Json read_option_json(const std::string& text, const std::string& what) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  const bool inline_json = first != std::string::npos && text[first] == '{';
  try {
    return common::parse_json_text(inline_json ? text : common::read_file_bytes(text));
  } catch (const std::exception& e) {
    throw std::invalid_argument("cannot read " + what + " " +
                                (inline_json ? "JSON" : "file '" + text + "'") + ": " + e.what());
  }
}

}  // namespace quorlin::tools
