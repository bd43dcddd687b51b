// Shape recognition by fitting for photos: edge noise, the rectangle and circle fits and the
// recognition pass over a trace's shapes.
#include "image_trace/recognize_fit.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorlin::image_trace {

namespace {

constexpr double kPi = std::numbers::pi;

// Points spread along the closed outline about a pixel apart: each edge cut into whole-pixel
// pieces and the middle of every piece taken.  Extraction joins straight runs into single
// edges; on a pixel staircase the pieces are its unit steps, whose middles lie on the boundary
// while the corners lie half a pixel outside it.
std::vector<Point> boundary_points(const std::vector<Point>& outline) {
  std::vector<Point> out;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const Point& a = outline[i];
    const Point& b = outline[(i + 1) % outline.size()];
    const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y))));
    for (int k = 0; k < steps; ++k) {
      const double t = (k + 0.5) / steps;
      out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  }
  return out;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + mid, values.end());
  return values[mid];
}

// True when 98 % of the residuals are within tol and all within twice it.
bool within(std::vector<double> residuals, double tol) {
  if (residuals.empty()) return false;
  std::sort(residuals.begin(), residuals.end());
  const std::size_t at = std::min(residuals.size() - 1, residuals.size() * 98 / 100);
  return residuals[at] <= tol && residuals.back() <= 2 * tol;
}

ShapeCandidate candidate_of(const std::vector<Point>& points, ShapeKind kind) {
  ShapeCandidate c;
  c.kind = kind;
  c.original_points = points;
  return c;
}

std::optional<ShapeCandidate> classify_dense(const std::vector<Point>& points,
                                             const std::vector<Point>& outline,
                                             const TraceSettings& settings) {
  if (auto c = detail::fit_circle_loop(points, outline, settings)) return c;
  if (auto c = detail::fit_rectangle(points, outline, settings)) return c;
  if (auto c = detail::fit_ellipse_loop(points, outline, settings)) return c;
  return detail::try_axis_snap(points, settings);
}

bool matches(const Shape& shape, const Shape& dense) {
  return shape.holes.size() == dense.holes.size();
}

}  // namespace

double edge_noise_px(const std::vector<Point>& outline) {
  const std::size_t n = outline.size();
  if (n < 2 * kNoiseReach + 1) return 0.0;
  std::vector<double> distances;
  distances.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = outline[(i + n - kNoiseReach) % n];
    const Point& b = outline[(i + kNoiseReach) % n];
    const Point& p = outline[i];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length <= 0.0) continue;
    distances.push_back(std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length);
  }
  return 1.4826 * median(std::move(distances));
}

