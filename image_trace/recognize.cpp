// Shape recognition: detectors for circles, rectangles, ellipses and axis-parallel edges,
// the per-shape recognition pass, similar-radius notes and candidate-to-loop conversion.
#include "image_trace/recognize.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <numbers>
#include <span>
#include <stdexcept>
#include <thread>

#include "common/json_text.h"
#include "common/number_text.h"
#include "image_trace/binarize.h"

namespace quorlin::image_trace {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadToDeg = 180.0 / kPi;
constexpr double kDegToRad = kPi / 180.0;

// Remainder with the sign of the divisor (floor modulo), as angles are folded into [0, m).
// Values already within one period are handled without fmod; the result is the same.
double floor_mod(double a, double m) {
  // The short cases below assume a positive period; for a zero or negative m the general path
  // runs. With m = 360, a = -30 gives 330 and a = 360 gives 0.
  if (m > 0.0) {
    if (a > 0.0 && a < m) return a;
    if (a < 0.0 && a > -m) return a + m;
    if (a == 0.0 || a == m || a == -m) return 0.0;
  }
  double r = std::fmod(a, m);
  if (r != 0.0) {
    // fmod keeps the sign of a, so a remainder on the wrong side is moved by one period: for a =
    // -370 and m = 360, fmod gives -10 and the result is 350.
    if ((m < 0.0) != (r < 0.0)) r += m;
  } else {
    r = std::copysign(0.0, m);
  }
  return r;
}

// atan2 of an edge direction; axis-parallel directions take atan2's exact results
// (0, pi, pi/2 with the sign of dy) without the library call, as traced outlines are
// mostly made of such edges.
double edge_direction(double dx, double dy) {
  // Returning dy instead of a literal zero keeps its sign, as atan2 does for a negative zero.
  if (dy == 0.0 && dx > 0.0) return dy;
  if (dy == 0.0 && dx < 0.0) return std::copysign(kPi, dy);
  if (dx == 0.0 && dy != 0.0) return std::copysign(kPi / 2.0, dy);
  return std::atan2(dy, dx);
}

// Cofactor expansion along the first row; solve3x3 calls it once for the system matrix and once
// per unknown.
double determinant(const std::array<std::array<double, 3>, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Starts a candidate with its kind and a copy of the input loop. The detectors add parameters and
// error, and recognize_range adds the position. The copy must stay unchanged, because
// fit_candidates_to_mask measures the error of a refitted outline against it.
ShapeCandidate make_candidate(const std::vector<Point>& points, ShapeKind kind) {
  ShapeCandidate candidate;
  candidate.kind = kind;
  candidate.original_points = points;
  return candidate;
}

common::Json point_json(const Point& p) { return common::Json::array({p.x, p.y}); }

common::Json points_json(const std::vector<Point>& points) {
  common::Json out = common::Json::array();
  for (const Point& p : points) out.push_back(point_json(p));
  return out;
}

// Writes the fields that belong to the kind and leaves the others out, so the keys of the result
// depend on kind. A new ShapeKind needs a case here, or its params come out as an empty object.
common::Json params_json(ShapeKind kind, const CandidateParams& p) {
  common::Json out = common::Json::object();
  switch (kind) {
    case ShapeKind::circle:
      out["cx"] = p.cx;
      out["cy"] = p.cy;
      out["r"] = p.r;
      break;
    case ShapeKind::rect:
      out["x"] = p.x;
      out["y"] = p.y;
      out["width"] = p.width;
      out["height"] = p.height;
      break;
    case ShapeKind::rect_rotated:
      out["corners"] = points_json(p.corners);
      break;
    case ShapeKind::ellipse:
      out["cx"] = p.cx;
      out["cy"] = p.cy;
      out["rx"] = p.rx;
      out["ry"] = p.ry;
      break;
    case ShapeKind::axis_snap:
      out["snapped_points"] = points_json(p.snapped_points);
      out["edge_count"] = p.edge_count;
      break;
  }
  return out;
}

}  // namespace

std::string_view to_text(ShapeKind kind) {
  switch (kind) {
    case ShapeKind::circle:
      return "circle";
    case ShapeKind::rect:
      return "rect";
    case ShapeKind::rect_rotated:
      return "rect_rotated";
    case ShapeKind::ellipse:
      return "ellipse";
    case ShapeKind::axis_snap:
      return "axis_snap";
  }
  return {};
}

// Compares against to_text so that the names are spelled in one place. A new kind has to be added
// to this list as well as to to_text, otherwise its name can be written but not read back. Unknown
// text, including an empty one, gives nullopt.
std::optional<ShapeKind> parse_shape_kind(std::string_view text) {
  for (ShapeKind kind : {ShapeKind::circle, ShapeKind::rect, ShapeKind::rect_rotated,
                         ShapeKind::ellipse, ShapeKind::axis_snap})
    if (to_text(kind) == text) return kind;
  return std::nullopt;
}

common::Json ShapeCandidate::to_dict() const {
  common::Json out = common::Json::object();
  out["shape_index"] = shape_index;
  out["is_hole"] = is_hole;
  // The key is present for outer loops too, with null as its value, so readers can rely on it
  // being there.
  out["hole_index"] = hole_index ? common::Json(*hole_index) : common::Json(nullptr);
  out["kind"] = std::string(to_text(kind));
  out["params"] = params_json(kind, params);
  out["max_error_px"] = max_error_px;
  out["original_points"] = points_json(original_points);
  out["note"] = note;
  return out;
}

namespace detail {

// Cramer's rule: unknown i is the determinant of the matrix with column i replaced by the
// right-hand side, divided by the determinant of the matrix itself.
std::optional<std::array<double, 3>> solve3x3(const std::array<std::array<double, 3>, 3>& matrix,
                                              const std::array<double, 3>& vector) {
  const double det = determinant(matrix);
  // The limit is absolute, not relative to the size of the entries. It catches the singular
  // systems that fit_circle builds from collinear or coinciding points, where the division below
  // would have no meaning.
  if (std::fabs(det) < 1e-9) return std::nullopt;
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    std::array<std::array<double, 3>, 3> replaced = matrix;
    for (int row = 0; row < 3; ++row) replaced[row][i] = vector[row];
    out[i] = determinant(replaced) / det;
  }
  return out;
}

// Accepts a loop as a circle when each vertex lies within circle_tolerance_px of the least-squares
// circle and the vertices also spread around most of it. The second test is needed because a short
// arc, or the corners of a rectangle, can fit a circle perfectly.
std::optional<ShapeCandidate> try_circle(const std::vector<Point>& points,
                                         const TraceSettings& settings) {
  const auto fit = fit_circle(points);
  if (!fit) return std::nullopt;
  const auto [cx, cy, r] = *fit;
  // The largest deviation; the first point beyond the tolerance settles the test.
  double error = 0.0;
  for (const Point& p : points) {
    error = std::max(error, std::fabs(std::hypot(p.x - cx, p.y - cy) - r));
    if (error > settings.circle_tolerance_px) return std::nullopt;
  }

  std::vector<double> angles;
  angles.reserve(points.size());
  for (const Point& p : points) angles.push_back(std::atan2(p.y - cy, p.x - cx));
  // Sorting puts neighbours on the circle next to each other, which the gap search relies on. The
  // list is not empty here, since fit_circle refuses fewer than three points.
  std::sort(angles.begin(), angles.end());
  const double full = 2.0 * kPi;
  // The gap across the -pi/pi seam, from the last angle round to the first. With angles from -170
  // to 170 degrees the difference is -340, which folds to a gap of 20.
  double largest_gap = floor_mod(angles.front() - angles.back(), full);
  for (std::size_t i = 1; i < angles.size(); ++i) {
    largest_gap = std::max(largest_gap, floor_mod(angles[i] - angles[i - 1], full));
  }
  const double coverage = full - largest_gap;
  // At most 60 degrees may be free of vertices. Four points leave a gap of at least 90 degrees, so
  // a square, whose corners fit a circle with no error, covers 270 degrees, fails here and goes on
  // to try_rectangle.
  if (coverage < 300.0 * kDegToRad) return std::nullopt;

  ShapeCandidate candidate = make_candidate(points, ShapeKind::circle);
  candidate.params.cx = cx;
  candidate.params.cy = cy;
  candidate.params.r = r;
  candidate.max_error_px = error;
  return candidate;
}

// Tests four-point loops in two steps, corner angles and then opposite side lengths. The result is
// a rect when the sides run along the axes and otherwise a rect_rotated with corners rebuilt from
// averaged sides.
std::optional<ShapeCandidate> try_rectangle(const std::vector<Point>& points,
                                            const TraceSettings& settings) {
  if (points.size() != 4) return std::nullopt;
  std::array<double, 4> sides{};
  for (int i = 0; i < 4; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % 4];
    sides[i] = std::hypot(b.x - a.x, b.y - a.y);
  }
  double worst_angle = 0.0;
  for (int i = 0; i < 4; ++i) {
    const Point& prev = points[(i + 3) % 4];
    const Point& cur = points[i];
    const Point& next = points[(i + 1) % 4];
    const double ix = cur.x - prev.x, iy = cur.y - prev.y;
    const double ox = next.x - cur.x, oy = next.y - cur.y;
    const double in_len = std::hypot(ix, iy);
    const double out_len = std::hypot(ox, oy);
    // This is the turn between the incoming and outgoing edge, which is 90 degrees at a right
    // corner for either winding. With a repeated point an edge has no length, the angle stays 0
    // and the deviation becomes 90.
    double angle = 0.0;
    if (in_len > 0.0 && out_len > 0.0) {
      // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN, hence
      // the clamp.
      const double cosine = std::clamp((ix * ox + iy * oy) / (in_len * out_len), -1.0, 1.0);
      angle = std::acos(cosine) * kRadToDeg;
    }
    worst_angle = std::max(worst_angle, std::fabs(90.0 - angle));
  }
  if (worst_angle > settings.rect_angle_tolerance_deg) return std::nullopt;

