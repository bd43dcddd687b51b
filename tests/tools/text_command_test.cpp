// `tresk text`: outlines and strokes into each format, the report, and refusals with exit 2.
#include "common/file_io.h"
#include "common/json_text.h"
#include "tresk_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlin::tools {
namespace {

namespace fs = std::filesystem;
using testing::run_tresk;

// Each call empties the named folder, so two calls with one name in a test throw away the first
// call's files. The bad-argument cases rely on this: they all use "bad", and a file left by one
// case cannot fail the next.
fs::path scratch(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("tresk_text_" + std::to_string(::getpid())) / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

TEST(TextCommand, WritesEachFormatWithAReport) {
  struct Case {
    std::vector<std::string> extra;
    const char* out;
    const char* must_hold;
    const char* first_font;
  };
  // The second column is both the file name, whose extension differs per format, and the name of
  // the case's scratch folder. The extra arguments of the first case are empty, so it shows which
  // font is used when none is asked for.
  const Case cases[] = {
      {{}, "a.svg", "<path d=\"M", "DejaVu Sans"},
      {{"--strokes"}, "a.dxf", "LWPOLYLINE", "romans"},
      {{"--font", "DejaVu Serif"}, "a.tresk", "\"polyline\"", "DejaVu Serif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const fs::path dir = scratch(c.out);
    std::vector<std::string> args{
        "text", "Quorlin 木製コースター", "--size",   "10",
        "-o",   (dir / c.out).string(),   "--report", (dir / "r.json").string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = run_tresk(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = common::read_file_bytes(dir / c.out);
    EXPECT_NE(out.find(c.must_hold), std::string::npos);
    // Letters must arrive as geometry: neither an SVG text element nor a DXF TEXT entity may
    // appear. The line breaks around TEXT match a whole DXF line, so the word inside a longer line
    // does not count.
    EXPECT_EQ(out.find("<text"), std::string::npos);
    EXPECT_EQ(out.find("\nTEXT\n"), std::string::npos);
    const common::Json report = common::parse_json_text(common::read_file_bytes(dir / "r.json"));
    // An empty list here means that no character was reported as missing, the Japanese ones
    // included. Only the first font is compared below, so further entries in font_used do not fail
    // the test.
    EXPECT_EQ(report["missing"], common::Json::array());
    EXPECT_EQ(report["font_used"][0], c.first_font);
    EXPECT_GT(report["length_mm"].get<double>(), 50.0);
  }
}

TEST(TextCommand, AlignPutsTheTextOnTheOtherSideOfTheOrigin) {
  struct Case {
    const char* align;
    bool left_of_origin, right_of_origin;  // any point at x < 0, at x > 0
  };
  const Case cases[] = {{"left", false, true}, {"center", true, true}, {"right", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    const fs::path dir = scratch(c.align);
    const auto r = run_tresk({"text", "HH", "--size", "10", "--font", "DejaVu Sans", "--align",
                              c.align, "-o", (dir / "a.tresk").string()},
                             dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const common::Json doc = common::parse_json_text(common::read_file_bytes(dir / "a.tresk"));
    // The flags gather over the points of all entities. A point at exactly x = 0 sets neither, so
    // left-aligned text may start on the origin and still count as lying only to its right.
    bool left = false, right = false;
    for (const auto& e : doc["entities"]) {
      for (const auto& p : e["points"]) {
        left = left || p[0].get<double>() < 0;
        right = right || p[0].get<double>() > 0;
      }
    }
    // Both flags are compared, also where false is expected: "right" fails if even one point lies
    // past x = 0, and "center" fails if the text stays on one side.
    EXPECT_EQ(left, c.left_of_origin);
    EXPECT_EQ(right, c.right_of_origin);
  }
}

TEST(TextCommand, BadArgumentsExitTwoNamingTheFieldAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* field;
  };
  // The cases cover a missing value, an empty one, one that is not a number, numbers out of range
  // on both sides (0, -2 and 1e9) and unknown names. The output option is left out here because
  // the loop adds it to every case.
  const Case cases[] = {
      {{"text", "", "--size", "5"}, "text"},
      {{"text", "--size", "5"}, "text"},
      {{"text", "A", "--size", "0"}, "size"},
      {{"text", "A", "--size", "-2"}, "size"},
      {{"text", "A", "--size", "1e9"}, "size"},
      {{"text", "A", "--size", "five"}, "size"},
      {{"text", "A"}, "size"},
      {{"text", "A", "--size", "5", "--font", "Quorlin No Such Face"}, "font"},
      {{"text", "A", "--size", "5", "--align", "middle"}, "align"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const fs::path dir = scratch("bad");
    std::vector<std::string> args = c.args;
    args.push_back("-o");
    args.push_back((dir / "x.svg").string());
    const auto r = run_tresk(args, dir);
    EXPECT_EQ(r.status, 2);
    // The message has to name the argument at fault; its exact wording is left open.
    EXPECT_NE(r.err.find(c.field), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "x.svg"));
  }
}

}  // namespace
}  // namespace quorlin::tools
