/*
 * Checks how fit options are read from JSON, validated and written back. Accepted input goes
 * through from_dict and to_dict and must come back equal; rejected input must give the exact error
 * text, so rewording a message means changing the table. Records filled in directly are tested
 * through validate, which can meet values JSON has no way to express.
 */
#include "image_trace/fit_options.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>
#include <string>

namespace quorlin::image_trace {
namespace {

using Json = nlohmann::ordered_json;

TEST(FitOptions, ReadsValidatesAndWritesItsMembers) {
  struct Case {
    const char* json;
    const char* error;  // empty: accepted
  };
  // Both tolerance limits are inclusive and whole numbers are accepted. Messages show a wrongly
  // typed value as JSON, with its quotes, while an unknown curve name appears bare; an
  // out-of-range -1 is printed as -1.0 because it has become a double by then.
  const Case cases[] = {
      {R"({})", ""},
      {R"({"curves": "arcs", "tolerance_px": 1, "keep_thin_strokes": true,
           "shared_borders": true, "join_centerlines": true})",
       ""},
      {R"({"curves": "none", "tolerance_px": 0.05})", ""},
      {R"({"tolerance_px": 10})", ""},
      {R"({"tolerance_px": 0.04})", "tolerance_px must be within 0.05-10.0: 0.04"},
      {R"({"tolerance_px": 10.5})", "tolerance_px must be within 0.05-10.0: 10.5"},
      {R"({"tolerance_px": -1})", "tolerance_px must be within 0.05-10.0: -1.0"},
      {R"({"tolerance_px": "0.5"})", R"(tolerance_px must be a number: "0.5")"},
      {R"({"curves": "beziers"})", "curves must be 'none' or 'arcs': beziers"},
      {R"({"curves": "Arcs"})", "curves must be 'none' or 'arcs': Arcs"},
      {R"({"curves": 1})", "curves must be a string: 1"},
      {R"({"keep_thin_strokes": 1})", "keep_thin_strokes must be true or false: 1"},
      {R"({"shared_borders": "yes"})", R"(shared_borders must be true or false: "yes")"},
      {R"({"join_centerlines": null})", "join_centerlines must be true or false: null"},
      // An unknown word is reported in its rule's place, before the tolerance.
      {R"({"tolerance_px": 20, "curves": "splines"})", "curves must be 'none' or 'arcs': splines"},
      {R"({"tolerance": 0.5})", "unknown option 'tolerance'"},
      {R"([])", "fit must be a JSON object: []"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Json map = Json::parse(c.json);
    if (std::string(c.error).empty()) {
      const FitOptions read = FitOptions::from_dict(map);
      // Comparing after a full round trip shows that to_dict loses no member and writes nothing
      // from_dict would refuse.
      EXPECT_EQ(FitOptions::from_dict(read.to_dict()), read);
    } else {
      try {
        FitOptions::from_dict(map);
        // Records the failure without leaving the test, so the remaining cases still run.
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
  }
  // The ordered JSON type keeps insertion order, so this text fixes the order of the members as
  // well as the defaults.
  EXPECT_EQ(FitOptions{}.to_dict().dump(),
            R"({"curves":"none","tolerance_px":0.5,"keep_thin_strokes":false,)"
            R"("shared_borders":false,"join_centerlines":false})");
  // The members are given in a different order from the output below, which shows that to_dict
  // sets the order and not the input.
  const FitOptions all = FitOptions::from_dict(Json::parse(
      R"({"join_centerlines": true, "curves": "arcs", "tolerance_px": 0.75,
          "shared_borders": true, "keep_thin_strokes": true})"));
  EXPECT_EQ(all.to_dict().dump(),
            R"({"curves":"arcs","tolerance_px":0.75,"keep_thin_strokes":true,)"
            R"("shared_borders":true,"join_centerlines":true})");
  EXPECT_TRUE(all.fitting());
  EXPECT_FALSE(FitOptions{}.fitting());
  for (CurveKind kind : {CurveKind::none, CurveKind::arcs})
    EXPECT_EQ(parse_curve_kind(to_text(kind)), kind) << to_text(kind);
  // Names are case-sensitive, and an unknown one gives an empty result instead of an exception.
  EXPECT_FALSE(parse_curve_kind("ARCS"));
}

// Sets the field directly, so validate has to catch a bad value without any help from the JSON
// reader.
TEST(FitOptions, ValidateChecksBuiltRecords) {
  struct Case {
    double tolerance_px;
    bool accepted;
  };
  // NaN compares false with everything, so a check for "below the minimum or above the maximum"
  // would let it through; the test must ask whether the value lies within the range.
  const Case cases[] = {{0.5, true},    {0.05, true},
                        {10.0, true},   {0.0, false},
                        {10.01, false}, {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tolerance_px);
    FitOptions options;
    options.tolerance_px = c.tolerance_px;
    if (c.accepted) {
      EXPECT_NO_THROW(options.validate());
    } else {
      EXPECT_THROW(options.validate(), std::invalid_argument);
    }
  }
}

}  // namespace
}  // namespace quorlin::image_trace