  const double diff_w = std::fabs(sides[0] - sides[2]);
  const double diff_h = std::fabs(sides[1] - sides[3]);
  if (diff_w > settings.rect_side_tolerance_px || diff_h > settings.rect_side_tolerance_px) {
    return std::nullopt;
  }
  // For rectangles the reported error is the larger mismatch between opposite sides, not a
  // distance of vertices from the result. Sides of 10, 5, 10.4 and 5.1 give 0.4.
  const double error = std::max(diff_w, diff_h);

  std::vector<double> xs, ys;
  for (const Point& p : points) {
    // Rounding to three decimals lets nearly equal coordinates count as one, so 10.0001 and
    // 10.0004 both become 10. Exactly two distinct x and two distinct y values then mean that the
    // sides are parallel to the axes. The rounded values also become the rect's parameters.
    const double rx = common::round_half_even(p.x, 3);
    const double ry = common::round_half_even(p.y, 3);
    if (std::find(xs.begin(), xs.end(), rx) == xs.end()) xs.push_back(rx);
    if (std::find(ys.begin(), ys.end(), ry) == ys.end()) ys.push_back(ry);
  }
  if (xs.size() == 2 && ys.size() == 2) {
    ShapeCandidate candidate = make_candidate(points, ShapeKind::rect);
    const double x0 = std::min(xs[0], xs[1]), x1 = std::max(xs[0], xs[1]);
    const double y0 = std::min(ys[0], ys[1]), y1 = std::max(ys[0], ys[1]);
    candidate.params.x = x0;
    candidate.params.y = y0;
    candidate.params.width = x1 - x0;
    candidate.params.height = y1 - y0;
    candidate.max_error_px = error;
    return candidate;
  }

