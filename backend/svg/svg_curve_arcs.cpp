// Biarc fitting of smooth curves: a piece from p0 (tangent t0) to p1 (tangent t1) becomes one
// arc when the arc that leaves p0 along t0 also reaches p1 along t1, else a biarc; a piece whose
// arcs stray farther than the tolerance from the curve is halved, and the halves keep the
// curve's tangent at the cut, so no join turns.  A piece is halved only while both halves are
// twice the shortest chord long, so that their biarcs can keep every chord about that long.
#include "backend/svg/svg_curve_arcs.h"

#include "common/bulge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace quorlin::backend {

namespace {

using Point = CurvePoint;

constexpr double kPi = std::numbers::pi;
// Curve points checked against each candidate arc (the interior of the piece); odd, so that
// the middle one halves the piece.
constexpr int kSamples = 25;
// A single arc replaces a biarc when its end tangent is this close to the curve's (radians).
constexpr double kSingleArcAngle = 1e-3;
// Halvings of one curve stop here whatever the tolerance: 2^-30 of the curve.
constexpr int kMaxDepth = 30;
// The fit aims inside the tolerance: the check reads the curve at samples only.
constexpr double kAimShare = 0.7;

Point sub(Point a, Point b) { return {a.first - b.first, a.second - b.second}; }
Point add(Point a, Point b) { return {a.first + b.first, a.second + b.second}; }
Point mul(Point a, double s) { return {a.first * s, a.second * s}; }
double dot(Point a, Point b) { return a.first * b.first + a.second * b.second; }
double cross(Point a, Point b) { return a.first * b.second - a.second * b.first; }
double norm(Point a) { return std::hypot(a.first, a.second); }
Point unit(Point a) {
  const double n = norm(a);
  return n > 0 ? mul(a, 1 / n) : Point{0, 0};
}
common::Vec2 vec(Point p) { return {p.first, p.second}; }

double distance_to_segment(Point p, Point a, Point b) {
  const Point ab = sub(b, a);
  const double len2 = dot(ab, ab);
  const double t = len2 > 0 ? std::clamp(dot(sub(p, a), ab) / len2, 0.0, 1.0) : 0.0;
  return norm(sub(p, add(a, mul(ab, t))));
}

// Distance from p to the segment from a to b with the given bulge.
double distance_to_step(Point p, Point a, Point b, double bulge) {
  // Nearly straight arcs have centres too far away to subtract radii accurately; their
  // sagitta (bulge · chord / 2) is below a nanometre per millimetre of chord.
  if (std::abs(bulge) < 1e-6) return distance_to_segment(p, a, b);
  const auto arc = common::arc_of_bulge(vec(a), vec(b), bulge);
  if (!arc) return distance_to_segment(p, a, b);
  const double angle = std::atan2(p.second - arc->center.y, p.first - arc->center.x);
  double offset = arc->sweep_rad >= 0 ? angle - arc->start_rad : arc->start_rad - angle;
  offset = std::fmod(offset, 2 * kPi);
  if (offset < 0) offset += 2 * kPi;
  if (offset <= std::abs(arc->sweep_rad))
    return std::abs(std::hypot(p.first - arc->center.x, p.second - arc->center.y) - arc->radius);
  return std::min(norm(sub(p, a)), norm(sub(p, b)));
}

Point point_on_step(Point a, Point b, double bulge, double s) {
  const auto arc = common::arc_of_bulge(vec(a), vec(b), bulge);
  if (!arc) return add(a, mul(sub(b, a), s));
  const double t = arc->start_rad + s * arc->sweep_rad;
  return {arc->center.x + arc->radius * std::cos(t), arc->center.y + arc->radius * std::sin(t)};
}

// The arc from a leaving along unit tangent t that ends at b: its turn (radians, signed as a
// bulge) is twice the angle from t to the chord.
double turn_of_tangent_arc(Point a, Point t, Point b) {
  const Point v = sub(b, a);
  return 2 * std::atan2(cross(t, v), dot(t, v));
}

Point rotate(Point v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c * v.first - s * v.second, s * v.first + c * v.second};
}

double angle_between(Point u, Point v) { return std::abs(std::atan2(cross(u, v), dot(u, v))); }

struct Candidate {
  std::vector<ArcStep> steps;  // one or two
};

class Fitter {
 public:
  Fitter(const SmoothCurve& curve, double tolerance, double min_chord)
      : curve_(curve), aim_(tolerance * kAimShare), min_chord_(min_chord) {
    const Point a = curve.at(0), m = curve.at(0.5), b = curve.at(1);
    scale_ = norm(sub(m, a)) + norm(sub(b, m));
  }

