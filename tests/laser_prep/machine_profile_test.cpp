/*
 * Checks that a machine profile survives the trip through JSON, that bad JSON values are refused
 * with an exact message, and that sheet points convert to machine coordinates and back for each
 * origin corner. The JSON tests go through parse_json_text and from_dict, so they exercise the
 * same path as a stored profile; the coordinate test sets the origin directly.
 */
#include "laser_prep/machine_profile.h"

#include "common/json_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quorlin::laser_prep {
namespace {

using common::parse_json_text;

// Returns an empty string if the profile is accepted, which matches none of the expected messages.
std::string error_of_machine(const std::string& json) {
  try {
    MachineProfile::from_dict(parse_json_text(json));
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(MachineProfile, DefaultsAreGrblLikeAndTheJsonFormRoundTrips) {
  MachineProfile m;
  EXPECT_EQ(m.junction_deviation_mm, 0.01);
  EXPECT_EQ(m.laser_mode, LaserMode::dynamic);
  MachineProfile read = MachineProfile::from_dict(parse_json_text(
      R"({"s_max": 255, "laser_mode": "M3", "arcs": false, "origin": "rear-right"})"));
  EXPECT_EQ(read.s_max, 255.0);
  EXPECT_EQ(read.laser_mode, LaserMode::constant);
  EXPECT_FALSE(read.arcs);
  EXPECT_EQ(read.origin, OriginCorner::rear_right);
  // Comparing whole profiles also covers the fields that the JSON above leaves out.
  EXPECT_EQ(MachineProfile::from_dict(read.to_dict()), read);
}

TEST(MachineProfile, BadValuesAreRefusedNamingTheField) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"laser_mode": "M5"})", "laser_mode must be 'M4' or 'M3': M5"},
      {R"({"accel_mm_s2": 0})", "accel_mm_s2 must be > 0: 0.0"},
      {R"({"s_max": -1})", "s_max must be > 0: -1.0"},
      {R"({"max_rate_mm_min": "x"})", "max_rate_mm_min must be a number: \"x\""},
      {R"({"arcs": "yes"})", "arcs must be true or false: \"yes\""},
      {R"({"origin": "middle"})",
       "origin must be 'front-left', 'front-right', 'rear-left' or 'rear-right': middle"},
      {R"({"acceleration": 5})", "unknown machine setting: acceleration"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of_machine(c.json), c.message) << c.json;
}

TEST(MachineProfile, SheetPointsMirrorIntoMachineCoordinates) {
  // Sheet y runs down from the top, machine y runs up from the origin. A front origin gives 50 -
  // 30 = 20 and a rear one -30; a right-hand origin gives 10 - 100 = -90.
  struct Case {
    OriginCorner origin;
    common::Vec2 expected;
  };
  // The point 10 mm right of the sheet's left edge and 30 mm below its top, on a 100 x 50 sheet.
  const Case cases[] = {{OriginCorner::front_left, {10, 20}},
                        {OriginCorner::front_right, {-90, 20}},
                        {OriginCorner::rear_left, {10, -30}},
                        {OriginCorner::rear_right, {-90, -30}}};
  for (const auto& c : cases) {
    MachineProfile m;
    m.origin = c.origin;
    EXPECT_EQ(sheet_to_machine({10, 30}, 100, 50, m), c.expected) << to_text(c.origin);
    // The parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_EQ(machine_to_sheet(c.expected, 100, 50, m), (common::Vec2{10, 30}));
  }
}

}  // namespace
}  // namespace quorlin::laser_prep