  const double cx = (points[0].x + points[1].x + points[2].x + points[3].x) / 4.0;
  const double cy = (points[0].y + points[1].y + points[2].y + points[3].y) / 4.0;
  // Mean of side 0 and side 2, the latter taken backwards so that both vectors point the same way
  // and do not cancel. Its direction becomes the width axis of the rebuilt rectangle.
  const double wx = ((points[1].x - points[0].x) + (points[2].x - points[3].x)) / 2.0;
  const double wy = ((points[1].y - points[0].y) + (points[2].y - points[3].y)) / 2.0;
  const double w_len = std::hypot(wx, wy);
  if (w_len == 0.0) return std::nullopt;
  const double uwx = wx / w_len, uwy = wy / w_len;
  // The height axis is the width axis turned by a quarter, which makes the corners exactly
  // right-angled. The order of the corners follows from this turn and not from the winding of the
  // input.
  const double uhx = -uwy, uhy = uwx;
  // Dividing the sum of two opposite sides by 4 gives half of their mean length: sides of 10 and
  // 10.4 give 5.1, the reach from the centre to each side.
  const double hw = (sides[0] + sides[2]) / 4.0;
  const double hh = (sides[1] + sides[3]) / 4.0;
  ShapeCandidate candidate = make_candidate(points, ShapeKind::rect_rotated);
  candidate.params.corners = {
      Point{cx - uwx * hw - uhx * hh, cy - uwy * hw - uhy * hh},
      Point{cx + uwx * hw - uhx * hh, cy + uwy * hw - uhy * hh},
      Point{cx + uwx * hw + uhx * hh, cy + uwy * hw + uhy * hh},
      Point{cx - uwx * hw + uhx * hh, cy - uwy * hw + uhy * hh},
  };
  candidate.max_error_px = error;
  return candidate;
}

