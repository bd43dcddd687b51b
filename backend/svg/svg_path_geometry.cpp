// Path data (read by SVG's grammar: flags are single digits, numbers may touch) flattened
// after transforming: Bézier curves stay Bézier curves under an affine map, so control points
// are transformed first and the chord count comes from Wang's bound on the result.  With arcs
// kept, a circular arc's image is tested for being a circle and written as bulges, and the other
// curves go to the biarc fit of svg_curve_arcs.
#include "backend/svg/svg_path_geometry.h"

#include "backend/svg/svg_curve_arcs.h"
#include "common/bulge.h"
#include "common/svg_path_data.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorlin::backend {

namespace {

using Point = std::pair<double, double>;

// No single curve is cut into more pieces than this; the budget bounds the total.
constexpr double kMaxPiecesPerCurve = 65536;

double length(Point v) { return std::hypot(v.first, v.second); }

// Zero when b lies midway between a and c, and larger the more the three points depart from even
// spacing on a line. piece_count takes it as the measure of bending.
Point second_difference(Point a, Point b, Point c) {
  return {a.first - 2 * b.first + c.first, a.second - 2 * b.second + c.second};
}

// Collects the transformed points of one path.
class OutlineBuilder {
 public:
  // The matrix is copied but the budget is held by reference: it must outlive the builder, and its
  // counts run on from path to path.
  OutlineBuilder(const Affine& m, double tolerance, SvgImportBudget& budget)
      : m_(m), tolerance_(tolerance), budget_(budget) {}
  // Keeps arcs as bulges and fits the other curves with arcs.
  void keep_arcs(double min_chord) {
    // Has to be called before the first drawing call, because add records bulges only while arcs_
    // is set and an outline's points and bulges must stay in step.
    arcs_ = true;
    min_chord_ = min_chord;
  }
  bool keeps_arcs() const { return arcs_; }

