/*
 * Feeds literal text to three levels of SVG reading and pins what comes out. parse_path_d turns
 * path data into sub-paths of end points, a closed flag and arc bulges; analyze_svg_text finds
 * tags and d attributes in a document and counts elements, paths, sub-paths and points;
 * analyze_svg_file does so for a file, with its line endings normalised and its UTF-8 checked.
 * Malformed path data surfaces as std::invalid_argument at the first two levels, while an
 * unreadable or wrongly encoded file gives std::runtime_error.
 */
#include "image_trace/svg_analysis.h"

#include "common/file_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>

namespace quorlin::image_trace {

// Readable failure messages for sub-path lists (found by GoogleTest in the record's namespace).
void PrintTo(const SubPath& sub, std::ostream* os);
void PrintTo(const SubPath& sub, std::ostream* os) {
  *os << (sub.closed ? "closed[" : "open[");
  for (const Point& p : sub.points) *os << " (" << p.x << ", " << p.y << ")";
  // The list is empty when no segment bends, so straight sub-paths print without it.
  if (!sub.bulges.empty()) {
    *os << " bulges";
    for (double b : sub.bulges) *os << " " << b;
  }
  *os << " ]";
}

namespace {

using Subs = std::vector<SubPath>;

TEST(ParsePathD, SubPathsAndEndPoints) {
  struct Case {
    const char* d;
    // Points, closed flag, then one bulge per segment, left out when all are straight. A bulge is
    // the tangent of a quarter of the arc's turning angle, so a half circle gives tan(45 degrees)
    // = 1; it is positive for sweep flag 1 and negative for 0.
    Subs expected;
  };
  // Curves leave just their end points. A pair cut off by the end of the data is dropped, so "M 0
  // 0 L 5" keeps one point. After a close the current point is the sub-path's start again: in the
  // case that closes at (2, 2), "l 1 0" gives (3, 2), and the new sub-path holds that point
  // without the start. The large arc has chord 10 and radius 6, so it turns 360 - 112.9 = 247.1
  // degrees and its bulge is about -1.86.
  const Case cases[] = {
      {"M0,0 L10,0 L10,10 Z", {{{{0, 0}, {10, 0}, {10, 10}}, true}}},
      {"M 0 0 10 0 10 10", {{{{0, 0}, {10, 0}, {10, 10}}, false}}},
      {"m 1 1 l 2 0 l 0 2 z m 1 1 l 1 0",
       {{{{1, 1}, {3, 1}, {3, 3}}, true}, {{{2, 2}, {3, 2}}, false}}},
      {"M 0 0 L 5 0 M 10 10 L 20 10", {{{{0, 0}, {5, 0}}, false}, {{{10, 10}, {20, 10}}, false}}},
      {"M 0 0 C 1 1 2 2 3 3", {{{{0, 0}, {3, 3}}, false}}},
      // A circular arc keeps its bulge (a half circle turning the way the angle grows).
      {"M 0 0 A 5 5 0 0 1 10 0", {{{{0, 0}, {10, 0}}, false, {std::tan(std::asin(1.0) / 2)}}}},
      {"M 0 0 L 5", {{{{0, 0}}, false}}},
      {"M1 2 S 0 0 4 5 Q 0 0 6 7 T 8 9", {{{{1, 2}, {4, 5}, {6, 7}, {8, 9}}, false}}},
      {"M 1 1 c 1 1 2 2 3 3 s 0 0 1 1 q 0 0 1 0 t 1 0 a 1 1 0 0 0 1 1",
       {{{{1, 1}, {4, 4}, {5, 5}, {6, 5}, {7, 5}, {8, 6}},
         false,
         {0, 0, 0, 0, -std::tan(2 * std::asin(std::hypot(1.0, 1.0) / 2) / 4)}}}},
      // Elliptical arcs and arcs of no radius stay their chords.
      {"M 0 0 A 5 3 0 0 1 10 0 A 0 0 0 0 1 20 0", {{{{0, 0}, {10, 0}, {20, 0}}, false}}},
      // A large arc turns through more than half a circle; radii too small grow to half the
      // chord; each sub-path has its own list.
      {"M 0 0 A 6 6 0 1 0 10 0 M 0 5 A 1 1 0 0 1 10 5",
       {{{{0, 0}, {10, 0}},
         false,
         {-std::tan((2 * 3.141592653589793 - 2 * std::asin(10.0 / 12)) / 4)}},
        {{{0, 5}, {10, 5}}, false, {std::tan(std::asin(1.0) / 2)}}}},
      {"M 1 2 H 5 V 7 h -1 v -2", {{{{1, 2}, {5, 2}, {5, 7}, {4, 7}, {4, 5}}, false}}},
      {"m 1 1 2 2 3 3", {{{{1, 1}, {3, 3}, {6, 6}}, false}}},
      // Numbers before any command are absolute point pairs on a sub-path from the origin.
      {"3 4 5 6", {{{{3, 4}, {5, 6}}, false}}},
      // After a close, numbers are skipped; a drawing command starts a new sub-path.
      {"M 0 0 L 4 0 L 4 4 Z 9 9 L 1 5", {{{{0, 0}, {4, 0}, {4, 4}}, true}, {{{1, 5}}, false}}},
      {"M 2 2 L 4 2 L 4 4 z l 1 0", {{{{2, 2}, {4, 2}, {4, 4}}, true}, {{{3, 2}}, false}}},
      {"M 0 0 Z Z z", {{{{0, 0}}, true}}},
      {"", {}},
      {"  , ;", {}},
      {"Z", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_path_d(c.d), c.expected) << c.d;
}

TEST(ParsePathD, NumberTokens) {
  struct Case {
    const char* d;
    Points expected;
  };
  // A sign or a second decimal point begins a new number, so "1.5.5" reads as 1.5 and 0.5. An
  // exponent without digits is ignored, which makes "1e 2" read as 1 and 2. Unknown characters
  // separate numbers, and the 9 left without a partner is dropped.
  const Case cases[] = {
      {"M10-5", {{10, -5}}}, {"M-.5-.25", {{-0.5, -0.25}}}, {"M1.5.5", {{1.5, 0.5}}},
      {"M+3+4", {{3, 4}}},   {"M1e2 2E-1", {{100, 0.2}}},   {"M1e+2,5.", {{100, 5}}},
      {"M 1e 2", {{1, 2}}},  {"M 7 x 8 # 9", {{7, 8}}},     {"M\t1\n2\r", {{1, 2}}},
  };
  for (const Case& c : cases) {
    Subs subs = parse_path_d(c.d);
    // Stops here on a wrong count, because the next check indexes the first sub-path.
    ASSERT_EQ(subs.size(), 1u) << c.d;
    EXPECT_EQ(subs[0].points, c.expected) << c.d;
  }
}

TEST(ParsePathD, OutOfRangeNumbersBecomeInfinityOrZero) {
  // These values don't fit a double. Too large becomes infinity with its sign, too small becomes
  // zero, and neither throws.
  Subs subs = parse_path_d("M1e999 -1e999 L 1e-999 5");
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0].points[0].x, INFINITY);
  EXPECT_EQ(subs[0].points[0].y, -INFINITY);
  EXPECT_EQ(subs[0].points[1].x, 0.0);
}

// A command letter where a coordinate is still due is an error: in "M 0 0 L 5 Z" the y for 5 is
// missing when Z arrives. The same gap at the end of the data is tolerated, as
// SubPathsAndEndPoints shows.
TEST(ParsePathD, CommandLetterInsideAStepFailsNamingIt) {
  const char* cases[] = {"M 0 0 L 5 Z", "M 0 C 1 2 3 4 5 6"};
  const char* tokens[] = {"'Z'", "'C'"};
  for (int i = 0; i < 2; ++i) {
    try {
      parse_path_d(cases[i]);
      // Without this a parser that accepted the text would pass the test unnoticed.
      ADD_FAILURE() << "no error for " << cases[i];
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(tokens[i]), std::string::npos) << e.what();
    }
  }
  // A letter that only sets the command, with no numbers after it, is no error.
  EXPECT_EQ(parse_path_d("M 0 0 L Z").size(), 1u);
}

