#include "image_trace/image_io.h"

#include "common/file_io.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

namespace quorlin::image_trace {
namespace {

std::filesystem::path temp_file(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("quorlin_image_io_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir / name;
}

void append_be32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xff));
}

// A PNG written by libpng with any colour type and bit depth; rows hold raw samples.
std::string write_png(int width, int height, int colour_type, int bit_depth,
                      const std::vector<std::vector<std::uint8_t>>& rows,
                      const std::function<void(png_structp, png_infop)>& extra = {}) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, bit_depth, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (extra) extra(png, info);
  png_write_info(png, info);
  for (const auto& row : rows) png_write_row(png, const_cast<png_bytep>(row.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A grey JPEG of one level, encoded with libjpeg at full quality.
std::string write_grey_jpeg(int width, int height, std::uint8_t level) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(width, level);
  for (int y = 0; y < height; ++y) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// A JPEG of an RGB gradient, baseline or progressive, encoded with libjpeg.
std::string write_rgb_jpeg(int width, int height, bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x) row[x] = static_cast<std::uint8_t>(x * 9 + y * 17);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

void append_le(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A BMP with a 40-byte header (24 bits, bottom-up rows of BGR padded to 4 bytes) or a
// 108-byte header with bit fields (32 bits, BGRA); pixels are RGB or RGBA top row first.
std::string write_bmp(int width, int height, int channels,
                      const std::vector<std::uint8_t>& pixels) {
  const bool alpha = channels == 4;
  const std::uint32_t header = alpha ? 108 : 40;
  const std::uint32_t row_bytes = alpha ? width * 4 : (width * 3 + 3) / 4 * 4;
  const std::uint32_t offset = 14 + header;
  std::string bmp = "BM";
  append_le(bmp, offset + row_bytes * height, 4);
  append_le(bmp, 0, 4);
  append_le(bmp, offset, 4);
  append_le(bmp, header, 4);
  append_le(bmp, width, 4);
  append_le(bmp, height, 4);
  append_le(bmp, 1, 2);
  append_le(bmp, alpha ? 32 : 24, 2);
  append_le(bmp, alpha ? 3 : 0, 4);
  append_le(bmp, row_bytes * height, 4);
  append_le(bmp, 2835, 4);
  append_le(bmp, 2835, 4);
  append_le(bmp, 0, 4);
  append_le(bmp, 0, 4);
  if (alpha) {
    for (std::uint32_t mask : {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u})
      append_le(bmp, mask, 4);
    append_le(bmp, 0x73524742, 4);  // "sRGB"
    bmp.append(48, '\0');           // end points and gamma
  }
  for (int y = height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
      row.push_back(static_cast<char>(p[2]));
      row.push_back(static_cast<char>(p[1]));
      row.push_back(static_cast<char>(p[0]));
      if (alpha) row.push_back(static_cast<char>(p[3]));
    }
    row.resize(row_bytes, '\0');
    bmp += row;
  }
  return bmp;
}

// A one-strip 8-bit TIFF written by libtiff; extra = the kind of the fourth sample of RGBA
// pixels (EXTRASAMPLE_UNASSALPHA or EXTRASAMPLE_ASSOCALPHA), or -1 for RGB.
std::string write_tiff(int width, int height, const std::vector<std::uint8_t>& pixels, int extra,
                       std::uint16_t compression = COMPRESSION_NONE,
                       std::uint32_t rows_per_strip = 0) {
  auto path = temp_file("written.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  const int samples = extra < 0 ? 3 : 4;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip > 0 ? rows_per_strip : height);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (extra >= 0) {
    std::uint16_t kind = static_cast<std::uint16_t>(extra);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  for (int y = 0; y < height; ++y)
    TIFFWriteScanline(
        tif,
        const_cast<std::uint8_t*>(pixels.data()) + static_cast<std::size_t>(y) * width * samples, y,
        0);
  TIFFClose(tif);
  std::string bytes = common::read_file_bytes(path);
  std::filesystem::remove(path);
  return bytes;
}

// Where the pixel data of a file ends: the end of the last image data chunk (PNG), the end
// of image marker (JPEG), the end of the single strip (TIFF), the end of the file (BMP, PNM).
std::size_t pixel_data_end(const std::string& bytes) {
  if (bytes.compare(0, 4, "\x89PNG") == 0) {
    std::size_t end = 0;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
      std::uint32_t length = 0;
      for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<std::uint8_t>(bytes[at + i]);
      if (bytes.compare(at + 4, 4, "IDAT") == 0) end = at + 8 + length;
      at += 12 + length;
    }
    return end;
  }
  if (bytes.compare(0, 2, "\xff\xd8") == 0) return bytes.rfind("\xff\xd9");
  if (bytes.compare(0, 2, "II") == 0) {
    auto path = temp_file("measured.tif");
    common::write_file_atomic(path, bytes);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    const std::size_t end = TIFFGetStrileOffset(tif, 0) + TIFFGetStrileByteCount(tif, 0);
    TIFFClose(tif);
    return end;
  }
  return bytes.size();
}

TEST(ImageIo, LuminanceOfColourPixelsIsRoundedWeightedSum) {
  struct Case {
    std::uint8_t r, g, b, grey;
  };
  // 0.114 * 250 = 28.5 exactly: halves round up.
  const Case cases[] = {{255, 0, 0, 76}, {0, 255, 0, 150},    {0, 0, 255, 29},
                        {0, 0, 250, 29}, {10, 20, 30, 18},    {255, 255, 255, 255},
                        {0, 0, 0, 0},    {128, 128, 128, 128}};
  std::vector<std::uint8_t> row;
  for (const Case& c : cases) row.insert(row.end(), {c.r, c.g, c.b});
  std::string png = write_png(std::size(cases), 1, PNG_COLOR_TYPE_RGB, 8, {row});
  GrayImage grey = decode_gray_image(png, "rgb.png");
  ASSERT_EQ(grey.width, static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(grey.pixels[i], cases[i].grey) << i;
  RgbImage rgb = decode_rgb_image(png, "rgb.png");
  EXPECT_EQ(rgb.pixels, row);
}

TEST(ImageIo, PngVariantsBecomeEightBits) {
  // Transparent pixels count by their stored colour.
  std::string rgba = write_png(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{0, 0, 0, 0, 255, 255, 255, 0}});
  EXPECT_EQ(decode_gray_image(rgba, "a").pixels, (std::vector<std::uint8_t>{0, 255}));
  // 16-bit samples scale to 8 bits.
  std::string grey16 =
      write_png(3, 1, PNG_COLOR_TYPE_GRAY, 16, {{0xff, 0xff, 0x80, 0x80, 0, 0x7f}});
  EXPECT_EQ(decode_gray_image(grey16, "g16").pixels, (std::vector<std::uint8_t>{255, 128, 0}));
  // Palette entries expand to their colours; 1-bit grey expands to 0 and 255.
  std::string palette =
      write_png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{1, 0}}, [](png_structp p, png_infop i) {
        png_color colours[2] = {{0, 0, 255}, {255, 0, 0}};
        png_set_PLTE(p, i, colours, 2);
      });
  EXPECT_EQ(decode_gray_image(palette, "p").pixels, (std::vector<std::uint8_t>{76, 29}));
  EXPECT_EQ(decode_rgb_image(palette, "p").pixels,
            (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255}));
  std::string bits = write_png(3, 1, PNG_COLOR_TYPE_GRAY, 1, {{0xA0}});
  EXPECT_EQ(decode_gray_image(bits, "b").pixels, (std::vector<std::uint8_t>{255, 0, 255}));
  // Grey becomes three equal channels.
  std::string grey8 = write_png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {{77}});
  EXPECT_EQ(decode_rgb_image(grey8, "g").pixels, (std::vector<std::uint8_t>{77, 77, 77}));
}