  void move(Point p) {
    // Stores the subpath before this one as an open outline. If it holds a single point, as after
    // two moves in a row, it disappears.
    finish();
    current_.points.clear();
    current_.closed = false;
    add(apply_affine(m_, p));
  }
  void line(Point p) { add(apply_affine(m_, p)); }
  void cubic(Point p1, Point p2, Point p3) {
    if (arcs_) {
      // last_ is already in output coordinates, so the three given points are transformed and
      // last_ is not.
      fit(CubicCurve(last_, apply_affine(m_, p1), apply_affine(m_, p2), apply_affine(m_, p3)));
      return;
    }
    const Point q0 = last_, q1 = apply_affine(m_, p1), q2 = apply_affine(m_, p2),
                q3 = apply_affine(m_, p3);
    const double spread =
        std::max(length(second_difference(q0, q1, q2)), length(second_difference(q1, q2, q3)));
    // For a cubic Wang's factor is 3·2/8 = 0.75. With a spread of 1.2 and a tolerance of 0.01, the
    // square root of 0.9/0.01 is about 9.5, which makes 10 pieces.
    const int pieces = piece_count(0.75 * spread);
    // The whole curve is paid for before its first sample is made, which is why the add calls
    // below pass false.
    budget_.take_points(pieces);
    for (int k = 1; k < pieces; ++k) {
      const double t = static_cast<double>(k) / pieces, mt = 1 - t;
      const double a = mt * mt * mt, b = 3 * mt * mt * t, c = 3 * mt * t * t, d = t * t * t;
      add({a * q0.first + b * q1.first + c * q2.first + d * q3.first,
           a * q0.second + b * q1.second + c * q2.second + d * q3.second},
          false);
    }
    // The end is added as transformed, not computed from the weights, so that the next segment
    // starts exactly on it.
    add(q3, false);
  }
  void quad(Point p1, Point p2) {
    if (arcs_) {
      // The cubic that is this quadratic: control points two thirds of the way to p1.
      const Point q0 = last_, q1 = apply_affine(m_, p1), q2 = apply_affine(m_, p2);
      // With q0 = (0,0), q1 = (3,3) and q2 = (6,0) the inner control points are (2,2) and (4,2).
      fit(CubicCurve(
          q0,
          {q0.first + 2 * (q1.first - q0.first) / 3, q0.second + 2 * (q1.second - q0.second) / 3},
          {q2.first + 2 * (q1.first - q2.first) / 3, q2.second + 2 * (q1.second - q2.second) / 3},
          q2));
      return;
    }
    const Point q0 = last_, q1 = apply_affine(m_, p1), q2 = apply_affine(m_, p2);
    // For a quadratic the factor is 2·1/8 = 0.25. Points (0,0), (1,1), (2,0) have a spread of 2;
    // at a tolerance of 0.01 the square root of 50 rounds up to 8 pieces.
    const int pieces = piece_count(0.25 * length(second_difference(q0, q1, q2)));
    budget_.take_points(pieces);
    for (int k = 1; k < pieces; ++k) {
      const double t = static_cast<double>(k) / pieces, mt = 1 - t;
      const double a = mt * mt, b = 2 * mt * t, c = t * t;
      add({a * q0.first + b * q1.first + c * q2.first,
           a * q0.second + b * q1.second + c * q2.second},
          false);
    }
    add(q2, false);
  }
  // An arc in user units (arcs kept): bulges when its image is a circle, else fitted arcs.
  void arc(const SvgArcCentre& arc, Point to) {
    // Taken from the path's own end point rather than from the angles, so rounding opens no gap
    // before the next segment.
    const Point end = apply_affine(m_, to);
    const double cs = std::cos(arc.phi), sn = std::sin(arc.phi);
    // The images of the ellipse's two semi-axes; a circle when they are perpendicular and
    // equally long.
    const Point u{(m_.a * cs + m_.c * sn) * arc.rx, (m_.b * cs + m_.d * sn) * arc.rx};
    const Point v{(-m_.a * sn + m_.c * cs) * arc.ry, (-m_.b * sn + m_.d * cs) * arc.ry};
    const double uu = u.first * u.first + u.second * u.second;
    const double vv = v.first * v.first + v.second * v.second;
    const double uv = u.first * v.first + u.second * v.second;
    // Relative to the size of the image, so tiny and huge arcs are judged alike. A unit circle
    // scaled by 2 in x alone has uu = 4 and vv = 1 and is fitted; an ellipse with radii 1 and 2
    // becomes a circle under the same scaling.
    const double eps = 1e-9 * (uu + vv);
    if (std::abs(uu - vv) <= eps && std::abs(uv) <= eps) {
      // A mirrored image turns the other way.
      const double det = u.first * v.second - u.second * v.first;
      const double sweep = det > 0 ? arc.sweep : -arc.sweep;
      // A bulge is the tangent of a quarter of the sweep and grows without bound towards a full
      // turn. Beyond half a turn the arc is therefore split: 270° becomes two arcs of 135°, each
      // with a bulge of about 0.67.
      if (std::abs(sweep) > std::numbers::pi) {
        // Uses the unmirrored arc.sweep, since the midpoint is found in user units and transformed
        // afterwards.
        const double t = arc.start + arc.sweep / 2;
        const Point mid = apply_affine(
            m_, {arc.centre.first + arc.rx * std::cos(t) * cs - arc.ry * std::sin(t) * sn,
                 arc.centre.second + arc.rx * std::cos(t) * sn + arc.ry * std::sin(t) * cs});
        add(mid, true, common::bulge_of_sweep(sweep / 2));
        add(end, true, common::bulge_of_sweep(sweep / 2));
      } else {
        add(end, true, common::bulge_of_sweep(sweep));
      }
      return;
    }
    fit(EllipseArcCurve(m_, arc.centre, arc.rx, arc.ry, arc.phi, arc.start, arc.sweep), end);
  }
  void close() {
    if (current_.points.empty()) return;
    // Adds nothing when drawing already returned to the start. Either way a closed outline ends on
    // a repeat of its first point.
    add(current_.points.front());
    current_.closed = true;
    // closed must be set before this call, which copies the outline and resets it. last_ survives
    // the reset and still equals the subpath's start.
    finish();
    // Drawing after Z without a move continues from the subpath's start.
    current_.points = {last_};
  }
  // Stores the last open subpath, then moves the list out, so this is called once, after the
  // drawing.
  std::vector<SvgOutline> result() {
    finish();
    return std::move(done_);
  }