// Takes centre and semi-axes straight from the bounding box, so only ellipses with axes parallel
// to x and y can match, and one stray vertex shifts the whole model. The vertices are then checked
// against the ellipse equation.
std::optional<ShapeCandidate> try_ellipse(const std::vector<Point>& points,
                                          const TraceSettings& settings) {
  if (points.empty()) return std::nullopt;
  double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
  for (const Point& p : points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
  const double a = (x1 - x0) / 2.0, b = (y1 - y0) / 2.0;
  if (a <= 0.0 || b <= 0.0) return std::nullopt;
  // Nearly equal axes are left out, as such a shape is a circle that try_circle has already turned
  // down. Semi-axes of 100 and 98 differ by 2, less than 3, and are refused; 100 and 96 pass.
  if (std::fabs(a - b) < 0.03 * std::max(a, b)) return std::nullopt;
  double error = 0.0;
  for (const Point& p : points) {
    const double u = (p.x - cx) / a;
    const double v = (p.y - cy) / b;
    // A residual of the ellipse equation without a unit, not a pixel distance: a vertex on the x
    // axis at 1.05 times the semi-axis gives 1.1025 - 1 = 0.1025. ellipse_tolerance and the error
    // stored for ellipses are on this scale.
    error = std::max(error, std::fabs(u * u + v * v - 1.0));
    if (error > settings.ellipse_tolerance) return std::nullopt;
  }
  ShapeCandidate candidate = make_candidate(points, ShapeKind::ellipse);
  candidate.params.cx = cx;
  candidate.params.cy = cy;
  candidate.params.rx = a;
  candidate.params.ry = b;
  candidate.max_error_px = error;
  return candidate;
}

// Walks the closed loop once and moves the end point of each nearly axis-parallel edge level with
// its start. The points are changed in place, so an edge is judged from a start that the edge
// before it may have moved. A tolerance of zero or less, or fewer than three points, returns the
// input with a count of 0.
AxisSnap snap_axis_aligned(const std::vector<Point>& points, double angle_tol_deg) {
  AxisSnap out{points, 0};
  const std::size_t n = points.size();
  if (angle_tol_deg <= 0.0 || n < 3) return out;
  // Edges whose slope is a whole degree beyond the tolerance from both axes cannot snap;
  // they are passed over without the angle computation (the margin dwarfs its rounding).
  const bool can_reject = angle_tol_deg + 1.0 < 45.0;
  // For a tolerance of 5 degrees this is tan 6, about 0.105. An edge of dx = 10 and dy = 2 is
  // skipped since 2 exceeds 1.05. From 44 degrees upwards the shortcut is off and each edge has
  // its angle computed.
  const double reject_slope = can_reject ? std::tan((angle_tol_deg + 1.0) * kDegToRad) : 0.0;
  std::vector<Point>& pts = out.points;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& start = pts[i];
    Point& end = pts[(i + 1) % n];
    const double dx = end.x - start.x, dy = end.y - start.y;
    if (dx == 0.0 && dy == 0.0) continue;
    if (can_reject) {
      const double adx = std::fabs(dx), ady = std::fabs(dy);
      if (std::min(adx, ady) > reject_slope * std::max(adx, ady)) continue;
    }
    // Folding to half a turn makes opposite directions equal, so an edge at 178 degrees is 2
    // degrees from horizontal, the same as one at -2.
    const double angle = floor_mod(edge_direction(dx, dy) * kRadToDeg, 180.0);
    const double to_horizontal = std::min(angle, 180.0 - angle);
    const double to_vertical = std::fabs(angle - 90.0);
    if (to_horizontal <= angle_tol_deg) {
      end = Point{end.x, start.y};
      // Edges that are already exactly parallel to an axis are counted too, so the count says how
      // many edges are axis-parallel or made so, not how many points moved.
      ++out.count;
    } else if (to_vertical <= angle_tol_deg) {
      end = Point{start.x, end.y};
      ++out.count;
    }
  }
  return out;
}

// The last detector. It has no error limit of its own: one counted edge is enough, and the largest
// vertex shift is only reported. A loop that already has an axis-parallel edge gives a candidate
// even if nothing moved.
std::optional<ShapeCandidate> try_axis_snap(const std::vector<Point>& points,
                                            const TraceSettings& settings) {
  AxisSnap snap = snap_axis_aligned(points, settings.axis_snap_angle_deg);
  if (snap.count == 0) return std::nullopt;
  // Each point ends one edge and moves along one axis at most, so its distance is usually a
  // plain coordinate difference (hypot gives the same for a zero component).
  double error = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double dx = points[i].x - snap.points[i].x;
    const double dy = points[i].y - snap.points[i].y;
    error = std::max(error, dy == 0.0   ? std::fabs(dx)
                            : dx == 0.0 ? std::fabs(dy)
                                        : std::hypot(dx, dy));
  }
  ShapeCandidate candidate = make_candidate(points, ShapeKind::axis_snap);
  // The points are moved out of snap here, so the error loop above has to run first.
  candidate.params.snapped_points = std::move(snap.points);
  candidate.params.edge_count = snap.count;
  candidate.max_error_px = error;
  candidate.note = std::to_string(snap.count) + "辺を水平/垂直に補正";
  return candidate;
}

}  // namespace detail

// Least squares on x^2 + y^2 + d x + e y + f = 0, which is linear in d, e and f and needs no
// iteration. The centre is (-d/2, -e/2) and the squared radius is cx^2 + cy^2 - f. The points
// (1,0), (0,1), (-1,0) and (0,-1) give d = e = 0 and f = -1, so the radius is 1. Used for loop
// vertices and for crack midpoints alike.
std::optional<std::array<double, 3>> fit_circle(const std::vector<Point>& points) {
  if (points.size() < 3) return std::nullopt;
  double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0, sxb = 0.0, syb = 0.0, sb = 0.0;
  for (const Point& p : points) {
    const double x = p.x, y = p.y;
    const double b = -(x * x + y * y);
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
    sxb += x * b;
    syb += y * b;
    sb += b;
  }
  const double n = static_cast<double>(points.size());
  const auto solution =
      detail::solve3x3({{{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, n}}}, {sxb, syb, sb});
  if (!solution) return std::nullopt;
  const auto [d, e, f] = *solution;
  const double cx = -d / 2.0;
  const double cy = -e / 2.0;
  const double r2 = cx * cx + cy * cy - f;
  if (r2 <= 0.0) return std::nullopt;
  return std::array<double, 3>{cx, cy, std::sqrt(r2)};
}

