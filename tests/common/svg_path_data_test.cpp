#include "common/svg_path_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace quorlin::common {

void PrintTo(const PathSegment& s, std::ostream* os) {
  const auto pt = [&](Vec2 p) { *os << "(" << p.x << "," << p.y << ")"; };
  *os << "{" << static_cast<int>(s.kind) << " '" << (s.command ? s.command : '0') << "' from ";
  pt(s.from);
  *os << " c1 ";
  pt(s.control1);
  *os << " c2 ";
  pt(s.control2);
  *os << " to ";
  pt(s.to);
  *os << " arc " << s.radius_x << " " << s.radius_y << " " << s.rotation_deg << " " << s.large_arc
      << s.sweep << "}";
}

namespace {

using Kind = PathSegmentKind;

// The rules of the forgiving readings: junk separates, "5." is 5 and a point, overflow is
// infinity, flags other than 0 and 1 are numbers, drawing may start anywhere.
constexpr PathDataRules kForgiving{.skip_unknown_characters = true,
                                   .trailing_point = false,
                                   .stop_at_out_of_range = false,
                                   .number_flags = true,
                                   .require_initial_move = false};

PathSegment seg(Kind kind, char command, Vec2 from, Vec2 to, Vec2 c1 = {}, Vec2 c2 = {}) {
  PathSegment s;
  s.kind = kind;
  s.command = command;
  s.from = from;
  s.to = to;
  s.control1 = c1;
  s.control2 = c2;
  return s;
}

PathSegment arc(char command, Vec2 from, double rx, double ry, double rotation, bool large,
                bool sweep, Vec2 to) {
  PathSegment s = seg(Kind::arc, command, from, to);
  s.radius_x = rx;
  s.radius_y = ry;
  s.rotation_deg = rotation;
  s.large_arc = large;
  s.sweep = sweep;
  return s;
}

std::vector<Vec2> ends(const PathData& data) {
  std::vector<Vec2> out;
  for (const PathSegment& s : data.segments) out.push_back(s.to);
  return out;
}

TEST(SvgPathData, ReadsNumbersBySvgsGrammar) {
  struct Case {
    const char* d;
    PathDataRules rules;
    std::vector<Vec2> ends;
  };
  const Case cases[] = {
      {"M1.5.5", {}, {{1.5, 0.5}}},             // a second point starts the next number
      {"M1-2", {}, {{1, -2}}},                  // a sign starts the next number
      {"M-1e2+.5E1", {}, {{-100, 5}}},          // exponents, a leading plus, a bare fraction
      {"M1e+1,2E-1", {}, {{10, 0.2}}},          // signed exponents, a comma
      {"M\t1\n2\r3\f4", {}, {{1, 2}, {3, 4}}},  // every separator
      {"M5. 6", {}, {{5, 6}}},                  // a trailing point
      {"M1.e2 3", {}, {{100, 3}}},              // ... before an exponent
      {"M1.e2 3", kForgiving, {{1, 2}}},        // the forgiving grammar: 1, ".", "e", 2, 3
      {"M1e 2", kForgiving, {{1, 2}}},          // an exponent without digits is not one
      {"M1x2", kForgiving, {{1, 2}}},           // junk separates
      {"M1+-2", kForgiving, {{1, -2}}},
      {"M-0 0", {}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    const PathData data = read_path_data(c.d, c.rules);
    EXPECT_EQ(ends(data), c.ends) << c.d;
  }
  // -0 reads as 0 unless the rules keep it; relative numbers are offsets either way.
  PathDataRules keep_zero;
  keep_zero.keep_negative_zero = true;
  EXPECT_FALSE(std::signbit(read_path_data("M-0 -0").segments.at(0).to.x));
  const PathData kept = read_path_data("M-0 -0 H-0 l-0 2 L3 -0", keep_zero);
  ASSERT_EQ(kept.segments.size(), 4u);
  EXPECT_TRUE(std::signbit(kept.segments[0].to.x) && std::signbit(kept.segments[0].to.y));
  EXPECT_TRUE(std::signbit(kept.segments[1].to.x));
  EXPECT_EQ(kept.segments[2].to, (Vec2{0, 2}));
  EXPECT_TRUE(std::signbit(kept.segments[2].to.x));  // -0 + -0
  EXPECT_FALSE(std::signbit(kept.segments[3].to.x));
  EXPECT_TRUE(std::signbit(kept.segments[3].to.y));
  const PathData huge = read_path_data("M1e999 -1e999", kForgiving);
  ASSERT_EQ(huge.segments.size(), 1u);
  EXPECT_EQ(huge.segments[0].to.x, std::numeric_limits<double>::infinity());
  EXPECT_EQ(huge.segments[0].to.y, -std::numeric_limits<double>::infinity());
}

// Every number reads as the nearest double, short or long, in both rules: short ones are
// computed directly, the others by a full decimal reader.
TEST(SvgPathData, ReadsEveryNumberAsTheNearestDouble) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"0.1", 0.1},
      {"-0.3", -0.3},
      {"123456789012345", 123456789012345.0},
      {"9007199254740993", 9007199254740993.0},  // past 2^53: rounds to even
      {"123456789012345678", 123456789012345678.0},
      {"92477226645298.37", 92477226645298.37},  // 16 digits: one division would round twice
      {"0.000000000000000001", 1e-18},
      {"1e22", 1e22},
      {"1e23", 1e23},  // not an exact power of ten
      {"4.35e-21", 4.35e-21},
      {"7e-23", 7e-23},
      {"2.2250738585072014e-308", 2.2250738585072014e-308},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {".5e1", 5},
  };
  for (const Case& c : cases) {
    for (const PathDataRules& rules : {PathDataRules{}, kForgiving}) {
      const std::string d = std::string("M") + c.text + " 0";
      const PathData data = read_path_data(d, rules);
      ASSERT_EQ(data.segments.size(), 1u) << d;
      EXPECT_EQ(data.segments[0].to.x, c.value) << d;
    }
  }
}

