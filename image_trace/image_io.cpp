// Image I/O: one decoder per container format, each delivering 8-bit rows of grey (1 channel)
// or RGB (3 channels) to a sink that builds the requested image, so a colour file becomes a
// grey image row by row without a full RGB copy.  PNG, JPEG and TIFF go through their codec
// libraries (plain PNG images inflated whole by libdeflate), BMP, PGM and PPM through stb_image,
// PBM through a small reader of our own.
#include "image_trace/image_io.h"

#include "common/file_io.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <sys/mman.h>

#include <jerror.h>
#include <jpeglib.h>
#include <libdeflate.h>
#include <png.h>
#include <tiffio.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS (1 << 26)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace quorlin::image_trace {

namespace {

using RowSink = ImageRowSink;

class GraySink final : public RowSink {
 public:
  GrayImage image;
  void begin(int width, int height) override {
    image.width = width;
    image.height = height;
    detail::resize_large(image.pixels, static_cast<std::size_t>(width) * height);
  }
  void row(int y, const std::uint8_t* s, int channels) override {
    std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
    if (channels == 1) {
      std::memcpy(out, s, static_cast<std::size_t>(image.width));
      return;
    }
    for (int x = 0; x < image.width; ++x, s += 3) out[x] = luma_601(s[0], s[1], s[2]);
  }
  bool adopt(int width, int height, int channels, std::vector<std::uint8_t>& pixels) override {
    if (channels != 1) return false;
    image.width = width;
    image.height = height;
    image.pixels.swap(pixels);
    return true;
  }
};

class RgbSink final : public RowSink {
 public:
  RgbImage image;
  void begin(int width, int height) override {
    image.width = width;
    image.height = height;
    detail::resize_large(image.pixels, static_cast<std::size_t>(width) * height * 3);
  }
  void row(int y, const std::uint8_t* s, int channels) override {
    std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * image.width * 3;
    if (channels == 3) {
      std::memcpy(out, s, static_cast<std::size_t>(image.width) * 3);
      return;
    }
    for (int x = 0; x < image.width; ++x, out += 3) out[0] = out[1] = out[2] = s[x];
  }
  bool adopt(int width, int height, int channels, std::vector<std::uint8_t>& pixels) override {
    if (channels != 3) return false;
    image.width = width;
    image.height = height;
    image.pixels.swap(pixels);
    return true;
  }
};

[[noreturn]] void decode_failure(const std::string& name, const std::string& detail) {
  throw std::runtime_error("Cannot decode image '" + name + "': " + detail);
}

// Refuses empty images and images too large to hold, before any pixel is allocated.
void check_size(const std::string& name, long long width, long long height) {
  if (width <= 0 || height <= 0) decode_failure(name, "the image has no pixels");
  // Each side alone is bounded first, so the product can't overflow.
  if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels) {
    throw std::runtime_error("Image '" + name + "' is too large: " + std::to_string(width) + "x" +
                             std::to_string(height) + " pixels (at most " +
                             std::to_string(kMaxImagePixels) + " pixels are accepted)");
  }
}

// Refuses a file whose declared size needs more data than the file holds, before the
// pixels are allocated: needed_bytes is the least any valid encoding of the image takes.
void check_data_present(const std::string& name, std::size_t present_bytes, double needed_bytes) {
  if (static_cast<double>(present_bytes) < needed_bytes) decode_failure(name, "file is truncated");
}

// ---- PNG ----

struct PngReader {
  const std::string* bytes = nullptr;
  std::size_t offset = 0;
  char message[256] = {0};
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  if (reader->bytes->size() - reader->offset < length) png_error(png, "file is truncated");
  std::memcpy(out, reader->bytes->data() + reader->offset, length);
  reader->offset += length;
}

void png_on_error(png_structp png, png_const_charp message) {
  auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(reader->message, sizeof reader->message, "%s", message);
  png_longjmp(png, 1);
}

void png_on_warning(png_structp, png_const_charp) {}

// The libpng calls live in one function with trivially destructible locals only, as
// longjmp requires; buffers are owned by the caller's state.
struct PngState {
  PngReader reader;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<std::uint8_t> buffer;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int channels = 0;
  int passes = 0;
  bool too_large = false;
};

bool png_read_header(PngState& st) {
  if (setjmp(png_jmpbuf(st.png))) return false;
  png_set_read_fn(st.png, &st.reader, png_read_bytes);
  png_set_user_limits(st.png, 0x7fffffff, 0x7fffffff);
  png_read_info(st.png, st.info);
  st.width = png_get_image_width(st.png, st.info);
  st.height = png_get_image_height(st.png, st.info);
  if (static_cast<long long>(st.width) * st.height > kMaxImagePixels || st.width == 0 ||
      st.height == 0) {
    st.too_large = true;
    return true;
  }
  int colour = png_get_color_type(st.png, st.info);
  png_set_expand(st.png);  // palette to RGB, low bit depths to 8, tRNS to alpha
  png_set_scale_16(st.png);
  png_set_strip_alpha(st.png);
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    st.channels = 3;
  } else {
    st.channels = (colour & PNG_COLOR_MASK_COLOR) ? 3 : 1;
  }
  st.passes = png_set_interlace_handling(st.png);
  png_read_update_info(st.png, st.info);
  return true;
}

