/*
 * Converts between a segment given as two end points with a bulge and the circle it runs on, and
 * reads bulges out of JSON entities. Length, bounds and flattening get the circle from
 * arc_of_bulge and fall back to the straight chord when it returns nothing. The opposite
 * direction, from a turning angle or SVG arc parameters to a bulge, uses the tangent of a quarter
 * of the turn. No state is kept between calls, so their order does not matter.
 */
#include "common/bulge.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorlin::common {

namespace {

constexpr double kPi = std::numbers::pi;

// Angle t (radians) as seen from the arc's start in its turning direction, in [0, 2 pi).
double turned_from_start(const BulgeArc& arc, double t) {
  // Swapping the operands for a negative sweep lets callers compare the result with |sweep_rad|.
  // With start 0 and sweep -pi/2, the angle 3 pi/2 gives -3 pi/2, then pi/2 after the wrap:
  // exactly the arc's end.
  double offset = arc.sweep_rad >= 0 ? t - arc.start_rad : arc.start_rad - t;
  offset = std::fmod(offset, 2 * kPi);
  if (offset < 0) offset += 2 * kPi;
  return offset;
}

}  // namespace

std::optional<BulgeArc> arc_of_bulge(Vec2 a, Vec2 b, double bulge) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double chord = std::hypot(dx, dy);
  // Written as !(chord > 0) so that a NaN chord is refused too. Past this line the divisions by
  // the bulge and by to_chord have non-zero divisors in ordinary ranges.
  if (bulge == 0.0 || !std::isfinite(bulge) || !(chord > 0.0)) return std::nullopt;
  const Vec2 mid{(a.x + b.x) / 2 + bulge * dy / 2, (a.y + b.y) / 2 - bulge * dx / 2};
  BulgeArc arc;
  // From (0,0) to (2,0) with bulge 0.5 the radius is 2 * 1.25 / 2 = 1.25, the middle point
  // (1,-0.5) and the centre (1,0.75).
  arc.radius = chord * (1 + bulge * bulge) / (4 * std::abs(bulge));
  // The centre lies on the chord's perpendicular, one radius from the middle point towards the
  // chord (past it for arcs longer than half a circle).
  const double to_chord_x = -bulge * dy / 2;
  const double to_chord_y = bulge * dx / 2;
  const double to_chord = std::hypot(to_chord_x, to_chord_y);
  arc.center = {mid.x + arc.radius * to_chord_x / to_chord,
                mid.y + arc.radius * to_chord_y / to_chord};
  arc.start_rad = std::atan2(a.y - arc.center.y, a.x - arc.center.x);
  arc.sweep_rad = 4 * std::atan(bulge);
  return arc;
}

Vec2 bulge_midpoint(Vec2 a, Vec2 b, double bulge) {
  if (!std::isfinite(bulge)) bulge = 0.0;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  return {(a.x + b.x) / 2 + bulge * dy / 2, (a.y + b.y) / 2 - bulge * dx / 2};
}

double bulge_segment_length(Vec2 a, Vec2 b, double bulge) {
  const auto arc = arc_of_bulge(a, b, bulge);
  if (!arc) return std::hypot(b.x - a.x, b.y - a.y);
  return arc->radius * std::abs(arc->sweep_rad);
}

std::array<double, 4> bulge_segment_bounds(Vec2 a, Vec2 b, double bulge) {
  std::array<double, 4> box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                            std::max(a.y, b.y)};
  const auto arc = arc_of_bulge(a, b, bulge);
  if (!arc) return box;
  // Each axis direction the arc turns through is an extreme of the box.
  for (int quarter = 0; quarter < 4; ++quarter) {
    const double t = quarter * kPi / 2;
    // The end points are already in the box, so only axis directions within the sweep can widen
    // it. A half circle from (0,0) to (2,0) with bulge 1 starts at pi and passes 3 pi/2, which
    // lowers the smallest y to -1.
    if (turned_from_start(*arc, t) > std::abs(arc->sweep_rad)) continue;
    const double x = arc->center.x + arc->radius * std::cos(t);
    const double y = arc->center.y + arc->radius * std::sin(t);
    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  }
  return box;
}