TEST(ImageIo, PlainPngRowsComeBackThroughEveryFilter) {
  // Smooth ramps with noise, so that every filter has something to predict; small image data
  // chunks split the stream across many of them.
  struct Case {
    int colour_type;
    int filters;
    int width;
    int height;
    std::size_t chunk_bytes;
  };
  const Case cases[] = {
      {PNG_COLOR_TYPE_GRAY, PNG_FILTER_NONE, 7, 5, 8192},
      {PNG_COLOR_TYPE_GRAY, PNG_FILTER_SUB, 7, 5, 8192},
      {PNG_COLOR_TYPE_GRAY, PNG_FILTER_UP, 7, 5, 8192},
      {PNG_COLOR_TYPE_GRAY, PNG_FILTER_AVG, 7, 5, 8192},
      {PNG_COLOR_TYPE_GRAY, PNG_FILTER_PAETH, 7, 5, 8192},
      {PNG_COLOR_TYPE_RGB, PNG_FILTER_SUB, 5, 4, 8192},
      {PNG_COLOR_TYPE_RGB, PNG_FILTER_UP, 5, 4, 8192},
      {PNG_COLOR_TYPE_RGB, PNG_FILTER_AVG, 5, 4, 8192},
      {PNG_COLOR_TYPE_RGB, PNG_FILTER_PAETH, 5, 4, 8192},
      {PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS, 1, 9, 16},
      {PNG_COLOR_TYPE_GRAY, PNG_ALL_FILTERS, 61, 37, 16},
  };
  std::mt19937 random(3);
  for (const Case& c : cases) {
    SCOPED_TRACE("colour " + std::to_string(c.colour_type) + " filters " +
                 std::to_string(c.filters) + " width " + std::to_string(c.width));
    const int channels = c.colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < c.height; ++y) {
      std::vector<std::uint8_t> row;
      for (int x = 0; x < c.width * channels; ++x)
        row.push_back(static_cast<std::uint8_t>(9 * x + 31 * y + random() % 40));
      samples.insert(samples.end(), row.begin(), row.end());
      rows.push_back(std::move(row));
    }
    const std::string png =
        write_png(c.width, c.height, c.colour_type, 8, rows, [&](png_structp p, png_infop) {
          png_set_filter(p, 0, c.filters);
          png_set_compression_buffer_size(p, c.chunk_bytes);
        });
    if (channels == 3) {
      const RgbImage rgb = decode_rgb_image(png, "c.png");
      EXPECT_EQ(rgb.width, c.width);
      EXPECT_EQ(rgb.height, c.height);
      EXPECT_EQ(rgb.pixels, samples);
      const GrayImage grey = decode_gray_image(png, "c.png");
      for (std::size_t i = 0; i < grey.pixels.size(); ++i)
        ASSERT_EQ(grey.pixels[i], luma_601(samples[3 * i], samples[3 * i + 1], samples[3 * i + 2]));
    } else {
      const GrayImage grey = decode_gray_image(png, "g.png");
      EXPECT_EQ(grey.width, c.width);
      EXPECT_EQ(grey.height, c.height);
      EXPECT_EQ(grey.pixels, samples);
    }
  }
}

