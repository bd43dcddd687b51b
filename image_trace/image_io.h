// Image I/O: decoding PNG, JPEG, TIFF (codec libraries), BMP and PNM (stb_image) into 8-bit
// grey or 8-bit RGB, and PNG encoding.  One decoder serves both conversions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorlin::image_trace {

// 8-bit luminance, row-major, top row first.
struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height values

  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// 8-bit RGB, row-major, three bytes per pixel (r, g, b).
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3 values
};

// Receives a decoded image: its size once, then every row top to bottom as 8-bit samples
// with 1 (grey) or 3 (RGB) channels.  Lets a caller convert rows as they arrive instead of
// holding a whole intermediate image.
class ImageRowSink {
 public:
  virtual ~ImageRowSink() = default;
  virtual void begin(int width, int height) = 0;
  virtual void row(int y, const std::uint8_t* samples, int channels) = 0;
  // Offered instead of begin and rows by decoders that hold the whole image already: a sink
  // that stores exactly `channels` samples per pixel takes `pixels` (width * height *
  // channels values) and returns true; false leaves them, and the rows follow one by one.
  virtual bool adopt(int /*width*/, int /*height*/, int /*channels*/,
                     std::vector<std::uint8_t>& /*pixels*/) {
    return false;
  }
};

// Decodes the first image of the file into the sink; same formats and failures as
// load_gray_image.
void decode_image_file(const std::filesystem::path& path, ImageRowSink& sink);

namespace detail {

// Resizes a vector of a trivial type to n zero values, asking the kernel for huge pages when
// the block is large: first touches of fresh memory dominate the cost of whole-image
// buffers otherwise.
template <typename T>
void resize_large(std::vector<T>& v, std::size_t n);

void advise_huge_pages(void* data, std::size_t bytes);

// Room for n values, on huge pages when the block is large, without writing any of them: a
// vector that is filled by push_back touches only the pages it fills.
template <typename T>
void reserve_large(std::vector<T>& v, std::size_t n);

// PNG bytes of a two-level mask (non-zero = ink, drawn black) as 1-bit grey.
std::string encode_ink_png(int width, int height, const std::uint8_t* ink);

template <typename T>
void resize_large(std::vector<T>& v, std::size_t n) {
  if (v.capacity() < n) {
    std::vector<T>().swap(v);
    v.reserve(n);
    advise_huge_pages(v.data(), n * sizeof(T));
  }
  v.resize(n);
}

template <typename T>
void reserve_large(std::vector<T>& v, std::size_t n) {
  if (v.capacity() >= n) return;
  std::vector<T>().swap(v);
  v.reserve(n);
  advise_huge_pages(v.data(), n * sizeof(T));
}

}  // namespace detail

// Images larger than this are refused before their pixels are allocated.
inline constexpr std::int64_t kMaxImagePixels = 200'000'000;

// Decodes the first image of the file.  Colour pixels become round(0.299 R + 0.587 G +
// 0.114 B); alpha is ignored (a transparent pixel counts by its stored colour); 16-bit
// samples are scaled to 8 bits; palettes are expanded; orientation metadata is not applied.
// Throws std::runtime_error naming the file when it can't be read or decoded, is empty, or
// has more than kMaxImagePixels pixels.
GrayImage load_gray_image(const std::filesystem::path& path);

// The same decoder to 8-bit RGB: grey becomes three equal channels, alpha is dropped
// without compositing.
RgbImage load_rgb_image(const std::filesystem::path& path);

// The same decoders on bytes in memory (name is used in messages only).
GrayImage decode_gray_image(const std::string& bytes, const std::string& name);
RgbImage decode_rgb_image(const std::string& bytes, const std::string& name);

// PNG file bytes of the image (8-bit grey or 8-bit RGB, no alpha; a grey image that is only
// black and white is written as 1-bit grey, which decodes to the same pixels).
std::string encode_png(const GrayImage& image);
std::string encode_png(const RgbImage& image);

// round(0.299 R + 0.587 G + 0.114 B) in exact integer arithmetic, exact halves rounded up
// (0.114 * 250 = 28.5 gives 29), so no floating-point noise decides a tie.
inline std::uint8_t luma_601(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

}  // namespace quorlin::image_trace
