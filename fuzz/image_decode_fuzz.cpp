// Image decoding (PNG, JPEG, TIFF, BMP, PNM) as uploads reach it: bytes in a file, read to
// luminance and to RGB.  Images above a few million pixels are only decoded up to their
// header, so the run spends its time on headers and pixel data rather than on large
// allocations the size limit already allows.
#include "common/file_io.h"
#include "fuzz/fuzz_support.h"
#include "image_trace/binarize.h"
#include "image_trace/image_io.h"

#include <stdexcept>

namespace {

constexpr long long kFuzzMaxPixels = 1LL << 22;

struct TooLarge {};

// Checks the reported size and every row against it.
class CheckingSink : public quorlin::image_trace::ImageRowSink {
 public:
  int width = 0;
  int height = 0;
  int rows = 0;

  void begin(int w, int h) override {
    quorlin::fuzz::require(w > 0 && h > 0, "a decoded image has pixels");
    width = w;
    height = h;
    if (static_cast<long long>(w) * h > kFuzzMaxPixels) throw TooLarge{};
  }
  void row(int y, const std::uint8_t* samples, int channels) override {
    quorlin::fuzz::require(y == rows, "rows arrive top to bottom");
    quorlin::fuzz::require(channels == 1 || channels == 3, "rows are grey or RGB");
    volatile std::uint8_t last = samples[static_cast<std::size_t>(width) * channels - 1];
    (void)last;
    ++rows;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace it = quorlin::image_trace;
  const std::filesystem::path path = quorlin::fuzz::scratch_dir() / "upload.img";
  quorlin::common::write_file_atomic(path, quorlin::fuzz::input_text(data, size));

  CheckingSink sink;
  try {
    it::decode_image_file(path, sink);
  } catch (const TooLarge&) {
    return 0;
  } catch (const std::runtime_error&) {
    return 0;
  }
  quorlin::fuzz::require(sink.rows == sink.height, "every row is delivered");

  const it::GrayImage grey = it::load_grayscale(path);
  const it::RgbImage rgb = it::load_rgb_image(path);
  quorlin::fuzz::require(grey.width == sink.width && grey.height == sink.height &&
                             rgb.width == sink.width && rgb.height == sink.height,
                         "both conversions keep the size");
  for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
    const std::uint8_t* p = &rgb.pixels[3 * i];
    quorlin::fuzz::require(grey.pixels[i] == it::luma_601(p[0], p[1], p[2]),
                           "luminance matches the RGB decoding");
  }
  return 0;
}
