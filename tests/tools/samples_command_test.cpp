#include "common/file_io.h"
#include "image_trace/image_io.h"
#include "tresk_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlin::tools {
namespace {

namespace fs = std::filesystem;
using testing::run_tresk;

// Every sample is written identically twice, and every trace of it is byte-identical too.
TEST(SamplesCommand, SamplesAndTheirTracesAreDeterministic) {
  fs::path base = fs::temp_directory_path() / "quorlin_samples_command_test";
  fs::remove_all(base);
  ASSERT_EQ(run_tresk({"samples", (base / "a").string()}, base / "run").status, 0);
  ASSERT_EQ(run_tresk({"samples", (base / "b").string()}, base / "run").status, 0);
  std::vector<fs::path> images;
  for (const auto& entry : fs::directory_iterator(base / "a")) images.push_back(entry.path());
  std::sort(images.begin(), images.end());
  ASSERT_GE(images.size(), 8u);
  bool has_large = false;
  for (const fs::path& image : images) {
    EXPECT_EQ(common::read_file_bytes(image), common::read_file_bytes(base / "b" / image.filename()))
        << image;
    if (image.extension() != ".png") continue;
    image_trace::GrayImage grey = image_trace::load_gray_image(image);
    has_large = has_large || (grey.width == 4000 && grey.height == 3000);
    std::string first, second;
    for (std::string* out : {&first, &second}) {
      fs::path svg = base / (image.stem().string() + ".svg");
      auto r = run_tresk({"trace", image.string(), "-o", svg.string()}, base / "run");
      ASSERT_EQ(r.status, 0) << r.err;
      *out = common::read_file_bytes(svg);
    }
    EXPECT_EQ(first, second) << image;
    EXPECT_NE(first.find("<path"), std::string::npos) << image;
  }
  EXPECT_TRUE(has_large);
  EXPECT_EQ(run_tresk({"samples"}, base / "run").status, 2);
  fs::remove_all(base);
}

}  // namespace
}  // namespace quorlin::tools