  std::vector<ArcStep> run() {
    std::vector<ArcStep> out;
    struct Span {
      double u0, u1;
      int depth;
    };
    std::vector<Span> stack{{0, 1, 0}};
    while (!stack.empty()) {
      const Span span = stack.back();
      stack.pop_back();
      const Point p0 = curve_.at(span.u0), p1 = curve_.at(span.u1);
      const Point t0 = tangent(span.u0, true), t1 = tangent(span.u1, false);
      std::vector<Point> samples;
      for (int k = 1; k <= kSamples; ++k)
        samples.push_back(curve_.at(span.u0 + (span.u1 - span.u0) * k / (kSamples + 1)));

      std::optional<Candidate> fit = single_arc(p0, t0, p1, t1);
      if (!fit || error(p0, p1, samples, *fit) > aim_) {
        fit = biarc(p0, t0, p1, t1);
        // Halves at least twice min_chord long each hold a biarc of chords about min_chord or
        // more (a biarc with a shorter chord is refused, and its piece halved).
        double first_half = 0, second_half = 0;
        for (int k = 0; k <= kSamples; ++k) {
          const Point a = k == 0 ? p0 : samples[k - 1], b = k == kSamples ? p1 : samples[k];
          (k < (kSamples + 1) / 2 ? first_half : second_half) += norm(sub(b, a));
        }
        const bool splittable =
            first_half >= 2 * min_chord_ && second_half >= 2 * min_chord_ && span.depth < kMaxDepth;
        if (!fit || error(p0, p1, samples, *fit) > aim_) {
          if (splittable) {
            const double mid = (span.u0 + span.u1) / 2;
            stack.push_back({mid, span.u1, span.depth + 1});
            stack.push_back({span.u0, mid, span.depth + 1});
            continue;
          }
          // Too short to halve: the better of the chord and the biarc of equal legs, whose
          // chords may then be shorter than min_chord.
          const Candidate chord{{{p1, 0}}};
          fit = biarc_of_ratio(p0, t0, p1, t1, 1);
          if (!fit || error(p0, p1, samples, chord) <= error(p0, p1, samples, *fit)) fit = chord;
        }
      }
      for (const ArcStep& step : fit->steps) out.push_back(step);
    }
    return out;
  }

 private:
  // The curve's direction at u, leaving (forward) or arriving; where the derivative vanishes (a
  // control point on its end point), the direction of the curve just beside u.
  Point tangent(double u, bool forward) const {
    const Point d = curve_.derivative(u);
    if (norm(d) > 1e-12 * scale_ && std::isfinite(norm(d))) return unit(d);
    const double h = 1e-6;
    return forward ? unit(sub(curve_.at(std::min(1.0, u + h)), curve_.at(u)))
                   : unit(sub(curve_.at(u), curve_.at(std::max(0.0, u - h))));
  }

  std::optional<Candidate> single_arc(Point p0, Point t0, Point p1, Point t1) const {
    const double turn = turn_of_tangent_arc(p0, t0, p1);
    if (!(std::abs(turn) <= kPi)) return std::nullopt;
    if (!(angle_between(rotate(t0, turn), t1) <= kSingleArcAngle)) return std::nullopt;
    return Candidate{{{p1, common::bulge_of_sweep(turn)}}};
  }

  // The biarc of equal tangent legs, when both its chords keep min_chord.
  std::optional<Candidate> biarc(Point p0, Point t0, Point p1, Point t1) const {
    std::optional<Candidate> equal = biarc_of_ratio(p0, t0, p1, t1, 1);
    if (equal && (norm(sub(equal->steps[0].to, p0)) < min_chord_ ||
                  norm(sub(p1, equal->steps[0].to)) < min_chord_))
      return std::nullopt;
    return equal;
  }

  // The biarc whose tangent legs are d1 = ratio·d2: q0 = p0 + d1 t0 and q1 = p1 - d2 t1 lie
  // d1 + d2 apart, and the arcs meet d1 along from q0 to q1 with the direction from q0 to q1.
  static std::optional<Candidate> biarc_of_ratio(Point p0, Point t0, Point p1, Point t1,
                                                 double ratio) {
    const Point v = sub(p1, p0);
    const Point w = add(mul(t0, ratio), t1);
    const double vw = dot(v, w), vv = dot(v, v);
    // a d2² - 2 (v·w) d2 + v·v = 0 from |v - d2 w| = (ratio + 1) d2.
    const double a = 2 * ratio * (dot(t0, t1) - 1);
    double d2;
    if (std::abs(a) < 1e-12 * ratio) {
      if (!(vw > 0)) return std::nullopt;
      d2 = vv / (2 * vw);
    } else {
      d2 = (vw - std::sqrt(vw * vw - a * vv)) / a;
    }
    const double d1 = ratio * d2;
    if (!(d2 > 0) || !std::isfinite(d1)) return std::nullopt;
    const Point q0 = add(p0, mul(t0, d1)), q1 = sub(p1, mul(t1, d2));
    const Point tm = unit(sub(q1, q0));
    if (tm == Point{0, 0}) return std::nullopt;
    const Point join = add(q0, mul(tm, d1));
    const double turn0 = turn_of_tangent_arc(p0, t0, join);
    const double turn1 = turn_of_tangent_arc(join, tm, p1);
    if (!(std::abs(turn0) <= kPi) || !(std::abs(turn1) <= kPi)) return std::nullopt;
    return Candidate{{{join, common::bulge_of_sweep(turn0)}, {p1, common::bulge_of_sweep(turn1)}}};
  }

