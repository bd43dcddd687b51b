// Curve flattening for the DXF readers: arcs in fixed steps for the pair-code reader, and arcs,
// ellipses and (rational) B-splines, or splines given by fit points alone, subdivided until no
// chord strays more than a sagitta from the curve for the library reader.
#include "backend/dxf/dxf_curves.h"

#include "backend/dxf/dxf_import_limits.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace quorlin::backend {

namespace {

using common::Vec2;

double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Points along a parametric curve, start and end included, such that no chord strays more
// than sagitta from the curve at its middle; the breaks seed the subdivision.
template <typename Curve>
std::vector<Vec2> flatten_curve(const Curve& curve, const std::vector<double>& breaks,
                                double sagitta, std::size_t max_points) {
  std::vector<Vec2> out;
  if (breaks.size() < 2) return out;
  out.push_back(curve(breaks.front()));
  const auto subdivide = [&](auto& self, double t0, Vec2 p0, double t1, Vec2 p1,
                             int depth) -> void {
    const double tm = 0.5 * (t0 + t1);
    const Vec2 pm = curve(tm);
    if (out.size() >= max_points) throw too_many_dxf_points();
    if (depth < 40 && distance_to_segment(pm, p0, p1) > sagitta) {
      self(self, t0, p0, tm, pm, depth + 1);
      self(self, tm, pm, t1, p1, depth + 1);
    } else {
      out.push_back(p1);
    }
  };
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    const Vec2 p0 = out.back();
    const Vec2 p1 = curve(breaks[i + 1]);
    // Two midpoint probes catch curves that cross their chord in the middle.
    subdivide(subdivide, breaks[i], p0, breaks[i + 1], p1, 0);
  }
  return out;
}

std::vector<double> even_breaks(double t0, double t1, int pieces) {
  std::vector<double> breaks;
  for (int i = 0; i <= pieces; ++i) breaks.push_back(t0 + (t1 - t0) * i / pieces);
  return breaks;
}

// Angle span from start to end going counter-clockwise, in (0, full]; equal angles give 0.
// Ends that differ by a whole number of turns, give or take rounding in the file's digits
// (CAD programs write a full ellipse as 0 to 6.28318530718), span a full turn.
double ccw_span(double start, double end, double full) {
  if (!std::isfinite(start) || !std::isfinite(end)) throw std::runtime_error("bad angle");
  if (start == end) return 0.0;
  const double turns = (end - start) / full;
  const double nearest = std::round(turns);
  if (nearest != 0 && std::abs(turns - nearest) <= 1e-9) return full;
  double span = std::fmod(end - start, full);
  if (span <= 0) span += full;
  return span;
}

// The highest spline degree de_boor evaluates: its working points live on the stack, one per
// degree plus one.  flatten_bspline takes any higher degree a file asks for as this one.
constexpr int kMaxSplineDegree = 32;

// A point of a (rational) B-spline by de Boor's algorithm; p is at most kMaxSplineDegree.
Vec2 de_boor(const std::vector<Vec2>& ctrl, const std::vector<double>& w,
             const std::vector<double>& knots, int p, double t) {
  const int n = static_cast<int>(ctrl.size());
  int k = p;
  while (k < n - 1 && t >= knots[static_cast<std::size_t>(k) + 1]) ++k;
  double hx[kMaxSplineDegree + 1], hy[kMaxSplineDegree + 1], hw[kMaxSplineDegree + 1];
  for (int j = 0; j <= p; ++j) {
    const std::size_t i = static_cast<std::size_t>(j + k - p);
    hw[j] = w[i];
    hx[j] = ctrl[i].x * w[i];
    hy[j] = ctrl[i].y * w[i];
  }
  for (int r = 1; r <= p; ++r)
    for (int j = p; j >= r; --j) {
      const double left = knots[static_cast<std::size_t>(j + k - p)];
      const double right = knots[static_cast<std::size_t>(j + 1 + k - r)];
      const double alpha = right > left ? (t - left) / (right - left) : 0.0;
      hx[j] = (1 - alpha) * hx[j - 1] + alpha * hx[j];
      hy[j] = (1 - alpha) * hy[j - 1] + alpha * hy[j];
      hw[j] = (1 - alpha) * hw[j - 1] + alpha * hw[j];
    }
  if (hw[p] == 0) return {hx[p], hy[p]};
  return {hx[p] / hw[p], hy[p] / hw[p]};
}

// A spline given by fit points alone: the cubic B-spline that passes through every fit point,
// with chord-length parameters and averaged knots (global interpolation).  Its control points
// solve a banded system whose matrix is totally positive, so elimination needs no pivoting.
struct Interpolated {
  std::vector<Vec2> ctrl;
  std::vector<double> knots;
  int degree = 3;
};

