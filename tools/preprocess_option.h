// The `--preprocess FILE_OR_JSON` option of `tresk trace` and `tresk batch`: preprocessing
// options given inline as a JSON object or as the path of a file holding one.
#pragma once

#include "image_trace/preprocess.h"

#include <string>

namespace quorlin::tools {

// Text starting with "{" (after white space) is the JSON object itself, anything else names
// a file.  Throws std::invalid_argument with a one-line message for unreadable files, bad
// JSON and invalid options.
image_trace::PreprocessSettings read_preprocess_option(const std::string& text);

}  // namespace quorlin::tools
