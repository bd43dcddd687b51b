// Smooth curves of the exact SVG import (Bézier curves, elliptical arcs) as chains of circular
// arcs: each piece of the curve becomes a biarc, two arcs meeting with a common tangent and
// leaving and reaching the piece's ends along the curve's own tangents, and a piece is halved
// until its biarc stays within the tolerance.  Consecutive arcs therefore share their tangent
// (G1), where a chain of chords would turn at every point.
#pragma once

#include "backend/svg/svg_transform.h"

#include <utility>
#include <vector>

namespace quorlin::backend {

using CurvePoint = std::pair<double, double>;

// A curve read at u in [0, 1], in output coordinates.
class SmoothCurve {
 public:
  virtual ~SmoothCurve() = default;
  virtual CurvePoint at(double u) const = 0;
  virtual CurvePoint derivative(double u) const = 0;
};

// A cubic Bézier curve by its four control points.
class CubicCurve final : public SmoothCurve {
 public:
  CubicCurve(CurvePoint p0, CurvePoint p1, CurvePoint p2, CurvePoint p3) : p_{p0, p1, p2, p3} {}
  CurvePoint at(double u) const override;
  CurvePoint derivative(double u) const override;
  // True when the curve runs along the straight line from its first to its last point.
  bool is_straight() const;

 private:
  CurvePoint p_[4];
};

// The image under m of the ellipse point
// centre + rotation(phi)·(rx cos t, ry sin t), t from start to start + sweep (radians).
class EllipseArcCurve final : public SmoothCurve {
 public:
  EllipseArcCurve(const Affine& m, CurvePoint centre, double rx, double ry, double phi,
                  double start, double sweep);
  CurvePoint at(double u) const override;
  CurvePoint derivative(double u) const override;

 private:
  Affine m_;
  CurvePoint centre_;
  double rx_, ry_, cos_phi_, sin_phi_, start_, sweep_;
};

// One segment of a fitted chain: the bulge of the arc (0 for a straight one) from the point
// before to `to`.
struct ArcStep {
  CurvePoint to;
  double bulge = 0;
};

// The arcs from curve.at(0) to curve.at(1) (the last step ends there exactly) within tolerance
// of the curve, every chord at least min_chord long unless the curve's is shorter.  A curve
// with detail finer than about four min_chord may stay farther than tolerance there.
std::vector<ArcStep> fit_curve_arcs(const SmoothCurve& curve, double tolerance, double min_chord);

}  // namespace quorlin::backend