namespace {

// Where a primitive lies and which side of it the traced region is: the region's pixels
// have a smaller level than the others (the distance from the centre scaled by the axes).
struct ConicModel {
  double cx, cy, rx, ry;

  // The level is 1 on the outline, below 1 inside and above 1 outside.
  double level(double x, double y) const {
    const double u = (x - cx) / rx, v = (y - cy) / ry;
    return std::sqrt(u * u + v * v);
  }
  // Approximate distance in pixels of (x, y) from the outline, level differences divided by
  // the gradient of the level.
  double distance(double x, double y) const {
    const double u = (x - cx) / rx, v = (y - cy) / ry;
    const double rho = std::sqrt(u * u + v * v);
    // The gradient is undefined at the centre, so the shorter semi-axis, the true distance from
    // there, is returned.
    if (rho == 0.0) return std::min(rx, ry);
    const double gx = u / (rx * rho), gy = v / (ry * rho);
    // For a circle this is exact: with radius 10 and a point 12 from the centre, rho is 1.2, the
    // gradient 0.1 and the distance 0.2 / 0.1 = 2.
    return std::fabs(rho - 1.0) / std::hypot(gx, gy);
  }
};

// Midpoints of the crack edges within band_px of the model whose pixel nearer the centre
// (smaller level) has the region's value and whose other pixel has not.
std::vector<Point> crack_midpoints(const BinaryImage& mask, const ConicModel& model, bool hole,
                                   double band_px) {
  // For a hole the region inside the outline is the unset pixels, so the value expected nearer the
  // centre is 0.
  const int region = hole ? 0 : 1;
  std::vector<Point> out;
  auto consider = [&](int ax, int ay, int bx, int by, double mx, double my) {
    const int a = mask.get(ax, ay), b = mask.get(bx, by);
    if (a == b || model.distance(mx, my) > band_px) return;
    const double la = model.level(ax + 0.5, ay + 0.5), lb = model.level(bx + 0.5, by + 0.5);
    // With equal levels neither pixel is nearer the centre, so the side of the region cannot be
    // told and the crack is dropped.
    if (la == lb) return;
    if ((la < lb ? a : b) == region) out.push_back(Point{mx, my});
  };
  // Scaling an ellipse about its centre by 1 +- k / (smaller semi-axis) moves it at least
  // k away everywhere: the rows are walked between the grown outline and the shrunk one,
  // with a margin of a pixel and a half beyond the band.
  const double reach = (band_px + 1.5) / std::min(model.rx, model.ry);
  const double grow = 1.0 + reach, shrink = 1.0 - reach;
  // Rows and columns start at -1 and run up to the height and width so that cracks along the
  // mask's border are found as well. BinaryImage::get is therefore asked for pixels outside the
  // mask and has to accept such coordinates.
  const int y0 = std::max(-1, static_cast<int>(std::floor(model.cy - model.ry * grow)) - 1);
  const int y1 = std::min(mask.height, static_cast<int>(std::ceil(model.cy + model.ry * grow)) + 1);
  for (int y = y0; y <= y1; ++y) {
    const double v = (y + 0.5 - model.cy) / (model.ry * grow);
    if (std::fabs(v) >= 1.0) continue;
    const double half = model.rx * grow * std::sqrt(1.0 - v * v);
    double inner = 0.0;
    if (shrink > 0.0) {
      const double vi = (y + 0.5 - model.cy) / (model.ry * shrink);
      if (std::fabs(vi) < 1.0) inner = model.rx * shrink * std::sqrt(1.0 - vi * vi);
    }
    const int from = std::max(-1, static_cast<int>(std::floor(model.cx - half)) - 1);
    const int to = std::min(mask.width, static_cast<int>(std::ceil(model.cx + half)) + 1);
    // Pixels whose crack midpoints (x + 0.5 and x + 1) lie inside the shrunk outline.
    const int skip_from = static_cast<int>(std::floor(model.cx - inner)) + 1;
    const int skip_to = static_cast<int>(std::ceil(model.cx + inner)) - 3;
    for (int x = from; x <= to; ++x) {
      if (inner > 0.0 && x >= skip_from && x <= skip_to) {
        // The loop's own increment then continues at skip_to + 1. With a centre of 50 and inner of
        // 10, columns 41 to 57 are jumped over and the walk resumes at 58.
        x = skip_to;
        continue;
      }
      consider(x, y, x + 1, y, x + 1.0, y + 0.5);  // vertical crack at x + 1
      consider(x, y, x, y + 1, x + 0.5, y + 1.0);  // horizontal crack at y + 1
    }
  }
  return out;
}

// Least-squares axis-aligned conic x^2 + B y^2 + D x + E y + F = 0 through the points
// (coordinates taken about a reference point for conditioning): (cx, cy, rx, ry), or empty
// when the system is singular or the conic is no ellipse.
std::optional<std::array<double, 4>> fit_axis_ellipse(const std::vector<Point>& points,
                                                      double ref_x, double ref_y) {
  std::array<std::array<double, 5>, 4> m{};  // normal equations with the right-hand side
  for (const Point& p : points) {
    const double x = p.x - ref_x, y = p.y - ref_y;
    // Each point contributes one equation in B, D, E and F, with the x^2 term moved to the
    // right-hand side. Fixing the coefficient of x^2 at 1 rules out the all-zero solution.
    const double row[4] = {y * y, x, y, 1.0};
    const double rhs = -x * x;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) m[i][j] += row[i] * row[j];
      m[i][4] += row[i] * rhs;
    }
  }
  // Gauss-Jordan elimination: each column is cleared above and below its pivot, so no back
  // substitution is needed and each unknown is its right-hand side over the diagonal. Taking the
  // largest remaining entry as pivot limits rounding errors.
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    if (std::fabs(m[pivot][col]) < 1e-12) return std::nullopt;
    std::swap(m[col], m[pivot]);
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = m[r][col] / m[col][col];
      for (int k = col; k < 5; ++k) m[r][k] -= f * m[col][k];
    }
  }
  const double b = m[0][4] / m[0][0], d = m[1][4] / m[1][1], e = m[2][4] / m[2][2],
               f = m[3][4] / m[3][3];
  // Written as a negated comparison so that NaN is refused along with zero and negative values;
  // the tests on g and on the shift in refit_to_mask work the same way.
  if (!(b > 0.0)) return std::nullopt;
  // Completing the squares gives (x + D/2)^2 + B (y + E/2B)^2 = g, so the semi-axes are sqrt(g)
  // and sqrt(g/B). With B = 4 and g = 16 they are 4 and 2.
  const double g = d * d / 4.0 + e * e / (4.0 * b) - f;
  if (!(g > 0.0)) return std::nullopt;
  return std::array<double, 4>{ref_x - d / 2.0, ref_y - e / (2.0 * b), std::sqrt(g),
                               std::sqrt(g / b)};
}

