// Path data read by SVG's grammar (flags are single digits, numbers may touch) and flattened
// after transforming: Bézier curves stay Bézier curves under an affine map, so control points
// are transformed first and the chord count comes from Wang's bound on the result.
#include "backend/svg/svg_path_geometry.h"

#include "common/ascii_case.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace quorlin::backend {

namespace {

using Point = std::pair<double, double>;

// No single curve is cut into more pieces than this; the budget bounds the total.
constexpr double kMaxPiecesPerCurve = 65536;

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ',';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class PathReader {
 public:
  explicit PathReader(std::string_view d) : d_(d) {}

  void skip() {
    while (i_ < d_.size() && is_separator(d_[i_])) ++i_;
  }
  bool at_end() {
    skip();
    return i_ >= d_.size();
  }
  // The next command letter, consumed, or 0 when a number (or junk) comes next.
  char command() {
    skip();
    if (i_ >= d_.size()) return 0;
    const char c = d_[i_];
    if (std::string_view("MmLlHhVvCcSsQqTtAaZz").find(c) == std::string_view::npos) return 0;
    ++i_;
    return c;
  }
  bool next_is_number() {
    skip();
    return i_ < d_.size() && (is_digit(d_[i_]) || d_[i_] == '.' || d_[i_] == '-' || d_[i_] == '+');
  }
  bool number(double& out) {
    skip();
    std::size_t k = i_;
    if (k < d_.size() && (d_[k] == '+' || d_[k] == '-')) ++k;
    const std::size_t digits_start = k;
    while (k < d_.size() && is_digit(d_[k])) ++k;
    bool any = k > digits_start;
    if (k < d_.size() && d_[k] == '.') {
      ++k;
      const std::size_t frac = k;
      while (k < d_.size() && is_digit(d_[k])) ++k;
      any = any || k > frac;
    }
    if (!any) return false;
    if (k < d_.size() && (d_[k] == 'e' || d_[k] == 'E')) {
      std::size_t e = k + 1;
      if (e < d_.size() && (d_[e] == '+' || d_[e] == '-')) ++e;
      const std::size_t exp_digits = e;
      while (e < d_.size() && is_digit(d_[e])) ++e;
      if (e > exp_digits) k = e;
    }
    std::size_t from = i_;
    if (d_[from] == '+') ++from;
    const auto [end, ec] = std::from_chars(d_.data() + from, d_.data() + k, out,
                                           std::chars_format::general);
    if (ec != std::errc() || end != d_.data() + k || !std::isfinite(out)) return false;
    i_ = k;
    return true;
  }
  bool flag(bool& out) {
    skip();
    if (i_ >= d_.size() || (d_[i_] != '0' && d_[i_] != '1')) return false;
    out = d_[i_++] == '1';
    return true;
  }

 private:
  std::string_view d_;
  std::size_t i_ = 0;
};

double length(Point v) { return std::hypot(v.first, v.second); }

Point second_difference(Point a, Point b, Point c) {
  return {a.first - 2 * b.first + c.first, a.second - 2 * b.second + c.second};
}

// Collects the transformed points of one path.
class OutlineBuilder {
 public:
  OutlineBuilder(const Affine& m, double tolerance, SvgImportBudget& budget)
      : m_(m), tolerance_(tolerance), budget_(budget) {}