bool png_read_rows(PngState& st, RowSink& sink) {
  if (setjmp(png_jmpbuf(st.png))) return false;
  std::size_t row_bytes = static_cast<std::size_t>(st.width) * st.channels;
  if (st.passes == 1) {
    std::uint8_t* row = st.buffer.data();
    for (png_uint_32 y = 0; y < st.height; ++y) {
      png_read_row(st.png, row, nullptr);
      sink.row(static_cast<int>(y), row, st.channels);
    }
  } else {
    for (int pass = 0; pass < st.passes; ++pass)
      for (png_uint_32 y = 0; y < st.height; ++y)
        png_read_row(st.png, st.buffer.data() + y * row_bytes, nullptr);
    for (png_uint_32 y = 0; y < st.height; ++y)
      sink.row(static_cast<int>(y), st.buffer.data() + y * row_bytes, st.channels);
  }
  return true;
}

std::uint32_t read_be32(const std::string& bytes, std::size_t at) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// Reverses the PNG row filters in place: row y's filter byte and samples start at
// y * (row_bytes + 1) and its samples end at y * row_bytes, so every write lands at or before
// the byte being read and after the previous row, which stays whole for the Up filters.
bool unfilter_rows(std::uint8_t* raw, std::size_t row_bytes, int height, int bpp) {
  std::vector<std::uint8_t> zeros(row_bytes, 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = raw + static_cast<std::size_t>(y) * (row_bytes + 1);
    const std::uint8_t filter = in[0];
    ++in;
    std::uint8_t* out = raw + static_cast<std::size_t>(y) * row_bytes;
    const std::uint8_t* up = y == 0 ? zeros.data() : out - row_bytes;
    const std::size_t n = row_bytes;
    const std::size_t b = static_cast<std::size_t>(bpp);
    // The first pixel has no left neighbour (nor an upper-left one); the loops after it run
    // without that test.
    const std::size_t first = std::min(b, n);
    switch (filter) {
      case 0:
        std::memmove(out, in, n);
        break;
      case 1:
        std::memmove(out, in, first);
        for (std::size_t i = first; i < n; ++i)
          out[i] = static_cast<std::uint8_t>(in[i] + out[i - b]);
        break;
      case 2:
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] + up[i]);
        break;
      case 3:
        for (std::size_t i = 0; i < first; ++i)
          out[i] = static_cast<std::uint8_t>(in[i] + (up[i] >> 1));
        for (std::size_t i = first; i < n; ++i)
          out[i] = static_cast<std::uint8_t>(in[i] + ((out[i - b] + up[i]) >> 1));
        break;
      case 4:
        // With no left pixel the predictor is the one above.
        for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<std::uint8_t>(in[i] + up[i]);
        for (std::size_t i = first; i < n; ++i) {
          const int a = out[i - b];
          const int c = up[i - b];
          const int u = up[i];
          const int pa = std::abs(u - c);
          const int pb = std::abs(a - c);
          const int pc = std::abs(a + u - 2 * c);
          const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? u : c);
          out[i] = static_cast<std::uint8_t>(in[i] + predictor);
        }
        break;
      default:
        return false;
    }
  }
  return true;
}

// The samples libpng's transforms give (16 bits scaled to 8 as png_set_scale_16 does, alpha
// stripped), packed from the unfiltered row at `in` to `out`, which may be the same place:
// each output byte lands at or before the input bytes it comes from.
void pack_row(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, int samples,
              int channels, bool sixteen) {
  const int step = samples * (sixteen ? 2 : 1);
  for (std::uint32_t x = 0; x < width; ++x, in += step, out += channels) {
    for (int c = 0; c < channels; ++c) {
      if (!sixteen) {
        out[c] = in[c];
        continue;
      }
      std::int32_t value = in[2 * c];
      value += ((static_cast<int>(in[2 * c + 1]) - value + 128) * 65535) >> 24;
      out[c] = static_cast<std::uint8_t>(value);
    }
  }
}

// Images with alpha or 16 bits inflate to several times their decoded size, so they are
// inflated whole only up to this much (a 2-megapixel RGBA image of 16 bits); larger ones
// stream through libpng.
constexpr std::size_t kWholeInflateMaxBytes = 16u << 20;