// The circle or ellipse of the candidate refitted to the crack midpoints near it: a first
// pass in a wide band around the vertex fit, a second in a narrow band around the first
// refit.  Empty when the mask does not show the outline.
std::optional<ConicModel> refit_to_mask(const ShapeCandidate& c, const BinaryImage& mask) {
  const bool circle = c.kind == ShapeKind::circle;
  ConicModel model = circle ? ConicModel{c.params.cx, c.params.cy, c.params.r, c.params.r}
                            : ConicModel{c.params.cx, c.params.cy, c.params.rx, c.params.ry};
  if (!(model.rx > 0.0 && model.ry > 0.0)) return std::nullopt;
  const ConicModel start = model;
  for (double band_px : {2.0, 1.0}) {
    const std::vector<Point> midpoints = crack_midpoints(mask, model, c.is_hole, band_px);
    // A closed pixel outline has about 4/pi crack edges per unit of length; half of them
    // must be there for the refit to speak for the whole outline.
    const double perimeter = kPi * (model.rx + model.ry);
    // A circle of radius 20 has a perimeter of about 125.7 and needs at least 63 midpoints. The
    // floor of 8 applies to tiny shapes, where half the perimeter would let a handful of points
    // decide.
    if (static_cast<double>(midpoints.size()) < std::max(8.0, 0.5 * perimeter)) return std::nullopt;
    if (circle) {
      const auto fit = fit_circle(midpoints);
      if (!fit) return std::nullopt;
      model = ConicModel{(*fit)[0], (*fit)[1], (*fit)[2], (*fit)[2]};
    } else {
      const auto fit = fit_axis_ellipse(midpoints, model.cx, model.cy);
      if (!fit) return std::nullopt;
      model = ConicModel{(*fit)[0], (*fit)[1], (*fit)[2], (*fit)[3]};
    }
  }
  // Measured from the vertex fit over both passes together. A refit that shifts the centre or a
  // semi-axis by more than one pixel has probably followed another outline nearby, so it is
  // dropped.
  const double moved = std::max({std::fabs(model.cx - start.cx), std::fabs(model.cy - start.cy),
                                 std::fabs(model.rx - start.rx), std::fabs(model.ry - start.ry)});
  if (!(moved <= 1.0)) return std::nullopt;
  return model;
}

}  // namespace

