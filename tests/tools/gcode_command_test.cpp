/*
 * Feeds small drawings and settings files to the gcode command and checks the program text, the
 * estimate and the exit status. Failures come in two kinds: status 2 for arguments and settings
 * that are refused, status 1 for an input file that cannot be read, and neither may leave an
 * output file. Each test calls scratch() once and keeps the path, because the call empties the
 * folder.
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
using common::Json;
using testing::run_tresk;

fs::path scratch() {
  // One folder per process and test, so that runs of other build folders never share it.
  fs::path dir = fs::temp_directory_path() /
                 ("quorlin_gcode_command_test_" + std::to_string(::getpid())) /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // Leftovers of an earlier run would spoil the checks that no output was written. A second call
  // within one test would delete the files that test has already made.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void write(const fs::path& path, const std::string& text) { common::write_file_atomic(path, text); }

// A 10 mm square on the Cut layer of a 100 mm tall sheet.
const char* kDrawing = R"({"paper": {"width": 100, "height": 100},
  "layers": [{"id": "Cut", "name": "Cut", "operation": "cut"}],
  "entities": [{"id": "r", "type": "rect", "layer": "Cut", "x": 10, "y": 10, "width": 10,
                "height": 10}]})";

TEST(GcodeCommand, WritesTheProgramAndTheEstimate) {
  fs::path dir = scratch();
  write(dir / "part.tresk", kDrawing);
  write(dir / "ops.json", R"({"Cut": {"speed_mm_min": 600, "power_pct": 40}})");
  write(dir / "machine.json", R"({"s_max": 255})");
  auto r = run_tresk({"gcode", (dir / "part.tresk").string(), "-o", (dir / "part.gcode").string(),
                      "--operations", (dir / "ops.json").string(), "--machine",
                      (dir / "machine.json").string(), "--estimate", (dir / "est.json").string()},
                     dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string program = common::read_file_bytes(dir / "part.gcode");
  // The drawing has y down and G-code y up, so the corner at y 10 on the 100 mm sheet becomes 100
  // - 10 = 90. The S value is 40 percent of s_max: 0.4 * 255 = 102.
  EXPECT_NE(program.find("G1 X10.000 Y90.000 S102.0 F600.0"), std::string::npos) << program;
  Json est = common::parse_json_text(common::read_file_bytes(dir / "est.json"));
  // The outline of the 10 mm square: 4 * 10 = 40 mm.
  EXPECT_EQ(est["cut_mm"], 40.0);
  EXPECT_EQ(est["layers"][0]["layer"], "Cut");
  EXPECT_NE(r.out.find("1 operations"), std::string::npos) << r.out;
}

TEST(GcodeCommand, ADxfKeepsItsOwnCoordinates) {
  fs::path dir = scratch();
  // One line from (5, 7) to (25, 7) on the DXF layer PART, y up as DXF has it.
  write(dir / "part.dxf",
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nPART\n10\n5\n20\n7\n30\n0\n11\n25\n21\n7\n"
        "31\n0\n0\nENDSEC\n0\nEOF\n");
  // The operation is keyed by the id the imported layer gets, not by its DXF name PART.
  write(dir / "ops.json", R"({"dxf_layer_01": {"speed_mm_min": 500}})");
  auto r = run_tresk({"gcode", (dir / "part.dxf").string(), "-o", (dir / "part.gcode").string(),
                      "--operations", (dir / "ops.json").string()},
                     dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string program = common::read_file_bytes(dir / "part.gcode");
  // Y stays 7.000, as a DXF already has y up and is not mirrored. F is the speed from ops.json;
  // that file sets no power and no machine is given, so the equal S value comes from defaults.
  EXPECT_NE(program.find("G0 X5.000 Y7.000\nG1 X25.000 Y7.000 S500.0 F500.0\n"), std::string::npos)
      << program;
}

TEST(GcodeCommand, BadArgumentsAndSettingsExit2WithNothingWritten) {
  fs::path dir = scratch();
  write(dir / "part.tresk", kDrawing);
  write(dir / "bad_power.json", R"({"Cut": {"power_pct": 150}})");
  write(dir / "no_layer.json", R"({"Nope": {}})");
  write(dir / "bad_machine.json", R"({"laser_mode": "M7"})");
  write(dir / "not_json.json", "{");
  // No case may create the output file, so it needs no clearing between cases.
  std::string in = (dir / "part.tresk").string(), out = (dir / "out.gcode").string();
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // part.png is never written, yet the message is about its ending, so the name is judged before
  // the file is opened. Errors in an operation name the layer they belong to.
  const Case cases[] = {
      {{"gcode", in}, "no output file"},
      {{"gcode", in, "-o", out, "--speed", "3"}, "unknown option --speed"},
      {{"gcode", (dir / "part.png").string(), "-o", out}, "must end in .dxf, .svg or .tresk"},
      {{"gcode", in, "-o", out, "--operations", (dir / "bad_power.json").string()},
       "operation of layer 'Cut': power_pct must be within 0-100: 150.0"},
      {{"gcode", in, "-o", out, "--operations", (dir / "no_layer.json").string()},
       "the document has no layer 'Nope'"},
      {{"gcode", in, "-o", out, "--machine", (dir / "bad_machine.json").string()},
       "machine: laser_mode must be 'M4' or 'M3': M7"},
      {{"gcode", in, "-o", out, "--operations", (dir / "not_json.json").string()}, "--operations"},
  };
  for (const auto& c : cases) {
    auto r = run_tresk(c.args, dir);
    EXPECT_EQ(r.status, 2) << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.message;
  }
}

TEST(GcodeCommand, UnreadableInputExits1) {
  fs::path dir = scratch();
  write(dir / "broken.tresk", "{not json");
  // A missing file and one with malformed content are reported alike. Malformed JSON in a settings
  // file gives status 2 instead, as the test above shows.
  for (const char* name : {"missing.tresk", "broken.tresk"}) {
    auto r = run_tresk({"gcode", (dir / name).string(), "-o", (dir / "out.gcode").string()}, dir);
    EXPECT_EQ(r.status, 1) << name << ": " << r.err;
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.gcode"));
  }
}

}  // namespace
}  // namespace quorlin::tools
