// Binary image: one global threshold over 8-bit luminance, and the mask back as an image.
#include "image_trace/binarize.h"

#include "image_trace/settings.h"

namespace quorlin::image_trace {

// Turns 8-bit luminance into a mask of 0 and 1 bytes by looking values up in a 256-entry table
// built once from the threshold and the invert setting. binarize works on a grey image already in
// memory, while binarize_file lets the decoder push rows into a sink, whose begin must size the
// mask before row writes to it. to_image goes the other way, from mask to grey picture.
GrayImage load_grayscale(const std::filesystem::path& path) { return load_gray_image(path); }

namespace {

// Foreground flag per luminance value: keeps the per-pixel loop branch-free.
struct ThresholdTable {
  std::uint8_t foreground[256];
  explicit ThresholdTable(const TraceSettings& settings) {
    // With threshold 128 and invert off, 128 maps to 1 and 129 to 0; with invert on, 128 maps to 0
    // and 129 to 1.
    for (int v = 0; v < 256; ++v) {
      bool dark = v <= settings.threshold;
      foreground[v] = (settings.invert ? !dark : dark) ? 1 : 0;
    }
  }
};

// Thresholds rows as the decoder delivers them, so no grey copy of the image is kept.
class BinarizingSink final : public ImageRowSink {
 public:
  explicit BinarizingSink(const TraceSettings& settings) : table_(settings) {}
  BinaryImage mask;

  void begin(int width, int height) override {
    mask.width = width;
    mask.height = height;
    detail::resize_large(mask.pixels, static_cast<std::size_t>(width) * height);
  }
  void row(int y, const std::uint8_t* s, int channels) override {
    std::uint8_t* out = mask.pixels.data() + static_cast<std::size_t>(y) * mask.width;
    if (channels == 1) {
      for (int x = 0; x < mask.width; ++x) out[x] = table_.foreground[s[x]];
    } else {
      for (int x = 0; x < mask.width; ++x, s += 3)
        out[x] = table_.foreground[luma_601(s[0], s[1], s[2])];
    }
  }
  // A whole decoded image is thresholded where it lies and becomes the mask, so no second
  // image-sized buffer is touched; each mask byte lands at or before the samples it reads.
  bool adopt(int width, int height, int channels, std::vector<std::uint8_t>& pixels) override {
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::uint8_t* p = pixels.data();
    if (channels == 1) {
      for (std::size_t i = 0; i < n; ++i) p[i] = table_.foreground[p[i]];
    } else {
      for (std::size_t i = 0; i < n; ++i)
        p[i] = table_.foreground[luma_601(p[3 * i], p[3 * i + 1], p[3 * i + 2])];
    }
    pixels.resize(n);
    mask.width = width;
    mask.height = height;
    mask.pixels.swap(pixels);
    return true;
  }

 private:
  ThresholdTable table_;
};

}  // namespace

BinaryImage binarize(const GrayImage& grey, const TraceSettings& settings) {
  ThresholdTable table(settings);
  BinaryImage out;
  out.width = grey.width;
  out.height = grey.height;
  detail::resize_large(out.pixels, grey.pixels.size());
  const std::uint8_t* src = grey.pixels.data();
  std::uint8_t* dst = out.pixels.data();
  for (std::size_t i = 0, n = grey.pixels.size(); i < n; ++i) dst[i] = table.foreground[src[i]];
  return out;
}

BinaryImage binarize_file(const std::filesystem::path& path, const TraceSettings& settings) {
  BinarizingSink sink(settings);
  decode_image_file(path, sink);
  // A member of a local is not moved implicitly on return, so without std::move the whole pixel
  // buffer would be copied.
  return std::move(sink.mask);
}

std::string encode_png(const BinaryImage& binary) {
  return detail::encode_ink_png(binary.width, binary.height, binary.pixels.data());
}

GrayImage to_image(const BinaryImage& binary) {
  GrayImage out;
  out.width = binary.width;
  out.height = binary.height;
  out.pixels.resize(binary.pixels.size());
  for (std::size_t i = 0, n = binary.pixels.size(); i < n; ++i)
    out.pixels[i] = binary.pixels[i] ? 0 : 255;
  return out;
}

}  // namespace quorlin::image_trace
