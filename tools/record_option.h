// Options of `tresk trace` and `tresk batch` that take an option record, given inline as a
// JSON object or as the path of a file holding one: `--preprocess FILE_OR_JSON` and
// `--fit FILE_OR_JSON`.
#pragma once

#include "common/json_text.h"
#include "image_trace/fit_options.h"
#include "image_trace/preprocess.h"

#include <stdexcept>
#include <string>

namespace quorlin::tools {

// The JSON of the option's text: text starting with "{" (after white space) is the object
// itself, anything else names a file.  Throws std::invalid_argument "cannot read <what>
// JSON|file '<path>': ..." for unreadable files and bad JSON.
common::Json read_option_json(const std::string& text, const std::string& what);

// The record read from the option's text by Record::from_dict; invalid options throw
// std::invalid_argument "invalid <what>: ...".
template <typename Record>
Record read_record_option(const std::string& text, const std::string& what) {
  const common::Json map = read_option_json(text, what);
  try {
    return Record::from_dict(map);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument("invalid " + what + ": " + e.what());
  }
}

inline image_trace::PreprocessSettings read_preprocess_option(const std::string& text) {
  return read_record_option<image_trace::PreprocessSettings>(text, "preprocess");
}

inline image_trace::FitOptions read_fit_option(const std::string& text) {
  return read_record_option<image_trace::FitOptions>(text, "fit");
}

}  // namespace quorlin::tools