// The same samples written Adam7-interlaced: libpng then decodes them itself, row pass by row
// pass, so they are the reference for the whole-stream decoding of the plain file.
std::string write_interlaced_png(int width, int height, int colour_type, int bit_depth,
                                 const std::vector<std::vector<std::uint8_t>>& rows) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, bit_depth, colour_type, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (const auto& row : rows) png_write_row(png, const_cast<png_bytep>(row.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(ImageIo, PngWithAlphaOrSixteenBitsDecodesAsLibpngDoes) {
  struct Case {
    int colour_type;
    int samples;
    int bit_depth;
  };
  const Case cases[] = {
      {PNG_COLOR_TYPE_GRAY, 1, 16},      {PNG_COLOR_TYPE_RGB, 3, 16},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 2, 8}, {PNG_COLOR_TYPE_GRAY_ALPHA, 2, 16},
      {PNG_COLOR_TYPE_RGB_ALPHA, 4, 8},  {PNG_COLOR_TYPE_RGB_ALPHA, 4, 16},
  };
  std::mt19937 random(17);
  const int width = 13;
  const int height = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE("colour " + std::to_string(c.colour_type) + " depth " +
                 std::to_string(c.bit_depth));
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < height; ++y) {
      std::vector<std::uint8_t> row;
      for (int i = 0; i < width * c.samples * c.bit_depth / 8; ++i)
        row.push_back(static_cast<std::uint8_t>(5 * i + 23 * y + random() % 60));
      rows.push_back(std::move(row));
    }
    // A low byte 129 above the high byte is where the scaling's rounding turns.
    rows[0][0] = 0;
    rows[0][1] = 129;
    const std::string plain =
        write_png(width, height, c.colour_type, c.bit_depth, rows,
                  [](png_structp p, png_infop) { png_set_filter(p, 0, PNG_ALL_FILTERS); });
    const std::string interlaced =
        write_interlaced_png(width, height, c.colour_type, c.bit_depth, rows);
    const RgbImage rgb = decode_rgb_image(plain, "p.png");
    EXPECT_EQ(rgb.width, width);
    EXPECT_EQ(rgb.height, height);
    EXPECT_EQ(rgb.pixels, decode_rgb_image(interlaced, "i.png").pixels);
    EXPECT_EQ(decode_gray_image(plain, "p.png").pixels,
              decode_gray_image(interlaced, "i.png").pixels);
    if (c.bit_depth == 16 && c.samples == 1) {
      // 16-bit samples round to the nearest of 255 levels.
      const std::uint32_t first = rows[0][0] * 256u + rows[0][1];
      EXPECT_EQ(rgb.pixels[0], (first * 255 + 32767) / 65535);
    }
  }
}

