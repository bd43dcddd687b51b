/*
 * Runs the batch command as a user would, through run_tresk, and checks what it reports and leaves
 * on disk: the summaries, one folder per image and the HTML page. Input is generated rather than
 * stored: samples from the program itself, a small box image in two formats and files that cannot
 * be traced. That input folder is built once per process, below the scratch folder of the first
 * test that asks for it, and later tests in the process share it, so it must be treated as
 * read-only. Tests that change their input build a folder of their own.
 */
#include "common/file_io.h"
#include "common/json_text.h"
#include "image_trace/image_io.h"
#include "tresk_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

namespace quorlin::tools {
namespace {

namespace fs = std::filesystem;
using testing::run_tresk;

// One folder per test and process, so tests run at once (in this build folder or another)
// share no files.
fs::path scratch() {
  // The path needs the running test's name, and current_test_info() is null outside a test, so
  // this must be called from a test's body or a helper it calls. The folder is not emptied, so
  // repeated calls within one test find the same files; tests remove their output folders
  // themselves.
  fs::path dir = fs::temp_directory_path() /
                 ("quorlin_batch_command_test_" + std::to_string(::getpid())) /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::create_directories(dir);
  return dir;
}

// A 16x12 white image with a black box, the same pixels as PNG and as 24-bit BMP.
image_trace::GrayImage box_image() {
  // Pixels are stored row by row. The box covers x 4 to 11 and y 3 to 8, leaving a white margin on
  // every side.
  image_trace::GrayImage image{16, 12, std::vector<std::uint8_t>(16 * 12, 255)};
  for (int y = 3; y < 9; ++y)
    for (int x = 4; x < 12; ++x) image.pixels[y * 16 + x] = 0;
  return image;
}

// Builds an uncompressed BMP by hand: a 14-byte file header, a 40-byte info header and the pixels
// from byte 54 on. Header fields not set here keep the zeros the string was filled with, which for
// the compression field means none.
std::string bmp_bytes(const image_trace::GrayImage& image) {
  // BMP rows are padded to a multiple of 4 bytes. The box is 16 wide, so its 48 bytes need no
  // padding; a width of 5 would turn 15 bytes into 16.
  const int row_bytes = (image.width * 3 + 3) / 4 * 4;
  const int size = 54 + row_bytes * image.height;
  std::string out(static_cast<std::size_t>(size), '\0');
  // Writes the lowest byte first, as BMP requires, whatever the byte order of the machine.
  auto put = [&](int at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  out[0] = 'B';
  out[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, image.width, 4);
  put(22, image.height, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  // A positive height means the bottom row is stored first, so image row 0 goes last: for the
  // 12-row box it starts at 54 + 11 * 48 = 582. The same gray value fills blue, green and red.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c)
        out[54 + (image.height - 1 - y) * row_bytes + x * 3 + c] =
            static_cast<char>(image.at(x, y));
  return out;
}

// Three generated samples, the box as PNG and as BMP (same stem), a corrupt PNG and a file
// that is no image.
const fs::path& input_folder() {
  // The static makes the lambda run once, on the first call. Checks inside it have to be EXPECT,
  // because ASSERT returns without a value and the lambda returns a path.
  static const fs::path dir = [] {
    fs::path in = scratch() / "in";
    fs::remove_all(in);
    fs::create_directories(in);
    // The samples have to exist before the copies below, since copy_file throws when its source is
    // missing.
    auto r = run_tresk({"samples", (scratch() / "samples").string()}, scratch() / "run");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* name :
         {"circles_200x200.png", "nested_holes_400x400.png", "thin_lines_600x400.png"})
      fs::copy_file(scratch() / "samples" / name, in / name, fs::copy_options::overwrite_existing);
    common::write_file_atomic(in / "box.png", image_trace::encode_png(box_image()));
    common::write_file_atomic(in / "box.bmp", bmp_bytes(box_image()));
    // The PNG signature is intact but no valid chunk follows it, so the file looks like a PNG and
    // fails in decoding. It counts among the six images expected below, while notes.txt does not.
    common::write_file_atomic(in / "broken.png", "\x89PNG\r\n\x1a\ntruncated");
    common::write_file_atomic(in / "notes.txt", "not an image");
    return in;
  }();
  return dir;
}

// Rewrites the file on each call, so a loop may reuse one name for different settings.
fs::path settings_file(const std::string& name, const std::string& json) {
  fs::path path = scratch() / name;
  common::write_file_atomic(path, json);
  return path;
}

common::Json read_json(const fs::path& path) {
  return common::parse_json_text(common::read_file_bytes(path));
}

// A missing or malformed file makes load_file's result false, so callers need no separate check
// that the file exists. The root must be named exactly "svg"; a prefixed name would fail.
bool parses_as_svg(const fs::path& path) {
  pugi::xml_document doc;
  return doc.load_file(path.c_str()) && std::string(doc.document_element().name()) == "svg";
}

// Every file below the folder, relative path to bytes, with measured times taken out of the
// JSON files (they are the only thing allowed to differ between two runs).
std::map<std::string, std::string> outputs_without_times(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string rel = fs::relative(entry.path(), dir).string();
    // These two are not compared at all: the removal of times below works on JSON files only.
    if (rel == "index.html" || rel == "summary.csv") continue;
    std::string bytes = common::read_file_bytes(entry.path());
    if (entry.path().extension() == ".json") {
      common::Json j = common::parse_json_text(bytes);
      j.erase("generation_time_seconds");
      // The summary carries times in each image's row as well as at the top level.
      if (j.contains("images"))
        for (auto& row : j["images"]) {
          row.erase("trace_seconds");
          row.erase("total_seconds");
        }
      bytes = common::dump_json_file_text(j);
    }
    // Keys are relative to the folder, so runs into two different output folders can compare
    // equal.
    files[rel] = bytes;
  }
  return files;
}

TEST(BatchCommand, TracesEveryImageAndListsTheBrokenOne) {
  fs::path out = scratch() / "out_outline";
  fs::remove_all(out);
  auto r = run_tresk({"batch", input_folder().string(), "--settings",
                      settings_file("outline.json", R"({"threshold": 128})").string(), "--out",
                      out.string(), "--twice", "--jobs", "2"},
                     scratch() / "run");
  // One undecodable image does not fail the run: the status stays 0, and the failure shows on the
  // error stream and in failed_count.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("broken.png failed: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress bar off the terminal";

  common::Json summary = read_json(out / "summary.json");
  EXPECT_EQ(summary["mode"], "outline");
  EXPECT_EQ(summary["image_count"], 6);
  EXPECT_EQ(summary["failed_count"], 1);
  EXPECT_EQ(summary["all_identical"], true);
  EXPECT_EQ(summary["settings"]["threshold"], 128);
  // The size is expected of both the summary row and threshold.png. The zeros of broken.png are
  // never compared, as its row leaves the loop early.
  struct Expected {
    std::string name, folder;
    int width, height;
  };
  // Name order; the BMP sorts first and keeps the plain stem, the PNG of the same stem moves.
  const Expected expected[] = {
      {"box.bmp", "box", 16, 12},
      {"box.png", "box_png", 16, 12},
      {"broken.png", "broken", 0, 0},
      {"circles_200x200.png", "circles_200x200", 200, 200},
      {"nested_holes_400x400.png", "nested_holes_400x400", 400, 400},
      {"thin_lines_600x400.png", "thin_lines_600x400", 600, 400},
  };
  // This has to stop the test on a mismatch, because the loop indexes the rows by the expected
  // count.
  ASSERT_EQ(summary["images"].size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const common::Json& row = summary["images"][i];
    EXPECT_EQ(row["name"], e.name);
    EXPECT_EQ(row["folder"], e.folder);
    fs::path folder = out / e.folder;
    if (e.name == "broken.png") {
      EXPECT_EQ(row["ok"], false);
      EXPECT_NE(row["error"].get<std::string>().find("broken.png"), std::string::npos);
      // Without a first trace there is nothing to compare a second one with, so the value is null
      // rather than false.
      EXPECT_TRUE(row["svg_identical"].is_null());
      EXPECT_FALSE(fs::exists(folder / "trace.svg"));
      continue;
    }
    EXPECT_EQ(row["ok"], true) << e.name << ": " << row["error"];
    EXPECT_EQ(row["image_width"], e.width) << e.name;
    EXPECT_EQ(row["image_height"], e.height) << e.name;
    EXPECT_EQ(row["svg_identical"], true) << e.name;
    EXPECT_TRUE(row["visual_diff_ratio"].is_number()) << e.name;
    EXPECT_TRUE(row["laser_engrave_ok"].is_boolean()) << e.name;  // fill style: engraving
    EXPECT_TRUE(row["laser_cut_ok"].is_null()) << e.name;
    EXPECT_TRUE(parses_as_svg(folder / "trace.svg")) << e.name;
    EXPECT_TRUE(parses_as_svg(folder / "removal_preview.svg")) << e.name;
    EXPECT_EQ(row["svg_size_bytes"], fs::file_size(folder / "trace.svg")) << e.name;
    common::Json metrics = read_json(folder / "metrics.json");
    EXPECT_EQ(metrics["image_name"], e.name);
    EXPECT_EQ(metrics["path_count"], row["path_count"]) << e.name;
    image_trace::GrayImage threshold = image_trace::load_gray_image(folder / "threshold.png");
    EXPECT_EQ(threshold.width, e.width) << e.name;
    EXPECT_EQ(threshold.height, e.height) << e.name;
  }
  // The box traced from PNG and from BMP is the same drawing.
  EXPECT_EQ(common::read_file_bytes(out / "box" / "trace.svg"),
            common::read_file_bytes(out / "box_png" / "trace.svg"));
  // Index 4 * 16 + 5 is x 5, y 4, inside the box, so it has to stay black after thresholding.
  EXPECT_EQ(image_trace::load_gray_image(out / "box" / "threshold.png").pixels[4 * 16 + 5], 0);

  // One header line and one line per image, every line with all columns.
  std::string csv = common::read_file_bytes(out / "summary.csv");
  std::vector<std::string> lines;
  // Text after the last newline is not collected, so the seven lines are found only if the final
  // row ends in a newline too.
  for (std::size_t at = 0, nl; (nl = csv.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(csv.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 7u) << csv;
  // Sixteen commas make 17 columns. Counting raw commas works as long as no field contains one,
  // and that includes the error text of the broken image.
  for (const std::string& line : lines)
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 16) << line;
  EXPECT_EQ(lines[3].rfind("broken.png,broken,outline,false,Cannot decode", 0), 0u) << lines[3];

  // A serial run gives the same files.
  fs::path serial = scratch() / "out_serial";
  fs::remove_all(serial);
  // Uses the same input and the same outline.json as the run with two jobs, so the number of jobs
  // is the one option that differs besides the output folder.
  auto r1 = run_tresk(
      {"batch", input_folder().string(), "--settings", (scratch() / "outline.json").string(),
       "--out", serial.string(), "--twice", "--jobs", "1"},
      scratch() / "run");
  ASSERT_EQ(r1.status, 0) << r1.err;
  EXPECT_EQ(outputs_without_times(serial), outputs_without_times(out));
}

TEST(BatchCommand, FollowsTheModeOfTheSettings) {
  // The two checked flags say whether the row holds a true or false verdict for cutting or
  // engraving; where they are false, the verdict must not be a boolean. The verdict itself is not
  // tested.
  struct Case {
    std::string settings, mode;
    bool cut_checked, engrave_checked, removal_preview;
  };
  // The last case shows that centerline tracing wins when color mode is enabled as well.
  const Case cases[] = {
      {R"({"output_style": "stroke"})", "outline", true, false, true},
      {R"({"output_style": "cut_and_engrave"})", "outline", true, true, true},
      {R"({"color_mode_enabled": true})", "color", false, true, false},
      {R"({"color_mode_enabled": true, "trace_mode": "centerline"})", "centerline", true, false,
       false},
  };
  fs::path in = scratch() / "in_box";
  fs::create_directories(in);
  common::write_file_atomic(in / "box.png", image_trace::encode_png(box_image()));
  for (const Case& c : cases) {
    fs::path out = scratch() / "out_mode";
    // The cases share one output folder. It is cleared so that a preview written by an outline
    // case cannot be found by the color and centerline cases, which expect none.
    fs::remove_all(out);
    auto r = run_tresk({"batch", in.string(), "--settings",
                        settings_file("mode.json", c.settings).string(), "--out", out.string()},
                       scratch() / "run");
    ASSERT_EQ(r.status, 0) << c.settings << r.err;
    common::Json summary = read_json(out / "summary.json");
    EXPECT_EQ(summary["mode"], c.mode) << c.settings;
    // Nothing is traced a second time without --twice, so there is no verdict on identical
    // results.
    EXPECT_TRUE(summary["all_identical"].is_null()) << c.settings;
    const common::Json& row = summary["images"][0];
    EXPECT_EQ(row["ok"], true) << c.settings << row["error"];
    EXPECT_EQ(row["laser_cut_ok"].is_boolean(), c.cut_checked) << c.settings;
    EXPECT_EQ(row["laser_engrave_ok"].is_boolean(), c.engrave_checked) << c.settings;
    EXPECT_EQ(row["visual_diff_ratio"].is_number(), c.mode == "outline") << c.settings;
    EXPECT_TRUE(parses_as_svg(out / "box" / "trace.svg")) << c.settings;
    EXPECT_EQ(fs::exists(out / "box" / "removal_preview.svg"), c.removal_preview) << c.settings;
    EXPECT_EQ(image_trace::load_gray_image(out / "box" / "threshold.png").width, 16) << c.settings;
  }
}

TEST(BatchCommand, BadArgumentsGiveOneLineAndExitTwoWithoutOutput) {
  const std::string in = input_folder().string();
  const std::string good = settings_file("good.json", "{}").string();
  const std::string bad = settings_file("bad.json", R"({"threshold": 300})").string();
  const std::string broken = settings_file("broken.json", "{oops").string();
  const std::string out = (scratch() / "out_bad").string();
  struct Case {
    std::vector<std::string> args;
    std::string message_part;
  };
  // Each case spoils one thing in an otherwise complete command line: a part left out, a value out
  // of range, an unknown option or a file or folder that cannot be used.
  const Case cases[] = {
      {{"--settings", good, "--out", out}, "no input folder given"},
      {{in, "--out", out}, "no settings file given"},
      {{in, "--settings", good}, "no output folder given"},
      {{in, "--settings", good, "--out", out, "--jobs", "0"}, "--jobs expects"},
      {{in, "--settings", good, "--out", out, "--jobs", "2x"}, "--jobs expects"},
      {{in, "--settings", good, "--out", out, "--jobs"}, "option --jobs needs a value"},
      {{in, "--settings", good, "--out", out, "--fast"}, "unknown option --fast"},
      {{in, in, "--settings", good, "--out", out}, "more than one input folder"},
      {{in, "--settings", bad, "--out", out}, "threshold must be within 0-255: 300"},
      {{in, "--settings", broken, "--out", out}, "broken.json"},
      {{in, "--settings", (scratch() / "missing.json").string(), "--out", out}, "missing.json"},
      {{(scratch() / "no_such_folder").string(), "--settings", good, "--out", out},
       "no_such_folder"},
  };
  for (const Case& c : cases) {
    // Cleared before each case, so that the check for the folder below speaks of this run alone.
    fs::remove_all(out);
    std::vector<std::string> args{"batch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run_tresk(args, scratch() / "run");
    EXPECT_EQ(r.status, 2) << c.message_part;
    EXPECT_NE(r.err.find(c.message_part), std::string::npos) << r.err;
    // The first newline must also be the last character, which means exactly one line. For empty
    // text both sides would be the same huge value, so it is the message check above that rules
    // out silence.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.message_part;
  }
}

// Earlier results in a reused output folder must not pass for this run's.
TEST(BatchCommand, ReplacesTheFilesOfAnEarlierRun) {
  fs::path in = scratch() / "in_rerun";
  fs::path out = scratch() / "out_rerun";
  fs::remove_all(in);
  fs::remove_all(out);
  fs::create_directories(in);
  common::write_file_atomic(in / "box.png", image_trace::encode_png(box_image()));
  fs::path settings = settings_file("rerun.json", "{}");
  ASSERT_EQ(
      run_tresk({"batch", in.string(), "--settings", settings.string(), "--out", out.string()},
                scratch() / "run")
          .status,
      0);
  // The first run has to leave a trace, or its absence after the second run would prove nothing.
  ASSERT_TRUE(fs::exists(out / "box" / "trace.svg"));
  // The name stays the same, so the second run fails on this image and maps it to the folder that
  // already holds results.
  common::write_file_atomic(in / "box.png", "no longer an image");
  auto r = run_tresk({"batch", in.string(), "--settings", settings.string(), "--out", out.string()},
                     scratch() / "run");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_json(out / "summary.json")["failed_count"], 1);
  for (const char* name : {"trace.svg", "metrics.json", "threshold.png", "removal_preview.svg"})
    EXPECT_FALSE(fs::exists(out / "box" / name)) << name;
}

// The page shows every image's row with its pictures and sorts by a column.
TEST(BatchCommand, ComparisonPageRendersInABrowser) {
  const fs::path chromium = "/usr/bin/chromium";
  if (!fs::exists(chromium)) GTEST_SKIP() << "no chromium";
  fs::path out = scratch() / "out_page";
  fs::remove_all(out);
  auto r = run_tresk({"batch", input_folder().string(), "--settings",
                      settings_file("page.json", "{}").string(), "--out", out.string(), "--twice"},
                     scratch() / "run");
  ASSERT_EQ(r.status, 0) << r.err;
  fs::path dom = scratch() / "dom.html";
  // The shell runs this line, so every path is quoted. Chromium prints the document after the
  // page's scripts have run, which is why the sorted rows can be read from it. The fragment asks
  // for descending order by name.
  std::string command =
      testing::shell_quote(chromium.string()) +
      " --headless --no-sandbox --disable-gpu --disable-background-networking"
      " --dump-dom " +
      testing::shell_quote("file://" + (out / "index.html").string() + "#sort=-name") + " >" +
      testing::shell_quote(dom.string()) + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string html = common::read_file_bytes(dom);
  std::smatch body;
  ASSERT_TRUE(std::regex_search(html, body, std::regex("<body[^>]*>"))) << html.substr(0, 500);
  // Five traced images show input, thresholded image and SVG; the broken one shows nothing.
  EXPECT_NE(body.str().find("data-rows=\"6\""), std::string::npos) << body.str();
  EXPECT_NE(body.str().find("data-images-shown=\"15\""), std::string::npos) << body.str();
  std::vector<std::string> order;
  // The one capture is the name cell. The pattern also fixes the row's class, its data-index and
  // the numbered cell before the name, so a change to the page's row markup leaves this list empty
  // or short.
  std::regex row_name(
      "<tr class=\"image-row[^\"]*\" data-index=\"\\d+\"><td[^>]*>\\d+</td><td>([^<]*)</td>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), row_name);
       it != std::sregex_iterator(); ++it)
    order.push_back((*it)[1]);
  // Exact reverse of the name order in the summary, with the failed image sorted among the others.
  const std::vector<std::string> expected = {"thin_lines_600x400.png",
                                             "nested_holes_400x400.png",
                                             "circles_200x200.png",
                                             "broken.png",
                                             "box.png",
                                             "box.bmp"};
  EXPECT_EQ(order, expected);
  EXPECT_NE(html.find("<li><b>broken.png</b>: Cannot decode"), std::string::npos);
}

}  // namespace
}  // namespace quorlin::tools