// Each command once absolute and once relative, after "M10 20".
TEST(SvgPathData, ReadsEveryCommandAbsoluteAndRelative) {
  const Vec2 p{10, 20};
  struct Case {
    const char* step;
    PathSegment expected;
  };
  const Case cases[] = {
      {"L30 40", seg(Kind::line, 'L', p, {30, 40})},
      {"l30 40", seg(Kind::line, 'l', p, {40, 60})},
      {"H5", seg(Kind::line, 'H', p, {5, 20})},
      {"h5", seg(Kind::line, 'h', p, {15, 20})},
      {"V5", seg(Kind::line, 'V', p, {10, 5})},
      {"v-5", seg(Kind::line, 'v', p, {10, 15})},
      {"C1 2 3 4 5 6", seg(Kind::cubic, 'C', p, {5, 6}, {1, 2}, {3, 4})},
      {"c1 2 3 4 5 6", seg(Kind::cubic, 'c', p, {15, 26}, {11, 22}, {13, 24})},
      {"S3 4 5 6", seg(Kind::cubic, 'S', p, {5, 6}, p, {3, 4})},
      {"s3 4 5 6", seg(Kind::cubic, 's', p, {15, 26}, p, {13, 24})},
      {"Q1 2 3 4", seg(Kind::quadratic, 'Q', p, {3, 4}, {1, 2})},
      {"q1 2 3 4", seg(Kind::quadratic, 'q', p, {13, 24}, {11, 22})},
      {"T5 6", seg(Kind::quadratic, 'T', p, {5, 6}, p)},
      {"t5 6", seg(Kind::quadratic, 't', p, {15, 26}, p)},
      {"A5 6 30 1 0 7 8", arc('A', p, 5, 6, 30, true, false, {7, 8})},
      {"a5 6 30 0 1 7 8", arc('a', p, 5, 6, 30, false, true, {17, 28})},
      {"Z", seg(Kind::close, 'Z', p, p)},
      {"z", seg(Kind::close, 'z', p, p)},
  };
  for (const Case& c : cases) {
    const std::string d = std::string("M10 20 ") + c.step;
    const PathData data = read_path_data(d);
    ASSERT_EQ(data.segments.size(), 2u) << d;
    EXPECT_EQ(data.segments[0], seg(Kind::move, 'M', {0, 0}, p)) << d;
    EXPECT_EQ(data.segments[1], c.expected) << d;
    EXPECT_EQ(data.end, PathDataEnd::complete) << d;
  }
}

