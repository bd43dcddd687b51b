// Path data as its readings take it: the shared reader by SVG's grammar (each segment
// starting where the one before ended), the importer's sampler and the analyser's sub-path
// reader, plus the importer's number list.
#include "backend/svg/svg_import.h"
#include "backend/svg/svg_numbers.h"
#include "common/svg_path_data.h"
#include "fuzz/fuzz_support.h"
#include "image_trace/svg_analysis.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view d(reinterpret_cast<const char*>(data), size);
  const quorlin::common::PathData read = quorlin::common::read_path_data(d);
  // Sums may overflow and then cancel, and NaN equals nothing.
  const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  for (std::size_t i = 1; i < read.segments.size(); ++i) {
    const quorlin::common::Vec2 from = read.segments[i].from, to = read.segments[i - 1].to;
    quorlin::fuzz::require(same(from.x, to.x) && same(from.y, to.y),
                           "a segment starts where the previous one ended");
  }
  quorlin::fuzz::require(read.end != quorlin::common::PathDataEnd::reading,
                         "reading the whole data gives why it ended");
  quorlin::fuzz::require(read.end_offset <= d.size(), "reading ends at an offset within the data");
  quorlin::backend::approximate_svg_path(d, 4);
  quorlin::backend::svg_num_list(d);
  try {
    quorlin::image_trace::parse_path_d(d);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