// libpng inflates through zlib's streaming inflate, which takes most of a large PNG's
// decoding; libdeflate inflates a whole stream several times faster.  Plain 8-bit grey and
// RGB images without interlacing (scans and drawings as most programs write them) are
// inflated whole and unfiltered here, into a buffer no larger than the decoded image, which
// a grey or RGB image then takes over; so are small images with alpha or 16 bits.  False,
// before the sink sees anything, for other images and for any file that does not check out
// (chunk checksums, exact image data size), so that libpng decodes it or reports what is
// wrong as before.
bool decode_plain_png(const std::string& bytes, RowSink& sink) {
  if (bytes.size() < 33 || bytes.compare(12, 4, "IHDR") != 0) return false;
  const std::uint32_t width = read_be32(bytes, 16);
  const std::uint32_t height = read_be32(bytes, 20);
  const int depth = static_cast<std::uint8_t>(bytes[24]);
  const int colour = static_cast<std::uint8_t>(bytes[25]);
  const int interlace = static_cast<std::uint8_t>(bytes[28]);
  if ((depth != 8 && depth != 16) || interlace != 0) return false;
  int samples = 0;
  switch (colour) {
    case 0:
      samples = 1;
      break;
    case 2:
      samples = 3;
      break;
    case 4:
      samples = 2;
      break;
    case 6:
      samples = 4;
      break;
    default:
      return false;
  }
  const int channels = (colour & 2) ? 3 : 1;
  const bool sixteen = depth == 16;
  const int pixel_bytes = samples * (sixteen ? 2 : 1);
  const bool plain = pixel_bytes == channels;
  if (!plain &&
      (static_cast<std::size_t>(width) * pixel_bytes + 1) * height > kWholeInflateMaxBytes)
    return false;
  // The image data chunks, which must follow one another; a single one is inflated in place.
  std::vector<std::pair<const char*, std::size_t>> parts;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::size_t length = read_be32(bytes, at);
    if (length > bytes.size() - at - 12) return false;
    const bool idat = bytes.compare(at + 4, 4, "IDAT") == 0;
    if (!idat && !parts.empty()) break;
    if (idat) {
      const auto* typed = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at + 4;
      if (libdeflate_crc32(0, typed, length + 4) != read_be32(bytes, at + 8 + length)) return false;
      parts.emplace_back(bytes.data() + at + 8, length);
    }
    at += 12 + length;
  }
  if (parts.empty()) return false;
  // Scanners and image programs write many small chunks, so a large image's stream is joined
  // into a block on huge pages (a few faults instead of one per page).
  std::vector<char> joined;
  const char* stream = parts[0].first;
  std::size_t stream_bytes = parts[0].second;
  if (parts.size() > 1) {
    std::size_t total = 0;
    for (const auto& part : parts) total += part.second;
    detail::reserve_large(joined, total);
    for (const auto& [data, length] : parts) joined.insert(joined.end(), data, data + length);
    stream = joined.data();
    stream_bytes = joined.size();
  }
  const std::size_t row_bytes = static_cast<std::size_t>(width) * pixel_bytes;
  const std::size_t raw_bytes = (row_bytes + 1) * height;
  std::vector<std::uint8_t> raw;
  detail::resize_large(raw, raw_bytes);
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (inflater == nullptr) return false;
  std::size_t inflated = 0;
  const libdeflate_result status =
      libdeflate_zlib_decompress(inflater, stream, stream_bytes, raw.data(), raw_bytes, &inflated);
  libdeflate_free_decompressor(inflater);
  if (status != LIBDEFLATE_SUCCESS || inflated != raw_bytes) return false;
  std::vector<char>().swap(joined);
  if (!unfilter_rows(raw.data(), row_bytes, static_cast<int>(height), pixel_bytes)) return false;
  const std::size_t out_bytes = static_cast<std::size_t>(width) * channels;
  if (!plain)
    for (std::uint32_t y = 0; y < height; ++y)
      pack_row(raw.data() + y * row_bytes, raw.data() + y * out_bytes, width, samples, channels,
               sixteen);
  raw.resize(out_bytes * height);
  if (sink.adopt(static_cast<int>(width), static_cast<int>(height), channels, raw)) return true;
  sink.begin(static_cast<int>(width), static_cast<int>(height));
  for (std::uint32_t y = 0; y < height; ++y)
    sink.row(static_cast<int>(y), raw.data() + y * out_bytes, channels);
  return true;
}

void decode_png(const std::string& bytes, const std::string& name, RowSink& sink) {
  // The header chunk comes first (signature, length, "IHDR", width, height): refuse huge
  // images before libpng reads further, since a truncated body would fail differently.
  if (bytes.size() >= 24) {
    auto be32 = [&](std::size_t at) {
      return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24) |
             (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16) |
             (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8) |
             static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3]));
    };
    if (bytes.compare(12, 4, "IHDR") == 0) {
      check_size(name, be32(16), be32(20));
      // Deflate packs at most 1032 bytes into one, and every row holds a filter byte and at
      // least one bit per pixel: the image data chunks present bound the declared size.
      std::size_t idat = 0;
      for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::size_t length = be32(at);
        if (bytes.compare(at + 4, 4, "IDAT") == 0)
          idat += std::min(length, bytes.size() - (at + 8));
        if (bytes.compare(at + 4, 4, "IEND") == 0 || length > bytes.size()) break;
        at += 12 + length;
      }
      const double width = be32(16);
      const double height = be32(20);
      check_data_present(name, idat, height * (1.0 + width / 8.0) / 1032.0);
    }
  }
  PngState st;
  st.reader.bytes = &bytes;
  st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st.reader, png_on_error, png_on_warning);
  if (st.png == nullptr) decode_failure(name, "out of memory");
  st.info = png_create_info_struct(st.png);
  struct Cleanup {
    PngState& st;
    ~Cleanup() { png_destroy_read_struct(&st.png, &st.info, nullptr); }
  } cleanup{st};
  if (st.info == nullptr) decode_failure(name, "out of memory");
  if (!png_read_header(st)) decode_failure(name, st.reader.message);
  check_size(name, st.width, st.height);
  if (decode_plain_png(bytes, sink)) return;
  std::size_t row_bytes = static_cast<std::size_t>(st.width) * st.channels;
  st.buffer.resize(st.passes == 1 ? row_bytes : row_bytes * st.height);
  sink.begin(static_cast<int>(st.width), static_cast<int>(st.height));
  if (!png_read_rows(st, sink)) decode_failure(name, st.reader.message);
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {0};
};

