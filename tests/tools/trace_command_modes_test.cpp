/*
 * Runs the trace command on images painted in code and tells its modes apart by marks in the SVG
 * and keys in the JSON record. One test traces the same picture under a table of settings,
 * overwriting the same two output files each time. The other feeds it seeded noise and expects a
 * failure with no SVG. Both use one folder per process that is not emptied, so the noise test has
 * file names of its own.
 */
#include "common/file_io.h"
#include "common/json_text.h"
#include "image_trace/image_io.h"
#include "tresk_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

namespace quorlin::tools {
namespace {

namespace fs = std::filesystem;
using testing::run_tresk;

// Unlike a scratch folder that is wiped on each call, this one keeps its files. The tests call it
// again for every path they build, so clearing it here would delete the image just written.
fs::path scratch() {
  fs::path dir = fs::temp_directory_path() /
                 ("quorlin_trace_command_modes_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// White page, a red block and a black stroke.
fs::path colour_image() {
  image_trace::RgbImage image{60, 40, std::vector<std::uint8_t>(60 * 40 * 3, 255)};
  // The upper bounds are exclusive: 5, 5, 25, 20 fills columns 5 to 24 and rows 5 to 19, a block
  // of 20 by 15 pixels.
  auto paint = [&](int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        // Pixels lie row by row with three bytes each, so pixel (5, 5) starts at byte 3 * (5 * 60
        // + 5) = 915. Nothing checks the bounds; the rectangles must stay within 60 by 40.
        std::uint8_t* p = image.pixels.data() + 3 * (y * 60 + x);
        p[0] = r, p[1] = g, p[2] = b;
      }
    }
  };
  // 220, 20, 20 is dc1414 in hexadecimal, the colour the first layer must carry in the table of
  // the test below. Change both together.
  paint(5, 5, 25, 20, 220, 20, 20);
  paint(30, 25, 55, 30, 0, 0, 0);
  fs::path path = scratch() / "colour.png";
  common::write_file_atomic(path, image_trace::encode_png(image));
  return path;
}

TEST(TraceCommandModes, SettingsChooseTheModeAsTheServiceDoes) {
  struct Case {
    const char* name;
    std::vector<std::string> sets;
    const char* svg_mark;    // present only in this mode's SVG
    const char* record_key;  // a key only this mode's record has
  };
  const std::vector<Case> cases = {
      {"outline by default", {}, "<path id=\"shape_0\"", "shapes"},
      {"colour",
       {"color_mode_enabled=true"},
       "<g id=\"color_layer_0\" data-color=\"#dc1414\">",
       "background_color"},
      {"centerline", {"trace_mode=centerline"}, "<g id=\"centerline_paths\">", "pruned_count"},
      {"centerline wins over colour",
       {"trace_mode=centerline", "color_mode_enabled=true"},
       "<g id=\"centerline_paths\">",
       "pruned_count"},
  };
  const fs::path image = colour_image();
  // Each mark must be a prefix of the svg_mark of the cases it belongs to; the loop below finds
  // the expected mode that way.
  const std::vector<std::string> marks = {"<path id=\"shape_0\"", "<g id=\"color_layer_0\"",
                                          "<g id=\"centerline_paths\">"};
  for (const Case& c : cases) {
    fs::path svg = scratch() / "out.svg";
    fs::path json = scratch() / "out.json";
    std::vector<std::string> args = {"trace",      image.string(), "-o",
                                     svg.string(), "--json",       json.string()};
    for (const std::string& set : c.sets) {
      args.push_back("--set");
      args.push_back(set);
    }
    auto r = run_tresk(args, scratch() / "run");
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    const std::string text = common::read_file_bytes(svg);
    EXPECT_NE(text.find(c.svg_mark), std::string::npos) << c.name;
    for (const std::string& mark : marks) {
      // The right side asks whether svg_mark starts with this mark, so the case's own mark must be
      // present and the other two absent. For "centerline wins over colour" a colour layer in the
      // SVG is therefore a failure.
      EXPECT_EQ(text.find(mark) != std::string::npos, std::string(c.svg_mark).rfind(mark, 0) == 0)
          << c.name << ": " << mark;
    }
    common::Json record = common::parse_json_text(common::read_file_bytes(json));
    // The record carries the SVG text itself, which must equal the file byte for byte.
    EXPECT_EQ(record["svg"], text) << c.name;
    EXPECT_TRUE(record.contains(c.record_key)) << c.name;
  }
}

TEST(TraceCommandModes, ColourTraceOfNoiseFailsWithExitOne) {
  // 1800 by 1200 is 2,160,000 pixels, more than twice the limit of 1,000,000 regions, which leaves
  // room for noise to exceed it. A smaller image could stay below the limit and trace normally.
  image_trace::RgbImage noise{1800, 1200, std::vector<std::uint8_t>(1800 * 1200 * 3)};
  std::uint32_t state = 777;
  for (auto& v : noise.pixels) {
    // The seed is fixed and unsigned arithmetic wraps modulo 2^32, so each run gets the same
    // image. The top byte is taken because the low bits of such a generator repeat after short
    // periods.
    state = state * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(state >> 24);
  }
  const fs::path image = scratch() / "noise.png";
  common::write_file_atomic(image, image_trace::encode_png(noise));
  const fs::path svg = scratch() / "noise.svg";
  auto r = run_tresk({"trace", image.string(), "--set", "color_mode_enabled=true", "--set",
                      "color_count=8", "--set", "min_area_px=0", "-o", svg.string()},
                     scratch() / "noise_run");
  // Status 1 marks a trace that failed on a readable image with valid settings. The whole error
  // text is compared, so rewording the message or changing the limit needs a change here.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "tresk trace: failed: too many regions for colour tracing (more than 1000000 regions): raise "
      "the speck size or lower the colour count\n");
  EXPECT_FALSE(fs::exists(svg));
}

}  // namespace
}  // namespace quorlin::tools