TEST(SvgPathData, RepeatsACommandForEveryFurtherStep) {
  struct Case {
    const char* d;
    std::vector<Kind> kinds;
    std::vector<Vec2> ends;
  };
  const Case cases[] = {
      // After a move the further pairs are lines, relative after a relative move.
      {"M1 2 3 4 5 6", {Kind::move, Kind::line, Kind::line}, {{1, 2}, {3, 4}, {5, 6}}},
      {"m1 2 3 4 5 6", {Kind::move, Kind::line, Kind::line}, {{1, 2}, {4, 6}, {9, 12}}},
      {"M0 0 h1 2 3",
       {Kind::move, Kind::line, Kind::line, Kind::line},
       {{0, 0}, {1, 0}, {3, 0}, {6, 0}}},
      {"M0 0 c1 1 2 2 3 3 1 1 2 2 3 3",
       {Kind::move, Kind::cubic, Kind::cubic},
       {{0, 0}, {3, 3}, {6, 6}}},
      {"M0 0 q1 1 2 2 1 1 2 2",
       {Kind::move, Kind::quadratic, Kind::quadratic},
       {{0, 0}, {2, 2}, {4, 4}}},
      {"M0 0 A1 1 0 0 1 2 0 1 1 0 0 1 4 0",
       {Kind::move, Kind::arc, Kind::arc},
       {{0, 0}, {2, 0}, {4, 0}}},
      {"M0 0 1 1 M5 5 6 6",
       {Kind::move, Kind::line, Kind::move, Kind::line},
       {{0, 0}, {1, 1}, {5, 5}, {6, 6}}},
  };
  for (const Case& c : cases) {
    const PathData data = read_path_data(c.d);
    std::vector<Kind> kinds;
    for (const PathSegment& s : data.segments) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, c.kinds) << c.d;
    EXPECT_EQ(ends(data), c.ends) << c.d;
    EXPECT_EQ(data.end, PathDataEnd::complete) << c.d;
  }
}

// S and T reflect the previous curve's control point about the current point, and only the
// control point of a curve of their own family.
TEST(SvgPathData, ReflectsThePreviousControlPointOfTheSameFamily) {
  struct Case {
    const char* d;
    Vec2 control1;  // of the last segment
  };
  const Case cases[] = {
      {"M0 0 C1 1 2 2 3 3 S5 5 6 6", {4, 4}},
      {"M0 0 C1 1 2 2 3 3 s2 2 3 3", {4, 4}},
      {"M0 0 C1 1 2 2 3 3 S5 5 6 6 S8 8 9 9", {7, 7}},  // a reflection of a reflection
      {"M0 0 Q1 1 2 0 T4 0", {3, -1}},
      {"M0 0 Q1 1 2 0 T4 0 T6 0", {5, 1}},
      {"M0 0 Q1 1 2 0 t2 0", {3, -1}},
      {"M0 0 C1 1 2 2 3 3 L4 4 S5 5 6 6", {4, 4}},  // after a line: the current point
      {"M0 0 Q1 1 2 0 L4 4 T6 6", {4, 4}},
      {"M0 0 C1 1 2 2 3 3 T6 6", {3, 3}},  // a cubic is not a quadratic's predecessor
      {"M0 0 Q1 1 2 0 S5 5 6 6", {2, 0}},
      {"M0 0 C1 1 2 2 3 3 Z S5 5 6 6", {0, 0}},  // after a close
      {"M2 2 S5 5 6 6", {2, 2}},                 // with no curve before
      {"M2 2 T5 5", {2, 2}},
      {"M0 0 Q1 1 2 0 M10 10 T12 12", {10, 10}},  // a move resets it too
  };
  for (const Case& c : cases) {
    const PathData data = read_path_data(c.d);
    ASSERT_FALSE(data.segments.empty()) << c.d;
    EXPECT_EQ(data.segments.back().control1, c.control1) << c.d;
    EXPECT_EQ(data.end, PathDataEnd::complete) << c.d;
  }
}