TEST(AnalyzeSvgText, CountsOfAnEngineLikeDocument) {
  const std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- traced -->\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">\n"
      "<g id=\"trace\">\n"
      "<path d=\"M0,0 L10,0 L10,10 L0,10 Z M2,2 L2,8 L8,8 L8,2 Z\" fill=\"black\" "
      "fill-rule=\"evenodd\"/>\n"
      "<path id=\"p2\" d=\"M0,0 L3,3\"/>\n"
      "<path d=\"\"/>\n"
      "</g>\n"
      "</svg>";
  SvgMetrics m = analyze_svg_text(svg);
  EXPECT_EQ(m.file_size_bytes, static_cast<long long>(svg.size()));
  EXPECT_EQ(m.element_count, 4);  // g and three paths
  EXPECT_EQ(m.path_count, 3);
  EXPECT_EQ(m.subpath_count, 3);
  // Two squares of 4 points each, a line of 2 and nothing from the empty d: 8 + 2 + 0 = 10.
  EXPECT_EQ(m.total_anchor_points, 10);
  EXPECT_EQ(m.max_path_points, 8);
  EXPECT_EQ(m.closed_path_count, 1);
  // The line is open, and the path with an empty d counts as open too.
  EXPECT_EQ(m.open_path_count, 2);
  ASSERT_EQ(m.subpaths_by_path.size(), 3u);
  // A path without sub-paths keeps an empty entry, so the list stays in step with the paths.
  EXPECT_TRUE(m.subpaths_by_path[2].empty());
}

