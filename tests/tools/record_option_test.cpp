/*
 * Runs the trace and batch commands of tresk with their --preprocess and --fit options and checks
 * the SVG, the JSON records and the error text. The test images are computed pixel by pixel and
 * encoded as PNG; results with an option are then held against a run without it, so that the
 * difference shows what the option did. Options may come as inline JSON or from a file with equal
 * results. The tests share one folder per process and keep to subfolders of their own.
 */
#include "common/file_io.h"
#include "common/json_text.h"
#include "image_trace/image_io.h"
#include "tresk_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quorlin::tools {
namespace {

namespace fs = std::filesystem;
using testing::run_tresk;

// Nothing is cleared here and the folder is common to the whole process, so a new test needs a
// subfolder name no other test uses, or it would find another's files.
fs::path scratch() {
  fs::path dir =
      fs::temp_directory_path() / ("quorlin_preprocess_option_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// A page lit from the right whose left margin is darker than the usual threshold, with a
// horizontal and a vertical ink line.
fs::path lit_page(const fs::path& folder) {
  image_trace::GrayImage page{240, 160, std::vector<std::uint8_t>(240 * 160)};
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x) {
      // Brightness climbs from 80 at the left edge through 160 at x = 60 to 240 at x = 120 and
      // stays there. Ink has a quarter of the paper's value at the same x, 20 to 60, so it is
      // darker than its surroundings everywhere.
      const double paper = 80 + 160 * std::min(1.0, x / 120.0);
      const bool ink = std::abs(y - 80) < 3 || std::abs(x - 170) < 3;
      page.pixels[static_cast<std::size_t>(y) * 240 + x] =
          static_cast<std::uint8_t>(ink ? paper / 4 : paper);
    }
  fs::create_directories(folder);
  fs::path path = folder / "page.png";
  common::write_file_atomic(path, image_trace::encode_png(page));
  return path;
}

TEST(PreprocessOption, TraceTakesInlineJsonOrAFileAndRecordsWhatWasApplied) {
  const fs::path dir = scratch() / "trace";
  const fs::path image = lit_page(dir);
  const std::string options = R"({"flatten_radius_px": 25, "auto_threshold": "otsu"})";
  common::write_file_atomic(dir / "pre.json", options);

  auto plain = run_tresk({"trace", image.string(), "-o", (dir / "plain.svg").string(), "--json",
                          (dir / "plain.json").string()},
                         dir);
  auto inline_json =
      run_tresk({"trace", image.string(), "--preprocess", options, "-o",
                 (dir / "inline.svg").string(), "--json", (dir / "inline.json").string()},
                dir);
  auto from_file = run_tresk({"trace", image.string(), "--preprocess", (dir / "pre.json").string(),
                              "-o", (dir / "file.svg").string()},
                             dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(inline_json.status, 0) << inline_json.err;
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  // Where the options came from must not matter, and the comparison with the plain run shows that
  // they had an effect at all.
  EXPECT_EQ(common::read_file_bytes(dir / "inline.svg"), common::read_file_bytes(dir / "file.svg"));
  EXPECT_NE(common::read_file_bytes(dir / "inline.svg"),
            common::read_file_bytes(dir / "plain.svg"));

  const common::Json without = common::parse_json_text(common::read_file_bytes(dir / "plain.json"));
  const common::Json with = common::parse_json_text(common::read_file_bytes(dir / "inline.json"));
  EXPECT_FALSE(without.contains("preprocess"));
  ASSERT_TRUE(with.contains("preprocess"));
  // The name shapes would sort after preprocess alphabetically, so this check also relies on Json
  // keeping its keys in insertion order.
  EXPECT_EQ(std::prev(with.end()).key(), "preprocess");
  EXPECT_EQ(with["preprocess"]["flatten_radius_px"], 25);
  // With otsu the threshold is worked out from the image, so the test asks for a whole number
  // without fixing its value.
  EXPECT_TRUE(with["preprocess"]["threshold"].is_number_integer());

  // The dark margin is one big shape without flattening; with it only the ink lines remain.
  EXPECT_EQ(with["shapes"].size(), 1u);  // the two crossing lines form one shape
  EXPECT_GE(without["shapes"].size(), 1u);
  // The sign of an area depends on the direction of the outline, hence abs. The two ink lines
  // cover 1200 + 800 - 25 = 1975 pixels, and the shape with the dark margin has to be more than
  // three times as large.
  EXPECT_GT(std::abs(without["shapes"][0]["outer"]["signed_area"].get<double>()),
            3 * std::abs(with["shapes"][0]["outer"]["signed_area"].get<double>()));
}

// A photographed drawing at 8 px/mm, darker to the left: a filled square with a corner cut
// by grain, so that its simplified outline has more than four corners, and a speck of dust.
fs::path photographed_square(const fs::path& folder) {
  image_trace::GrayImage page{320, 240, std::vector<std::uint8_t>(320 * 240)};
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const double paper = 110 + 120 * x / 320.0;
      // Counts steps away from the corner pixel (239, 40): sums 0 to 4 are cut, which takes 15
      // pixels off.
      const bool notch = (239 - x) + (y - 40) < 5;  // the top right corner cut off
      // The large shape is 200 x 160 pixels, so 25 x 20 mm at 8 px/mm. The speck is 2 x 2 pixels,
      // or 0.0625 square mm.
      const bool ink = (x >= 40 && x < 240 && y >= 40 && y < 200 && !notch) ||
                       (x >= 280 && x < 282 && y >= 20 && y < 22);
      page.pixels[static_cast<std::size_t>(y) * 320 + x] =
          static_cast<std::uint8_t>(ink ? paper / 5 : paper);
    }
  fs::create_directories(folder);
  fs::path path = folder / "photo.png";
  common::write_file_atomic(path, image_trace::encode_png(page));
  return path;
}

TEST(PreprocessOption, PhotoOptionsEraseSpecksAndFitTheRectangle) {
  const fs::path dir = scratch() / "photo";
  const fs::path image = photographed_square(dir);
  const std::vector<std::string> sets = {"--set", "scale_mm_per_px=0.125", "--set",
                                         "shape_recognition_enabled=true"};
  // Runs one trace and hands back its JSON record. Because it returns a value, the fatal ASSERT_
  // macros cannot be used inside, and a failed run is only noted before the record is read.
  auto trace = [&](const std::string& preprocess, const std::string& name) {
    std::vector<std::string> args = {"trace",        image.string(),
                                     "--preprocess", preprocess,
                                     "-o",           (dir / (name + ".svg")).string(),
                                     "--json",       (dir / (name + ".json")).string()};
    args.insert(args.end(), sets.begin(), sets.end());
    const auto r = run_tresk(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return common::parse_json_text(common::read_file_bytes(dir / (name + ".json")));
  };
  // The limit of 0.2 square mm equals 12.8 pixels at 0.125 mm per pixel, so the speck of 4 pixels
  // goes and the large shape stays. Without the photo options the speck remains as a second shape.
  const common::Json photo =
      trace(R"({"photo": true, "auto_threshold": "otsu", "speck_area_mm2": 0.2})", "photo");
  const common::Json plain = trace(R"({"auto_threshold": "otsu"})", "plain");
  EXPECT_EQ(photo["preprocess"]["specks_removed"], 1);
  EXPECT_FALSE(plain["preprocess"].contains("specks_removed"));
  EXPECT_EQ(photo["shapes"].size(), 1u);
  EXPECT_EQ(plain["shapes"].size(), 2u);
  auto kinds = [](const common::Json& record) {
    std::vector<std::string> out;
    for (const auto& c : record["shape_candidates"]) out.push_back(c["kind"]);
    return out;
  };
  ASSERT_EQ(kinds(photo), std::vector<std::string>{"rect"});
  // The vertex rule finds no rectangle in the notched square (the speck may pass for one).
  for (const auto& c : plain["shape_candidates"])
    EXPECT_FALSE(c["kind"] == "rect" && c["params"]["width"].get<double>() > 10) << c.dump();
  const common::Json& rect = photo["shape_candidates"][0]["params"];
  EXPECT_NEAR(rect["width"].get<double>(), 25.0, 0.2);
  EXPECT_NEAR(rect["height"].get<double>(), 20.0, 0.2);
}

TEST(PreprocessOption, BadOptionsGiveOneLineAndExitTwo) {
  const fs::path dir = scratch() / "bad";
  const fs::path image = lit_page(dir);
  struct Case {
    std::string value;
    std::string message;
  };
  // An unknown key, a refused value, JSON that breaks off, and a file that is not there. The last
  // two messages stop at the colon, so the test compares only the beginning and leaves the detail
  // after it open.
  const Case cases[] = {
      {R"({"radius": 4})", "invalid preprocess: unknown option 'radius'"},
      {R"({"auto_threshold": "mean"})",
       "invalid preprocess: auto_threshold must be 'none' or 'otsu': mean"},
      {R"({"flatten_radius_px": )", "cannot read preprocess JSON: "},
      {(dir / "missing.json").string(),
       "cannot read preprocess file '" + (dir / "missing.json").string() + "': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    for (const char* command : {"trace", "batch"}) {
      std::vector<std::string> args = {command, image.string(), "--preprocess",
                                       c.value, "-o",           (dir / "out.svg").string()};
      // No s.json is ever written here, yet the message must be about the preprocess option, so
      // that option has to be refused before the absent settings file is reported.
      if (std::string(command) == "batch")
        args = {command,        dir.string(),
                "--settings",   (dir / "s.json").string(),
                "--out",        (dir / "batch").string(),
                "--preprocess", c.value};
      auto r = run_tresk(args, dir / "run");
      EXPECT_EQ(r.status, 2) << command;
      const std::string prefix = "tresk " + std::string(command) + ": " + c.message;
      EXPECT_EQ(r.err.substr(0, prefix.size()), prefix) << r.err;
      // Exactly one newline means that no usage text follows the error.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "out.svg"));
  EXPECT_FALSE(fs::exists(dir / "batch"));
}

TEST(PreprocessOption, BatchPreprocessesEveryImageAndSaysSoInItsSummary) {
  const fs::path dir = scratch() / "batch";
  lit_page(dir / "in");
  common::write_file_atomic(dir / "settings.json", "{}");
  auto plain =
      run_tresk({"batch", (dir / "in").string(), "--settings", (dir / "settings.json").string(),
                 "--out", (dir / "plain").string(), "--jobs", "1"},
                dir / "run");
  auto flat = run_tresk(
      {"batch", (dir / "in").string(), "--settings", (dir / "settings.json").string(), "--out",
       (dir / "flat").string(), "--jobs", "1", "--preprocess", R"({"flatten_radius_px": 25})"},
      dir / "run");
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(flat.status, 0) << flat.err;
  const common::Json a =
      common::parse_json_text(common::read_file_bytes(dir / "plain" / "summary.json"));
  const common::Json b =
      common::parse_json_text(common::read_file_bytes(dir / "flat" / "summary.json"));
  EXPECT_FALSE(a.contains("preprocess"));
  EXPECT_EQ(std::prev(b.end()).key(), "preprocess");
  // The summary also spells out the key that was not given: auto_threshold appears with the value
  // none.
  EXPECT_EQ(b["preprocess"],
            common::parse_json_text(R"({"flatten_radius_px":25,"auto_threshold":"none"})"));
  // The thresholded image shows the flattened cut: the dark margin is paper now.
  const auto mask = [&](const fs::path& out) {
    // Batch writes into a subfolder named after the image, so page.png ends up under page.
    return image_trace::load_gray_image(out / "page" / "threshold.png");
  };
  // Pixel (5, 20) is margin paper of brightness 86, which the plain run takes for ink, 0. Pixel
  // (5, 80) lies on the horizontal line at the same x and must stay ink when flattening has turned
  // the paper around it to 255.
  EXPECT_EQ(mask(dir / "plain").at(5, 20), 0);
  EXPECT_EQ(mask(dir / "flat").at(5, 20), 255);
  EXPECT_EQ(mask(dir / "flat").at(5, 80), 0);
}

// A disc and a square on white.
fs::path disc_and_square(const fs::path& folder) {
  image_trace::GrayImage page{80, 50, std::vector<std::uint8_t>(80 * 50, 255)};
  // Adding 0.5 measures from pixel centres. The disc of radius 15 ends at x = 37 and the 20 x 20
  // square begins at x = 50, so the two stay separate shapes.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 80; ++x)
      if (std::hypot(x + 0.5 - 22, y + 0.5 - 25) < 15 || (x >= 50 && x < 70 && y >= 15 && y < 35))
        page.pixels[static_cast<std::size_t>(y) * 80 + x] = 0;
  fs::create_directories(folder);
  fs::path path = folder / "shapes.png";
  common::write_file_atomic(path, image_trace::encode_png(page));
  return path;
}

TEST(FitOption, TraceAndBatchFitWithArcsAndSaySo) {
  const fs::path dir = scratch() / "fit";
  const fs::path image = disc_and_square(dir / "in");
  const std::string fit = R"({"curves": "arcs"})";
  common::write_file_atomic(dir / "fit.json", fit);
  auto plain = run_tresk({"trace", image.string(), "-o", (dir / "plain.svg").string()}, dir);
  auto inline_json = run_tresk(
      {"trace", image.string(), "--fit", fit, "-o", (dir / "inline.svg").string(), "--json",
       (dir / "inline.json").string(), "--metrics", (dir / "metrics.json").string()},
      dir);
  auto from_file = run_tresk({"trace", image.string(), "--fit", (dir / "fit.json").string(), "-o",
                              (dir / "file.svg").string()},
                             dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(inline_json.status, 0) << inline_json.err;
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  const std::string fitted = common::read_file_bytes(dir / "inline.svg");
  EXPECT_EQ(fitted, common::read_file_bytes(dir / "file.svg"));
  // A is the arc command of SVG path data; the plain trace must contain none.
  EXPECT_NE(fitted.find(" A"), std::string::npos);
  EXPECT_EQ(common::read_file_bytes(dir / "plain.svg").find(" A"), std::string::npos);
  const common::Json record = common::parse_json_text(common::read_file_bytes(dir / "inline.json"));
  EXPECT_EQ(record["fit"]["curves"], "arcs");
  // Two shapes give two entries, so the square has one as well as the disc.
  EXPECT_EQ(record["shape_bulges"].size(), 2u);
  const common::Json metrics =
      common::parse_json_text(common::read_file_bytes(dir / "metrics.json"));
  // Four lines and a few arcs.
  EXPECT_GE(metrics["segments"].get<int>(), 6);
  // Less the square's four sides, 6 to 8 segments leave two to four arcs for the disc.
  EXPECT_LE(metrics["segments"].get<int>(), 8);

  common::write_file_atomic(dir / "settings.json", "{}");
  auto batch =
      run_tresk({"batch", (dir / "in").string(), "--settings", (dir / "settings.json").string(),
                 "--out", (dir / "batch").string(), "--jobs", "1", "--fit", fit},
                dir / "run");
  ASSERT_EQ(batch.status, 0) << batch.err;
  const common::Json summary =
      common::parse_json_text(common::read_file_bytes(dir / "batch" / "summary.json"));
  EXPECT_EQ(std::prev(summary.end()).key(), "fit");
  // Batch must fit just as trace does: the same image and options give the same bytes.
  EXPECT_EQ(common::read_file_bytes(dir / "batch" / "shapes" / "trace.svg"), fitted);

  auto bad = run_tresk({"trace", image.string(), "--fit", R"({"curves": "splines"})", "-o",
                        (dir / "bad.svg").string()},
                       dir);
  EXPECT_EQ(bad.status, 2);
  // The whole error text is compared, line end included, so nothing may come before or after this
  // one line.
  EXPECT_EQ(bad.err, "tresk trace: invalid fit: curves must be 'none' or 'arcs': splines\n");
}

}  // namespace
}  // namespace quorlin::tools
