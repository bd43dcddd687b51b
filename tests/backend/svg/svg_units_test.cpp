/*
 * Runs one table of length texts through two readers, one answering in px and one in millimetres.
 * The rows lean on 96 px being one inch, or 25.4 mm, and malformed texts must give no value from
 * either reader.
 */
#include "backend/svg/svg_units.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorlin::backend {
namespace {

TEST(SvgUnits, LengthsInUserUnitsAndMillimetres) {
  struct Case {
    const char* text;
    std::optional<double> px;
    std::optional<double> mm;
  };
  const Case cases[] = {
      {"96", 96, 25.4},
      {"96px", 96, 25.4},
      {" 1in ", 96, 25.4},
      {"25.4mm", 96, 25.4},
      {"2.54cm", 96, 25.4},
      {"72pt", 96, 25.4},
      {"6pc", 96, 25.4},
      {"6em", 96, 25.4},
      {"12ex", 96, 25.4},
      {"50%", 100, 50},
      {"1E2PX", 100, 100 * 25.4 / 96},
      {"-.5in", -48, -12.7},
      {"+1mm", 96 / 25.4, 1},
      {"", std::nullopt, std::nullopt},
      {"mm", std::nullopt, std::nullopt},
      {"1furlong", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"1e999", std::nullopt, std::nullopt},
      {"1 mm", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The second argument is what a percentage is taken of: 50% of 200 gives 100 px, and 50% of
    // 100 gives 50 mm.
    const std::optional<double> px = svg_length_px(c.text, 200);
    const std::optional<double> mm = svg_length_mm(c.text, 100);
    // Stops the test on a mismatch, since the expected value is dereferenced below whenever the
    // result has one.
    ASSERT_EQ(px.has_value(), c.px.has_value()) << c.text;
    ASSERT_EQ(mm.has_value(), c.mm.has_value()) << c.text;
    if (px) {
      EXPECT_NEAR(*px, *c.px, 1e-9) << c.text;
    }
    if (mm) {
      EXPECT_NEAR(*mm, *c.mm, 1e-9) << c.text;
    }
  }
}

}  // namespace
}  // namespace quorlin::backend
