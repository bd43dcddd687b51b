// `tresk test-grid --speeds A:B:N --powers C:D:M -o grid.tresk [--size MM] [--gap MM]
// [--mode fill|line]`: a drawing of labelled squares, N speeds from A to B across and M powers
// from C to D down, each square on its own operation layer with those settings.  Exit status 0
// on success, 2 on bad arguments (nothing written), 1 when the output can't be written.
#include "tools/command_table.h"

#include "backend/laser/test_grid.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "common/number_text.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace quorlin::tools {

namespace {

double number_of(const std::string& flag, const std::string& text) {
  char* end = nullptr;
  double value = common::parse_double(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size())
    throw std::invalid_argument(flag + " needs a number: '" + text + "'");
  return value;
}

// "A:B:N": N values from A to B.
backend::ValueRange range_of(const std::string& flag, const std::string& text) {
  std::size_t first = text.find(':'), second = text.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos ||
      text.find(':', second + 1) != std::string::npos)
    throw std::invalid_argument(flag + " needs FIRST:LAST:COUNT: '" + text + "'");
  backend::ValueRange range;
  range.first = number_of(flag, text.substr(0, first));
  range.last = number_of(flag, text.substr(first + 1, second - first - 1));
  double count = number_of(flag, text.substr(second + 1));
  if (count != std::floor(count) || count < 1 || count > backend::kTestGridMaxCount)
    throw std::invalid_argument(flag + " count must be a whole number within 1-" +
                                std::to_string(backend::kTestGridMaxCount) + ": '" + text + "'");
  range.count = static_cast<int>(count);
  return range;
}

}  // namespace

int run_test_grid_command(const Arguments& args) {
  backend::TestGridRequest request;
  std::string output;
  common::Json document;
  try {
    bool speeds = false, powers = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      auto value = [&]() -> const std::string& {
        if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
        return args[++i];
      };
      if (a == "-o") {
        output = value();
      } else if (a == "--speeds") {
        request.speeds_mm_min = range_of(a, value());
        speeds = true;
      } else if (a == "--powers") {
        request.powers_pct = range_of(a, value());
        powers = true;
      } else if (a == "--size") {
        request.square_mm = number_of(a, value());
      } else if (a == "--gap") {
        request.gap_mm = number_of(a, value());
      } else if (a == "--mode") {
        auto mode = laser_prep::parse_operation_mode(value());
        if (!mode) throw std::invalid_argument("--mode must be fill or line");
        request.mode = *mode;
      } else {
        throw std::invalid_argument("unknown argument " + a);
      }
    }
    if (!speeds || !powers) throw std::invalid_argument("--speeds and --powers are both needed");
    if (output.size() < 6 || output.substr(output.size() - 6) != ".tresk")
      throw std::invalid_argument("the output must be a .tresk file (-o grid.tresk)");
    document = backend::test_grid_document(request);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk test-grid: %s\n%s", e.what(), usage_text("test-grid").c_str());
    return 2;
  }
  try {
    common::write_file_atomic(output, common::dump_json_file_text(document));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk test-grid: %s\n", e.what());
    return 1;
  }
  std::printf("%d squares\n", request.speeds_mm_min.count * request.powers_pct.count);
  return 0;
}

}  // namespace quorlin::tools