void jpeg_on_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings about damaged data are passed over (libjpeg recovers and decodes what it can),
// but running out of data is an error: libjpeg would pad the missing rows with grey.
void jpeg_on_message(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "file is truncated");
    std::longjmp(err->jump, 1);
  }
}

struct JpegState {
  jpeg_decompress_struct cinfo;
  JpegError err;
  std::vector<std::uint8_t> row;  // decoded scanline
  std::vector<std::uint8_t> rgb;  // CMYK converted to RGB
  bool cmyk = false;
  int channels = 0;
};

bool jpeg_read_header_step(JpegState& st, const std::string& bytes) {
  if (setjmp(st.err.jump)) return false;
  jpeg_mem_src(&st.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&st.cinfo, TRUE);
  switch (st.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      st.cinfo.out_color_space = JCS_GRAYSCALE;
      st.channels = 1;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      st.cinfo.out_color_space = JCS_CMYK;
      st.cmyk = true;
      st.channels = 3;
      break;
    default:
      st.cinfo.out_color_space = JCS_RGB;
      st.channels = 3;
  }
  return true;
}

bool jpeg_read_rows(JpegState& st, RowSink& sink, bool started) {
  if (setjmp(st.err.jump)) return false;
  if (!started) jpeg_start_decompress(&st.cinfo);
  while (st.cinfo.output_scanline < st.cinfo.output_height) {
    int y = static_cast<int>(st.cinfo.output_scanline);
    JSAMPROW rows[1] = {st.row.data()};
    jpeg_read_scanlines(&st.cinfo, rows, 1);
    if (st.cmyk) {
      // Adobe writes CMYK inverted; multiplying by K gives the usual screen colour.
      const std::uint8_t* s = st.row.data();
      bool inverted = st.cinfo.saw_Adobe_marker;
      for (JDIMENSION x = 0; x < st.cinfo.output_width; ++x, s += 4) {
        unsigned c = inverted ? s[0] : 255u - s[0];
        unsigned m = inverted ? s[1] : 255u - s[1];
        unsigned yv = inverted ? s[2] : 255u - s[2];
        unsigned k = inverted ? s[3] : 255u - s[3];
        st.rgb[x * 3] = static_cast<std::uint8_t>((c * k + 127) / 255);
        st.rgb[x * 3 + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        st.rgb[x * 3 + 2] = static_cast<std::uint8_t>((yv * k + 127) / 255);
      }
      sink.row(y, st.rgb.data(), 3);
    } else {
      sink.row(y, st.row.data(), st.channels);
    }
  }
  jpeg_finish_decompress(&st.cinfo);
  return true;
}

void decode_jpeg(const std::string& bytes, const std::string& name, RowSink& sink) {
  JpegState st;
  st.cinfo.err = jpeg_std_error(&st.err.mgr);
  st.err.mgr.error_exit = jpeg_on_error;
  st.err.mgr.emit_message = jpeg_on_message;
  jpeg_create_decompress(&st.cinfo);
  struct Cleanup {
    JpegState& st;
    ~Cleanup() { jpeg_destroy_decompress(&st.cinfo); }
  } cleanup{st};
  if (!jpeg_read_header_step(st, bytes)) decode_failure(name, st.err.message);
  check_size(name, st.cinfo.image_width, st.cinfo.image_height);
  // Huffman coding spends at least one bit on every block of every MCU, and an MCU covers at
  // most 32x32 pixels.  Arithmetic coding has no such floor.
  if (!st.cinfo.arith_code)
    check_data_present(
        name, bytes.size(),
        static_cast<double>(st.cinfo.image_width) * st.cinfo.image_height / (32.0 * 32.0 * 8.0));
  st.row.resize(static_cast<std::size_t>(st.cinfo.image_width) * 4);
  if (st.cmyk) st.rgb.resize(static_cast<std::size_t>(st.cinfo.image_width) * 3);
  sink.begin(static_cast<int>(st.cinfo.image_width), static_cast<int>(st.cinfo.image_height));
  if (!jpeg_read_rows(st, sink, false)) decode_failure(name, st.err.message);
}

// ---- TIFF ----

struct TiffMemory {
  const std::string* bytes = nullptr;
  toff_t offset = 0;
};

tsize_t tiff_read(thandle_t h, tdata_t out, tsize_t size) {
  auto* m = static_cast<TiffMemory*>(h);
  if (m->offset >= m->bytes->size()) return 0;
  tsize_t n = static_cast<tsize_t>(
      std::min<toff_t>(static_cast<toff_t>(size), m->bytes->size() - m->offset));
  std::memcpy(out, m->bytes->data() + m->offset, static_cast<std::size_t>(n));
  m->offset += static_cast<toff_t>(n);
  return n;
}
tsize_t tiff_write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  toff_t base = whence == SEEK_CUR ? m->offset : whence == SEEK_END ? m->bytes->size() : 0;
  m->offset = base + offset;
  return m->offset;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffMemory*>(h)->bytes->size(); }
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