// Replaces circle and ellipse parameters by those refitted to the pixels; other kinds, and
// candidates whose refit fails, keep their values. The error is measured again on the original
// vertices, in the same unit as in the detector, but is not compared with the tolerance again.
void fit_candidates_to_mask(std::vector<ShapeCandidate>& candidates, const BinaryImage& mask) {
  for (ShapeCandidate& c : candidates) {
    if (c.kind != ShapeKind::circle && c.kind != ShapeKind::ellipse) continue;
    const auto model = refit_to_mask(c, mask);
    if (!model) continue;
    double error = 0.0;
    if (c.kind == ShapeKind::circle) {
      c.params.cx = model->cx;
      c.params.cy = model->cy;
      c.params.r = model->rx;
      for (const Point& p : c.original_points)
        error =
            std::max(error, std::fabs(std::hypot(p.x - model->cx, p.y - model->cy) - model->rx));
    } else {
      c.params.cx = model->cx;
      c.params.cy = model->cy;
      c.params.rx = model->rx;
      c.params.ry = model->ry;
      for (const Point& p : c.original_points) {
        const double u = (p.x - model->cx) / model->rx, v = (p.y - model->cy) / model->ry;
        error = std::max(error, std::fabs(u * u + v * v - 1.0));
      }
    }
    c.max_error_px = error;
  }
}

// The first detector that accepts wins, so the order matters: the exact primitives come before
// axis snapping, which would take nearly any loop with one horizontal or vertical edge. Nullopt
// means that no detector matched.
std::optional<ShapeCandidate> classify_loop(const std::vector<Point>& points,
                                            const TraceSettings& settings) {
  if (auto c = detail::try_circle(points, settings)) return c;
  if (auto c = detail::try_rectangle(points, settings)) return c;
  if (auto c = detail::try_ellipse(points, settings)) return c;
  return detail::try_axis_snap(points, settings);
}

// Sorts the circles by radius and cuts the list wherever neighbours differ by more than the
// tolerance. Groups are chains: with a tolerance of 0.5, radii 10, 10.4 and 10.8 form one group
// although its ends are 0.8 apart. Only the notes change, not the radii, and a tolerance of zero
// or less turns the step off.
void group_similar_circles(std::vector<ShapeCandidate>& candidates, double tolerance_px) {
  if (tolerance_px <= 0.0) return;
  std::vector<ShapeCandidate*> circles;
  for (ShapeCandidate& c : candidates) {
    // Pointers let the sort leave the candidates in their order; they stay valid because the
    // vector is not resized in this function.
    if (c.kind == ShapeKind::circle) circles.push_back(&c);
  }
  if (circles.size() < 2) return;
  std::stable_sort(
      circles.begin(), circles.end(),
      [](const ShapeCandidate* a, const ShapeCandidate* b) { return a->params.r < b->params.r; });
  auto note_group = [](std::span<ShapeCandidate* const> group) {
    if (group.size() < 2) return;
    double sum = 0.0;
    for (const ShapeCandidate* c : group) sum += c->params.r;
    const double mean = sum / static_cast<double>(group.size());
    const std::string note = std::to_string(group.size()) +
                             "個の円と類似半径 (平均r=" + common::format_fixed(mean, 2) + "px)";
    for (ShapeCandidate* c : group) c->note = note;
  };
  std::size_t group_start = 0;
  for (std::size_t i = 1; i < circles.size(); ++i) {
    if (circles[i]->params.r - circles[i - 1]->params.r > tolerance_px) {
      note_group(std::span<ShapeCandidate* const>(circles).subspan(group_start, i - group_start));
      group_start = i;
    }
  }
  note_group(std::span<ShapeCandidate* const>(circles).subspan(group_start));
}

namespace {

// Below this many points in all, recognition stays on the calling thread.
constexpr std::size_t kParallelMinPoints = 20000;

std::size_t loop_point_count(const Shape& shape) {
  std::size_t n = shape.outer.points.size();
  for (const Loop& hole : shape.holes) n += hole.points.size();
  return n;
}

// Candidates of shapes [begin, end), each outer loop before its holes, appended to out.
void recognize_range(const std::vector<Shape>& shapes, std::size_t begin, std::size_t end,
                     const TraceSettings& settings, std::vector<ShapeCandidate>& out) {
  for (std::size_t s = begin; s < end; ++s) {
    const Shape& shape = shapes[s];
    if (auto c = classify_loop(shape.outer.points, settings)) {
      // The detectors see only points, so the position is filled in here. The index counts within
      // the full list, not within the range, which lets the two runs be joined without
      // renumbering.
      c->shape_index = static_cast<int>(s);
      out.push_back(std::move(*c));
    }
    for (std::size_t h = 0; h < shape.holes.size(); ++h) {
      if (auto c = classify_loop(shape.holes[h].points, settings)) {
        c->shape_index = static_cast<int>(s);
        c->is_hole = true;
        c->hole_index = static_cast<int>(h);
        out.push_back(std::move(*c));
      }
    }
  }
}

}  // namespace

