// Trace settings from a request's "settings" field or a saved settings file: accepted
// settings must survive their own JSON form unchanged.
#include "backend/domain_errors.h"
#include "backend/trace/trace_replies.h"
#include "common/json_text.h"
#include "fuzz/fuzz_support.h"
#include "image_trace/settings.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

using quorlin::common::Json;
using quorlin::image_trace::TraceSettings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = quorlin::fuzz::input_text(data, size);
  TraceSettings settings;
  try {
    settings = quorlin::backend::parse_trace_settings(text);
  } catch (const quorlin::backend::DomainError&) {
    return 0;
  }
  const std::string saved = quorlin::common::dump_json_file_text(settings.to_dict());
  quorlin::fuzz::require(quorlin::backend::parse_trace_settings(saved) == settings,
                         "settings survive their JSON form");

  // The same object as overrides of a named profile.
  const Json overrides = quorlin::common::parse_json_text(text.empty() ? "{}" : text);
  try {
    TraceSettings profiled = quorlin::image_trace::settings_from_profile("standard", overrides);
    profiled.validate();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