Interpolated interpolate_fit_points(std::vector<Vec2> fit) {
  fit.erase(std::unique(fit.begin(), fit.end()), fit.end());
  Interpolated out;
  const int n = static_cast<int>(fit.size());
  if (n < 2) return out;
  const int p = std::min(3, n - 1);
  out.degree = p;
  std::vector<double> u(static_cast<std::size_t>(n), 0.0);
  double total = 0;
  for (int i = 1; i < n; ++i) {
    total += std::hypot(fit[i].x - fit[i - 1].x, fit[i].y - fit[i - 1].y);
    u[static_cast<std::size_t>(i)] = total;
  }
  if (!(total > 0) || !std::isfinite(total)) return out;
  for (double& v : u) v /= total;
  u.back() = 1.0;
  std::vector<double>& knots = out.knots;
  knots.assign(static_cast<std::size_t>(n + p + 1), 0.0);
  for (int j = 1; j <= n - 1 - p; ++j) {
    double sum = 0;
    for (int i = j; i < j + p; ++i) sum += u[static_cast<std::size_t>(i)];
    knots[static_cast<std::size_t>(j + p)] = sum / p;
  }
  for (int i = n; i <= n + p; ++i) knots[static_cast<std::size_t>(i)] = 1.0;
  // Row i holds the p + 1 basis values at u[i], from column first[i] on.
  const std::size_t width = static_cast<std::size_t>(p) + 1;
  std::vector<double> band(static_cast<std::size_t>(n) * width, 0.0);
  std::vector<int> first(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const double t = u[static_cast<std::size_t>(i)];
    int k = p;
    while (k < n - 1 && t >= knots[static_cast<std::size_t>(k) + 1]) ++k;
    // Cox-de Boor: the p + 1 basis functions that are non-zero on span k.
    double values[4] = {1, 0, 0, 0}, left[4] = {}, right[4] = {};
    for (int j = 1; j <= p; ++j) {
      left[j] = t - knots[static_cast<std::size_t>(k + 1 - j)];
      right[j] = knots[static_cast<std::size_t>(k + j)] - t;
      double saved = 0;
      for (int r = 0; r < j; ++r) {
        const double denom = right[r + 1] + left[j - r];
        const double temp = denom != 0 ? values[r] / denom : 0.0;
        values[r] = saved + right[r + 1] * temp;
        saved = left[j - r] * temp;
      }
      values[j] = saved;
    }
    first[static_cast<std::size_t>(i)] = k - p;
    for (int j = 0; j <= p; ++j)
      band[static_cast<std::size_t>(i) * width + static_cast<std::size_t>(j)] = values[j];
  }
  // Dense rows of the band, eliminated top to bottom (each row reaches at most p columns past
  // its diagonal, and rows below start no earlier).
  const auto at = [&](int row, int col) -> double {
    const int offset = col - first[static_cast<std::size_t>(row)];
    return offset < 0 || offset > p
               ? 0.0
               : band[static_cast<std::size_t>(row) * width + static_cast<std::size_t>(offset)];
  };
  const auto set = [&](int row, int col, double v) {
    band[static_cast<std::size_t>(row) * width +
         static_cast<std::size_t>(col - first[static_cast<std::size_t>(row)])] = v;
  };
  std::vector<Vec2> rhs = fit;
  for (int col = 0; col < n; ++col) {
    const double pivot = at(col, col);
    if (pivot == 0) return {};
    for (int row = col + 1; row < n && row <= col + p; ++row) {
      const double factor = at(row, col) / pivot;
      if (factor == 0) continue;
      for (int c = col; c <= std::min(n - 1, col + p); ++c) {
        const int offset = c - first[static_cast<std::size_t>(row)];
        if (offset < 0 || offset > p) continue;
        set(row, c, at(row, c) - factor * at(col, c));
      }
      rhs[static_cast<std::size_t>(row)].x -= factor * rhs[static_cast<std::size_t>(col)].x;
      rhs[static_cast<std::size_t>(row)].y -= factor * rhs[static_cast<std::size_t>(col)].y;
    }
  }
  out.ctrl.assign(static_cast<std::size_t>(n), Vec2{});
  for (int row = n - 1; row >= 0; --row) {
    Vec2 v = rhs[static_cast<std::size_t>(row)];
    for (int c = row + 1; c <= std::min(n - 1, row + p); ++c) {
      v.x -= at(row, c) * out.ctrl[static_cast<std::size_t>(c)].x;
      v.y -= at(row, c) * out.ctrl[static_cast<std::size_t>(c)].y;
    }
    const double d = at(row, row);
    out.ctrl[static_cast<std::size_t>(row)] = {v.x / d, v.y / d};
  }
  return out;
}