TEST(SvgPathData, ReadsArcFlagsWithoutSeparatorsAsMinifiersWriteThem) {
  struct Case {
    const char* d;
    PathSegment arc;
  };
  const Case cases[] = {
      {"M0 0a1 1 0 01 10 10", arc('a', {0, 0}, 1, 1, 0, false, true, {10, 10})},
      {"M0 0a1 1 0 0110 10", arc('a', {0, 0}, 1, 1, 0, false, true, {10, 10})},
      {"M0 0A1 1 0 1010 10", arc('A', {0, 0}, 1, 1, 0, true, false, {10, 10})},
      {"M0 0A1,1,0,1,1,-2,3", arc('A', {0, 0}, 1, 1, 0, true, true, {-2, 3})},
      {"M0 0A1 1 0 1 1.5 3", arc('A', {0, 0}, 1, 1, 0, true, true, {0.5, 3})},
  };
  // The forgiving readings take packed flags the same way.
  for (const PathDataRules& rules : {PathDataRules{}, kForgiving})
    for (const Case& c : cases) {
      const PathData data = read_path_data(c.d, rules);
      ASSERT_EQ(data.segments.size(), 2u) << c.d;
      EXPECT_EQ(data.segments[1], c.arc) << c.d;
      EXPECT_EQ(data.end, PathDataEnd::complete) << c.d;
    }
  // Only they read a flag that is another number as a whole number, set when not zero.
  const Case numbers[] = {
      {"M0 0a1 1 0 2 0 10 10", arc('a', {0, 0}, 1, 1, 0, true, false, {10, 10})},
      {"M0 0a1,1,0,0,1,2,2", arc('a', {0, 0}, 1, 1, 0, false, true, {2, 2})},
      {"M0 0A5 5 0 1110 10", arc('A', {0, 0}, 5, 5, 0, true, true, {10, 10})},
      {"M0 0A5 5 0 0 -3 10 10", arc('A', {0, 0}, 5, 5, 0, false, true, {10, 10})},
  };
  for (const Case& c : numbers) {
    const PathData data = read_path_data(c.d, kForgiving);
    ASSERT_EQ(data.segments.size(), 2u) << c.d;
    EXPECT_EQ(data.segments[1], c.arc) << c.d;
  }
  const PathData strict = read_path_data("M0 0a1 1 0 2 0 10 10");
  EXPECT_EQ(strict.segments.size(), 1u);
  EXPECT_EQ(strict.end, PathDataEnd::bad_number);
}

TEST(SvgPathData, ContinuesAfterACloseFromTheSubpathsStart) {
  struct Case {
    const char* d;
    PathSegment last;
  };
  const Case cases[] = {
      {"M10 10 l5 0 0 5 z m1 1", seg(Kind::move, 'm', {10, 10}, {11, 11})},
      {"M10 10 L20 20 Z l1 1", seg(Kind::line, 'l', {10, 10}, {11, 11})},
      {"m10 10 l5 5 z z", seg(Kind::close, 'z', {10, 10}, {10, 10})},
      {"M1 1 m2 2 l1 0 z", seg(Kind::close, 'z', {4, 3}, {3, 3})},  // the latest move's point
  };
  for (const Case& c : cases) {
    const PathData data = read_path_data(c.d);
    ASSERT_FALSE(data.segments.empty()) << c.d;
    EXPECT_EQ(data.segments.back(), c.last) << c.d;
  }
}