namespace detail {

std::optional<ShapeCandidate> fit_rectangle(const std::vector<Point>& points,
                                            const std::vector<Point>& outline,
                                            const TraceSettings& settings) {
  if (outline.size() < 4) return std::nullopt;
  const std::vector<Point> mids = boundary_points(outline);
  std::vector<cv::Point2f> cv_points;
  cv_points.reserve(mids.size());
  for (const Point& p : mids)
    cv_points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
  const cv::RotatedRect box = cv::minAreaRect(cv_points);
  // The box's direction folded into -45..45 degrees, so that u runs along the x axis's side.
  double angle = box.angle * kPi / 180.0;
  while (angle > kPi / 4) angle -= kPi / 2;
  while (angle < -kPi / 4) angle += kPi / 2;
  const Point u{std::cos(angle), std::sin(angle)};
  const Point v{-u.y, u.x};
  double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
  std::vector<Point> local;
  local.reserve(mids.size());
  for (const Point& p : mids) {
    const Point q{p.x * u.x + p.y * u.y, p.x * v.x + p.y * v.y};
    u0 = std::min(u0, q.x);
    u1 = std::max(u1, q.x);
    v0 = std::min(v0, q.y);
    v1 = std::max(v1, q.y);
    local.push_back(q);
  }
  const double shorter = std::min(u1 - u0, v1 - v0);
  if (shorter < 2.0) return std::nullopt;
  const double noise = edge_noise_px(mids);
  const double tol = settings.rect_side_tolerance_px + kFitSizeShare * shorter + 3 * noise;
  // Each point belongs to its nearest side; points near a corner are left out of the sides.
  std::array<std::vector<double>, 4> sides;  // offsets along u at u0, u1; along v at v0, v1
  for (const Point& q : local) {
    const std::array<double, 4> d{q.x - u0, u1 - q.x, q.y - v0, v1 - q.y};
    const int nearest = static_cast<int>(std::min_element(d.begin(), d.end()) - d.begin());
    const bool corner =
        (nearest < 2) ? std::min(d[2], d[3]) < 2 * tol : std::min(d[0], d[1]) < 2 * tol;
    if (!corner) sides[nearest].push_back(nearest < 2 ? q.x : q.y);
  }
  for (const auto& side : sides)
    if (side.size() < 3) return std::nullopt;
  const double su0 = median(sides[0]), su1 = median(sides[1]);
  const double sv0 = median(sides[2]), sv1 = median(sides[3]);
  std::vector<double> residuals;
  residuals.reserve(local.size());
  for (const Point& q : local) {
    const double inside_u = std::clamp(q.x, su0, su1), inside_v = std::clamp(q.y, sv0, sv1);
    // Distance to the rectangle's outline: to the nearest side for points inside it.
    double r = std::hypot(q.x - inside_u, q.y - inside_v);
    if (r == 0.0) r = std::min({q.x - su0, su1 - q.x, q.y - sv0, sv1 - q.y});
    residuals.push_back(r);
  }
  if (!within(residuals, tol)) return std::nullopt;
  double error = 0.0;
  for (double r : residuals) error = std::max(error, r);

  auto world = [&](double a, double b) { return Point{a * u.x + b * v.x, a * u.y + b * v.y}; };
  const double width = su1 - su0, height = sv1 - sv0;
  // Square to the axes when turning it so moves its far end by less than the tolerance.
  if (std::fabs(std::sin(angle)) * std::max(width, height) <= tol) {
    const Point centre = world((su0 + su1) / 2, (sv0 + sv1) / 2);
    ShapeCandidate c = candidate_of(points, ShapeKind::rect);
    c.params.x = centre.x - width / 2;
    c.params.y = centre.y - height / 2;
    c.params.width = width;
    c.params.height = height;
    c.max_error_px = error;
    return c;
  }
  ShapeCandidate c = candidate_of(points, ShapeKind::rect_rotated);
  c.params.corners = {world(su0, sv0), world(su1, sv0), world(su1, sv1), world(su0, sv1)};
  c.max_error_px = error;
  return c;
}

std::optional<ShapeCandidate> fit_circle_loop(const std::vector<Point>& points,
                                              const std::vector<Point>& outline,
                                              const TraceSettings& settings) {
  if (outline.size() < 4) return std::nullopt;
  const std::vector<Point> mids = boundary_points(outline);
  const auto fit = fit_circle(mids);
  if (!fit) return std::nullopt;
  const auto [cx, cy, r] = *fit;
  if (!(r > 1.0)) return std::nullopt;
  const double tol = settings.circle_tolerance_px + kFitSizeShare * r + 3 * edge_noise_px(mids);
  std::vector<double> residuals;
  residuals.reserve(mids.size());
  double error = 0.0;
  for (const Point& p : mids) {
    residuals.push_back(std::fabs(std::hypot(p.x - cx, p.y - cy) - r));
    error = std::max(error, residuals.back());
  }
  if (!within(residuals, tol)) return std::nullopt;
  ShapeCandidate c = candidate_of(points, ShapeKind::circle);
  c.params.cx = cx;
  c.params.cy = cy;
  c.params.r = r;
  c.max_error_px = error;
  return c;
}

std::optional<ShapeCandidate> fit_ellipse_loop(const std::vector<Point>& points,
                                               const std::vector<Point>& outline,
                                               const TraceSettings& settings) {
  if (outline.size() < 4) return std::nullopt;
  const std::vector<Point> dense = boundary_points(outline);
  // The vertex rule's bounding-box ellipse, measured here against a tolerance of its own.
  TraceSettings any = settings;
  any.ellipse_tolerance = 1e9;
  std::optional<ShapeCandidate> c = try_ellipse(dense, any);
  if (!c) return std::nullopt;
  // The error is relative, |u² + v² - 1|, about twice a distance over the semi-axis.
  const double shorter = std::min(c->params.rx, c->params.ry);
  const double tol = settings.ellipse_tolerance + 2 * 3 * edge_noise_px(dense) / shorter;
  if (c->max_error_px > tol) return std::nullopt;
  c->original_points = points;
  return c;
}

}  // namespace detail

std::vector<ShapeCandidate> recognize_shapes_by_fit(const std::vector<Shape>& shapes,
                                                    const std::vector<Shape>& dense,
                                                    const TraceSettings& settings) {
  std::vector<ShapeCandidate> out;
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    const Shape& shape = shapes[s];
    const bool fitted = s < dense.size() && matches(shape, dense[s]);
    auto classify = [&](const Loop& loop, const Loop* outline) {
      return outline ? classify_dense(loop.points, outline->points, settings)
                     : classify_loop(loop.points, settings);
    };
    if (auto c = classify(shape.outer, fitted ? &dense[s].outer : nullptr)) {
      c->shape_index = static_cast<int>(s);
      out.push_back(std::move(*c));
    }
    for (std::size_t h = 0; h < shape.holes.size(); ++h) {
      if (auto c = classify(shape.holes[h], fitted ? &dense[s].holes[h] : nullptr)) {
        c->shape_index = static_cast<int>(s);
        c->is_hole = true;
        c->hole_index = static_cast<int>(h);
        out.push_back(std::move(*c));
      }
    }
  }
  group_similar_circles(out, settings.similar_radius_tolerance_px);
  return out;
}

}  // namespace quorlin::image_trace
