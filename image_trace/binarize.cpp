// Binary image: one global threshold over 8-bit luminance, and the mask back as an image.
#include "image_trace/binarize.h"

#include "image_trace/settings.h"

namespace quorlin::image_trace {

GrayImage load_grayscale(const std::filesystem::path& path) { return load_gray_image(path); }

BinaryImage binarize(const GrayImage& grey, const TraceSettings& settings) {
  BinaryImage out;
  out.width = grey.width;
  out.height = grey.height;
  out.pixels.resize(grey.pixels.size());
  // A lookup table keeps the per-pixel loop branch-free.
  std::uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    bool dark = v <= settings.threshold;
    table[v] = (settings.invert ? !dark : dark) ? 1 : 0;
  }
  const std::uint8_t* src = grey.pixels.data();
  std::uint8_t* dst = out.pixels.data();
  for (std::size_t i = 0, n = grey.pixels.size(); i < n; ++i) dst[i] = table[src[i]];
  return out;
}

BinaryImage binarize_file(const std::filesystem::path& path, const TraceSettings& settings) {
  return binarize(load_grayscale(path), settings);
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