 private:
  // Wang's bound: n pieces keep every chord within tolerance when n² ≥ factor·spread / tol.
  int piece_count(double scaled_spread) const {
    const double n = std::ceil(std::sqrt(scaled_spread / tolerance_));
    // Written as a negation so that NaN also gives one piece, as does a spread of zero. An
    // infinite n is capped in the next step, before the conversion to int.
    if (!(n >= 1)) return 1;
    return static_cast<int>(std::min(n, kMaxPiecesPerCurve));
  }
  void add(Point p, bool charge = true, double bulge = 0) {
    // Set even when the point is dropped as an exact repeat, so it is always the place where the
    // next segment starts.
    last_ = p;
    if (!current_.points.empty() && current_.points.back() == p) return;
    if (charge) budget_.take_points(1);
    // A bulge belongs to the segment that ends on the new point. The first point has none, so n
    // points go with n - 1 bulges.
    if (arcs_ && !current_.points.empty()) current_.bulges.push_back(bulge);
    current_.points.push_back(p);
  }
  // The curve from the current point as fitted arcs ending exactly on end (default: its end).
  void fit(const CubicCurve& curve) {
    // A straight cubic becomes one plain segment without a call to the arc fit.
    if (curve.is_straight()) {
      add(curve.at(1));
      return;
    }
    fit(curve, curve.at(1));
  }
  void fit(const SmoothCurve& curve, Point end) {
    std::vector<ArcStep> steps = fit_curve_arcs(curve, tolerance_, min_chord_);
    // No fitted steps means one straight segment. The last step is then moved onto the exact end
    // and keeps its bulge.
    if (steps.empty()) steps.push_back({end, 0});
    steps.back().to = end;
    // Paid for after the fit, since the number of arcs isn't known earlier.
    budget_.take_points(static_cast<long long>(steps.size()));
    for (const ArcStep& step : steps) add(step.to, false, step.bulge);
  }
  void finish() {
    // Outlines of fewer than two points, such as a lone move or a line of no length, are dropped
    // here.
    if (current_.points.size() >= 2) done_.push_back(current_);
    current_.points.clear();
    current_.bulges.clear();
    current_.closed = false;
  }

  Affine m_;
  double tolerance_;
  SvgImportBudget& budget_;
  SvgOutline current_;
  // In output coordinates, unlike the points passed to the drawing methods.
  Point last_{0, 0};
  std::vector<SvgOutline> done_;
  bool arcs_ = false;
  double min_chord_ = 0;
};

}  // namespace

std::optional<SvgArcCentre> svg_arc_centre(Point from, double rx, double ry, double angle_deg,
                                           bool large_arc, bool sweep, Point to) {
  rx = std::abs(rx);
  ry = std::abs(ry);
  // An empty result tells the callers in this file to draw a straight line to the end point.
  if (from == to || rx == 0 || ry == 0) return std::nullopt;
  const double phi = angle_deg * std::numbers::pi / 180.0;
  const double cs = std::cos(phi), sn = std::sin(phi);
  // Endpoint to centre form (the SVG implementation notes' conversion).
  const double dx = (from.first - to.first) / 2, dy = (from.second - to.second) / 2;
  // Half the chord, turned into the ellipse's own axes, with the chord's midpoint as origin.
  const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // Radii too short to span the chord grow by a common factor until they just reach. From (0,0) to
  // (10,0) with radii of 2, lambda is 25/4 = 6.25, the factor is 2.5 and both radii become 5.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After such scaling num should be zero, but rounding can put it slightly below; max keeps the
  // square root real.
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two centres lie on opposite sides of the chord; the flags choose between them through this
  // sign.
  if (large_arc == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  const double cx = cs * cx1 - sn * cy1 + (from.first + to.first) / 2;
  const double cy = sn * cx1 + cs * cy1 + (from.second + to.second) / 2;
  const auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  // atan2 yields the turn between -π and π, so a full turn is added or taken off when its sign
  // disagrees with the flag: +90° with sweep unset becomes -270°.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  // Coordinates or radii so large that the arithmetic overflows end as no arc, too.
  if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) return std::nullopt;
  return SvgArcCentre{{cx, cy}, rx, ry, phi, theta1, delta};
}

