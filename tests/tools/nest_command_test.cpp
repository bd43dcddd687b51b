/*
 * Runs the nest command of tresk through run_tresk and checks its exit status, its error text and
 * the files it leaves. Input drawings are built as Json from closed boxes and written to a folder
 * of the test's own; the outputs are then parsed back or compared as bytes. A finished layout
 * exits with 0, refused arguments with 2 and an input that cannot be read with 1. In both failing
 * cases neither the drawing nor the report may exist afterwards.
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

// The process id keeps test processes running at the same time apart, and the test name keeps
// tests apart. The folder is emptied first, so a file found in it later was put there by the
// current test. Call it only inside a running test, since current_test_info() returns null outside
// one.
fs::path scratch() {
  fs::path dir = fs::temp_directory_path() /
                 ("quorlin_nest_command_test_" + std::to_string(::getpid())) /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The ring repeats its first corner as a fifth point on top of the closed flag: box("a", 500, 500,
// 40, 30) runs (500,500), (540,500), (540,530), (500,530), (500,500).
Json box(const std::string& id, double x, double y, double w, double h) {
  return Json{{"id", id},
              {"type", "polyline"},
              {"layer", "layer_01"},
              {"color", "#000000"},
              {"closed", true},
              {"points", Json::array({Json::array({x, y}), Json::array({x + w, y}),
                                      Json::array({x + w, y + h}), Json::array({x, y + h}),
                                      Json::array({x, y})})}};
}

// Four 40 x 30 plates scattered far off any sheet, and one 150 x 10 strip no 100 x 100 sheet holds.
Json plates_document() {
  Json doc = Json::object();
  doc["layers"] = Json::array({Json{{"id", "layer_01"}, {"name", "cut"}, {"visible", true}}});
  doc["entities"] = Json::array({box("a", 500, 500, 40, 30), box("b", 700, 520, 40, 30),
                                 box("c", 900, 480, 40, 30), box("d", 1100, 300, 40, 30),
                                 box("strip", 0, 900, 150, 10)});
  return doc;
}

fs::path write_input(const fs::path& dir) {
  fs::path in = dir / "in.tresk";
  common::write_file_atomic(in, common::dump_json_file_text(plates_document()));
  return in;
}

TEST(NestCommand, WritesTheLayoutAndTheReport) {
  fs::path dir = scratch();
  fs::path in = write_input(dir);
  // With rotations off, a 100 x 100 sheet takes 40 x 30 plates in two columns and three rows, 80 x
  // 90 in all, so the four plates fit on one sheet.
  auto r = run_tresk(
      {"nest", in.string(), "-o", (dir / "out.tresk").string(), "--sheet", "100x100", "--rotations",
       "none", "--iterations", "10", "--report", (dir / "report.json").string()},
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("placed 4"), std::string::npos) << r.out;
  Json report = common::parse_json_text(common::read_file_bytes(dir / "report.json"));
  EXPECT_EQ(report["sheets"], 1);
  EXPECT_EQ(report["placed"], 4);
  ASSERT_EQ(report["unplaced"].size(), 1u);
  EXPECT_EQ(report["unplaced"][0]["id"], "strip");
  EXPECT_EQ(report["unplaced"][0]["reason"], "larger than the sheet");
  // Only placed parts count: 4 * 1200 / 10000 = 0.48. The strip's 1500 would raise it to 0.63.
  EXPECT_NEAR(report["utilisation"].get<double>(), 4 * 40.0 * 30.0 / (100.0 * 100.0), 1e-6);
  ASSERT_TRUE(report["seconds"].is_number());
  EXPECT_GE(report["seconds"].get<double>(), 0.0);

  Json out = common::parse_json_text(common::read_file_bytes(dir / "out.tresk"));
  EXPECT_EQ(out["paper"]["width"], 100.0);
  EXPECT_EQ(out["paper"]["height"], 100.0);
  ASSERT_EQ(out["entities"].size(), 5u);
  for (const Json& e : out["entities"]) {
    if (e["id"] == "strip") {
      EXPECT_EQ(e["points"][0], Json::array({0.0, 900.0})) << "an unplaced part stays where it was";
      continue;
    }
    for (const Json& p : e["points"]) {
      EXPECT_GE(p[0].get<double>(), -1e-6) << e["id"];
      EXPECT_LE(p[0].get<double>(), 100 + 1e-6) << e["id"];
      EXPECT_GE(p[1].get<double>(), -1e-6) << e["id"];
      EXPECT_LE(p[1].get<double>(), 100 + 1e-6) << e["id"];
    }
  }
}

TEST(NestCommand, BadArgumentsExitTwoWritingNothing) {
  struct Case {
    std::vector<std::string> arguments;  // after IN -o OUT --report REPORT
    const char* named;                   // what the error line names
  } cases[] = {
      {{"--sheet", "0x200"}, "--sheet (width)"},
      {{"--sheet", "200x0"}, "--sheet (height)"},
      {{"--sheet", "-5x10"}, "--sheet (width)"},
      {{"--sheet", "abc"}, "--sheet"},
      {{"--sheet", "10xabc"}, "--sheet"},
      {{}, "--sheet"},
      {{"--sheet", "100x100", "--rotations", "sideways"}, "--rotations"},
      {{"--sheet", "100x100", "--rotations", "0"}, "--rotations"},
      {{"--sheet", "100x100", "--gap", "-1"}, "--gap"},
      {{"--sheet", "100x100", "--gap"}, "--gap"},
      {{"--sheet", "100x100", "--copies", "0"}, "--copies"},
      {{"--sheet", "100x100", "--copies", "2.5"}, "--copies"},
      {{"--sheet", "100x100", "--seconds", "-3"}, "--seconds"},
      {{"--sheet", "100x100", "--iterations", "-1"}, "--iterations"},
      {{"--sheet", "100x100", "--iterations", "many"}, "--iterations"},
      {{"--sheet", "100x100", "--spin"}, "--spin"},
  };
  fs::path dir = scratch();
  fs::path in = write_input(dir);
  for (const Case& c : cases) {
    std::vector<std::string> args{"nest",     in.string(),
                                  "-o",       (dir / "out.tresk").string(),
                                  "--report", (dir / "report.json").string()};
    // The case's arguments go last, so that a --gap with nothing after it really ends the command
    // line and finds no value to take.
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    auto r = run_tresk(args, dir / "run");
    std::string label = c.arguments.empty() ? "(no --sheet)" : c.arguments.back();
    EXPECT_EQ(r.status, 2) << label << ": " << r.err;
    // The cases share one folder, so a file left by one case would also fail the ones after it.
    EXPECT_FALSE(fs::exists(dir / "out.tresk")) << label;
    EXPECT_FALSE(fs::exists(dir / "report.json")) << label;
    std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first.rfind("tresk nest: ", 0), 0u) << label << ": " << r.err;
    EXPECT_NE(first.find(c.named), std::string::npos) << label << ": " << first;
    // One error line, then the usage line.
    EXPECT_EQ(r.err.substr(first.size() + 1).rfind("usage: tresk nest", 0), 0u)
        << label << ": " << r.err;
  }
}

TEST(NestCommand, UnreadableInputExitsOne) {
  fs::path dir = scratch();
  // The array and the object are never closed, so this file exists but does not parse;
  // missing.tresk is never written.
  common::write_file_atomic(dir / "broken.tresk", "{\"entities\": [");
  struct Case {
    fs::path input;
  } cases[] = {{dir / "broken.tresk"}, {dir / "missing.tresk"}};
  for (const Case& c : cases) {
    auto r = run_tresk({"nest", c.input.string(), "-o", (dir / "out.tresk").string(), "--sheet",
                        "100x100", "--report", (dir / "report.json").string()},
                       dir / "run");
    EXPECT_EQ(r.status, 1) << c.input << ": " << r.err;
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.tresk"));
    EXPECT_FALSE(fs::exists(dir / "report.json"));
  }
}

// Mixed parts that leave the search something to improve: the same seed and iteration bound
// give the same files byte for byte, whatever the clock says.
TEST(NestCommand, SameSeedAndIterationsSameFiles) {
  fs::path dir = scratch();
  Json doc = plates_document();
  doc["entities"] = Json::array();
  // Twelve different sizes; k = 7, for instance, gives 19 x 19 at x = 720. Their areas add up to
  // 2817 against 2700 for a 60 x 45 sheet, so one sheet cannot hold them all. The step of 60
  // exceeds the widest part, 25, so none overlap at the start.
  for (int k = 0; k < 12; ++k)
    doc["entities"].push_back(
        box("p" + std::to_string(k), 300 + 60 * k, 0, 13 + 3 * (k % 5), 7 + 4 * (k % 4)));
  common::write_file_atomic(dir / "in.tresk", common::dump_json_file_text(doc));
  std::vector<std::string> texts;
  for (const char* name : {"one", "two"}) {
    fs::path out = dir / (std::string(name) + ".tresk");
    // The iteration count has to be what ends the search: a run cut off by the clock could stop at
    // a different layout, so the time allowance is large.
    auto r = run_tresk(
        {"nest", (dir / "in.tresk").string(), "-o", out.string(), "--sheet", "60x45", "--rotations",
         "free", "--mirror", "--seed", "11", "--iterations", "25", "--seconds", "120"},
        dir / name);
    ASSERT_EQ(r.status, 0) << r.err;
    texts.push_back(common::read_file_bytes(out));
  }
  EXPECT_EQ(texts[0], texts[1]);
  // Two unchanged copies of the input would also equal each other, so the output must differ from
  // it.
  EXPECT_NE(texts[0], common::read_file_bytes(dir / "in.tresk"));
}

}  // namespace
}  // namespace quorlin::tools
