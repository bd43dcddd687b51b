// SVG analysis and laser readiness of any text (the metrics read back user files too).
#include "fuzz/fuzz_support.h"
#include "image_trace/laser_check.h"
#include "image_trace/svg_analysis.h"

#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The view borrows the fuzzer's buffer and carries its length, so zero bytes inside the input
  // stay part of the text.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quorlin::image_trace::SvgMetrics metrics;
  try {
    metrics = quorlin::image_trace::analyze_svg_text(text);
  } catch (const std::invalid_argument&) {
    // Only this exception type counts as refused input; another type escapes and ends the run as a
    // finding.
    return 0;
  }
  quorlin::fuzz::require(metrics.closed_path_count + metrics.open_path_count == metrics.path_count,
                         "every path is closed or open");
  quorlin::fuzz::require(
      metrics.subpaths_by_path.size() == static_cast<std::size_t>(metrics.path_count),
      "one sub-path list per path");
  // Called outside the try, so even std::invalid_argument fails the run here.
  quorlin::image_trace::check_laser_readiness(metrics, text);
  return 0;
}
