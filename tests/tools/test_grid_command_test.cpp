/*
 * Drives the tool's test-grid command as a separate process and judges it by exit status, captured
 * output and the files left behind. The good run hands its grid file straight to the gcode
 * command, so the file is checked by the command that has to read it. The bad runs go through one
 * table of arguments and expected message parts. Both tests call scratch() once, before anything
 * is written, because that call empties the test's folder.
 */
#include "common/file_io.h"
#include "common/json_text.h"
#include "tresk_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorlin::tools {
namespace {

namespace fs = std::filesystem;
using testing::run_tresk;

fs::path scratch() {
  // One folder per process and test, so that runs of other build folders never share it.
  fs::path dir = fs::temp_directory_path() /
                 ("quorlin_test_grid_command_test_" + std::to_string(::getpid())) /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // Process ids are reused, so a folder of an earlier run may still be here, and its grid.tresk
  // would break the check that nothing was written.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(TestGridCommand, WritesAGridTheGcodeCommandBurns) {
  fs::path dir = scratch();
  std::string grid = (dir / "grid.tresk").string();
  auto r =
      run_tresk({"test-grid", "--speeds", "600:1200:2", "--powers", "10:30:3", "-o", grid}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Two speeds times three powers make 6 squares; the document holds one layer more than that, 7.
  EXPECT_EQ(r.out, "6 squares\n");
  common::Json doc = common::parse_json_text(common::read_file_bytes(grid));
  EXPECT_EQ(doc["layers"].size(), 7u);
  auto g = run_tresk({"gcode", grid, "-o", (dir / "grid.gcode").string()}, dir);
  ASSERT_EQ(g.status, 0) << g.err;
  std::string program = common::read_file_bytes(dir / "grid.gcode");
  // 10:30:3 spreads three powers evenly over 10 to 30, ends included: 10, 20 and 30 percent. The S
  // word is ten times the percentage, hence S100.0 to S300.0.
  for (const char* power : {" S100.0", " S200.0", " S300.0"})
    EXPECT_NE(program.find(power), std::string::npos) << power;
}

TEST(TestGridCommand, BadArgumentsExit2WithNothingWritten) {
  fs::path dir = scratch();
  std::string out = (dir / "grid.tresk").string();
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"test-grid", "--speeds", "600:1200", "--powers", "10:30:3", "-o", out}, "FIRST:LAST:COUNT"},
      {{"test-grid", "--speeds", "600:1200:2.5", "--powers", "10:30:3", "-o", out}, "whole number"},
      {{"test-grid", "--speeds", "600:1200:2", "-o", out}, "both needed"},
      {{"test-grid", "--speeds", "600:1200:2", "--powers", "10:130:3", "-o", out},
       "power_pct must be within 0-100"},
      {{"test-grid", "--speeds", "600:1200:2", "--powers", "10:30:3", "-o",
        (dir / "grid.svg").string()},
       ".tresk"},
      {{"test-grid", "--speeds", "a:1200:2", "--powers", "10:30:3", "-o", out}, "needs a number"},
  };
  for (const auto& c : cases) {
    auto r = run_tresk(c.args, dir);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
}  // namespace quorlin::tools
