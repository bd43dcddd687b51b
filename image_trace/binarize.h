// Binary image: the two-level mask every tracing mode works on, built by one global
// threshold over 8-bit luminance.
#pragma once

#include "image_trace/image_io.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorlin::image_trace {

struct TraceSettings;

// One value per pixel, row-major, top row first: 1 foreground, 0 background.  Everything
// outside the image reads as background.
struct BinaryImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height values, each 0 or 1

  int get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[static_cast<std::size_t>(y) * width + x];
  }

  friend bool operator==(const BinaryImage&, const BinaryImage&) = default;
};

// PNG bytes of the mask as the user sees it: foreground black on white, as 1-bit grey
// (decodes to the same pixels as to_image).
std::string encode_png(const BinaryImage& binary);

// The image file as 8-bit luminance (see load_gray_image for formats and conversion).
GrayImage load_grayscale(const std::filesystem::path& path);

// Foreground where v <= threshold (invert false) or v > threshold (invert true).
BinaryImage binarize(const GrayImage& grey, const TraceSettings& settings);

BinaryImage binarize_file(const std::filesystem::path& path, const TraceSettings& settings);

// Foreground black (0), background white (255).
GrayImage to_image(const BinaryImage& binary);

}  // namespace quorlin::image_trace