thread_local std::string tiff_last_error;

void tiff_on_error(const char*, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  tiff_last_error = buf;
}
void tiff_on_warning(const char*, const char*, va_list) {}

// The least number of compressed bytes that can hold raw_bytes of image data, or 0 where the
// compression gives no useful floor.
double least_tiff_data(std::uint16_t compression, double raw_bytes, double rows, double pixels) {
  switch (compression) {
    case COMPRESSION_NONE:
      return raw_bytes;
    case COMPRESSION_PACKBITS:
      return raw_bytes / 64.0;  // 128 bytes from a 2-byte run
    case COMPRESSION_LZW:       // 12-bit codes of at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return raw_bytes / 4096.0;  // 1032:1 at most
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      return rows / 8.0;  // one bit per row at least
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
      return pixels / (32.0 * 32.0 * 8.0);  // one bit per MCU
    default:
      return 0.0;
  }
}

// Refuses a TIFF whose strips or tiles hold less data than its declared size needs, before
// the raster is allocated; parts that point past the end of the file count only as far as
// the file goes.
void check_tiff_data(TIFF* tif, std::size_t file_size, const std::string& name) {
  std::uint32_t width = 0, height = 0;
  std::uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, samples = 1;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
    return;  // the RGBA reader refuses it
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  check_size(name, width, height);
  const std::uint32_t parts = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  double present = 0;
  for (std::uint32_t i = 0; i < parts; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
    const std::uint64_t count = TIFFGetStrileByteCount(tif, i);
    if (offset < file_size)
      present += static_cast<double>(std::min<std::uint64_t>(count, file_size - offset));
  }
  const double raw = static_cast<double>(TIFFScanlineSize64(tif)) * height *
                     (planar == PLANARCONFIG_SEPARATE ? samples : 1);
  const double needed =
      least_tiff_data(compression, raw, height, static_cast<double>(width) * height);
  if (present < needed) decode_failure(name, "file is truncated");
}

void decode_tiff(const std::string& bytes, const std::string& name, RowSink& sink) {
  TIFFSetErrorHandler(tiff_on_error);
  TIFFSetWarningHandler(tiff_on_warning);
  tiff_last_error = "not a readable TIFF file";
  TiffMemory memory{&bytes, 0};
  TIFF* tif = TIFFClientOpen(name.c_str(), "rm", &memory, tiff_read, tiff_write, tiff_seek,
                             tiff_close, tiff_size, tiff_map, tiff_unmap);
  if (tif == nullptr) decode_failure(name, tiff_last_error);
  struct Cleanup {
    TIFF* tif;
    ~Cleanup() { TIFFClose(tif); }
  } cleanup{tif};
  check_tiff_data(tif, bytes.size(), name);
  // libtiff's RGBA reader multiplies colours by unassociated alpha, which would turn a
  // transparent white background into black ink.  Alpha plays no part here: marked as
  // unspecified, the extra samples are skipped and the stored colours come through.
  // Associated alpha is kept so the colours can be divided by it below.
  std::uint16_t extra_count = 0;
  std::uint16_t* extra_kinds = nullptr;
  bool associated = false;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds) && extra_count > 0) {
    std::vector<std::uint16_t> kinds(extra_kinds, extra_kinds + extra_count);
    associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    if (!associated) {
      std::fill(kinds.begin(), kinds.end(), static_cast<std::uint16_t>(EXTRASAMPLE_UNSPECIFIED));
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, extra_count, kinds.data());
    }
  }
  char emsg[1024] = {0};
  TIFFRGBAImage img;
  if (!TIFFRGBAImageOK(tif, emsg) || !TIFFRGBAImageBegin(&img, tif, 0, emsg))
    decode_failure(name, emsg);
  associated = associated && img.alpha == EXTRASAMPLE_ASSOCALPHA;
  struct ImageCleanup {
    TIFFRGBAImage* img;
    ~ImageCleanup() { TIFFRGBAImageEnd(img); }
  } image_cleanup{&img};
  check_size(name, img.width, img.height);
  // Pixels in their stored order: the orientation tag is not applied.
  img.req_orientation = img.orientation;
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(img.width) * img.height);
  if (!TIFFRGBAImageGet(&img, raster.data(), img.width, img.height))
    decode_failure(name, tiff_last_error);
  int width = static_cast<int>(img.width);
  int height = static_cast<int>(img.height);
  sink.begin(width, height);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* src = raster.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      unsigned r = TIFFGetR(src[x]), g = TIFFGetG(src[x]), b = TIFFGetB(src[x]);
      const unsigned a = TIFFGetA(src[x]);
      // Premultiplied colours back to straight ones; a fully transparent pixel keeps what
      // is stored.
      if (associated && a > 0 && a < 255) {
        r = std::min(255u, (r * 255 + a / 2) / a);
        g = std::min(255u, (g * 255 + a / 2) / a);
        b = std::min(255u, (b * 255 + a / 2) / a);
      }
      row[x * 3] = static_cast<std::uint8_t>(r);
      row[x * 3 + 1] = static_cast<std::uint8_t>(g);
      row[x * 3 + 2] = static_cast<std::uint8_t>(b);
    }
    sink.row(y, row.data(), 3);
  }
}