TEST(ImageIo, PlainPngWhoseDataDoesNotCheckOutFailsAsBefore) {
  std::vector<std::vector<std::uint8_t>> rows(4, std::vector<std::uint8_t>(6, 90));
  const std::string png = write_png(6, 4, PNG_COLOR_TYPE_GRAY, 8, rows);
  const std::size_t idat = png.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  // A flipped byte inside the compressed data breaks the chunk's checksum.
  std::string damaged = png;
  damaged[idat + 6] = static_cast<char>(damaged[idat + 6] ^ 0x40);
  EXPECT_THROW(decode_gray_image(damaged, "d.png"), std::runtime_error);
  // One row fewer declared than the data holds: the stream inflates past the image, and the
  // image comes out as libpng reads it, its first three rows.
  auto with_height = [&](char height) {
    std::string out = png;
    out[23] = height;
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 12; i < 29; ++i) {
      crc ^= static_cast<std::uint8_t>(out[i]);
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    std::string crc_bytes;
    append_be32(crc_bytes, crc ^ 0xffffffffu);
    return out.replace(29, 4, crc_bytes);
  };
  // One row more declared than the data holds: the stream ends early and the file fails.
  EXPECT_THROW(decode_gray_image(with_height(5), "t.png"), std::runtime_error);
  const std::string shorter = with_height(3);
  const GrayImage three = decode_gray_image(shorter, "s.png");
  EXPECT_EQ(three.height, 3);
  EXPECT_EQ(three.pixels, std::vector<std::uint8_t>(18, 90));
}

TEST(ImageIo, EncodedPngDecodesToTheSamePixels) {
  GrayImage grey{3, 2, {0, 50, 100, 150, 200, 255}};
  GrayImage back = decode_gray_image(encode_png(grey), "g.png");
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, grey.pixels);
  RgbImage rgb{2, 1, {1, 2, 3, 250, 251, 252}};
  EXPECT_EQ(decode_rgb_image(encode_png(rgb), "c.png").pixels, rgb.pixels);
  EXPECT_EQ(encode_png(grey), encode_png(grey));
}

TEST(ImageIo, BlackAndWhiteImagesAreWrittenAsOneBitGrey) {
  // Widths around a byte boundary: the packed rows' last byte is partly used.
  for (int width : {1, 7, 8, 9, 17}) {
    GrayImage image{width, 3, {}};
    for (int i = 0; i < width * 3; ++i) image.pixels.push_back((i * 7 + i / 3) % 3 ? 255 : 0);
    std::string png = encode_png(image);
    ASSERT_GT(png.size(), 25u);
    EXPECT_EQ(png[24], 1) << "bit depth, width " << width;
    EXPECT_EQ(decode_gray_image(png, "bw.png").pixels, image.pixels) << "width " << width;
  }
  EXPECT_EQ(encode_png(GrayImage{2, 1, {0, 128}})[24], 8);
}

TEST(ImageIo, OtherFormats) {
  // Plain and raw PBM: 1 is black.
  EXPECT_EQ(decode_gray_image("P1\n# comment\n3 2\n1 0 1\n0 1 0\n", "a.pbm").pixels,
            (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 255}));
  EXPECT_EQ(decode_gray_image(std::string("P4\n3 1\n\xA0", 9), "b.pbm").pixels,
            (std::vector<std::uint8_t>{0, 255, 0}));
  EXPECT_EQ(decode_gray_image("P5\n2 1\n255\n\x10\x20", "c.pgm").pixels,
            (std::vector<std::uint8_t>{0x10, 0x20}));
  // Comments between the numbers; 16-bit samples take two bytes each.
  EXPECT_EQ(decode_gray_image("P5 # size\n1 1 # depth\n65535\n\xff\xff", "c16.pgm").pixels,
            (std::vector<std::uint8_t>{255}));
  EXPECT_EQ(decode_rgb_image("P6\t1\r1\f255 \x01\x02\x03", "d.ppm").pixels,
            (std::vector<std::uint8_t>{1, 2, 3}));

  // A 2x1 24-bit BMP: bottom-up rows of BGR, padded to 4 bytes.
  std::string bmp = "BM";
  auto le32 = [&](std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) bmp.push_back(static_cast<char>((v >> s) & 0xff));
  };
  auto le16 = [&](std::uint16_t v) {
    bmp.push_back(static_cast<char>(v & 0xff));
    bmp.push_back(static_cast<char>(v >> 8));
  };
  le32(62);
  le32(0);
  le32(54);
  le32(40);
  le32(2);
  le32(1);
  le16(1);
  le16(24);
  le32(0);
  le32(8);
  le32(2835);
  le32(2835);
  le32(0);
  le32(0);
  bmp += std::string("\x00\x00\xff\x00\xff\x00\x00\x00", 8);  // red, green
  EXPECT_EQ(decode_gray_image(bmp, "d.bmp").pixels, (std::vector<std::uint8_t>{76, 150}));

  // TIFF (lossless RGB) through libtiff; first frame only.
  auto tiff_path = temp_file("e.tif");
  TIFF* tif = TIFFOpen(tiff_path.c_str(), "w");
  for (int frame = 0; frame < 2; ++frame) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::uint8_t rows[2][6] = {{0, 0, 255, 10, 20, 30}, {255, 0, 0, 0, 255, 0}};
    if (frame == 1) std::fill(&rows[0][0], &rows[0][0] + 12, 0);
    TIFFWriteScanline(tif, rows[0], 0, 0);
    TIFFWriteScanline(tif, rows[1], 1, 0);
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  EXPECT_EQ(load_gray_image(tiff_path).pixels, (std::vector<std::uint8_t>{29, 18, 76, 150}));

  // Grey JPEG at full quality stays within one level.
  std::string jpeg = write_grey_jpeg(8, 8, 100);
  GrayImage decoded = decode_gray_image(jpeg, "f.jpg");
  ASSERT_EQ(decoded.pixels.size(), 64u);
  for (auto v : decoded.pixels) EXPECT_NEAR(v, 100, 1);
  EXPECT_EQ(decode_rgb_image(jpeg, "f.jpg").pixels.size(), 192u);
}

