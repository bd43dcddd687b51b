// DXF drawing units: the $INSUNITS table's ends and what scaling a document touches.
#include "backend/dxf/dxf_units.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlin::backend {
namespace {

// The smallest DXF text that declares a unit: a header variable follows group code 9, and its
// value here follows code 70.
std::string header_with_insunits(const std::string& code) {
  return "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n" + code + "\n0\nENDSEC\n0\nEOF\n";
}

TEST(DxfUnits, InsunitsTableEnds) {
  struct Case {
    const char* code;
    const char* name;
    double mm_per_unit;
  };
  // Code 0 and the codes past the table fall back to millimetres with factor 1. The survey units
  // are fractions over 3937: a yard is 3600 / 3937 m, about 914.4018 mm.
  const Case cases[] = {
      {"0", "mm", 1.0},
      {"1", "in", 25.4},
      {"4", "mm", 1.0},
      {"6", "m", 1000.0},
      {"23", "us_survey_yd", 3600.0 / 3937.0 * 1000.0},
      {"24", "us_survey_mi", 6336000.0 / 3937.0 * 1000.0},  // the table's last code
      {"25", "mm", 1.0},                                    // just past it
      {"99", "mm", 1.0},
  };
  for (const Case& c : cases) {
    // With "auto" the unit has to come from the header text, so the code under test decides the
    // result.
    const DxfUnit unit = resolve_dxf_unit(header_with_insunits(c.code), "auto");
    EXPECT_EQ(unit.name, c.name) << "code " << c.code;
    EXPECT_DOUBLE_EQ(unit.mm_per_unit, c.mm_per_unit) << "code " << c.code;
  }
}

// Positions and sizes must grow by the same factor, or shapes would change their proportions. Each
// entity type keeps its size under other keys.
TEST(DxfUnits, ScalingReachesEverySize) {
  Json document = {
      {"entities", Json::array({
                       {{"type", "text"}, {"x", 1}, {"y", 2}, {"size", 3}},
                       {{"type", "rect"}, {"x", 1}, {"y", 2}, {"width", 4}, {"height", 5}},
                       {{"type", "ellipse"}, {"cx", 1}, {"cy", 2}, {"rx", 3}, {"ry", 4}},
                       {{"type", "circle"}, {"cx", 1}, {"cy", 2}, {"r", 3}},
                   })}};
  // Scales the document in place.
  scale_dxf_document(document, 10);
  const Json& e = document["entities"];
  EXPECT_EQ(e[0], Json({{"type", "text"}, {"x", 10.0}, {"y", 20.0}, {"size", 30.0}}));
  EXPECT_EQ(e[1],
            Json({{"type", "rect"}, {"x", 10.0}, {"y", 20.0}, {"width", 40.0}, {"height", 50.0}}));
  EXPECT_EQ(e[2],
            Json({{"type", "ellipse"}, {"cx", 10.0}, {"cy", 20.0}, {"rx", 30.0}, {"ry", 40.0}}));
  EXPECT_EQ(e[3], Json({{"type", "circle"}, {"cx", 10.0}, {"cy", 20.0}, {"r", 30.0}}));
}

}  // namespace
}  // namespace quorlin::backend