// ---- PBM (plain P1 and raw P4): 1 is black ----

void decode_pbm(const std::string& bytes, const std::string& name, RowSink& sink) {
  std::size_t pos = 2;
  auto skip_space = [&] {
    while (pos < bytes.size()) {
      char c = bytes[pos];
      if (c == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos;
      } else {
        break;
      }
    }
  };
  auto read_number = [&]() -> long long {
    skip_space();
    long long value = 0;
    std::size_t start = pos;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9' && value < (1LL << 40))
      value = value * 10 + (bytes[pos++] - '0');
    if (pos == start) decode_failure(name, "bad PBM header");
    return value;
  };
  bool raw = bytes[1] == '4';
  long long width = read_number();
  long long height = read_number();
  check_size(name, width, height);
  // The raw form holds whole rows of bits after one white-space character; the plain form
  // at least one character per pixel.
  const std::size_t row_bytes = static_cast<std::size_t>((width + 7) / 8);
  if (raw) {
    ++pos;
    if (pos > bytes.size() || (bytes.size() - pos) / row_bytes < static_cast<std::size_t>(height))
      decode_failure(name, "file is truncated");
  } else {
    check_data_present(name, bytes.size() - pos, static_cast<double>(width) * height);
  }
  sink.begin(static_cast<int>(width), static_cast<int>(height));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
  if (raw) {
    for (long long y = 0; y < height; ++y) {
      const auto* src = reinterpret_cast<const std::uint8_t*>(bytes.data() + pos + y * row_bytes);
      for (long long x = 0; x < width; ++x) row[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
      sink.row(static_cast<int>(y), row.data(), 1);
    }
    return;
  }
  for (long long y = 0; y < height; ++y) {
    for (long long x = 0; x < width; ++x) {
      skip_space();
      if (pos >= bytes.size()) decode_failure(name, "file is truncated");
      char c = bytes[pos++];
      if (c != '0' && c != '1') decode_failure(name, "bad PBM pixel");
      row[x] = c == '1' ? 0 : 255;
    }
    sink.row(static_cast<int>(y), row.data(), 1);
  }
}

// ---- BMP, PGM, PPM (stb_image) ----

// The header of a PGM or PPM as stb_image reads it, with its white-space and comment rules.
struct PnmHeader {
  long long maxval = 0;
  std::size_t data_offset = 0;  // first byte of the pixel data
};

// stb_image keeps the header numbers in an int without an overflow check, and fills the
// pixels missing from a truncated file with whatever the heap held; both are refused here,
// before stb sees the file.
PnmHeader read_pnm_header(const std::string& bytes, const std::string& name) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  std::size_t pos = 2;
  long long value = 0;
  for (int field = 0; field < 3; ++field) {
    for (;;) {
      while (pos < bytes.size() && space(bytes[pos])) ++pos;
      if (pos >= bytes.size() || bytes[pos] != '#') break;
      while (pos < bytes.size() && bytes[pos] != '\n' && bytes[pos] != '\r') ++pos;
    }
    value = 0;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') {
      value = value * 10 + (bytes[pos++] - '0');
      if (value > std::numeric_limits<int>::max())
        decode_failure(name, "bad PNM header: number out of range");
    }
  }
  // The one character that ends the last number belongs to the header.
  return PnmHeader{value, pos + 1};
}

