/*
 * Checks how a page is prepared before tracing: reading the options, evening out the light,
 * choosing a threshold and erasing specks. Artificial pages are drawn together with a mask of
 * where ink was laid, so a result is judged by how many pixels differ from the known ink.
 * Flattening and threshold choice are also compared with independent references, a slow
 * restatement of the filters and OpenCV. The report of what was applied is followed through the
 * outline, centerline and colour traces, where it must be absent if no options were passed.
 */
#include "image_trace/preprocess.h"

#include "common/file_io.h"
#include "image_trace/engine.h"
#include "image_trace/engine_centerline.h"
#include "image_trace/engine_color.h"
#include "image_trace/settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

namespace quorlin::image_trace {
namespace {

using Json = nlohmann::ordered_json;

// One directory per process, so parallel runs do not share files; asking again returns the same
// one.
std::filesystem::path temp_dir() {
  auto dir = std::filesystem::temp_directory_path() /
             ("quorlin_preprocess_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// A scanned page lit from the right: paper luminance falls from 240 to 70 towards the left
// margin, and ink (rings and strokes 4 px wide) reflects a quarter of the paper's light.
struct LitPage {
  GrayImage image;
  BinaryImage ink;  // where ink was laid
};

LitPage unevenly_lit_page(int width = 600, int height = 400) {
  LitPage page{{width, height, {}}, {width, height, {}}};
  page.image.pixels.resize(static_cast<std::size_t>(width) * height);
  page.ink.pixels.resize(page.image.pixels.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Paper reaches 240 from x = 300 on and sinks to 70 at the left edge, less up to 10 towards
      // the bottom. In the top row it is below 128 for x under about 102, so a fixed threshold of
      // 128 takes that paper for ink, although even fully lit ink is only about 60.
      const double paper = 70.0 + 170.0 * std::min(1.0, x / 300.0) - 10.0 * y / height;
      const double ring = std::fabs(std::hypot(x - 150.0, y - 200.0) - 90.0);
      const bool ink = ring < 2.0 || std::abs(y - 60) < 2 || std::abs(x - 450) < 2 ||
                       std::abs((x - 20) - (y - 100)) < 3;
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      page.ink.pixels[i] = ink ? 1 : 0;
      page.image.pixels[i] = static_cast<std::uint8_t>(std::lround(ink ? paper * 0.25 : paper));
    }
  return page;
}

// Counts positions where the masks differ, in either direction. Both must have the same size,
// since only the length of a bounds the loop.
int mismatches(const BinaryImage& a, const BinaryImage& b) {
  int count = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
  return count;
}

TEST(PreprocessSettings, ReadsValidatesAndWritesItsMembers) {
  struct Case {
    const char* json;
    const char* error;  // empty: accepted
  };
  // A whole number written as 40.0 counts as an integer and 2.5 does not; an unknown member is
  // refused rather than ignored.
  const Case cases[] = {
      {R"({})", ""},
      {R"({"flatten_radius_px": 40, "auto_threshold": "otsu"})", ""},
      {R"({"flatten_radius_px": 40.0})", ""},
      {R"({"flatten_radius_px": -1})", "flatten_radius_px must be within 0-4000: -1"},
      {R"({"flatten_radius_px": 4001})", "flatten_radius_px must be within 0-4000: 4001"},
      {R"({"flatten_radius_px": 2.5})", "flatten_radius_px must be an integer: 2.5"},
      {R"({"auto_threshold": "mean"})", "auto_threshold must be 'none' or 'otsu': mean"},
      {R"({"auto_threshold": true})", "auto_threshold must be a string: true"},
      // An unknown word is reported in its rule's place, after the radius.
      {R"({"auto_threshold": "mean", "flatten_radius_px": -1})",
       "flatten_radius_px must be within 0-4000: -1"},
      {R"({"flatten": 40})", "unknown option 'flatten'"},
      {R"([])", "preprocess must be a JSON object: []"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Json map = Json::parse(c.json);
    if (std::string(c.error).empty()) {
      const PreprocessSettings read = PreprocessSettings::from_dict(map);
      EXPECT_EQ(PreprocessSettings::from_dict(read.to_dict()), read);
    } else {
      try {
        PreprocessSettings::from_dict(map);
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
  }
  EXPECT_EQ(PreprocessSettings{}.to_dict().dump(),
            R"({"flatten_radius_px":0,"auto_threshold":"none"})");
  for (AutoThreshold choice : {AutoThreshold::none, AutoThreshold::otsu})
    EXPECT_EQ(parse_auto_threshold(to_text(choice)), choice) << to_text(choice);
  EXPECT_FALSE(parse_auto_threshold("Otsu"));
  EXPECT_EQ((PreprocessReport{{40, AutoThreshold::otsu}, 131}).to_dict().dump(),
            R"({"flatten_radius_px":40,"auto_threshold":"otsu","threshold":131})");
  // With no threshold applied the member stays in the map as null instead of vanishing.
  EXPECT_EQ((PreprocessReport{{40, AutoThreshold::none}, std::nullopt}).to_dict().dump(),
            R"({"flatten_radius_px":40,"auto_threshold":"none","threshold":null})");
}

// The background estimate written the slow way: maximum then minimum over rows and then
// columns of 2r + 1 samples (the maximum clipped to the image, the minimum continuing past
// it with the original image's end values of that row or column), the lower of that closing
// and its mean over the square clipped to the image, then the division.  Radii below 8 are
// estimated at full size, where the fast filters must agree with it.
GrayImage flattened_by_definition(const GrayImage& in, int r) {
  const int w = in.width;
  const int h = in.height;
  // Kept apart from the filtered planes because the minimum passes read past the border from the
  // unfiltered image.
  const std::vector<int> original(in.pixels.begin(), in.pixels.end());
  auto at = [&](const std::vector<int>& plane, int x, int y) {
    return plane[static_cast<std::size_t>(y) * w + x];
  };
  // One filter along rows or columns. It writes to a new plane so that later samples do not see
  // values already filtered in the same pass.
  auto pass = [&](const std::vector<int>& plane, bool rows, bool maximum) {
    std::vector<int> out(plane.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int v = maximum ? 0 : 255;
        for (int d = -r; d <= r; ++d) {
          const int xx = rows ? x + d : x;
          const int yy = rows ? y : y + d;
          int sample;
          // At x = 0 with r = 2, a row maximum uses columns 0 to 2, while a row minimum also reads
          // column 0 of the original twice for the two samples to the left.
          if (xx >= 0 && xx < w && yy >= 0 && yy < h)
            sample = at(plane, xx, yy);
          else if (maximum)
            continue;
          else
            sample = at(original, std::clamp(xx, 0, w - 1), std::clamp(yy, 0, h - 1));
          v = maximum ? std::max(v, sample) : std::min(v, sample);
        }
        out[static_cast<std::size_t>(y) * w + x] = v;
      }
    return out;
  };
  // The order matters: the maximum passes come first and lift dark strokes narrower than the
  // window to the level of the paper, then the minimum passes bring the grown bright areas back to
  // size.
  const std::vector<int> closed =
      pass(pass(pass(pass(original, true, true), false, true), true, false), false, false);
  GrayImage out = in;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      int count = 0;
      for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
        for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx, ++count)
          sum += at(closed, xx, yy);
      // The floor of 1 avoids a division by zero where the page is black. The count is at least 1,
      // because the window holds the pixel itself.
      const double bg = std::max(1.0, std::min<double>(sum / count, at(closed, x, y)));
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      // A pixel as bright as its background becomes 255, and ink at 60 on paper of 240 becomes
      // floor(63.75 + 0.5) = 64. A pixel brighter than the estimate is cut off at 255 before the
      // cast to a byte.
      out.pixels[i] =
          static_cast<std::uint8_t>(std::min(255.0, std::floor(in.pixels[i] * 255.0 / bg + 0.5)));
    }
  return out;
}

TEST(Flatten, FastFiltersAgreeWithTheDefinitionAtFullSize) {
  std::mt19937 random(7);
  for (int r : {1, 2, 3, 5, 7}) {
    // One size is narrower than the widest window of 15 samples and one is a single pixel, so
    // windows run past the border on both sides at once.
    for (auto [w, h] : {std::pair{37, 23}, std::pair{8, 41}, std::pair{1, 1}}) {
      SCOPED_TRACE("radius " + std::to_string(r) + " size " + std::to_string(w) + "x" +
                   std::to_string(h));
      GrayImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
      for (auto& v : image.pixels) v = static_cast<std::uint8_t>(random() % 256);
      // Computed first, because flatten_background overwrites the image. The two results may
      // differ by one grey level at most.
      const GrayImage expected = flattened_by_definition(image, r);
      flatten_background(image, r);
      for (std::size_t i = 0; i < image.pixels.size(); ++i)
        ASSERT_LE(std::abs(image.pixels[i] - expected.pixels[i]), 1) << "pixel " << i;
    }
  }
}

TEST(Flatten, UnevenlyLitPageCutsCleanlyAtTheUsualThreshold) {
  const LitPage page = unevenly_lit_page();
  TraceSettings settings;  // threshold 128
  // Without flattening the dark margin is foreground: the page's left third is one blob.
  EXPECT_GT(mismatches(binarize(page.image, settings), page.ink), 30000);
  for (int radius : {20, 40, 80, 120}) {
    SCOPED_TRACE("radius " + std::to_string(radius));
    GrayImage flat = page.image;
    flatten_background(flat, radius);
    EXPECT_LT(mismatches(binarize(flat, settings), page.ink), 100);
    TraceSettings otsu = settings;
    // The automatic threshold is taken from the flattened copy, the same image that is then cut.
    otsu.threshold = otsu_threshold(flat);
    EXPECT_LT(mismatches(binarize(flat, otsu), page.ink), 100) << "threshold " << otsu.threshold;
  }
}

TEST(Flatten, ColourChannelsAreFlattenedAlike) {
  const LitPage page = unevenly_lit_page(120, 80);
  RgbImage colour{page.image.width, page.image.height, {}};
  // Three equal channels must each come out exactly like the flattened grey page, so neither the
  // channel's position nor its neighbours may affect the result.
  for (std::uint8_t v : page.image.pixels) colour.pixels.insert(colour.pixels.end(), {v, v, v});
  GrayImage grey = page.image;
  flatten_background(grey, 24);
  flatten_background(colour, 24);
  for (std::size_t i = 0; i < grey.pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(colour.pixels[3 * i + c], grey.pixels[i]);
}

TEST(Otsu, MatchesOpenCvOnVariedHistograms) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 20; ++trial) {
    GrayImage image{64, 48, std::vector<std::uint8_t>(64 * 48)};
    // The two humps move towards each other, from means of 40 and 200 in the first trial to 97 and
    // 162 in the last, with about a third of the pixels drawn from the dark one.
    std::normal_distribution<double> dark(40 + trial * 3, 15), light(200 - trial * 2, 20);
    // The clamp is needed because converting a double that does not fit in a byte is undefined
    // behaviour.
    for (auto& v : image.pixels)
      v = static_cast<std::uint8_t>(
          std::clamp(random() % 3 == 0 ? dark(random) : light(random), 0.0, 255.0));
    // The matrix borrows the image's buffer without copying, so the image must outlive it. With
    // the Otsu flag OpenCV ignores the threshold of 0 passed in and returns the one it chose.
    cv::Mat mat(image.height, image.width, CV_8UC1, image.pixels.data()), out;
    const double expected = cv::threshold(mat, out, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    EXPECT_EQ(otsu_threshold(image), static_cast<int>(expected)) << "trial " << trial;
  }
  // A single grey level leaves nothing to separate, and that level itself is returned.
  GrayImage flat{4, 4, std::vector<std::uint8_t>(16, 77)};
  EXPECT_EQ(otsu_threshold(flat), 77);
  // Each cut from 10 to 199 separates the two pixels equally well; the lowest is returned, which
  // puts the threshold value itself on the dark side.
  GrayImage two{2, 1, {10, 200}};
  EXPECT_EQ(otsu_threshold(two), 10);
}

TEST(PreprocessedTrace, EveryModeReportsWhatItAppliedAndDefaultsChangeNothing) {
  const LitPage page = unevenly_lit_page();
  const auto path = temp_dir() / "lit_page.png";
  common::write_file_atomic(path, encode_png(page.image));
  TraceSettings settings;

  // Neutral options must give the same drawing as no options at all. What differs is the report,
  // which exists once options are passed and then names the fixed threshold of 128.
  const TraceResult plain = trace_image(path, settings);
  const TraceResult neutral = trace_image(path, settings, PreprocessSettings{});
  EXPECT_EQ(neutral.svg, plain.svg);
  EXPECT_FALSE(plain.preprocess.has_value());
  EXPECT_FALSE(plain.to_dict().contains("preprocess"));
  ASSERT_TRUE(neutral.preprocess.has_value());
  EXPECT_EQ(neutral.preprocess->threshold, 128);
  EXPECT_EQ(neutral.to_dict().back(), neutral.preprocess->to_dict());

  const TraceResult flattened =
      trace_image(path, settings, PreprocessSettings{40, AutoThreshold::otsu});
  // Repeats the steps by hand, flattening before the threshold is chosen, to show that the trace
  // reports the threshold of the flattened page and not of the raw one.
  GrayImage flat = page.image;
  flatten_background(flat, 40);
  EXPECT_EQ(flattened.preprocess->threshold, otsu_threshold(flat));
  EXPECT_LT(mismatches(flattened.binary, page.ink), 100);
  EXPECT_GT(mismatches(plain.binary, page.ink), 30000);

  const TraceCenterlineResult lines =
      trace_image_centerline(path, settings, PreprocessSettings{40, AutoThreshold::none});
  EXPECT_EQ(lines.preprocess->threshold, 128);
  EXPECT_EQ(lines.to_dict().back(), lines.preprocess->to_dict());
  EXPECT_FALSE(trace_image_centerline(path, settings).to_dict().contains("preprocess"));

  const ColorTraceResult colours =
      trace_image_color(path, settings, PreprocessSettings{40, AutoThreshold::otsu});
  ASSERT_TRUE(colours.preprocess.has_value());
  // A colour trace reports its preprocessing but no threshold, even though otsu was requested.
  EXPECT_FALSE(colours.preprocess->threshold.has_value());
  EXPECT_FALSE(trace_image_color(path, settings).to_dict().contains("preprocess"));

  // Bad options fail before the file is touched.
  EXPECT_THROW(trace_image("/no/such.png", settings, PreprocessSettings{-3, AutoThreshold::none}),
               std::invalid_argument);
  EXPECT_THROW(trace_image_color("/no/such.png", settings,
                                 PreprocessSettings{kMaxFlattenRadiusPx + 1, AutoThreshold::otsu}),
               std::invalid_argument);
}

TEST(PhotoPreprocess, ReadsValidatesAndWritesThePhotoMembers) {
  struct Case {
    const char* json;
    const char* error;  // empty: accepted
    const char* dump;   // the map form read back; empty when refused
  };
  // The photo member is written only when true, and an unset speck area is left out too, so
  // settings without them keep the two-member form. The upper limit is inclusive: 100 passes and
  // 100.5 does not.
  const Case cases[] = {
      {R"({"photo": true})", "", R"({"flatten_radius_px":0,"auto_threshold":"none","photo":true})"},
      {R"({"photo": false, "speck_area_mm2": 0.2})", "",
       R"({"flatten_radius_px":0,"auto_threshold":"none","speck_area_mm2":0.2})"},
      {R"({"speck_area_mm2": 100})", "",
       R"({"flatten_radius_px":0,"auto_threshold":"none","speck_area_mm2":100.0})"},
      {R"({"photo": 1})", "photo must be true or false: 1", ""},
      {R"({"speck_area_mm2": "0.2"})", R"(speck_area_mm2 must be a number: "0.2")", ""},
      {R"({"speck_area_mm2": -0.5})", "speck_area_mm2 must be within 0-100: -0.5", ""},
      {R"({"speck_area_mm2": 100.5})", "speck_area_mm2 must be within 0-100: 100.5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Json map = Json::parse(c.json);
    if (std::string(c.error).empty()) {
      const PreprocessSettings read = PreprocessSettings::from_dict(map);
      EXPECT_EQ(read.to_dict().dump(), c.dump);
      EXPECT_EQ(PreprocessSettings::from_dict(read.to_dict()), read);
    } else {
      try {
        PreprocessSettings::from_dict(map);
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
  }
}

TEST(PhotoPreprocess, ChoosesTheRadiusAndTheSpeckSize) {
  struct Case {
    PreprocessSettings settings;
    int width, height;
    int radius;
  };
  PreprocessSettings photo;
  photo.photo = true;
  PreprocessSettings given = photo;
  given.flatten_radius_px = 30;
  PreprocessSettings plain;
  plain.flatten_radius_px = 30;
  // Photo mode picks the radius from the page size, the same for either orientation, unless a
  // radius is given, which then wins. Without photo mode the given radius is used as it is, and
  // default settings give 0.
  const Case cases[] = {
      {photo, 1680, 1184, 12}, {photo, 1184, 1680, 12}, {photo, 100, 100, 4},
      {given, 1680, 1184, 30}, {plain, 1680, 1184, 30}, {PreprocessSettings{}, 1680, 1184, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.settings.flatten_radius_for(c.width, c.height), c.radius)
        << c.width << "x" << c.height;
  PreprocessSettings specks;
  specks.speck_area_mm2 = 0.2;
  EXPECT_EQ(specks.speck_min_pixels(0.125), 13);  // 12.8 px² rounded up
  EXPECT_EQ(specks.speck_min_pixels(0.1), 20);
  // A scale of 0 yields 0 pixels instead of a division by zero, and so do settings without a speck
  // area.
  EXPECT_EQ(specks.speck_min_pixels(0.0), 0);
  EXPECT_EQ(PreprocessSettings{}.speck_min_pixels(0.125), 0);
}

// Where a hard shadow band at half the light crosses the page.
enum class Shadow { none, across, over_the_ring };

// A page at 8 px/mm: a 30 mm filled square, a ring and a thin bar, lit from the left, with a
// shadow band across the page (through the square and between the shapes) or over the ring,
// its hole in the shadow.
struct PhotoPage {
  GrayImage image;
  BinaryImage ink;
};

PhotoPage photo_page(Shadow shadow) {
  constexpr int w = 480, h = 360;
  PhotoPage page{{w, h, std::vector<std::uint8_t>(w * h)},
                 {w, h, std::vector<std::uint8_t>(w * h)}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool square = x >= 40 && x < 280 && y >= 60 && y < 300;
      const double ring = std::hypot(x - 380.0, y - 120.0);
      const bool ink =
          square || (ring >= 40 && ring < 70) || (x >= 300 && x < 460 && y >= 260 && y < 276);
      // Light grows from 0.7 at the left edge to almost 1 at the right, and a shadow halves it.
      // Shadowed paper thus lies between about 82 and 118: brighter than the ink, which is at most
      // 30, yet below a fixed threshold of 128.
      double light = 0.7 + 0.3 * x / w;
      // The band slants, its centre moving 1.2 px to the right per row. At y = 150 the centre is x
      // = 240 and the band covers columns 171 to 309, so it crosses the square's right edge and
      // ends just before the ring.
      if (shadow == Shadow::across && std::abs((x - 1.2 * y) - 60) < 70) light *= 0.5;
      if (shadow == Shadow::over_the_ring && std::abs(x - 380) < 90) light *= 0.5;
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      page.ink.pixels[i] = ink;
      page.image.pixels[i] = static_cast<std::uint8_t>(std::lround((ink ? 30 : 235) * light));
    }
  return page;
}

TEST(PhotoPreprocess, PaperEstimateKeepsFilledShapesAndFollowsAShadow) {
  for (Shadow shadow : {Shadow::none, Shadow::across, Shadow::over_the_ring}) {
    SCOPED_TRACE(static_cast<int>(shadow));
    const PhotoPage page = photo_page(shadow);
    TraceSettings settings;
    PreprocessSettings preprocess;
    preprocess.photo = true;
    preprocess.auto_threshold = AutoThreshold::otsu;
    const PreprocessedMask photo = binarize_preprocessed(page.image, settings, preprocess);
    // Within a few rows of pixels along the edges of a 240 px square and a shadow's edges.
    EXPECT_LT(mismatches(photo.mask, page.ink), 600);
    EXPECT_EQ(photo.report.flatten_radius_px, 4);
    // The closing at a radius the square needs wipes out its middle.
    PreprocessSettings closing;
    // A window of 2 * 40 + 1 = 81 px fits well inside the 240 px square, so the closing takes ink
    // for background there and the division turns it white.
    closing.flatten_radius_px = 40;
    closing.auto_threshold = AutoThreshold::otsu;
    EXPECT_GT(mismatches(binarize_preprocessed(page.image, settings, closing).mask, page.ink),
              10000);
  }
}

TEST(PhotoPreprocess, SpeckFilterErasesGrainAndCountsIt) {
  // Four dark specks of 1, 4, 9 and 16 pixels on paper, one light pinhole of 4 pixels in a
  // filled square, at 0.125 mm/px: 0.2 mm² is 13 pixels, so all but the 16-pixel speck go.
  constexpr int w = 64, h = 32;
  GrayImage image{w, h, std::vector<std::uint8_t>(w * h, 230)};
  auto fill = [&](int x0, int y0, int side, std::uint8_t v) {
    for (int y = y0; y < y0 + side; ++y)
      for (int x = x0; x < x0 + side; ++x) image.pixels[static_cast<std::size_t>(y) * w + x] = v;
  };
  fill(2, 2, 1, 20);
  fill(6, 2, 2, 20);
  fill(12, 2, 3, 20);
  fill(20, 2, 4, 20);
  fill(36, 4, 20, 20);
  // Must follow the 20 px square, which would otherwise paint over the pinhole.
  fill(44, 12, 2, 230);
  TraceSettings settings;
  settings.scale_mm_per_px = 0.125;
  PreprocessSettings preprocess;
  preprocess.speck_area_mm2 = 0.2;
  const PreprocessedMask out = binarize_preprocessed(image, settings, preprocess);
  EXPECT_EQ(out.report.specks_removed, 4);
  ASSERT_TRUE(out.report.speck_area_removed_mm2.has_value());
  // The erased area counts the dark specks and the light pinhole together: 18 pixels of 0.125 *
  // 0.125 = 0.015625 mm² make 0.28125, written as 0.281 in the map.
  EXPECT_NEAR(*out.report.speck_area_removed_mm2, (1 + 4 + 9 + 4) * 0.015625, 1e-9);
  int ink = 0;
  for (std::uint8_t v : out.mask.pixels) ink += v;
  // The 16-pixel speck reaches the 13-pixel limit and stays. The square counts its full 20 * 20 =
  // 400 because the pinhole inside it was turned into ink.
  EXPECT_EQ(ink, 16 + 400);
  const Json report = out.report.to_dict();
  EXPECT_EQ(report["specks_removed"], 4);
  EXPECT_EQ(report["speck_area_removed_mm2"], 0.281);
  // Without a scale nothing is erased and nothing reported.
  settings.scale_mm_per_px = 0.0;
  // With a scale of 0 the size of a pixel is unknown, so 0.2 mm² cannot be turned into a pixel
  // count. The absent members tell this apart from a filter that ran and found nothing.
  const PreprocessedMask unscaled = binarize_preprocessed(image, settings, preprocess);
  EXPECT_FALSE(unscaled.report.specks_removed.has_value());
  EXPECT_FALSE(unscaled.report.to_dict().contains("specks_removed"));
}

}  // namespace
}  // namespace quorlin::image_trace