std::vector<Point> svg_arc_to_cubics(Point from, double rx, double ry, double angle_deg,
                                     bool large_arc, bool sweep, Point to) {
  std::vector<Point> out;
  const std::optional<SvgArcCentre> arc =
      svg_arc_centre(from, rx, ry, angle_deg, large_arc, sweep, to);
  if (!arc) return out;
  rx = arc->rx;
  ry = arc->ry;
  const double cx = arc->centre.first, cy = arc->centre.second;
  const double cs = std::cos(arc->phi), sn = std::sin(arc->phi);
  const double theta1 = arc->start, delta = arc->sweep;
  // Pieces span at most 45°, so half a turn takes 4. The small subtraction keeps rounding from
  // turning that into 5.
  const int pieces =
      std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 4) - 1e-9)));
  const double step = delta / pieces;
  // Handle length as a share of the derivative, about 0.265 for 45°. It takes the sign of step, so
  // handles point along the drawing direction in clockwise and anticlockwise arcs alike.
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
    // The outer ends are the given points themselves, so the cubics meet the neighbouring segments
    // without a rounding gap.
    const Point p0 = i == 0 ? from : on_ellipse(t0);
    const Point p3 = i + 1 == pieces ? to : on_ellipse(t1);
    const Point d0 = derivative(t0), d1 = derivative(t1);
    out.push_back({p0.first + k * d0.first, p0.second + k * d0.second});
    out.push_back({p3.first - k * d1.first, p3.second - k * d1.second});
    out.push_back(p3);
  }
  return out;
}

namespace {

std::vector<SvgOutline> read_path(std::string_view d, OutlineBuilder& builder) {
  // SVG's own grammar and error rule: reading stops at the first error, keeping what came before.
  common::PathDataReader reader(d);
  const auto point = [](common::Vec2 p) { return Point{p.x, p.y}; };
  common::PathSegment segment;
  while (reader.next(segment)) {
    switch (segment.kind) {
      case common::PathSegmentKind::move:
        builder.move(point(segment.to));
        break;
      case common::PathSegmentKind::line:
        builder.line(point(segment.to));
        break;
      case common::PathSegmentKind::cubic:
        builder.cubic(point(segment.control1), point(segment.control2), point(segment.to));
        break;
      case common::PathSegmentKind::quadratic:
        builder.quad(point(segment.control1), point(segment.to));
        break;
      case common::PathSegmentKind::arc: {
        if (builder.keeps_arcs()) {
          // The arc is worked out in user units from the untransformed segment; the builder
          // applies the matrix.
          const std::optional<SvgArcCentre> arc = svg_arc_centre(
              point(segment.from), segment.radius_x, segment.radius_y, segment.rotation_deg,
              segment.large_arc, segment.sweep, point(segment.to));
          if (arc)
            builder.arc(*arc, point(segment.to));
          else
            builder.line(point(segment.to));
          break;
        }
        const std::vector<Point> controls = svg_arc_to_cubics(
            point(segment.from), segment.radius_x, segment.radius_y, segment.rotation_deg,
            segment.large_arc, segment.sweep, point(segment.to));
        // Without controls the arc becomes a line. The loop below then doesn't run, as k + 2 is
        // compared instead of subtracting from an unsigned size of zero.
        if (controls.empty()) builder.line(point(segment.to));
        for (std::size_t k = 0; k + 2 < controls.size(); k += 3)
          builder.cubic(controls[k], controls[k + 1], controls[k + 2]);
        break;
      }
      case common::PathSegmentKind::close:
        builder.close();
        break;
    }
  }
  return builder.result();
}

}  // namespace

std::vector<SvgOutline> flatten_svg_path(std::string_view d, const Affine& to_output,
                                         double tolerance, SvgImportBudget& budget) {
  OutlineBuilder builder(to_output, tolerance, budget);
  // The builder stays in chord mode, so these outlines have no bulges.
  return read_path(d, builder);
}

std::vector<SvgOutline> trace_svg_path_arcs(std::string_view d, const Affine& to_output,
                                            double tolerance, double min_chord,
                                            SvgImportBudget& budget) {
  OutlineBuilder builder(to_output, tolerance, budget);
  builder.keep_arcs(min_chord);
  return read_path(d, builder);
}

}  // namespace quorlin::backend