std::vector<ShapeCandidate> recognize_shapes(const std::vector<Shape>& shapes,
                                             const TraceSettings& settings) {
  // Large traces are split in two runs of shapes with about equal point counts, the second
  // classified on another thread; each run's candidates keep shape order and the runs are
  // joined in order, so the list is the same as from one pass.
  std::size_t total_points = 0;
  for (const Shape& shape : shapes) total_points += loop_point_count(shape);
  std::size_t split = shapes.size();
  if (total_points >= kParallelMinPoints && std::thread::hardware_concurrency() >= 2) {
    std::size_t first_points = 0;
    split = 0;
    // Shapes of 6000, 9000, 5000 and 4000 points give a split of 2, since 15000 is the first sum
    // to reach half of 24000. If the last shape is the one that reaches half, split equals the
    // number of shapes and all work stays on this thread.
    while (split < shapes.size() && first_points * 2 < total_points) {
      first_points += loop_point_count(shapes[split]);
      ++split;
    }
  }
  std::vector<ShapeCandidate> candidates;
  if (split < shapes.size()) {
    // Both threads only read shapes and settings and each fills its own vector, so no lock is
    // needed. The captured references stay valid even if the call below throws, because the future
    // from std::async waits for its task when destroyed.
    auto second = std::async(std::launch::async, [&] {
      std::vector<ShapeCandidate> out;
      recognize_range(shapes, split, shapes.size(), settings, out);
      return out;
    });
    recognize_range(shapes, 0, split, settings, candidates);
    std::vector<ShapeCandidate> rest = second.get();
    candidates.insert(candidates.end(), std::make_move_iterator(rest.begin()),
                      std::make_move_iterator(rest.end()));
  } else {
    recognize_range(shapes, 0, shapes.size(), settings, candidates);
  }
  // Grouping has to wait for the joined list, as similar circles may lie in different runs.
  group_similar_circles(candidates, settings.similar_radius_tolerance_px);
  return candidates;
}

// Turns the parameters back into a closed polygon, so a corrected outline can stand in for the
// traced one. Circles and ellipses become the given number of points; the other kinds already have
// their corners.
Loop candidate_to_loop(const ShapeCandidate& candidate, int segments) {
  const CandidateParams& p = candidate.params;
  std::vector<Point> points;
  if (candidate.kind == ShapeKind::circle || candidate.kind == ShapeKind::ellipse) {
    const bool circle = candidate.kind == ShapeKind::circle;
    const double rx = circle ? p.r : p.rx;
    const double ry = circle ? p.r : p.ry;
    points.reserve(static_cast<std::size_t>(std::max(segments, 0)));
    for (int i = 0; i < segments; ++i) {
      // The angle stops one step short of a full turn, so the first point is not repeated at the
      // end. Zero or negative segments give no points.
      const double angle = 2.0 * kPi * i / segments;
      points.push_back(Point{p.cx + rx * std::cos(angle), p.cy + ry * std::sin(angle)});
    }
  } else if (candidate.kind == ShapeKind::rect) {
    points = {Point{p.x, p.y}, Point{p.x + p.width, p.y}, Point{p.x + p.width, p.y + p.height},
              Point{p.x, p.y + p.height}};
  } else if (candidate.kind == ShapeKind::rect_rotated) {
    points = p.corners;
  } else if (candidate.kind == ShapeKind::axis_snap) {
    points = p.snapped_points;
  } else {
    points = candidate.original_points;
  }
  Loop loop;
  // The area has to be taken before the points are moved into the loop.
  loop.signed_area = shoelace(points);
  loop.points = std::move(points);
  return loop;
}

// Works on its own copy of the shapes and returns it with the chosen loops replaced. The indices
// must refer to the same list that was recognized; an index out of range throws. If two candidates
// name the same loop, the later one wins.
std::vector<Shape> apply_candidates(std::vector<Shape> shapes,
                                    const std::vector<ShapeCandidate>& candidates) {
  for (const ShapeCandidate& c : candidates) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // value.
    if (c.shape_index < 0 || static_cast<std::size_t>(c.shape_index) >= shapes.size()) {
      throw std::out_of_range("shape candidate refers to shape " + std::to_string(c.shape_index) +
                              " of " + std::to_string(shapes.size()));
    }
    Shape& shape = shapes[static_cast<std::size_t>(c.shape_index)];
    if (c.is_hole && c.hole_index) {
      if (*c.hole_index < 0 || static_cast<std::size_t>(*c.hole_index) >= shape.holes.size()) {
        throw std::out_of_range("shape candidate refers to hole " + std::to_string(*c.hole_index) +
                                " of " + std::to_string(shape.holes.size()));
      }
      shape.holes[static_cast<std::size_t>(*c.hole_index)] = candidate_to_loop(c);
    } else {
      shape.outer = candidate_to_loop(c);
    }
  }
  return shapes;
}

}  // namespace quorlin::image_trace
