// Shape recognition: detectors for circles, rectangles, ellipses and axis-parallel edges,
// the per-shape recognition pass, similar-radius notes and candidate-to-loop conversion.
#include "image_trace/recognize.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>

#include "common/json_text.h"
#include "common/number_text.h"

namespace quorlin::image_trace {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadToDeg = 180.0 / kPi;
constexpr double kDegToRad = kPi / 180.0;

double px(const Point& p) { return p.x; }
double py(const Point& p) { return p.y; }
Point make_point(double x, double y) { return Point{x, y}; }

// Remainder with the sign of the divisor (floor modulo), as angles are folded into [0, m).
double floor_mod(double a, double m) {
  double r = std::fmod(a, m);
  if (r != 0.0) {
    if ((m < 0.0) != (r < 0.0)) r += m;
  } else {
    r = std::copysign(0.0, m);
  }
  return r;
}

double determinant(const std::array<std::array<double, 3>, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

ShapeCandidate make_candidate(const std::vector<Point>& points, std::string kind) {
  ShapeCandidate candidate;
  candidate.kind = std::move(kind);
  candidate.original_points = points;
  return candidate;
}

common::Json point_json(const Point& p) { return common::Json::array({px(p), py(p)}); }

common::Json points_json(const std::vector<Point>& points) {
  common::Json out = common::Json::array();
  for (const Point& p : points) out.push_back(point_json(p));
  return out;
}

common::Json params_json(const std::string& kind, const CandidateParams& p) {
  common::Json out = common::Json::object();
  if (kind == "circle") {
    out["cx"] = p.cx;
    out["cy"] = p.cy;
    out["r"] = p.r;
  } else if (kind == "rect") {
    out["x"] = p.x;
    out["y"] = p.y;
    out["width"] = p.width;
    out["height"] = p.height;
  } else if (kind == "rect_rotated") {
    out["corners"] = points_json(p.corners);
  } else if (kind == "ellipse") {
    out["cx"] = p.cx;
    out["cy"] = p.cy;
    out["rx"] = p.rx;
    out["ry"] = p.ry;
  } else if (kind == "axis_snap") {
    out["snapped_points"] = points_json(p.snapped_points);
    out["edge_count"] = p.edge_count;
  }
  return out;
}

}  // namespace

common::Json ShapeCandidate::to_dict() const {
  common::Json out = common::Json::object();
  out["shape_index"] = shape_index;
  out["is_hole"] = is_hole;
  out["hole_index"] = hole_index ? common::Json(*hole_index) : common::Json(nullptr);
  out["kind"] = kind;
  out["params"] = params_json(kind, params);
  out["max_error_px"] = max_error_px;
  out["original_points"] = points_json(original_points);
  out["note"] = note;
  return out;
}

namespace detail {

std::optional<std::array<double, 3>> solve3x3(const std::array<std::array<double, 3>, 3>& matrix,
                                              const std::array<double, 3>& vector) {
  const double det = determinant(matrix);
  if (std::fabs(det) < 1e-9) return std::nullopt;
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    std::array<std::array<double, 3>, 3> replaced = matrix;
    for (int row = 0; row < 3; ++row) replaced[row][i] = vector[row];
    out[i] = determinant(replaced) / det;
  }
  return out;
}

std::optional<ShapeCandidate> try_circle(const std::vector<Point>& points,
                                         const TraceSettings& settings) {
  const auto fit = fit_circle(points);
  if (!fit) return std::nullopt;
  const auto [cx, cy, r] = *fit;
  double error = 0.0;
  for (const Point& p : points) {
    error = std::max(error, std::fabs(std::hypot(px(p) - cx, py(p) - cy) - r));
  }
  if (error > settings.circle_tolerance_px) return std::nullopt;

  std::vector<double> angles;
  angles.reserve(points.size());
  for (const Point& p : points) angles.push_back(std::atan2(py(p) - cy, px(p) - cx));
  std::sort(angles.begin(), angles.end());
  const double full = 2.0 * kPi;
  double largest_gap = floor_mod(angles.front() - angles.back(), full);
  for (std::size_t i = 1; i < angles.size(); ++i) {
    largest_gap = std::max(largest_gap, floor_mod(angles[i] - angles[i - 1], full));
  }
  const double coverage = full - largest_gap;
  if (coverage < 300.0 * kDegToRad) return std::nullopt;

  ShapeCandidate candidate = make_candidate(points, "circle");
  candidate.params.cx = cx;
  candidate.params.cy = cy;
  candidate.params.r = r;
  candidate.max_error_px = error;
  return candidate;
}

std::optional<ShapeCandidate> try_rectangle(const std::vector<Point>& points,
                                            const TraceSettings& settings) {
  if (points.size() != 4) return std::nullopt;
  std::array<double, 4> sides{};
  for (int i = 0; i < 4; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % 4];
    sides[i] = std::hypot(px(b) - px(a), py(b) - py(a));
  }
  double worst_angle = 0.0;
  for (int i = 0; i < 4; ++i) {
    const Point& prev = points[(i + 3) % 4];
    const Point& cur = points[i];
    const Point& next = points[(i + 1) % 4];
    const double ix = px(cur) - px(prev), iy = py(cur) - py(prev);
    const double ox = px(next) - px(cur), oy = py(next) - py(cur);
    const double in_len = std::hypot(ix, iy);
    const double out_len = std::hypot(ox, oy);
    double angle = 0.0;
    if (in_len > 0.0 && out_len > 0.0) {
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
  const double error = std::max(diff_w, diff_h);

  std::vector<double> xs, ys;
  for (const Point& p : points) {
    const double rx = common::round_half_even(px(p), 3);
    const double ry = common::round_half_even(py(p), 3);
    if (std::find(xs.begin(), xs.end(), rx) == xs.end()) xs.push_back(rx);
    if (std::find(ys.begin(), ys.end(), ry) == ys.end()) ys.push_back(ry);
  }
  if (xs.size() == 2 && ys.size() == 2) {
    ShapeCandidate candidate = make_candidate(points, "rect");
    const double x0 = std::min(xs[0], xs[1]), x1 = std::max(xs[0], xs[1]);
    const double y0 = std::min(ys[0], ys[1]), y1 = std::max(ys[0], ys[1]);
    candidate.params.x = x0;
    candidate.params.y = y0;
    candidate.params.width = x1 - x0;
    candidate.params.height = y1 - y0;
    candidate.max_error_px = error;
    return candidate;
  }

  const double cx = (px(points[0]) + px(points[1]) + px(points[2]) + px(points[3])) / 4.0;
  const double cy = (py(points[0]) + py(points[1]) + py(points[2]) + py(points[3])) / 4.0;
  const double wx = ((px(points[1]) - px(points[0])) + (px(points[2]) - px(points[3]))) / 2.0;
  const double wy = ((py(points[1]) - py(points[0])) + (py(points[2]) - py(points[3]))) / 2.0;
  const double w_len = std::hypot(wx, wy);
  if (w_len == 0.0) return std::nullopt;
  const double uwx = wx / w_len, uwy = wy / w_len;
  const double uhx = -uwy, uhy = uwx;
  const double hw = (sides[0] + sides[2]) / 4.0;
  const double hh = (sides[1] + sides[3]) / 4.0;
  ShapeCandidate candidate = make_candidate(points, "rect_rotated");
  candidate.params.corners = {
      make_point(cx - uwx * hw - uhx * hh, cy - uwy * hw - uhy * hh),
      make_point(cx + uwx * hw - uhx * hh, cy + uwy * hw - uhy * hh),
      make_point(cx + uwx * hw + uhx * hh, cy + uwy * hw + uhy * hh),
      make_point(cx - uwx * hw + uhx * hh, cy - uwy * hw + uhy * hh),
  };
  candidate.max_error_px = error;
  return candidate;
}

std::optional<ShapeCandidate> try_ellipse(const std::vector<Point>& points,
                                          const TraceSettings& settings) {
  if (points.empty()) return std::nullopt;
  double x0 = px(points[0]), x1 = x0, y0 = py(points[0]), y1 = y0;
  for (const Point& p : points) {
    x0 = std::min(x0, px(p));
    x1 = std::max(x1, px(p));
    y0 = std::min(y0, py(p));
    y1 = std::max(y1, py(p));
  }
  const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
  const double a = (x1 - x0) / 2.0, b = (y1 - y0) / 2.0;
  if (a <= 0.0 || b <= 0.0) return std::nullopt;
  if (std::fabs(a - b) < 0.03 * std::max(a, b)) return std::nullopt;
  double error = 0.0;
  for (const Point& p : points) {
    const double u = (px(p) - cx) / a;
    const double v = (py(p) - cy) / b;
    error = std::max(error, std::fabs(u * u + v * v - 1.0));
  }
  if (error > settings.ellipse_tolerance) return std::nullopt;
  ShapeCandidate candidate = make_candidate(points, "ellipse");
  candidate.params.cx = cx;
  candidate.params.cy = cy;
  candidate.params.rx = a;
  candidate.params.ry = b;
  candidate.max_error_px = error;
  return candidate;
}

AxisSnap snap_axis_aligned(const std::vector<Point>& points, double angle_tol_deg) {
  AxisSnap out{points, 0};
  const std::size_t n = points.size();
  if (angle_tol_deg <= 0.0 || n < 3) return out;
  std::vector<Point>& pts = out.points;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& start = pts[i];
    Point& end = pts[(i + 1) % n];
    const double dx = px(end) - px(start), dy = py(end) - py(start);
    if (dx == 0.0 && dy == 0.0) continue;
    const double angle = floor_mod(std::atan2(dy, dx) * kRadToDeg, 180.0);
    const double to_horizontal = std::min(angle, 180.0 - angle);
    const double to_vertical = std::fabs(angle - 90.0);
    if (to_horizontal <= angle_tol_deg) {
      end = make_point(px(end), py(start));
      ++out.count;
    } else if (to_vertical <= angle_tol_deg) {
      end = make_point(px(start), py(end));
      ++out.count;
    }
  }
  return out;
}

std::optional<ShapeCandidate> try_axis_snap(const std::vector<Point>& points,
                                            const TraceSettings& settings) {
  AxisSnap snap = snap_axis_aligned(points, settings.axis_snap_angle_deg);
  if (snap.count == 0) return std::nullopt;
  double error = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    error = std::max(
        error, std::hypot(px(points[i]) - px(snap.points[i]), py(points[i]) - py(snap.points[i])));
  }
  ShapeCandidate candidate = make_candidate(points, "axis_snap");
  candidate.params.snapped_points = std::move(snap.points);
  candidate.params.edge_count = snap.count;
  candidate.max_error_px = error;
  candidate.note = std::to_string(snap.count) + "辺を水平/垂直に補正";
  return candidate;
}

}  // namespace detail