TEST(AnalyzeSvgText, WhichTagsAndAttributesAreSeen) {
  struct Case {
    const char* name;
    const char* svg;
    int elements;
    int paths;
    long long points;
  };
  // A tag counts as an element even when it yields no path; a path needs a double-quoted d as
  // well. A > inside the d value is part of that value, but one inside an earlier attribute ends
  // the tag, so the d after it is lost.
  const Case cases[] = {
      {"single-quoted d is not seen", "<svg><path d='M0 0 L1 1'/></svg>", 1, 0, 0},
      {"id= is not a d attribute", "<path id=\"M0 0 L1 1\"/>", 1, 0, 0},
      {"a name ending in -d is", "<path data-d=\"M0 0 L1 1\"/>", 1, 1, 2},
      {"the last d of a tag wins", "<path d=\"M0 0\" x:d=\"M1 1 2 2 3 3\"/>", 1, 1, 3},
      {"upper-case tag and attribute", "<PATH D = \"M0 0 1 1\"/>", 1, 1, 2},
      {"value may hold >", "<path d=\"M0 0 L1 1 >\"/>", 1, 1, 2},
      {"attribute after a > is outside the tag", "<path title=\"a>b\" d=\"M0 0\"/>", 1, 0, 0},
      {"no white space inside <path", "< path d=\"M0 0\"/>", 1, 0, 0},
      {"white space after < still makes a tag", "< g><  svg>< SVG:x/>", 2, 0, 0},
      {"svg in any case is not counted", "<SVG><Svg/><svgx/>", 1, 0, 0},
      {"closing tags, comments, declarations", "</g><!--x--><!DOCTYPE svg><?xml?><1a>", 0, 0, 0},
      {"unclosed quote", "<path d=\"M0 0 L1 1", 1, 0, 0},
      {"two paths, one tag each", "<path d=\"M0 0\"/><path d=\"M1 1 2 2\"/>", 2, 2, 3},
  };
  for (const Case& c : cases) {
    SvgMetrics m = analyze_svg_text(c.svg);
    EXPECT_EQ(m.element_count, c.elements) << c.name;
    EXPECT_EQ(m.path_count, c.paths) << c.name;
    EXPECT_EQ(m.total_anchor_points, c.points) << c.name;
  }
}

TEST(AnalyzeSvgText, NoPathsMeansZeroCounts) {
  SvgMetrics m = analyze_svg_text("<svg><rect width=\"1\" height=\"1\"/></svg>");
  EXPECT_EQ(m.path_count, 0);
  EXPECT_EQ(m.max_path_points, 0);
  EXPECT_EQ(m.closed_path_count, 0);
  EXPECT_EQ(m.open_path_count, 0);
  EXPECT_EQ(m.element_count, 1);
}

