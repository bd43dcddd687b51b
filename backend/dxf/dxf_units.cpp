// DXF drawing units: the $INSUNITS header variable, explicit unit choices, and the scaling of
// imported documents into millimetres.
#include "backend/dxf/dxf_units.h"

#include "backend/dxf/dxf_pairs.h"

#include <cmath>
#include <iterator>

namespace quorlin::backend {

namespace {

// The DXF unit table by $INSUNITS code; code 0 (unitless) and codes past the table read as mm.
struct UnitRow {
  const char* name;
  double mm_per_unit;
};
// resolve_dxf_unit uses the code as the array index, so a row moved or inserted in the middle
// shifts every later unit. "mm" stands in rows 0 and 4 with the same factor, so a lookup by name
// may stop at either. The survey rows keep their defining fractions: 1200 / 3937 m gives about
// 304.8006 mm, against 304.8 for "ft".
constexpr UnitRow kUnits[] = {
    {"mm", 1.0},                                    // 0 unitless
    {"in", 25.4},                                   // 1
    {"ft", 304.8},                                  // 2
    {"mi", 1609344.0},                              // 3
    {"mm", 1.0},                                    // 4
    {"cm", 10.0},                                   // 5
    {"m", 1000.0},                                  // 6
    {"km", 1e6},                                    // 7
    {"microinch", 25.4e-6},                         // 8
    {"mil", 0.0254},                                // 9
    {"yd", 914.4},                                  // 10
    {"angstrom", 1e-7},                             // 11
    {"nm", 1e-6},                                   // 12
    {"um", 1e-3},                                   // 13
    {"dm", 100.0},                                  // 14
    {"dam", 1e4},                                   // 15
    {"hm", 1e5},                                    // 16
    {"Gm", 1e12},                                   // 17
    {"au", 1.495978707e14},                         // 18
    {"ly", 9.4607304725808e18},                     // 19
    {"pc", 3.0856775814913673e19},                  // 20
    {"us_survey_ft", 1200.0 / 3937.0 * 1000.0},     // 21
    {"us_survey_in", 100.0 / 3937.0 * 1000.0},      // 22
    {"us_survey_yd", 3600.0 / 3937.0 * 1000.0},     // 23
    {"us_survey_mi", 6336000.0 / 3937.0 * 1000.0},  // 24
};

// Tried on every entity whatever its type. "radius" and "center" must stay out of this list,
// because the fillet branch of scale_dxf_document already scales them and they would be multiplied
// twice.
constexpr const char* kScaledKeys[] = {"cx", "cy", "r",     "rx",     "ry",
                                       "x",  "y",  "width", "height", "size"};

// Two finite inputs can still overflow: 1e300 light years in millimetres exceeds the range of a
// double. The throw leaves the document partly scaled, since values are replaced one by one.
double scaled(double value, double factor) {
  const double out = value * factor;
  if (!std::isfinite(out)) throw std::runtime_error("the drawing is too large in this unit");
  return out;
}

}  // namespace

std::optional<long long> dxf_insunits(std::string_view bytes) {
  // The header comes first and its names and numbers are ASCII: the raw bytes serve.
  detail::PairCursor cursor(bytes.substr(0, 1 << 20));
  detail::Pair pair;
  bool in_variable = false;
  while (cursor.next(pair)) {
    // The first section to close ends the search, so a 70 in a later section is never taken for
    // the unit.
    if (pair.code == "0" && pair.value == "ENDSEC") return std::nullopt;
    if (pair.code == "9") {
      // Every code 9 pair names a new variable and sets the flag afresh, so a 70 that belongs to
      // another variable is passed over.
      in_variable = pair.value == "$INSUNITS";
      continue;
    }
    if (in_variable && pair.code == "70") {
      // Text that is no number becomes -1 and fails the test below together with real negatives. A
      // fraction such as 4.5 fails it too, so a returned code is whole and at least 0.
      const double code = dxf_float(std::string(pair.value), -1);
      if (code < 0 || code != std::trunc(code)) return std::nullopt;
      return static_cast<long long>(code);
    }
  }
  return std::nullopt;
}

DxfUnit resolve_dxf_unit(std::string_view bytes, std::string_view choice) {
  if (choice == "auto") {
    const auto code = dxf_insunits(bytes);
    // Only the upper bound needs a test, as dxf_insunits returns no negative code. The table ends
    // at 24, so 25 gives mm.
    if (!code || *code >= static_cast<long long>(std::size(kUnits))) return {"mm", 1.0};
    const UnitRow& row = kUnits[*code];
    return {row.name, row.mm_per_unit};
  }
  // The short list decides what a caller may choose; table names outside it, such as "yd" or "km",
  // reach the throw. Each listed name has a row, so a match always returns: "in" gives 25.4.
  for (const char* name : {"mm", "cm", "m", "in", "ft"})
    if (choice == name)
      for (const UnitRow& row : kUnits)
        if (choice == row.name) return {row.name, row.mm_per_unit};
  throw DxfUnitChoiceError("dxf_units: Input should be 'auto', 'mm', 'cm', 'm', 'in' or 'ft'");
}

void scale_dxf_document(Json& document, double factor) {
  // With factor 1 the numbers keep their stored form; otherwise each scaled number is written back
  // as a double, even if it was an integer.
  if (factor == 1.0) return;
  auto entities = document.find("entities");
  if (entities == document.end() || !entities->is_array()) return;
  for (Json& entity : *entities) {
    if (!entity.is_object()) continue;
    auto points = entity.find("points");
    if (points != entity.end() && points->is_array())
      for (Json& point : *points)
        if (point.is_array())
          for (Json& value : point)
            if (value.is_number()) value = scaled(value.get<double>(), factor);
    // An arc polyline's centre and radius; its bulges and angles keep their values.
    if (entity.value("cornerKind", Json()) == "fillet") {
      auto center = entity.find("center");
      if (center != entity.end() && center->is_array())
        for (Json& value : *center)
          if (value.is_number()) value = scaled(value.get<double>(), factor);
      auto radius = entity.find("radius");
      if (radius != entity.end() && radius->is_number())
        *radius = scaled(radius->get<double>(), factor);
    }
    for (const char* key : kScaledKeys) {
      auto value = entity.find(key);
      if (value != entity.end() && value->is_number())
        *value = scaled(value->get<double>(), factor);
    }
  }
}

}  // namespace quorlin::backend