std::optional<std::array<double, 3>> fit_circle(const std::vector<Point>& points) {
  if (points.size() < 3) return std::nullopt;
  double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0, sxb = 0.0, syb = 0.0, sb = 0.0;
  for (const Point& p : points) {
    const double x = px(p), y = py(p);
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

std::optional<ShapeCandidate> classify_loop(const std::vector<Point>& points,
                                            const TraceSettings& settings) {
  if (auto c = detail::try_circle(points, settings)) return c;
  if (auto c = detail::try_rectangle(points, settings)) return c;
  if (auto c = detail::try_ellipse(points, settings)) return c;
  return detail::try_axis_snap(points, settings);
}

void group_similar_circles(std::vector<ShapeCandidate>& candidates, double tolerance_px) {
  if (tolerance_px <= 0.0) return;
  std::vector<ShapeCandidate*> circles;
  for (ShapeCandidate& c : candidates) {
    if (c.kind == "circle") circles.push_back(&c);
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

std::vector<ShapeCandidate> recognize_shapes(const std::vector<Shape>& shapes,
                                             const TraceSettings& settings) {
  std::vector<ShapeCandidate> candidates;
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    const Shape& shape = shapes[s];
    if (auto c = classify_loop(shape.outer.points, settings)) {
      c->shape_index = static_cast<int>(s);
      candidates.push_back(std::move(*c));
    }
    for (std::size_t h = 0; h < shape.holes.size(); ++h) {
      if (auto c = classify_loop(shape.holes[h].points, settings)) {
        c->shape_index = static_cast<int>(s);
        c->is_hole = true;
        c->hole_index = static_cast<int>(h);
        candidates.push_back(std::move(*c));
      }
    }
  }
  group_similar_circles(candidates, settings.similar_radius_tolerance_px);
  return candidates;
}

Loop candidate_to_loop(const ShapeCandidate& candidate, int segments) {
  const CandidateParams& p = candidate.params;
  std::vector<Point> points;
  if (candidate.kind == "circle" || candidate.kind == "ellipse") {
    const bool circle = candidate.kind == "circle";
    const double rx = circle ? p.r : p.rx;
    const double ry = circle ? p.r : p.ry;
    points.reserve(static_cast<std::size_t>(std::max(segments, 0)));
    for (int i = 0; i < segments; ++i) {
      const double angle = 2.0 * kPi * i / segments;
      points.push_back(make_point(p.cx + rx * std::cos(angle), p.cy + ry * std::sin(angle)));
    }
  } else if (candidate.kind == "rect") {
    points = {make_point(p.x, p.y), make_point(p.x + p.width, p.y),
              make_point(p.x + p.width, p.y + p.height), make_point(p.x, p.y + p.height)};
  } else if (candidate.kind == "rect_rotated") {
    points = p.corners;
  } else if (candidate.kind == "axis_snap") {
    points = p.snapped_points;
  } else {
    points = candidate.original_points;
  }
  Loop loop;
  loop.signed_area = shoelace(points);
  loop.points = std::move(points);
  return loop;
}

std::vector<Shape> apply_candidates(const std::vector<Shape>& shapes,
                                    const std::vector<ShapeCandidate>& candidates) {
  std::vector<Shape> out = shapes;
  for (const ShapeCandidate& c : candidates) {
    if (c.shape_index < 0 || static_cast<std::size_t>(c.shape_index) >= out.size()) {
      throw std::out_of_range("shape candidate refers to shape " + std::to_string(c.shape_index) +
                              " of " + std::to_string(out.size()));
    }
    Shape& shape = out[static_cast<std::size_t>(c.shape_index)];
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
  return out;
}

}  // namespace quorlin::image_trace