std::uint32_t crc32_of(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xffffffffu;
}

// A PNG header chunk with a valid CRC, claiming any size.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  std::string chunk = "IHDR";
  append_be32(chunk, width);
  append_be32(chunk, height);
  chunk += std::string("\x08\x00\x00\x00\x00", 5);
  std::string out = "\x89PNG\r\n\x1a\n";
  append_be32(out, 13);
  out += chunk;
  append_be32(out, crc32_of(chunk));
  return out;
}

std::string decode_error(const std::string& bytes) {
  try {
    decode_gray_image(bytes, "x.img");
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(ImageIo, BadInputFailsWithAMessageNamingTheFile) {
  std::string good = write_png(4, 4, PNG_COLOR_TYPE_GRAY, 8,
                               std::vector<std::vector<std::uint8_t>>(4, {1, 2, 3, 4}));
  struct Case {
    std::string bytes;
    std::string message_part;
  };
  const Case cases[] = {
      {"", "Cannot decode image 'x.img': the file is empty"},
      {"hello world", "unsupported or unrecognised image format"},
      {good.substr(0, good.size() / 2), "Cannot decode image 'x.img'"},
      {good.substr(0, 20), "Cannot decode image 'x.img'"},
      {std::string("\xff\xd8\xff\xe0garbage", 11), "Cannot decode image 'x.img'"},
      {"II*\0garbage", "Cannot decode image 'x.img'"},
      {"BM\x01\x02", "Cannot decode image 'x.img'"},
      {"P4\n0 5\n", "the image has no pixels"},
      {"P4\n5 5\n\x01", "file is truncated"},
      {"P4\n20000 20000\n", "Image 'x.img' is too large: 20000x20000 pixels (at most 200000000"},
      {"P4\n99999999999999 99999999999999\n", "is too large"},
      {"P5555555555555555555555555555555555555555555555\n20",
       "bad PNM header: number out of range"},
      {"P6 # comment\n2 2147483648\n255\n", "bad PNM header: number out of range"},
      {"P5\n2 2\n99999999999\n", "bad PNM header: number out of range"},
      // stb_image would hand back uninitialised memory for the missing pixels.
      {"P5\n2 2\n255\n\x01\x02\x03", "file is truncated"},
      {"P5 1 1 65535\n\xff", "file is truncated"},
      {"P6\n81 22\x80"
       "2\xcb\x8b",
       "file is truncated"},
      {"P6\n1 1\n255", "file is truncated"},
      // A BMP cut inside its 40-byte header: stb_image would read a palette it never filled.
      {std::string("BM\x9b\0\0\0\0"
                   "2\0\0\0\0\0\0(\0\0\0\x04\0\0\0\x04\0\0\0\x01\0\x08\0\0\0\0",
                   33),
       "file is truncated"},
      {std::string("BM\x9b\0\0\0\0"
                   "2\0\0\0\0\0\0(\0\0\0\x04\0\0\0\x04\0\0\0\x01\0\x08",
                   29),
       "file is truncated"},
      {png_claiming(0xffffffffu, 0xffffffffu), "is too large"},
      {png_claiming(20000, 10001), "Image 'x.img' is too large: 20000x10001"},
  };
  for (const Case& c : cases) {
    std::string message = decode_error(c.bytes);
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
  }
  EXPECT_EQ(decode_error(png_claiming(20000, 10000)).find("too large"), std::string::npos);
  try {
    load_gray_image("/nonexistent/dir/scan.png");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot open image file '/nonexistent/dir/scan.png'");
  }
}

// Every cut of a file before the end of its pixel data must fail: a decoder that pads the
// missing rows (grey for JPEG, black for BMP) would trace them as drawing.
TEST(ImageIo, EveryCutBeforeTheEndOfThePixelDataFails) {
  const int width = 13, height = 9;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 + i / 39);
  std::vector<std::vector<std::uint8_t>> rows;
  for (int y = 0; y < height; ++y)
    rows.emplace_back(rgb.begin() + y * width * 3, rgb.begin() + (y + 1) * width * 3);
  std::string ppm = "P6\n13 9\n255\n" + std::string(rgb.begin(), rgb.end());
  std::string pgm16 =
      "P5\n13 9\n65535\n" + std::string(rgb.begin(), rgb.begin() + width * height * 2);
  std::string pbm = "P4\n13 9\n" + std::string(rgb.begin(), rgb.begin() + 2 * height);
  struct Case {
    const char* kind;
    std::string bytes;
  };
  const Case cases[] = {
      {"png", write_png(width, height, PNG_COLOR_TYPE_RGB, 8, rows)},
      {"jpeg", write_rgb_jpeg(width, height, false)},
      {"progressive jpeg", write_rgb_jpeg(width, height, true)},
      {"bmp", write_bmp(width, height, 3, rgb)},
      {"tiff", write_tiff(width, height, rgb, -1)},
      {"lzw tiff", write_tiff(width, height, rgb, -1, COMPRESSION_LZW)},
      {"ppm", ppm},
      {"16-bit pgm", pgm16},
      {"pbm", pbm},
      {"plain pbm", "P1\n3 2\n1 0 1\n0 1 0"},
  };
  for (const Case& c : cases) {
    ASSERT_NO_THROW(decode_gray_image(c.bytes, c.kind)) << c.kind;
    const std::size_t end = pixel_data_end(c.bytes);
    ASSERT_GT(end, 0u) << c.kind;
    int accepted = 0;
    for (std::size_t cut = 1; cut < end; ++cut) {
      try {
        decode_gray_image(c.bytes.substr(0, cut), c.kind);
        if (++accepted <= 3)
          ADD_FAILURE() << c.kind << " cut to " << cut << " of " << c.bytes.size()
                        << " bytes decoded";
      } catch (const std::runtime_error&) {
      }
    }
    EXPECT_EQ(accepted, 0) << c.kind;
  }
  EXPECT_EQ(decode_error(write_rgb_jpeg(width, height, false).substr(0, 400)),
            "Cannot decode image 'x.img': file is truncated");
  EXPECT_EQ(decode_error(write_bmp(width, height, 3, rgb).substr(0, 200)),
            "Cannot decode image 'x.img': file is truncated");
}

// The same RGBA pixels in every container that holds alpha: colours are read straight,
// whatever the alpha, so a transparent white background stays white.
// A paletted BMP of 1, 4 or 8 bits: `entries` colours (B, G, R, 0 each), then bottom-up rows
// of packed indices, each row padded to four bytes.
std::string write_palette_bmp(int width, int height, int bits, int entries,
                              const std::vector<int>& indices) {
  const int row_bytes = (width * bits + 31) / 32 * 4;
  const int offset = 14 + 40 + 4 * entries;
  std::string bmp = "BM";
  append_le(bmp, offset + row_bytes * height, 4);
  append_le(bmp, 0, 4);
  append_le(bmp, offset, 4);
  append_le(bmp, 40, 4);
  append_le(bmp, width, 4);
  append_le(bmp, height, 4);
  append_le(bmp, 1, 2);
  append_le(bmp, bits, 2);
  append_le(bmp, 0, 4);
  append_le(bmp, row_bytes * height, 4);
  append_le(bmp, 2835, 4);
  append_le(bmp, 2835, 4);
  append_le(bmp, entries, 4);
  append_le(bmp, 0, 4);
  for (int i = 0; i < entries; ++i) {
    bmp += static_cast<char>(10 * i);      // blue
    bmp += static_cast<char>(10 * i + 1);  // green
    bmp += static_cast<char>(10 * i + 2);  // red
    bmp += '\0';
  }
  for (int y = height - 1; y >= 0; --y) {
    std::string row(row_bytes, '\0');
    for (int x = 0; x < width; ++x) {
      const int index = indices[y * width + x];
      if (bits == 8) {
        row[x] = static_cast<char>(index);
      } else {
        const int shift = 8 - bits - (x * bits) % 8;
        row[x * bits / 8] = static_cast<char>(row[x * bits / 8] | (index << shift));
      }
    }
    bmp += row;
  }
  return bmp;
}

TEST(ImageIo, PalettedBmpPixelsTakeTheirColoursOrAreRefusedBeyondTheTable) {
  // Indices within a short colour table decode to its colours; one beyond it is refused (its
  // colour would be whatever memory held), at any depth and in any row.
  struct Case {
    const char* name;
    int width, height, bits, entries;
    std::vector<int> indices;
    bool refused;
  };
  const Case cases[] = {
      {"8 bits within", 3, 2, 8, 4, {0, 1, 2, 3, 2, 1}, false},
      {"8 bits one beyond", 3, 2, 8, 4, {0, 1, 2, 3, 4, 1}, true},
      {"8 bits beyond in the last pixel", 3, 2, 8, 4, {0, 1, 2, 3, 2, 255}, true},
      {"4 bits within", 5, 1, 4, 3, {2, 1, 0, 1, 2}, false},
      {"4 bits beyond in a low nibble", 5, 1, 4, 3, {2, 3, 0, 1, 2}, true},
      {"4 bits beyond in a high nibble", 5, 1, 4, 3, {2, 1, 0, 1, 3}, true},
      {"1 bit with one colour", 9, 1, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"1 bit beyond in the ninth pixel", 9, 1, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0, 1}, true},
      {"a full table is not scanned", 2, 1, 4, 16, {15, 7}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bmp = write_palette_bmp(c.width, c.height, c.bits, c.entries, c.indices);
    if (c.refused) {
      EXPECT_NE(decode_error(bmp).find("beyond the colour table"), std::string::npos)
          << decode_error(bmp);
      continue;
    }
    const RgbImage rgb = decode_rgb_image(bmp, "p.bmp");
    ASSERT_EQ(rgb.pixels.size(), c.indices.size() * 3);
    for (std::size_t i = 0; i < c.indices.size(); ++i) {
      EXPECT_EQ(rgb.pixels[3 * i], 10 * c.indices[i] + 2);  // red
      EXPECT_EQ(rgb.pixels[3 * i + 2], 10 * c.indices[i]);  // blue
    }
  }
}

TEST(ImageIo, AlphaPlaysNoPartInAnyContainer) {
  const std::vector<std::uint8_t> rgba = {0,   0,   0,  0,   255, 255, 255, 0,   255, 0, 0,   255,
                                          200, 100, 50, 128, 255, 255, 255, 255, 0,   0, 255, 1};
  const std::vector<std::uint8_t> expected = {0, 255, 76, 124, 255, 29};
  const int width = 6;
  // Associated alpha stores colours multiplied by alpha; a fully transparent pixel keeps
  // the colour it was given (writers that don't premultiply store it so).
  std::vector<std::uint8_t> premultiplied = rgba;
  for (std::size_t i = 0; i < premultiplied.size(); i += 4)
    if (rgba[i + 3] > 0)
      for (int c = 0; c < 3; ++c)
        premultiplied[i + c] = static_cast<std::uint8_t>((rgba[i + c] * rgba[i + 3] + 127) / 255);
  std::vector<std::uint8_t> grey_alpha;
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    grey_alpha.insert(grey_alpha.end(), {expected[i / 4], rgba[i + 3]});
  struct Case {
    const char* kind;
    std::string bytes;
  };
  const Case cases[] = {
      {"png rgba", write_png(width, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {rgba})},
      {"png grey alpha", write_png(width, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {grey_alpha})},
      {"bmp bit fields", write_bmp(width, 1, 4, rgba)},
      {"tiff unassociated", write_tiff(width, 1, rgba, EXTRASAMPLE_UNASSALPHA)},
      {"tiff unassociated lzw",
       write_tiff(width, 1, rgba, EXTRASAMPLE_UNASSALPHA, COMPRESSION_LZW)},
      {"tiff associated", write_tiff(width, 1, premultiplied, EXTRASAMPLE_ASSOCALPHA)},
  };
  for (const Case& c : cases) {
    GrayImage grey = decode_gray_image(c.bytes, c.kind);
    ASSERT_EQ(grey.pixels.size(), expected.size()) << c.kind;
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_NEAR(grey.pixels[i], expected[i], 1) << c.kind << " pixel " << i;
    RgbImage colour = decode_rgb_image(c.bytes, c.kind);
    EXPECT_NEAR(colour.pixels[3], 255, 1) << c.kind;
  }
}

// Receives a decoded image and remembers whether its pixels were ever asked for.
struct RecordingSink final : ImageRowSink {
  bool begun = false;
  void begin(int, int) override { begun = true; }
  void row(int, const std::uint8_t*, int) override {}
};

// A small file that declares a large image fails before anything is allocated for it.
TEST(ImageIo, DeclaredSizesAreCheckedAgainstTheDataPresent) {
  std::string jpeg = write_grey_jpeg(16, 16, 100);
  const std::size_t sof = jpeg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = jpeg[sof + 7] = static_cast<char>(14000 >> 8);
  jpeg[sof + 6] = jpeg[sof + 8] = static_cast<char>(14000 & 0xff);
  std::string bmp = "BM";
  append_le(bmp, 154, 4);
  append_le(bmp, 0, 4);
  append_le(bmp, 54, 4);
  for (std::uint32_t v : {40u, 14000u, 14000u}) append_le(bmp, v, 4);
  append_le(bmp, 1, 2);
  append_le(bmp, 24, 2);
  bmp.append(24, '\0');
  bmp.append(100, '\x7f');
  // A compression value stb_image doesn't know is read as plain rows, so it needs them all
  // (a fuzzer's find: 160x76 at one bit per pixel with no rows decoded to noise).
  std::string odd_bmp = "BM";
  append_le(odd_bmp, 62, 4);
  append_le(odd_bmp, 0, 4);
  append_le(odd_bmp, 62, 4);
  for (std::uint32_t v : {40u, 160u, 76u}) append_le(odd_bmp, v, 4);
  append_le(odd_bmp, 1, 2);
  append_le(odd_bmp, 1, 2);
  append_le(odd_bmp, 0xfd010018u, 4);
  odd_bmp.append(28, '\0');  // the rest of the header and a two-colour table, no rows
  std::string tiff =
      write_tiff(4, 4, std::vector<std::uint8_t>(48, 9), -1, COMPRESSION_NONE, 14000);
  // Width and height sit in the first two entries of the directory written last.
  std::uint32_t ifd = 0;
  for (int i = 3; i >= 0; --i) ifd = (ifd << 8) | static_cast<std::uint8_t>(tiff[4 + i]);
  for (int entry = 0; entry < 2; ++entry) {
    const std::size_t value = ifd + 2 + entry * 12 + 8;
    ASSERT_EQ(tiff[value], 4);
    tiff[value] = static_cast<char>(14000 & 0xff);
    tiff[value + 1] = static_cast<char>(14000 >> 8);
  }
  struct Case {
    const char* kind;
    std::string bytes;
  };
  const Case cases[] = {
      {"png", png_claiming(14000, 14000)},
      {"jpeg", jpeg},
      {"bmp", bmp},
      {"bmp of an unknown compression", odd_bmp},
      {"tiff", tiff},
      {"plain pbm", "P1\n14000 14000\n1 0 1"},
  };
  for (const Case& c : cases) {
    auto path = temp_file("claiming.img");
    common::write_file_atomic(path, c.bytes);
    RecordingSink sink;
    try {
      decode_image_file(path, sink);
      ADD_FAILURE() << c.kind << " decoded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("file is truncated"), std::string::npos)
          << c.kind << ": " << e.what();
    }
    EXPECT_FALSE(sink.begun) << c.kind;
  }
}

// Bit-flipped files either decode or fail with an error; none may crash or hang (run under
// the sanitizers to catch memory faults).  Cuts are held to the stricter rule above.
TEST(ImageIo, DamagedFilesFailCleanly) {
  std::vector<std::vector<std::uint8_t>> rows(16, std::vector<std::uint8_t>(48));
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < 48; ++x) rows[y][x] = static_cast<std::uint8_t>(x * 5 + y * 11);
  const std::string originals[] = {
      write_png(16, 16, PNG_COLOR_TYPE_RGB, 8, rows),
      write_grey_jpeg(24, 16, 90),
      encode_png(GrayImage{3, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8}}),
      "P1\n4 2\n1 0 1 0\n0 1 0 1\n",
      std::string("P5\n2 2\n255\n\x01\x02\x03\x04", 15),
      write_bmp(3, 2, 3, std::vector<std::uint8_t>(18, 70)),
      write_tiff(3, 2, std::vector<std::uint8_t>(18, 70), -1),
  };
  std::mt19937 random(5);
  int decoded = 0;
  int failed = 0;
  for (const std::string& original : originals) {
    for (int round = 0; round < 300; ++round) {
      std::string damaged = original;
      for (int flips = 0; flips < 1 + round % 4; ++flips)
        damaged[random() % damaged.size()] ^= static_cast<char>(1 << (random() % 8));
      try {
        GrayImage image = decode_gray_image(damaged, "damaged");
        EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height);
        ++decoded;
      } catch (const std::runtime_error&) {
        ++failed;
      }
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace quorlin::image_trace