// stb_image holds a BMP's colour table in a stack array of 256 entries and fills only the
// entries the file gives (as many as fit between the headers and the pixel data); a pixel whose
// index lies beyond them takes whatever the stack held, so the same file could decode to other
// colours each time.  Such a pixel is refused.
void check_bmp_palette_indices(const std::string& bytes, const std::string& name,
                               std::uint32_t offset, std::uint32_t header_size, long long width,
                               long long height, std::uint32_t bits) {
  // The number of entries stb_image reads, by its own rule.
  const long long given = header_size == 12
                              ? (static_cast<long long>(offset) - 14 - 24) / 3
                              : (static_cast<long long>(offset) - 14 - header_size) >> 2;
  if (given <= 0 || given > 256 || given >= (1ll << bits)) return;  // refused by stb, or full
  const std::size_t row_bytes = static_cast<std::size_t>((width * bits + 31) / 32 * 4);
  for (long long y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset + y * row_bytes;
    for (long long x = 0; x < width; ++x) {
      const std::uint8_t byte = row[x * bits / 8];
      const unsigned index =
          bits == 8 ? byte : (byte >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
      if (index >= given)
        decode_failure(name, "a pixel's colour index " + std::to_string(index) +
                                 " is beyond the colour table's " + std::to_string(given) +
                                 " entries");
    }
  }
}

// stb_image reads zeros past the end of a BMP, so a truncated file would decode with black
// rows.  Uncompressed and bit-field BMPs hold rows of a known size, padded to four bytes,
// from the pixel-data offset.  stb_image refuses only the RLE compressions (1, 2) and reads
// every other compression value as uncompressed rows, so those are held to the same size.
void check_bmp_data(const std::string& bytes, const std::string& name) {
  if (bytes.size() < 18) return;  // stb_image refuses a file without its header size
  auto le = [&](std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
  };
  const std::uint32_t offset = le(10, 4);
  const std::uint32_t header_size = le(14, 4);
  // A file cut inside its own header would have its palette and fields read as zeros or, for
  // the palette, left as whatever stb_image's stack held.
  check_data_present(name, bytes.size(), 14.0 + header_size);
  long long width = 0, height = 0;
  std::uint32_t bits = 0, compression = 0;
  if (header_size == 12) {
    width = le(18, 2);
    height = le(20, 2);
    bits = le(24, 2);
  } else {
    width = static_cast<std::int32_t>(le(18, 4));
    height = static_cast<std::int32_t>(le(22, 4));
    bits = le(28, 2);
    compression = le(30, 4);
  }
  if (height < 0) height = -height;  // top-down rows
  if (width <= 0 || height <= 0 || bits == 0 || bits > 32) return;
  if (compression == 1 || compression == 2) return;
  // The pixel data can't start inside the headers or the colour table; stb_image would read
  // its palette from the wrong place.
  std::uint64_t least_offset = 14 + static_cast<std::uint64_t>(header_size);
  if (bits <= 8) {
    std::uint64_t colours = header_size != 12 && bytes.size() >= 50 ? le(46, 4) : 0;
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    least_offset += (header_size == 12 ? 3 : 4) * colours;
  }
  if (offset < least_offset) decode_failure(name, "the pixel data starts inside the header");
  const double row_bytes = std::ceil(static_cast<double>(width) * bits / 32.0) * 4.0;
  check_data_present(name, bytes.size(), offset + row_bytes * height);
  if (bits == 1 || bits == 4 || bits == 8)
    check_bmp_palette_indices(bytes, name, offset, header_size, width, height, bits);
}

void decode_stb(const std::string& bytes, const std::string& name, RowSink& sink) {
  const bool pnm = bytes[0] == 'P';
  const PnmHeader pnm_header = pnm ? read_pnm_header(bytes, name) : PnmHeader{};
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int length = static_cast<int>(std::min<std::size_t>(bytes.size(), 0x7fffffff));
  int width = 0, height = 0, components = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &components))
    decode_failure(name, stbi_failure_reason());
  check_size(name, width, height);
  if (!pnm) check_bmp_data(bytes, name);
  if (pnm) {
    const long long data_bytes =
        static_cast<long long>(width) * height * components * (pnm_header.maxval > 255 ? 2 : 1);
    if (pnm_header.data_offset > bytes.size() ||
        static_cast<long long>(bytes.size() - pnm_header.data_offset) < data_bytes)
      decode_failure(name, "file is truncated");
  }
  int channels = components <= 2 ? 1 : 3;
  stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &components, channels);
  if (pixels == nullptr) decode_failure(name, stbi_failure_reason());
  struct Cleanup {
    stbi_uc* p;
    ~Cleanup() { stbi_image_free(p); }
  } cleanup{pixels};
  sink.begin(width, height);
  for (int y = 0; y < height; ++y)
    sink.row(y, pixels + static_cast<std::size_t>(y) * width * channels, channels);
}

void decode(const std::string& bytes, const std::string& name, RowSink& sink) {
  auto starts = [&](const char* magic, std::size_t n) {
    return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
  };
  if (bytes.empty()) decode_failure(name, "the file is empty");
  if (starts("\x89PNG\r\n\x1a\n", 8)) return decode_png(bytes, name, sink);
  if (starts("\xff\xd8\xff", 3)) return decode_jpeg(bytes, name, sink);
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return decode_tiff(bytes, name, sink);
  if (starts("P1", 2) || starts("P4", 2)) return decode_pbm(bytes, name, sink);
  if (starts("BM", 2) || starts("P5", 2) || starts("P6", 2)) return decode_stb(bytes, name, sink);
  decode_failure(name, "unsupported or unrecognised image format");
}

std::string read_image_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw std::runtime_error("Cannot open image file '" + path.string() + "'");
  return common::read_file_bytes(path);
}

// ---- PNG encoding ----

void png_append_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}
void png_flush_nothing(png_structp) {}

struct PngWriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[256] = {0};
};

void png_write_on_error(png_structp png, png_const_charp message) {
  auto* st = static_cast<PngWriteState*>(png_get_error_ptr(png));
  std::snprintf(st->message, sizeof st->message, "%s", message);
  png_longjmp(png, 1);
}

// True when every grey pixel is pure black or pure white (thresholded images).
bool is_bilevel(const std::uint8_t* pixels, std::size_t count) {
  // 0 and 255 are the values that wrap to 1 and 0 when one is added.
  std::uint8_t other = 0;
  for (std::size_t i = 0; i < count; ++i)
    other |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(pixels[i] + 1) > 1);
  return other == 0;
}

// How the pixels of a two-level image are stored.
enum class Bilevel { kNo, kGrey, kInk };  // kGrey: 0 black, 255 white; kInk: non-zero black

