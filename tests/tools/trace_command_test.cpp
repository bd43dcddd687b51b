/*
 * Checks the trace command from its arguments through to the files it leaves: refusals of bad
 * input, the SVG with its JSON record, and the metrics of each mode. The tests share a small drawn
 * ring whose pixel edges are known, so expected sizes and coordinates can be worked out by hand.
 * Settings come from a file, from --set or from both in one run. The folder is kept between calls
 * and tests, so files that must be absent are removed first.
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

// Returns the same folder throughout the process and leaves its contents alone, so inputs written
// earlier in a test are still there when a later path is built.
fs::path scratch() {
  fs::path dir =
      fs::temp_directory_path() / ("quorlin_trace_command_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// A black ring on a white page of 60 by 40 pixels, 5 pixels thick. It spans columns 10 to 49 and
// rows 10 to 29; the hole spans columns 15 to 44 and rows 15 to 24. The coordinates expected in
// WritesSvgAndResultRecord follow from these numbers.
fs::path ring_image() {
  image_trace::GrayImage image{60, 40, std::vector<std::uint8_t>(2400, 255)};
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 50; ++x)
      if (x < 15 || x >= 45 || y < 15 || y >= 25) image.pixels[y * 60 + x] = 0;
  fs::path path = scratch() / "ring.png";
  common::write_file_atomic(path, image_trace::encode_png(image));
  return path;
}

// Read from the source tree, whose path the build supplies as a macro, so the test does not depend
// on the current directory.
const fs::path kTruncatedJpeg =
    fs::path(QUORLIN_SOURCE_DIR) / "tests/backend/fixtures/trace/truncated.jpg";
const fs::path kTruncatedBmp =
    fs::path(QUORLIN_SOURCE_DIR) / "tests/backend/fixtures/trace/truncated.bmp";

TEST(TraceCommand, BadInputGivesOneLineAndExitTwoWithoutOutput) {
  fs::path image = ring_image();
  // Three kinds of damaged input: JSON that parses but holds a string where a number belongs, text
  // that is not JSON, and a PNG signature followed by no valid chunk. The last gets past a check
  // of the signature alone and has to fail in decoding.
  fs::path bad_json = scratch() / "bad.json";
  common::write_file_atomic(bad_json, "{\"min_area_px\": \"x\"}");
  fs::path not_json = scratch() / "not.json";
  common::write_file_atomic(not_json, "{oops");
  fs::path corrupt = scratch() / "corrupt.png";
  common::write_file_atomic(corrupt, "\x89PNG\r\n\x1a\ntruncated");
  struct Case {
    std::vector<std::string> args;
    std::string message_part;
  };
  const Case cases[] = {
      {{image.string(), "--set", "threshold=300"}, "threshold must be within 0-255: 300"},
      {{image.string(), "--set", "threshold=abc"}, "threshold must be an integer: 'abc'"},
      {{image.string(), "--set", "output_style=Fill"}, "output_style must be"},
      // A scale that leaves the range of numbers would write "inf" into every coordinate.
      {{image.string(), "--set", "scale_mm_per_px=1e308"},
       "invalid settings: scale_mm_per_px 1e+308 takes the drawing's sizes out of range"},
      {{image.string(), "--settings", bad_json.string()}, "min_area_px must be a number: 'x'"},
      {{image.string(), "--settings", not_json.string()}, not_json.string()},
      {{image.string(), "--settings", (scratch() / "missing.json").string()}, "missing.json"},
      {{(scratch() / "missing.png").string()}, "missing.png"},
      {{corrupt.string()}, corrupt.string()},
      // Cut to 60 %: refused instead of traced with the missing part as ink.
      {{kTruncatedJpeg.string()}, "truncated.jpg': file is truncated"},
      {{kTruncatedBmp.string()}, "truncated.bmp': file is truncated"},
      {{}, "no image given"},
      {{image.string(), "--bogus"}, "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    fs::path out = scratch() / "out.svg";
    // The folder is shared, so an out.svg from an earlier case or run would look like output of
    // this one.
    fs::remove(out);
    std::vector<std::string> args{"trace"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The output path is added to every case, so the empty case still runs as "trace -o out.svg"
    // and is refused for the lack of an image alone.
    args.insert(args.end(), {"-o", out.string()});
    auto r = run_tresk(args, scratch() / "run");
    EXPECT_EQ(r.status, 2) << c.message_part;
    EXPECT_NE(r.err.find(c.message_part), std::string::npos) << r.err;
    // The first line break must be the last character, which makes the message exactly one line.
    // With empty output both sides would be npos and agree; the message check above fails in that
    // case.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.message_part;
  }
}

TEST(TraceCommand, WritesSvgAndResultRecord) {
  fs::path image = ring_image();
  fs::path settings = scratch() / "settings.json";
  // The file sets style and threshold while --set gives the scale, so the run shows that both
  // sources are combined. The ring's pixels are only 0 or 255, so a threshold of 100 separates
  // them.
  common::write_file_atomic(settings, R"({"output_style": "stroke", "threshold": 100})");
  fs::path svg = scratch() / "ring.svg";
  fs::path json = scratch() / "ring.json";
  auto r = run_tresk({"trace", image.string(), "--settings", settings.string(), "--set",
                      "scale_mm_per_px=0.5", "-o", svg.string(), "--json", json.string()},
                     scratch() / "run");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = common::read_file_bytes(svg);
  // Searching backwards from position 0 can match only at the very start, so the text must begin
  // with this tag. At 0.5 mm per pixel, 60 by 40 pixels become 30 by 20 mm.
  EXPECT_EQ(text.rfind(R"(<svg xmlns="http://www.w3.org/2000/svg" width="30mm" height="20mm")", 0),
            0u);
  // The hole is turned to start at its top-left corner before simplification, so all four
  // of its corners stay.
  EXPECT_NE(
      text.find(
          R"(d="M5.00,5.00 L25.00,5.00 L25.00,15.00 L5.00,15.00 Z M7.50,7.50 L7.50,12.50 L22.50,12.50 L22.50,7.50 Z" fill="none" stroke="#000000" stroke-width="1")"),
      std::string::npos)
      << text;
  common::Json record = common::parse_json_text(common::read_file_bytes(json));
  EXPECT_EQ(record["svg"], text);
  // The ring counts as one shape: its outline and its hole are two subpaths of the same path.
  // Pixel edges 10 and 50 become 5.00 and 25.00 mm, and the hole's edges 15 and 45 become 7.50 and
  // 22.50.
  EXPECT_EQ(record["shapes"].size(), 1u);
  EXPECT_EQ(record["settings"]["threshold"], 100);
  EXPECT_EQ(record["unit"], "mm");
  EXPECT_EQ(record["image_width_px"], 60);
  EXPECT_TRUE(record["elapsed_seconds"].is_number());
  EXPECT_TRUE(record["svg_cut_layer"].is_null());
  // Without -o the SVG goes to standard output.
  auto to_stdout = run_tresk(
      {"trace", image.string(), "--settings", settings.string(), "--set", "scale_mm_per_px=0.5"},
      scratch() / "run");
  // Same image and same settings as the file run, so the SVG must be the same; standard output
  // only gains a closing line break.
  EXPECT_EQ(to_stdout.out, text + "\n");
}

TEST(TraceCommand, WritesTheMetricsOfTheChosenMode) {
  fs::path image = ring_image();
  struct Case {
    std::vector<std::string> sets;
    std::string key;
    common::Json value;
  };
  // Each key belongs to the metrics of one mode. The expected 1 follows from the ring: one path
  // that holds outline and hole, one colour besides the page, and one closed centre line.
  const Case cases[] = {
      {{"output_style=stroke"}, "closed_path_count", 1},
      {{"color_mode_enabled=true"}, "color_count", 1},
      {{"trace_mode=centerline"}, "closed_loop_count", 1},
  };
  for (const Case& c : cases) {
    fs::path metrics = scratch() / "metrics" / "nested" / "ring.json";
    // Removing the whole tree makes the command create both missing folders itself, and keeps one
    // case from reading the metrics of the case before.
    fs::remove_all(scratch() / "metrics");
    std::vector<std::string> args{"trace",     image.string(),
                                  "-o",        (scratch() / "m.svg").string(),
                                  "--metrics", metrics.string()};
    for (const auto& s : c.sets) args.insert(args.end(), {"--set", s});
    auto r = run_tresk(args, scratch() / "run");
    ASSERT_EQ(r.status, 0) << r.err;
    common::Json j = common::parse_json_text(common::read_file_bytes(metrics));
    EXPECT_EQ(j["image_name"], "ring.png") << c.key;
    EXPECT_EQ(j["image_width"], 60) << c.key;
    // The size is compared with the file on disk, so it must count bytes as written.
    EXPECT_EQ(j["svg_file_size_bytes"], common::read_file_bytes(scratch() / "m.svg").size())
        << c.key;
    EXPECT_EQ(j[c.key], c.value) << c.key;
  }
}

}  // namespace
}  // namespace quorlin::tools