double bulge_of_sweep(double sweep_rad) { return std::tan(sweep_rad / 4); }

double circular_arc_bulge(Vec2 from, Vec2 to, double radius_x, double radius_y, bool large_arc,
                          bool sweep) {
  const double r = std::abs(radius_x);
  if (!(r > 0) || r != std::abs(radius_y)) return 0.0;
  const double chord = std::hypot(to.x - from.x, to.y - from.y);
  if (!(chord > 0) || !std::isfinite(chord)) return 0.0;
  // The min keeps asin within its domain when the chord exceeds the diameter: chord 10 with radius
  // 3 gives a half angle of pi/2, hence a half circle.
  const double half_angle = std::asin(std::min(1.0, chord / (2 * r)));
  const double turn = large_arc ? 2 * std::numbers::pi - 2 * half_angle : 2 * half_angle;
  const double bulge = std::tan(turn / 4);
  return sweep ? bulge : -bulge;
}

void append_bulge_points(Vec2 a, Vec2 b, double bulge, double sagitta, std::vector<Vec2>& out) {
  const auto arc = arc_of_bulge(a, b, bulge);
  if (!arc) {
    out.push_back(b);
    return;
  }
  // Largest step whose chord stays within the sagitta; at least one chord per quarter circle.
  double step = kPi / 2;
  if (sagitta > 0 && sagitta < arc->radius) {
    // A chord spanning angle s lies r * (1 - cos(s / 2)) from its arc, solved here for s. Radius
    // 10 and sagitta 0.1 give about 0.283 rad, so a quarter circle takes 6 chords.
    step = std::min(step, 2 * std::acos(1 - sagitta / arc->radius));
  }
  // The small subtraction stops rounding noise in an exact quotient from adding a chord.
  const double pieces = std::ceil(std::abs(arc->sweep_rad) / step - 1e-9);
  // Clamping happens before the cast because a huge double does not fit an int; at the cap, chords
  // may stray further than sagitta.
  const int count = static_cast<int>(std::clamp(pieces, 1.0, 100000.0));
  for (int i = 1; i < count; ++i) {
    const double t = arc->start_rad + arc->sweep_rad * i / count;
    out.push_back(
        {arc->center.x + arc->radius * std::cos(t), arc->center.y + arc->radius * std::sin(t)});
  }
  out.push_back(b);
}

double bulge_at(const ArcPolyline& line, std::size_t segment) {
  return segment < line.bulges.size() ? line.bulges[segment] : 0.0;
}

std::vector<Vec2> flatten_arc_polyline(const ArcPolyline& line, double sagitta) {
  std::vector<Vec2> out;
  if (line.points.empty()) return out;
  out.reserve(line.points.size());
  out.push_back(line.points.front());
  for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
    // Each call leaves out its start point, so shared vertices appear once.
    append_bulge_points(line.points[i], line.points[i + 1], bulge_at(line, i), sagitta, out);
  }
  return out;
}

std::vector<double> read_bulges(const Json& entity, std::size_t segment_count) {
  // Starting from zeros keeps every bulge at its segment's index even when an entry is skipped.
  std::vector<double> bulges(segment_count, 0.0);
  if (!entity.is_object()) return bulges;
  const auto it = entity.find("bulges");
  if (it == entity.end() || !it->is_array()) return bulges;
  const std::size_t n = std::min(segment_count, it->size());
  for (std::size_t i = 0; i < n; ++i) {
    const Json& value = (*it)[i];
    if (!value.is_number()) continue;
    const double bulge = value.get<double>();
    if (std::isfinite(bulge)) bulges[i] = bulge;
  }
  return bulges;
}

bool has_bulges(const Json& entity, std::size_t segment_count) {
  for (double bulge : read_bulges(entity, segment_count)) {
    if (bulge != 0.0) return true;
  }
  return false;
}

}  // namespace quorlin::common
