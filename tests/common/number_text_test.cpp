/*
 * Checks number formatting, decimal rounding and number reading against tables, the C library and
 * std::from_chars. The table tests pin text forms and tie cases. A randomized test then compares
 * fixed text and numeric rounding with one printf result, so the two can't drift apart. The last
 * test runs under a locale fixture and reads its expected values with std::from_chars, which
 * ignores the locale.
 */
#include "common/number_text.h"
#include "common/json_text.h"
#include "tests/common/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

namespace quorlin::common {
namespace {

TEST(FormatShortest, MatchesTheRoundTripForms) {
  struct Case {
    double value;
    const char* text;
  };
  // The rows pin both switches to exponent form: 0.0001 and 1e15 stay positional, while 1e-05 and
  // 1e16 do not. In the last row doubles are 0.25 apart, so the stored value ends in .75; .7 and
  // .8 both read back to it, and the even digit is expected.
  const Case cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {0.25, "0.25"},
      {1e-05, "1e-05"},
      {0.0001, "0.0001"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {297.0, "297.0"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {123456.789, "123456.789"},
      {1.5e-7, "1.5e-07"},
      {2.0 / 3.0, "0.6666666666666666"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {1234567890123456.7, "1234567890123456.8"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_shortest(c.value), c.text) << c.text;
}

TEST(FormatShortest, ReadsBackToTheSameDouble) {
  for (double x : {0.1 + 0.2, 1.0 / 3.0, 6.02214076e23, 1e-300, 123.456e-10})
    EXPECT_EQ(std::strtod(format_shortest(x).c_str(), nullptr), x);
}

TEST(RoundHalfEven, WorksOnTheExactBinaryValue) {
  struct Case {
    double value;
    int digits;
    double expected;
  };
  const Case cases[] = {
      {2.675, 2, 2.67},  // binary value lies below the tie
      {0.125, 2, 0.12},  // exact tie goes to the even digit
      {0.375, 2, 0.38},          {2.5, 0, 2.0},     {3.5, 0, 4.0}, {-2.5, 0, -2.0},
      {1.23456789, 6, 1.234568}, {1e300, 6, 1e300},
  };
  for (const auto& c : cases) EXPECT_EQ(round_half_even(c.value, c.digits), c.expected);
  // NaN compares unequal even to itself, so it can't be a table row.
  EXPECT_TRUE(std::isnan(round_half_even(std::numeric_limits<double>::quiet_NaN(), 2)));
}

TEST(FormatFixedAndGeneral, FollowTheCLibraryForms) {
  EXPECT_EQ(format_fixed(2.675, 2), "2.67");
  EXPECT_EQ(format_fixed(0.125, 2), "0.12");
  EXPECT_EQ(format_fixed(-0.001, 2), "-0.00");
  EXPECT_EQ(format_fixed(10, 0), "10");
  EXPECT_EQ(format_general6(0.0001), "0.0001");
  // Six significant digits can't hold a seven-digit integer part, so the exponent form takes over.
  EXPECT_EQ(format_general6(1234567.0), "1.23457e+06");
  EXPECT_EQ(format_general6(2.5), "2.5");
  EXPECT_EQ(format_general6(100.0), "100");
  std::string out = "x=";
  append_fixed(out, 3.14159, 3);
  EXPECT_EQ(out, "x=3.142");
}

std::string printf_fixed(double x, int ndigits) {
  // The largest double has 309 digits before the point, so sign, point and the few decimals used
  // here fit without truncation.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", ndigits, x);
  return buf;
}

TEST(FormatFixedAndGeneral, FixedTextAndRoundingAgreeOnSignAndTies) {
  struct Case {
    double x;
    int ndigits;
    std::string text;
  };
  const Case cases[] = {
      {2.675, 2, "2.67"},
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {0.5, 0, "0"},
      {1.5, 0, "2"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {-0.001, 2, "-0.00"},
      {-0.0, 2, "-0.00"},
      {-2.5, 0, "-2"},
      {1e15, 2, "1000000000000000.00"},
      {123.456, 6, "123.456000"},
      {-1234.5678, 1, "-1234.6"},
      {0.0, 3, "0.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_fixed(c.x, c.ndigits), c.text) << c.x;
    EXPECT_EQ(round_half_even(c.x, c.ndigits), std::strtod(c.text.c_str(), nullptr)) << c.x;
  }
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of the rounded zero needs its own check.
  EXPECT_TRUE(std::signbit(round_half_even(-0.001, 2)));
}

// The arithmetic path must agree with the C library's exact conversion everywhere,
// including values right at and next to decimal ties.
TEST(FormatFixedAndGeneral, AgreesWithPrintfOnRandomAndTieValues) {
  // A fixed seed lets a failing value be reproduced.
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> wide(-5000.0, 5000.0);
  for (int i = 0; i < 200000; ++i) {
    int ndigits = static_cast<int>(random() % 7);
    double x = wide(random);
    if (i % 3 == 1) {
      // A decimal tie (k + 0.5) / 10^ndigits and its neighbours.
      double tie = (std::floor(x * 100) + 0.5) / std::pow(10.0, ndigits);
      // Odd i keeps the tie; even i moves one double up when i % 4 is 2 and down when it is 0. For
      // x = 12.345 and two digits the tie is 1234.5 / 100.
      x = i % 2 ? tie : std::nextafter(tie, i % 4 ? 1e300 : -1e300);
    } else if (i % 3 == 2) {
      // Dividing an integer by a power of two is exact here, so true binary ties occur, such as 5
      // / 8 = 0.625 at two digits.
      x = std::ldexp(static_cast<double>(random() % 100000), -static_cast<int>(random() % 60));
    }
    std::string expected = printf_fixed(x, ndigits);
    ASSERT_EQ(format_fixed(x, ndigits), expected) << x << " " << ndigits;
    ASSERT_EQ(round_half_even(x, ndigits), std::strtod(expected.c_str(), nullptr)) << x;
  }
}

// Under a decimal-comma locale every number text keeps its point: fixed, general, shortest
// and JSON text, and the text reader reads points.
using NumberTextUnderCommaLocale = quorlin::testing::CommaLocaleTest;

TEST_F(NumberTextUnderCommaLocale, EveryWriterAndReaderUsesAPoint) {
  using quorlin::testing::chars_of;
  for (double v :
       {0.5, 2.675, -3.25, 25.4, 0.0001, 1234567.0, 1e-05, 1e20, 1e300, 123456789.123456}) {
    SCOPED_TRACE(chars_of(v));
    EXPECT_EQ(format_fixed(v, 2), chars_of(v, std::chars_format::fixed, 2));
    EXPECT_EQ(format_fixed(v, 17), chars_of(v, std::chars_format::fixed, 17));
    EXPECT_EQ(format_general6(v), chars_of(v, std::chars_format::general, 6));
    const std::string shortest = format_shortest(v);
    EXPECT_EQ(shortest.find(','), std::string::npos) << shortest;
    double back = 0;
    std::from_chars(shortest.data(), shortest.data() + shortest.size(), back);
    EXPECT_EQ(back, v) << shortest;
    // Eighteen decimals are finer than these values need: 2.675 moves by at most 5e-19, while
    // neighbouring doubles are about 4e-16 apart, so the same double must return.
    EXPECT_EQ(round_half_even(v, 18), v);
    char* end = nullptr;
    // The expected value is read from this text, not taken from v, because three decimals can lose
    // digits: 1e-05 becomes 0.000.
    const std::string text = chars_of(v, std::chars_format::fixed, 3);
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    EXPECT_EQ(parse_double(text.c_str(), &end), expected);
    // A reader expecting a comma would stop at the point and leave end there.
    EXPECT_EQ(*end, '\0') << text;
  }
  EXPECT_EQ(round_half_even(123456789.123456789, 16), 123456789.123456789);
  EXPECT_EQ(dump_json_compact(Json::array({0.5, 25.4, 1e-05, 1234.5})),
            "[" + chars_of(0.5) + "," + chars_of(25.4) + "," + chars_of(1e-05) + "," +
                chars_of(1234.5) + "]");
  EXPECT_EQ(parse_json_text("[2.5]")[0].get<double>(), 2.5);
}

}  // namespace
}  // namespace quorlin::common
