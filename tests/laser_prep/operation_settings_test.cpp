/*
 * Reads operation settings from JSON text through OperationSettings::from_dict and checks the
 * values, the form written back and the exact wording of refusals. error_of_operation turns a
 * refusal into plain text, so that one table can hold each bad input beside its full message.
 */
#include "laser_prep/operation_settings.h"

#include "common/json_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quorlin::laser_prep {
namespace {

using common::Json;
using common::parse_json_text;

// An accepted input gives "". Only std::invalid_argument is caught, so any other exception leaves
// the function and fails the test instead of passing for a refusal.
std::string error_of_operation(const std::string& json) {
  try {
    OperationSettings::from_dict(parse_json_text(json));
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(OperationSettings, JsonFormRoundTripsAndNamesEveryField) {
  OperationSettings s = OperationSettings::from_dict(parse_json_text(
      R"({"mode": "fill", "speed_mm_min": 3000, "power_pct": 20, "passes": 2, "air_assist": true,
          "fill_interval_mm": 0.08, "fill_angle_deg": 45, "overscan_mm": 2.5,
          "tabs": {"width_mm": 0.5, "every_mm": 40}, "lead_in_mm": 1})"));
  EXPECT_EQ(s.mode, OperationMode::fill);
  EXPECT_EQ(s.passes, 2);
  EXPECT_EQ(s.overscan_mm, 2.5);
  EXPECT_EQ(s.tabs, (Tabs{0.5, 40.0}));
  EXPECT_EQ(OperationSettings::from_dict(s.to_dict()), s);
  // Comparing the whole text pins key order and number form too: speed prints as 1000.0, passes as
  // a plain 1, and an overscan without a value as "auto".
  EXPECT_EQ(common::dump_json_compact(OperationSettings{}.to_dict()),
            R"({"mode":"line","speed_mm_min":1000.0,"power_pct":50.0,"passes":1,)"
            R"("air_assist":false,"fill_interval_mm":0.1,"fill_angle_deg":0.0,)"
            R"("overscan_mm":"auto","tabs":{"width_mm":0.0,"every_mm":0.0},"lead_in_mm":0.0})");
  EXPECT_FALSE(OperationSettings::from_dict(parse_json_text(R"({"overscan_mm": "auto"})"))
                   .overscan_mm.has_value());
}

TEST(OperationSettings, BadValuesAreRefusedNamingTheField) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Range messages for speed, power and lengths quote the number as a floating-point value, so 0
  // comes back as 0.0 and -5 as -5.0. Messages about a wrong type quote the JSON itself, so a text
  // keeps its quotes, as in "fast".
  const Case cases[] = {
      {R"({"mode": "raster"})", "mode must be 'line' or 'fill': raster"},
      {R"({"speed_mm_min": 0})", "speed_mm_min must be > 0: 0.0"},
      {R"({"speed_mm_min": -5})", "speed_mm_min must be > 0: -5.0"},
      {R"({"speed_mm_min": "fast"})", "speed_mm_min must be a number: \"fast\""},
      {R"({"power_pct": 100.5})", "power_pct must be within 0-100: 100.5"},
      {R"({"power_pct": -1})", "power_pct must be within 0-100: -1.0"},
      {R"({"passes": 0})", "passes must be within 1-1000: 0"},
      {R"({"passes": 1.5})", "passes must be an integer: 1.5"},
      {R"({"air_assist": 1})", "air_assist must be true or false: 1"},
      {R"({"fill_interval_mm": 0})", "fill_interval_mm must be > 0 and at most 1000: 0.0"},
      {R"({"overscan_mm": "big"})", "overscan_mm must be a number or \"auto\": \"big\""},
      {R"({"overscan_mm": -1})", "overscan_mm must be within 0-10000 mm: -1.0"},
      {R"({"tabs": {"width_mm": "x"}})", "tabs.width_mm must be a number: \"x\""},
      {R"({"tabs": {"gap": 1}})", "unknown operation setting: tabs.gap"},
      {R"({"tabs": {"width_mm": 2, "every_mm": 1}})",
       "tabs.every_mm must be larger than tabs.width_mm: 1.0"},
      {R"({"lead_in_mm": -0.5})", "lead_in_mm must be within 0-10000 mm: -0.5"},
      {R"({"speed": 100})", "unknown operation setting: speed"},
      {R"([1])", "operation must be a JSON object: [1]"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of_operation(c.json), c.message) << c.json;
  // Limits themselves are allowed.
  EXPECT_EQ(error_of_operation(R"({"power_pct": 0})"), "");
  // Both ends of the range belong to it; the table above refuses 100.5 and -1, just outside.
  EXPECT_EQ(error_of_operation(R"({"power_pct": 100})"), "");
}

}  // namespace
}  // namespace quorlin::laser_prep