  void move(Point p) {
    finish();
    current_.points.clear();
    current_.closed = false;
    add(apply_affine(m_, p));
  }
  void line(Point p) { add(apply_affine(m_, p)); }
  void cubic(Point p1, Point p2, Point p3) {
    const Point q0 = last_, q1 = apply_affine(m_, p1), q2 = apply_affine(m_, p2), q3 = apply_affine(m_, p3);
    const double spread = std::max(length(second_difference(q0, q1, q2)),
                                   length(second_difference(q1, q2, q3)));
    const int pieces = piece_count(0.75 * spread);
    budget_.take_points(pieces);
    for (int k = 1; k < pieces; ++k) {
      const double t = static_cast<double>(k) / pieces, mt = 1 - t;
      const double a = mt * mt * mt, b = 3 * mt * mt * t, c = 3 * mt * t * t, d = t * t * t;
      add({a * q0.first + b * q1.first + c * q2.first + d * q3.first,
           a * q0.second + b * q1.second + c * q2.second + d * q3.second}, false);
    }
    add(q3, false);
  }
  void quad(Point p1, Point p2) {
    const Point q0 = last_, q1 = apply_affine(m_, p1), q2 = apply_affine(m_, p2);
    const int pieces = piece_count(0.25 * length(second_difference(q0, q1, q2)));
    budget_.take_points(pieces);
    for (int k = 1; k < pieces; ++k) {
      const double t = static_cast<double>(k) / pieces, mt = 1 - t;
      const double a = mt * mt, b = 2 * mt * t, c = t * t;
      add({a * q0.first + b * q1.first + c * q2.first,
           a * q0.second + b * q1.second + c * q2.second}, false);
    }
    add(q2, false);
  }
  void close() {
    if (current_.points.empty()) return;
    add(current_.points.front());
    current_.closed = true;
    finish();
    // Drawing after Z without a move continues from the subpath's start.
    current_.points = {last_};
  }
  std::vector<SvgOutline> result() {
    finish();
    return std::move(done_);
  }

 private:
  // Wang's bound: n pieces keep every chord within tolerance when n² ≥ factor·spread / tol.
  int piece_count(double scaled_spread) const {
    const double n = std::ceil(std::sqrt(scaled_spread / tolerance_));
    if (!(n >= 1)) return 1;
    return static_cast<int>(std::min(n, kMaxPiecesPerCurve));
  }
  void add(Point p, bool charge = true) {
    last_ = p;
    if (!current_.points.empty() && current_.points.back() == p) return;
    if (charge) budget_.take_points(1);
    current_.points.push_back(p);
  }
  void finish() {
    if (current_.points.size() >= 2) done_.push_back(current_);
    current_.points.clear();
    current_.closed = false;
  }

  Affine m_;
  double tolerance_;
  SvgImportBudget& budget_;
  SvgOutline current_;
  Point last_{0, 0};
  std::vector<SvgOutline> done_;
};

}  // namespace

std::vector<Point> svg_arc_to_cubics(Point from, double rx, double ry, double angle_deg,
                                     bool large_arc, bool sweep, Point to) {
  std::vector<Point> out;
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (from == to || rx == 0 || ry == 0) return out;
  const double phi = angle_deg * std::numbers::pi / 180.0;
  const double cs = std::cos(phi), sn = std::sin(phi);
  // Endpoint to centre form (the SVG implementation notes' conversion).
  const double dx = (from.first - to.first) / 2, dy = (from.second - to.second) / 2;
  const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  if (large_arc == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  const double cx = cs * cx1 - sn * cy1 + (from.first + to.first) / 2;
  const double cy = sn * cx1 + cs * cy1 + (from.second + to.second) / 2;
  const auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) return out;

  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 4) - 1e-9)));
  const double step = delta / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  const auto on_ellipse = [&](double t) {
    return Point{cx + rx * std::cos(t) * cs - ry * std::sin(t) * sn,
                 cy + rx * std::cos(t) * sn + ry * std::sin(t) * cs};
  };
  const auto derivative = [&](double t) {
    return Point{-rx * std::sin(t) * cs - ry * std::cos(t) * sn,
                 -rx * std::sin(t) * sn + ry * std::cos(t) * cs};
  };
  for (int i = 0; i < pieces; ++i) {
    const double t0 = theta1 + i * step, t1 = t0 + step;
    const Point p0 = i == 0 ? from : on_ellipse(t0);
    const Point p3 = i + 1 == pieces ? to : on_ellipse(t1);
    const Point d0 = derivative(t0), d1 = derivative(t1);
    out.push_back({p0.first + k * d0.first, p0.second + k * d0.second});
    out.push_back({p3.first - k * d1.first, p3.second - k * d1.second});
    out.push_back(p3);
  }
  return out;
}

