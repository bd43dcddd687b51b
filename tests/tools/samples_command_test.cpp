#include "common/file_io.h"
#include "image_trace/image_io.h"
#include "tresk_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>

namespace quorlin::tools {
namespace {

namespace fs = std::filesystem;
using testing::run_tresk;

// Every sample is written identically twice.  Each small sample traces to the same bytes twice in
// every mode; the 4000x3000 one is traced once per mode (its determinism is covered in process and
// by `tresk batch --twice`, and tracing it twice per mode would cost minutes).
TEST(SamplesCommand, SamplesAndTheirTracesAreDeterministicInEveryMode) {
  fs::path base =
      fs::temp_directory_path() / ("quorlin_samples_command_test_" + std::to_string(::getpid()));
  fs::remove_all(base);
  ASSERT_EQ(run_tresk({"samples", (base / "a").string()}, base / "run").status, 0);
  ASSERT_EQ(run_tresk({"samples", (base / "b").string()}, base / "run").status, 0);
  std::vector<fs::path> images;
  for (const auto& entry : fs::directory_iterator(base / "a")) images.push_back(entry.path());
  std::sort(images.begin(), images.end());
  ASSERT_GE(images.size(), 8u);
  const std::vector<std::vector<std::string>> modes = {
      {}, {"--set", "color_mode_enabled=true"}, {"--set", "trace_mode=centerline"}};
  bool has_large = false;
  for (const fs::path& image : images) {
    EXPECT_EQ(common::read_file_bytes(image),
              common::read_file_bytes(base / "b" / image.filename()))
        << image;
    if (image.extension() != ".png") continue;
    image_trace::GrayImage grey = image_trace::load_gray_image(image);
    const bool large = grey.width == 4000 && grey.height == 3000;
    has_large = has_large || large;
    for (const std::vector<std::string>& mode : modes) {
      std::string label = image.filename().string();
      for (const std::string& word : mode) label.append(" ").append(word);
      std::vector<std::string> texts;
      for (int run = 0; run < (large ? 1 : 2); ++run) {
        fs::path svg = base / (image.stem().string() + ".svg");
        std::vector<std::string> args = {"trace", image.string(), "-o", svg.string()};
        args.insert(args.end(), mode.begin(), mode.end());
        auto r = run_tresk(args, base / "run");
        ASSERT_EQ(r.status, 0) << label << ": " << r.err;
        texts.push_back(common::read_file_bytes(svg));
        EXPECT_NE(texts.back().find("<path"), std::string::npos) << label;
      }
      if (texts.size() == 2) {
        EXPECT_EQ(texts[0], texts[1]) << label;
      }
    }
  }
  EXPECT_TRUE(has_large);
  EXPECT_EQ(run_tresk({"samples"}, base / "run").status, 2);
  fs::remove_all(base);
}

}  // namespace
}  // namespace quorlin::tools
