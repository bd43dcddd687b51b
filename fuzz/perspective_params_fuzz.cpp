// The perspective-correction "params" field: parsed, then applied to a small fixed image.
// Parameters asking for outputs above a million pixels are only parsed, so the run spends
// its time on the parameters rather than on resampling large images the size limit allows.
#include "backend/domain_errors.h"
#include "backend/trace/trace_replies.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "fuzz/fuzz_support.h"
#include "image_trace/image_io.h"
#include "image_trace/perspective.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>

using quorlin::common::Json;

namespace {

constexpr double kFuzzMaxPixels = 1 << 20;

const std::filesystem::path& source_image() {
  static const std::filesystem::path path = [] {
    quorlin::image_trace::RgbImage image;
    image.width = 8;
    image.height = 6;
    for (int i = 0; i < image.width * image.height * 3; ++i)
      image.pixels.push_back(static_cast<std::uint8_t>(i * 37));
    std::filesystem::path file = quorlin::fuzz::scratch_dir() / "source.png";
    quorlin::common::write_file_atomic(file, quorlin::image_trace::encode_png(image));
    return file;
  }();
  return path;
}

// A number or numeric text, as the parameters accept them; nullopt for anything else.
std::optional<double> loose_number(const Json& params, const char* key) {
  auto it = params.find(key);
  if (it == params.end()) return std::nullopt;
  if (it->is_number()) return it->get<double>();
  if (!it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  return std::strtod(text.c_str(), nullptr);
}

// True when either way of sizing the output could exceed the fuzz limit.
bool output_may_be_large(const quorlin::backend::PerspectiveParams& params) {
  const Json& p = params.raw;
  try {
    auto [w, h] = quorlin::image_trace::suggest_output_size(
        quorlin::image_trace::Points(params.corners.begin(), params.corners.end()));
    if (static_cast<double>(w) * static_cast<double>(h) > kFuzzMaxPixels) return true;
  } catch (const std::invalid_argument&) {
  }
  double px_per_mm = loose_number(p, "px_per_mm").value_or(10.0);
  if (px_per_mm == 0.0) px_per_mm = 10.0;
  const double w = loose_number(p, "real_width_mm").value_or(0.0) * px_per_mm;
  const double h = loose_number(p, "real_height_mm").value_or(0.0) * px_per_mm;
  return !(std::fabs(w) * std::fabs(h) <= kFuzzMaxPixels) || std::fabs(w) > kFuzzMaxPixels ||
         std::fabs(h) > kFuzzMaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = quorlin::fuzz::input_text(data, size);
  quorlin::backend::PerspectiveParams params;
  try {
    params = quorlin::backend::parse_perspective_params(text);
  } catch (const quorlin::backend::DomainError&) {
    return 0;
  }
  if (output_may_be_large(params)) return 0;
  try {
    Json reply = quorlin::backend::correct_perspective(source_image(), params);
    quorlin::common::dump_json_compact(reply);
  } catch (const quorlin::backend::DomainError&) {
  }
  return 0;
}