std::vector<Vec2> flatten_bspline(const std::vector<Vec2>& ctrl, std::vector<double> weights,
                                  std::vector<double> knots, int degree, double sagitta,
                                  std::size_t max_points) {
  const int n = static_cast<int>(ctrl.size());
  const int p = std::clamp(std::min(degree, kMaxSplineDegree), 1, n - 1);
  const bool knots_ok =
      knots.size() == static_cast<std::size_t>(n + p + 1) &&
      std::is_sorted(knots.begin(), knots.end()) &&
      std::all_of(knots.begin(), knots.end(), [](double k) { return std::isfinite(k); });
  if (!knots_ok) {
    // A clamped uniform knot vector when the file's doesn't fit the control points.
    knots.assign(static_cast<std::size_t>(n + p + 1), 0.0);
    for (int i = 0; i <= n + p; ++i)
      knots[static_cast<std::size_t>(i)] = std::clamp(i - p, 0, n - p);
  }
  if (weights.size() != ctrl.size() ||
      std::any_of(weights.begin(), weights.end(), [](double v) { return !(v > 0); }))
    weights.assign(ctrl.size(), 1.0);
  const double t0 = knots[static_cast<std::size_t>(p)], t1 = knots[static_cast<std::size_t>(n)];
  if (!(t1 > t0)) return {};
  std::vector<double> breaks{t0};
  for (int i = p + 1; i < n; ++i)
    if (knots[static_cast<std::size_t>(i)] > breaks.back() &&
        knots[static_cast<std::size_t>(i)] < t1)
      breaks.push_back(knots[static_cast<std::size_t>(i)]);
  breaks.push_back(t1);
  // Each knot span in halves, so that S-bends within one span are seen.
  std::vector<double> seeds;
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    seeds.push_back(breaks[i]);
    seeds.push_back(0.5 * (breaks[i] + breaks[i + 1]));
  }
  seeds.push_back(t1);
  const auto curve = [&](double t) { return de_boor(ctrl, weights, knots, p, t); };
  return flatten_curve(curve, seeds, sagitta, max_points);
}

std::vector<Vec2> flatten_fit_points(const std::vector<Vec2>& fit, double sagitta,
                                     std::size_t max_points) {
  if (fit.size() < 3) return fit;
  const Interpolated curve = interpolate_fit_points(fit);
  if (curve.ctrl.size() < 2) return {};
  return flatten_bspline(curve.ctrl, {}, curve.knots, curve.degree, sagitta, max_points);
}

}  // namespace

std::vector<DxfPoint> arc_points(double cx, double cy, double r, double start, double end,
                                 int steps) {
  if (!std::isfinite(start) || !std::isfinite(end))
    throw std::runtime_error("arc angle out of range");
  // Adding full turns one by one keeps the usual results exact; absurd angle pairs would
  // never finish that way, so they jump straight to the first end past the start.
  for (int turns = 0; end < start && turns < 1000; ++turns) end += 360.0;
  if (end < start) end += 360.0 * std::ceil((start - end) / 360.0);
  if (end < start) throw std::runtime_error("arc angle out of range");
  const double span = end - start;
  const double pieces = std::trunc(std::abs(span) / 10.0) + 1.0;
  const int n = std::max(4, static_cast<int>(std::min({96.0, pieces, static_cast<double>(steps)})));
  constexpr double kDegToRad = std::numbers::pi / 180.0;
  std::vector<DxfPoint> points;
  points.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const double a = (start + span * i / n) * kDegToRad;
    points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return points;
}

std::vector<Vec2> flatten_dxf_arc(Vec2 c, double r, double start_deg, double end_deg,
                                  double sagitta, std::size_t max_points) {
  const double start = start_deg * std::numbers::pi / 180.0;
  const double span = ccw_span(start_deg, end_deg, 360.0) * std::numbers::pi / 180.0;
  const auto curve = [&](double t) { return Vec2{c.x + r * std::cos(t), c.y + r * std::sin(t)}; };
  const int pieces = std::max(1, static_cast<int>(std::ceil(span / (std::numbers::pi / 2))));
  return flatten_curve(curve, even_breaks(start, start + span, pieces), sagitta, max_points);
}

// The minor axis is the plane's normal crossed with the major axis: seen from below (normal
// 0, 0, -1) the ellipse runs clockwise, and so does a part of it from t0 to t1.
std::vector<Vec2> flatten_dxf_ellipse(Vec2 c, Vec2 major, double ratio, double t0, double t1,
                                      double sagitta, std::size_t max_points, bool from_below) {
  const double turn = from_below ? -1.0 : 1.0;
  const Vec2 minor{-major.y * ratio * turn, major.x * ratio * turn};
  double span = ccw_span(t0, t1, 2 * std::numbers::pi);
  if (span == 0) span = 2 * std::numbers::pi;
  const auto curve = [&](double t) {
    const double ct = std::cos(t), st = std::sin(t);
    return Vec2{c.x + ct * major.x + st * minor.x, c.y + ct * major.y + st * minor.y};
  };
  const int pieces = std::max(1, static_cast<int>(std::ceil(span / (std::numbers::pi / 2))));
  return flatten_curve(curve, even_breaks(t0, t0 + span, pieces), sagitta, max_points);
}

std::vector<Vec2> flatten_dxf_spline(const std::vector<Vec2>& ctrl,
                                     const std::vector<double>& weights,
                                     const std::vector<double>& knots, int degree,
                                     const std::vector<Vec2>& fit_points, double sagitta,
                                     std::size_t max_points) {
  if (ctrl.size() < 2) return flatten_fit_points(fit_points, sagitta, max_points);
  return flatten_bspline(ctrl, weights, knots, degree, sagitta, max_points);
}

}  // namespace quorlin::backend