  // Both ways: the curve's samples to the arcs and points of the arcs to the sampled curve.
  static double error(Point p0, Point p1, const std::vector<Point>& samples, const Candidate& c) {
    double worst = 0;
    for (const Point& p : samples) {
      double nearest = std::numeric_limits<double>::infinity();
      Point from = p0;
      for (const ArcStep& step : c.steps) {
        nearest = std::min(nearest, distance_to_step(p, from, step.to, step.bulge));
        from = step.to;
      }
      worst = std::max(worst, nearest);
    }
    Point from = p0;
    for (const ArcStep& step : c.steps) {
      for (const double s : {0.25, 0.5, 0.75}) {
        const Point q = point_on_step(from, step.to, step.bulge, s);
        double nearest = std::numeric_limits<double>::infinity();
        Point a = p0;
        for (const Point& b : samples) {
          nearest = std::min(nearest, distance_to_segment(q, a, b));
          a = b;
        }
        nearest = std::min(nearest, distance_to_segment(q, a, p1));
        worst = std::max(worst, nearest);
      }
      from = step.to;
    }
    return worst;
  }

  const SmoothCurve& curve_;
  double aim_, min_chord_, scale_ = 0;
};

}  // namespace

CurvePoint CubicCurve::at(double u) const {
  const double mt = 1 - u;
  const double a = mt * mt * mt, b = 3 * mt * mt * u, c = 3 * mt * u * u, d = u * u * u;
  return {a * p_[0].first + b * p_[1].first + c * p_[2].first + d * p_[3].first,
          a * p_[0].second + b * p_[1].second + c * p_[2].second + d * p_[3].second};
}

CurvePoint CubicCurve::derivative(double u) const {
  const double mt = 1 - u;
  const Point d0 = sub(p_[1], p_[0]), d1 = sub(p_[2], p_[1]), d2 = sub(p_[3], p_[2]);
  return mul(add(add(mul(d0, mt * mt), mul(d1, 2 * mt * u)), mul(d2, u * u)), 3);
}

bool CubicCurve::is_straight() const {
  const Point v = sub(p_[3], p_[0]);
  const double len2 = dot(v, v);
  if (!(len2 > 0)) return false;
  for (const Point& q : {p_[1], p_[2]}) {
    const Point w = sub(q, p_[0]);
    // Off the line, or before the start or past the end (the curve would turn back).
    if (std::abs(cross(v, w)) > 1e-12 * len2) return false;
    const double along = dot(v, w) / len2;
    if (along < 0 || along > 1) return false;
  }
  return true;
}

EllipseArcCurve::EllipseArcCurve(const Affine& m, CurvePoint centre, double rx, double ry,
                                 double phi, double start, double sweep)
    : m_(m),
      centre_(centre),
      rx_(rx),
      ry_(ry),
      cos_phi_(std::cos(phi)),
      sin_phi_(std::sin(phi)),
      start_(start),
      sweep_(sweep) {}

CurvePoint EllipseArcCurve::at(double u) const {
  const double t = start_ + sweep_ * u;
  const double x = centre_.first + rx_ * std::cos(t) * cos_phi_ - ry_ * std::sin(t) * sin_phi_;
  const double y = centre_.second + rx_ * std::cos(t) * sin_phi_ + ry_ * std::sin(t) * cos_phi_;
  return {m_.a * x + m_.c * y + m_.e, m_.b * x + m_.d * y + m_.f};
}

CurvePoint EllipseArcCurve::derivative(double u) const {
  const double t = start_ + sweep_ * u;
  const double x = (-rx_ * std::sin(t) * cos_phi_ - ry_ * std::cos(t) * sin_phi_) * sweep_;
  const double y = (-rx_ * std::sin(t) * sin_phi_ + ry_ * std::cos(t) * cos_phi_) * sweep_;
  return {m_.a * x + m_.c * y, m_.b * x + m_.d * y};
}

std::vector<ArcStep> fit_curve_arcs(const SmoothCurve& curve, double tolerance, double min_chord) {
  return Fitter(curve, tolerance, min_chord).run();
}

}  // namespace quorlin::backend
