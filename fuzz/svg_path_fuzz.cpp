// Path data as both parsers read it: the importer's sampler and the analyser's sub-path
// reader, plus the importer's number list.
#include "backend/svg/svg_import.h"
#include "backend/svg/svg_numbers.h"
#include "fuzz/fuzz_support.h"
#include "image_trace/svg_analysis.h"

#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view d(reinterpret_cast<const char*>(data), size);
  quorlin::backend::approximate_svg_path(d, 4);
  quorlin::backend::svg_num_list(d);
  try {
    quorlin::image_trace::parse_path_d(d);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