TEST(AnalyzeSvgText, BrokenPathDataFailsTheAnalysis) {
  // One bad path fails the whole document; no partial counts come back.
  EXPECT_THROW(analyze_svg_text("<svg><path d=\"M 0 0 L 1 z\"/></svg>"), std::invalid_argument);
}

TEST(AnalyzeSvgText, ManyUnclosedPathTagsAreReadInOnePass) {
  // Every "<path" shares one stretch without ">" and none has a double-quoted d: each is
  // answered from the one look at the stretch instead of rescanning it.
  std::string svg;
  // This makes a stretch of 1.2 million characters. Scanning to its end again for each tag would
  // read about 120 billion, so a lost shortcut shows as a test that barely finishes.
  for (int i = 0; i < 200000; ++i) svg += "<path ";
  svg += "d='M 1 1 2 2'";
  SvgMetrics m = analyze_svg_text(svg);
  EXPECT_EQ(m.path_count, 0);
  EXPECT_EQ(m.element_count, 200000);
}

TEST(AnalyzeSvgText, ArbitraryBytesNeverCrash) {
  // The fixed seed gives the same 2000 texts in each run, so a failure can be repeated.
  std::mt19937 rng(3);
  // Mostly characters that matter to tags and path data. The last two are the bytes of one UTF-8
  // letter, picked separately, so broken sequences occur too.
  const std::string alphabet = "<>/=\"' pathdMLHVCSQTAZmlz0123456789.-+eE,svg\n\xc3\xa9";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 120);
    for (int i = 0; i < n; ++i) text += alphabet[rng() % alphabet.size()];
    try {
      SvgMetrics m = analyze_svg_text(text);
      // Whatever the text, a counted path is either closed or open, not both or neither.
      EXPECT_EQ(m.closed_path_count + m.open_path_count, m.path_count) << text;
      EXPECT_EQ(m.file_size_bytes, static_cast<long long>(text.size()));
    } catch (const std::invalid_argument&) {
      // Broken path data is reported, never crashes.
    }
  }
}

// Gives each test its own directory, named after the process and the test, so tests running side
// by side don't share files. TearDown removes it after a failed check as well.
class AnalyzeSvgFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("svg_analysis_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(AnalyzeSvgFile, ReadsTextWithLineEndingsNormalised) {
  common::write_file_atomic(dir_ / "a.svg", "<svg>\r\n<path d=\"M0 0 L1 1\"/>\r</svg>");
  SvgMetrics m = analyze_svg_file(dir_ / "a.svg");
  // The file has 35 bytes. CR LF shrinks to one line feed and the lone CR is replaced by one,
  // which leaves 34: the size is that of the normalised text.
  EXPECT_EQ(m.file_size_bytes, 34);
  EXPECT_EQ(m.path_count, 1);
}

TEST_F(AnalyzeSvgFile, RejectsUnreadableAndNonUtf8Files) {
  EXPECT_THROW(analyze_svg_file(dir_ / "missing.svg"), std::runtime_error);
  // In turn: a byte that UTF-8 never uses, an overlong form, an encoded surrogate, and a
  // three-byte character cut short.
  const char* bad[] = {"<svg>\xff</svg>", "\xc0\xaf", "\xed\xa0\x80", "abc\xe2\x82"};
  for (const char* bytes : bad) {
    common::write_file_atomic(dir_ / "bad.svg", bytes);
    EXPECT_THROW(analyze_svg_file(dir_ / "bad.svg"), std::runtime_error) << bytes;
  }
  common::write_file_atomic(dir_ / "ok.svg", "<svg>\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80</svg>");
  // Size is in bytes, not characters: 11 for the tags plus 2 + 3 + 4 for the three characters.
  EXPECT_EQ(analyze_svg_file(dir_ / "ok.svg").file_size_bytes, 20);
}

}  // namespace
}  // namespace quorlin::image_trace