// Malformed data ends the reading, or is passed over where the rules say so; what came
// before is always given.
TEST(SvgPathData, StopsAtMalformedDataOrPassesOverItByTheRules) {
  PathDataRules leading_lines;
  leading_lines.leading_numbers_as_lines = true;
  PathDataRules skip_after_close;
  skip_after_close.skip_numbers_after_close = true;
  PathDataRules pass_empty;
  pass_empty.pass_empty_commands = true;
  struct Case {
    const char* d;
    PathDataRules rules;
    std::size_t segments;
    PathDataEnd end;
    char letter = 0;
  };
  const Case cases[] = {
      {"", {}, 0, PathDataEnd::complete},
      {"M0 0 L1", {}, 1, PathDataEnd::truncated},
      {"M0 0 L", {}, 1, PathDataEnd::truncated},
      {"M0 0 L1 M2 2", {}, 1, PathDataEnd::command_in_step, 'M'},
      {"M0 0 A1 1 0 0 Z 5 5", {}, 1, PathDataEnd::command_in_step, 'Z'},
      {"M0 0 C1 2 M3", {}, 1, PathDataEnd::truncated},  // too few tokens left for the step
      {"L1 1", {}, 0, PathDataEnd::no_initial_move},
      {"Z", {}, 0, PathDataEnd::no_initial_move},
      {"L1 1 M2 2", kForgiving, 2, PathDataEnd::complete},
      {"5 5 M1 1", {}, 0, PathDataEnd::numbers_before_command},
      {"5 5 M1 1", leading_lines, 2, PathDataEnd::complete},
      {"M0 0 Z 5 L1 1", {}, 2, PathDataEnd::numbers_after_close},
      {"M0 0 Z 5 L1 1", skip_after_close, 3, PathDataEnd::complete},
      {"M0 0 L M1 1", {}, 1, PathDataEnd::empty_command},
      {"M0 0 L M1 1", pass_empty, 2, PathDataEnd::complete},
      {"M0 0 L1 x", {}, 1, PathDataEnd::unknown_character},
      {"M0 0 L1 x 2", kForgiving, 2, PathDataEnd::complete},
      {"M0 0 L1 .", {}, 1, PathDataEnd::unknown_character},
      {"M0 0 L1e999 2", {}, 1, PathDataEnd::bad_number},
      {"M0 0 L1e999 2", kForgiving, 2, PathDataEnd::complete},
      {"M0 0 A1 1 0 2 0 5 5", {}, 1, PathDataEnd::bad_number},
  };
  for (const Case& c : cases) {
    const PathData data = read_path_data(c.d, c.rules);
    EXPECT_EQ(data.segments.size(), c.segments) << c.d;
    EXPECT_EQ(data.end, c.end) << c.d;
    EXPECT_EQ(data.end_letter, c.letter) << c.d;
  }
  EXPECT_EQ(read_path_data("M0 0 L1 x").end_offset, 8u);
  // Numbers read as lines before any letter are absolute.
  EXPECT_EQ(ends(read_path_data("1 2 3 4", leading_lines)), (std::vector<Vec2>{{1, 2}, {3, 4}}));
}

// A reading that draws a step's end elsewhere continues from the point it gives.
TEST(SvgPathData, ContinuesFromTheCurrentPointItIsGiven) {
  PathDataReader reader("M0 0 L5 5 l1 1 h1 v1 S1 1 2 2");
  PathSegment s;
  ASSERT_TRUE(reader.next(s));
  ASSERT_TRUE(reader.next(s));
  reader.set_current_point({100, 100});
  std::vector<PathSegment> rest;
  while (reader.next(s)) rest.push_back(s);
  ASSERT_EQ(rest.size(), 4u);
  EXPECT_EQ(rest[0], seg(Kind::line, 'l', {100, 100}, {101, 101}));
  EXPECT_EQ(rest[1].to, (Vec2{102, 101}));
  EXPECT_EQ(rest[2].to, (Vec2{102, 102}));
  EXPECT_EQ(rest[3].control1, (Vec2{102, 102}));
}

}  // namespace
}  // namespace quorlin::common
