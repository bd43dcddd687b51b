// Arcs kept by the DXF import: arcs and bulged polylines placed by a map, and the document
// members that carry them.
#include "backend/dxf/dxf_arcs.h"

#include "backend/dxf/dxf_curves.h"
#include "backend/dxf/dxf_import_limits.h"
#include "common/arc_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace quorlin::backend {

namespace {

using common::Vec2;

// Moves circular arcs and bulged polylines through a 2D affine map and fills or mirrors the
// document members that hold them. Under a similarity, arcs stay arcs and their values are
// computed directly. Under any other map place_dxf_arc gives nothing, while place_dxf_bulged
// flattens to chords, maps them and fits arcs again. Wherever a mirror is applied, bulge signs,
// angle spans and ccw must turn together, or the arc would bend to the wrong side.
constexpr double kDegPerRad = 180.0 / std::numbers::pi;

// An angle in [0, 360), never -0.
double normal_degrees(double deg) {
  // fmod keeps the sign, so -90 stays -90 and needs the added turn to become 270. A tiny negative
  // such as -1e-20 rounds to exactly 360 when the turn is added, which the second check brings
  // back to 0. Adding 0.0 turns the -0 that fmod gives for -360 into 0.
  double v = std::fmod(deg, 360.0);
  if (v < 0) v += 360.0;
  if (v >= 360.0) v -= 360.0;
  return v + 0.0;
}

// -v without producing -0 from 0 (JSON would keep the sign).
double negated(double v) { return 0.0 - v; }

}  // namespace

double DxfMap::scale() const { return std::max(std::hypot(a, b), std::hypot(c, d)); }

bool DxfMap::is_similarity() const {
  const double sx = std::hypot(a, b), sy = std::hypot(c, d);
  // The images of the two axes must be equally long and perpendicular, and not collapsed to zero.
  // Scales 2 and 2 pass, 2 and 3 don't. Below length 1 the tolerance stays at an absolute 1e-9.
  return sx > 0 && std::abs(sx - sy) <= 1e-9 * std::max(1.0, sx) &&
         std::abs(a * c + b * d) <= 1e-9 * std::max(1.0, sx * sy);
}

std::optional<DxfArcFields> place_dxf_arc(const DxfArcFields& arc, const DxfMap& map) {
  if (!map.is_similarity()) return std::nullopt;
  // The first axis's image gives the rotation; a mirror also reverses the angles' sense.
  const double turn = std::atan2(map.b, map.a) * kDegPerRad;
  const bool mirrored = map.determinant() < 0;
  DxfArcFields out;
  out.center = map.apply(arc.center);
  out.radius = arc.radius * map.scale();
  out.start_deg = normal_degrees(mirrored ? turn - arc.start_deg : turn + arc.start_deg);
  // The end keeps its distance from the start, so that a full turn stays one.
  const double span = arc.end_deg - arc.start_deg;
  // Only the start is brought into [0, 360); the end may lie outside, as start 300 with span 90
  // gives 390. Mirrored in x (a = -1), a counter-clockwise arc from 0 to 90 has turn 180 and
  // becomes 180 to 90, clockwise.
  out.end_deg = out.start_deg + (mirrored ? negated(span) : span);
  out.ccw = mirrored ? !arc.ccw : arc.ccw;
  return out;
}

std::vector<Vec2> dxf_arc_points(const DxfArcFields& arc, double sagitta, std::size_t max_points) {
  if (arc.ccw)
    return flatten_dxf_arc(arc.center, arc.radius, arc.start_deg, arc.end_deg, sagitta, max_points);
  // A clockwise arc covers the same points as the counter-clockwise one from its end to its start,
  // so that one is flattened and the points reversed to run from start to end again.
  std::vector<Vec2> points =
      flatten_dxf_arc(arc.center, arc.radius, arc.end_deg, arc.start_deg, sagitta, max_points);
  std::reverse(points.begin(), points.end());
  return points;
}

common::ArcPolyline place_dxf_bulged(const common::ArcPolyline& line, const DxfMap& map,
                                     double tolerance, std::size_t max_points) {
  common::ArcPolyline out;
  if (map.is_similarity()) {
    const bool mirrored = map.determinant() < 0;
    for (const Vec2& p : line.points) out.points.push_back(map.apply(p));
    for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
      const double bulge = common::bulge_at(line, i);
      out.bulges.push_back(mirrored ? negated(bulge) : bulge);
    }
    return out;
  }
  // An uneven scale makes ellipses of the arcs: chords within a tenth of the tolerance, then
  // lines and arcs fitted within the rest of it.
  const double sagitta = 0.1 * tolerance / std::max(map.scale(), 1e-12);
  // The chords are built in the file's coordinates and mapped afterwards, which is why sagitta is
  // divided by the map's scale: tolerance 0.1 and scale 2 give 0.005 here, or 0.01 along the
  // larger axis once mapped. The floor of 1e-12 avoids a division by zero for a collapsed map.
  std::vector<Vec2> chords;
  if (!line.points.empty()) chords.push_back(line.points.front());
  for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
    common::append_bulge_points(line.points[i], line.points[i + 1], common::bulge_at(line, i),
                                sagitta, chords);
    // Checked after each segment, so the list can pass the limit by one segment's points before
    // the throw.
    if (chords.size() > max_points) throw too_many_dxf_points();
  }
  for (Vec2& p : chords) p = map.apply(p);
  return common::fit_arcs(chords, 0.9 * tolerance);
}

void set_dxf_bulges(Json& entity, const std::vector<double>& bulges) {
  if (std::none_of(bulges.begin(), bulges.end(), [](double b) { return b != 0; })) return;
  Json list = Json::array();
  for (double b : bulges) list.push_back(b);
  entity["bulges"] = std::move(list);
}

void set_dxf_arc_fields(Json& entity, const DxfArcFields& arc) {
  entity["cornerKind"] = "fillet";
  entity["center"] = Json::array({arc.center.x, arc.center.y});
  entity["radius"] = arc.radius;
  entity["startAngleDeg"] = arc.start_deg;
  entity["endAngleDeg"] = arc.end_deg;
  entity["ccw"] = arc.ccw;
}

void mirror_dxf_arc_members_y(Json& entity, double s) {
  const auto bulges = entity.find("bulges");
  if (bulges != entity.end() && bulges->is_array())
    for (Json& bulge : *bulges)
      if (bulge.is_number()) bulge = negated(bulge.get<double>());
  const auto corner = entity.find("cornerKind");
  // The bulges are already turned; the rest applies to fillet entities only.
  if (corner == entity.end() || !corner->is_string() || *corner != "fillet") return;
  const auto center = entity.find("center");
  if (center != entity.end() && center->is_array() && center->size() >= 2 &&
      (*center)[1].is_number())
    (*center)[1] = s - (*center)[1].get<double>();
  const auto start = entity.find("startAngleDeg");
  const auto end = entity.find("endAngleDeg");
  if (start != entity.end() && start->is_number() && end != entity.end() && end->is_number()) {
    // The span is taken before start is overwritten. An arc from 30 to 120 becomes 330 to 240: its
    // span of 90 turns into -90, and a full turn stays a full turn.
    const double span = end->get<double>() - start->get<double>();
    const double mirrored_start = normal_degrees(negated(start->get<double>()));
    *start = mirrored_start;
    *end = mirrored_start - span;
  }
  const auto ccw = entity.find("ccw");
  if (ccw != entity.end() && ccw->is_boolean()) *ccw = !ccw->get<bool>();
}

}  // namespace quorlin::backend