// One row of a two-level image packed as 1-bit grey, most significant bit first, 1 = white.
void pack_bilevel_row(const std::uint8_t* pixels, int width, Bilevel kind,
                      std::vector<std::uint8_t>& row) {
  const unsigned flip = kind == Bilevel::kInk ? 1u : 0u;
  const std::size_t whole = static_cast<std::size_t>(width) / 8;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight pixels at a time: the top bit of each byte says "not zero", and one multiply
    // gathers the eight top bits into a byte, first pixel highest.
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    const unsigned invert = flip ? 0xffu : 0u;
    for (std::size_t i = 0; i < whole; ++i) {
      std::uint64_t w;
      std::memcpy(&w, pixels + i * 8, 8);
      const std::uint64_t highs = (((w & kLow7) + kLow7) | w) & ~kLow7;
      const unsigned bits = static_cast<unsigned>(((highs >> 7) * 0x8040201008040201ULL) >> 56);
      row[i] = static_cast<std::uint8_t>(bits ^ invert);
    }
  } else {
    for (std::size_t i = 0; i < whole; ++i) {
      const std::uint8_t* p = pixels + i * 8;
      unsigned bits = 0;
      for (int k = 0; k < 8; ++k) bits = (bits << 1) | ((p[k] != 0) ^ flip);
      row[i] = static_cast<std::uint8_t>(bits);
    }
  }
  if (whole < row.size()) {
    unsigned bits = 0;
    for (int x = static_cast<int>(whole * 8); x < width; ++x)
      bits |= static_cast<unsigned>((pixels[x] != 0) ^ flip) << (7 - (x & 7));
    row[whole] = static_cast<std::uint8_t>(bits);
  }
}

// Black-and-white images are written as 1-bit grey: eight times less data to compress, and
// the file decodes to exactly the same 0/255 pixels.
// packed is a row buffer of (width + 7) / 8 bytes for a two-level image.
bool png_write_all(PngWriteState& st, std::string& out, int width, int height,
                   const std::uint8_t* pixels, int channels, Bilevel bilevel,
                   std::vector<std::uint8_t>& packed) {
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  if (setjmp(png_jmpbuf(st.png))) return false;
  png_set_write_fn(st.png, &out, png_append_bytes, png_flush_nothing);
  png_set_IHDR(st.png, st.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bilevel != Bilevel::kNo ? 1 : 8,
               channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Zlib level 3 packs a thresholded 12-megapixel scan about 10 % larger than the default
  // level 6 in a third of the time.
  if (bilevel != Bilevel::kNo) png_set_compression_level(st.png, 3);
  png_write_info(st.png, st.info);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
    if (bilevel != Bilevel::kNo) {
      pack_bilevel_row(row, width, bilevel, packed);
      png_write_row(st.png, packed.data());
    } else {
      png_write_row(st.png, const_cast<png_bytep>(row));
    }
  }
  png_write_end(st.png, nullptr);
  return true;
}

std::string encode(int width, int height, const std::uint8_t* pixels, int channels,
                   Bilevel bilevel) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("Cannot encode an empty image");
  PngWriteState st;
  st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, png_write_on_error, png_on_warning);
  if (st.png == nullptr) throw std::runtime_error("Cannot encode PNG: out of memory");
  st.info = png_create_info_struct(st.png);
  struct Cleanup {
    PngWriteState& st;
    ~Cleanup() { png_destroy_write_struct(&st.png, &st.info); }
  } cleanup{st};
  std::vector<std::uint8_t> packed(
      bilevel != Bilevel::kNo ? (static_cast<std::size_t>(width) + 7) / 8 : 0);
  std::string out;
  if (st.info == nullptr ||
      !png_write_all(st, out, width, height, pixels, channels, bilevel, packed))
    throw std::runtime_error(std::string("Cannot encode PNG: ") + st.message);
  return out;
}

}  // namespace

namespace detail {

void advise_huge_pages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = 2u << 20;
  if (bytes < 2 * kHuge) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace detail

void decode_image_file(const std::filesystem::path& path, ImageRowSink& sink) {
  decode(read_image_file(path), path.string(), sink);
}

GrayImage decode_gray_image(const std::string& bytes, const std::string& name) {
  GraySink sink;
  decode(bytes, name, sink);
  return std::move(sink.image);
}

RgbImage decode_rgb_image(const std::string& bytes, const std::string& name) {
  RgbSink sink;
  decode(bytes, name, sink);
  return std::move(sink.image);
}

GrayImage load_gray_image(const std::filesystem::path& path) {
  return decode_gray_image(read_image_file(path), path.string());
}

RgbImage load_rgb_image(const std::filesystem::path& path) {
  return decode_rgb_image(read_image_file(path), path.string());
}

std::string encode_png(const GrayImage& image) {
  const std::size_t count =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  const bool bilevel = count > 0 && is_bilevel(image.pixels.data(), count);
  return encode(image.width, image.height, image.pixels.data(), 1,
                bilevel ? Bilevel::kGrey : Bilevel::kNo);
}

std::string encode_png(const RgbImage& image) {
  return encode(image.width, image.height, image.pixels.data(), 3, Bilevel::kNo);
}

namespace detail {

std::string encode_ink_png(int width, int height, const std::uint8_t* ink) {
  return encode(width, height, ink, 1, Bilevel::kInk);
}

}  // namespace detail

}  // namespace quorlin::image_trace