std::vector<SvgOutline> flatten_svg_path(std::string_view d, const Affine& to_output,
                                         double tolerance, SvgImportBudget& budget) {
  PathReader reader(d);
  OutlineBuilder builder(to_output, tolerance, budget);
  Point current{0, 0}, start{0, 0};
  Point last_cubic{0, 0}, last_quad{0, 0};
  char previous = 0;
  char command = 0;
  bool started = false;
  while (!reader.at_end()) {
    if (const char c = reader.command()) {
      command = c;
    } else if (command == 0 || command == 'Z' || command == 'z' || !reader.next_is_number()) {
      break;  // data must start with a move, and Z takes no numbers
    }
    const bool rel = command >= 'a' && command <= 'z';
    const char upper = common::ascii_upper(command);
    if (!started && upper != 'M') break;
    const double ox = rel ? current.first : 0, oy = rel ? current.second : 0;
    double v[7];
    const auto read = [&](int n) {
      for (int k = 0; k < n; ++k)
        if (!reader.number(v[k])) return false;
      return true;
    };
    Point next_cubic = current, next_quad = current;
    switch (upper) {
      case 'M':
        if (!read(2)) return builder.result();
        current = start = {v[0] + ox, v[1] + oy};
        builder.move(current);
        started = true;
        command = rel ? 'l' : 'L';
        break;
      case 'L':
        if (!read(2)) return builder.result();
        current = {v[0] + ox, v[1] + oy};
        builder.line(current);
        break;
      case 'H':
        if (!read(1)) return builder.result();
        current = {v[0] + ox, current.second};
        builder.line(current);
        break;
      case 'V':
        if (!read(1)) return builder.result();
        current = {current.first, v[0] + oy};
        builder.line(current);
        break;
      case 'C':
      case 'S': {
        Point p1 = current;
        if (upper == 'C') {
          if (!read(6)) return builder.result();
          p1 = {v[0] + ox, v[1] + oy};
        } else {
          if (!read(4)) return builder.result();
          if (previous == 'C' || previous == 'S')
            p1 = {2 * current.first - last_cubic.first, 2 * current.second - last_cubic.second};
          v[4] = v[2], v[5] = v[3], v[2] = v[0], v[3] = v[1];
        }
        const Point p2{v[2] + ox, v[3] + oy}, p3{v[4] + ox, v[5] + oy};
        builder.cubic(p1, p2, p3);
        next_cubic = p2;
        current = p3;
        break;
      }
      case 'Q':
      case 'T': {
        Point p1 = current, p2;
        if (upper == 'Q') {
          if (!read(4)) return builder.result();
          p1 = {v[0] + ox, v[1] + oy};
          p2 = {v[2] + ox, v[3] + oy};
        } else {
          if (!read(2)) return builder.result();
          if (previous == 'Q' || previous == 'T')
            p1 = {2 * current.first - last_quad.first, 2 * current.second - last_quad.second};
          p2 = {v[0] + ox, v[1] + oy};
        }
        builder.quad(p1, p2);
        next_quad = p1;
        current = p2;
        break;
      }
      case 'A': {
        bool large = false, sweep = false;
        if (!reader.number(v[0]) || !reader.number(v[1]) || !reader.number(v[2]) ||
            !reader.flag(large) || !reader.flag(sweep) || !reader.number(v[5]) ||
            !reader.number(v[6]))
          return builder.result();
        const Point to{v[5] + ox, v[6] + oy};
        const std::vector<Point> controls =
            svg_arc_to_cubics(current, v[0], v[1], v[2], large, sweep, to);
        if (controls.empty()) builder.line(to);
        for (std::size_t k = 0; k + 2 < controls.size(); k += 3)
          builder.cubic(controls[k], controls[k + 1], controls[k + 2]);
        current = to;
        break;
      }
      case 'Z':
        builder.close();
        current = start;
        break;
      default:
        return builder.result();
    }
    last_cubic = next_cubic;
    last_quad = next_quad;
    previous = upper;
  }
  return builder.result();
}

}  // namespace quorlin::backend
