// Path data of the exact SVG import: every subpath of a `d` attribute as its own outline,
// lines exact, Bézier curves and elliptical arcs flattened to a chord tolerance after the
// element's transform has been applied, or kept as circular arcs (bulges) and fitted with them.
#pragma once

#include "backend/svg/svg_import_budget.h"
#include "backend/svg/svg_transform.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlin::backend {

struct SvgOutline {
  std::vector<std::pair<double, double>> points;  // transformed; closed ones end on their start
  bool closed = false;                            // ended by Z
  // When arcs are kept: the bulge of each segment (points.size() - 1 of them); else empty.
  std::vector<double> bulges;
};

// The outlines of the path data, transformed by to_output; curves are split so that no chord
// is farther than tolerance (output units) from its curve.  Reading stops at the first error
// in the data, keeping what came before, as renderers do.  Subpaths of fewer than two distinct
// points are left out.  Every point produced is charged to the budget.
std::vector<SvgOutline> flatten_svg_path(std::string_view d, const Affine& to_output,
                                         double tolerance, SvgImportBudget& budget);

// The same outlines with arcs kept: an arc whose image is a circle (equal radii under a
// similarity) becomes bulged segments through its end points (two halves past half a turn);
// other arcs and Bézier curves become arcs fitted within tolerance, joined tangent to tangent,
// none shorter than min_chord unless its curve is; straight segments keep bulge 0.
std::vector<SvgOutline> trace_svg_path_arcs(std::string_view d, const Affine& to_output,
                                            double tolerance, double min_chord,
                                            SvgImportBudget& budget);

// An arc of SVG's endpoint form in centre form: the ellipse centre + rotation(phi)·(rx cos t,
// ry sin t) from t = start through the signed sweep, radii scaled up when too small to reach.
struct SvgArcCentre {
  std::pair<double, double> centre;
  double rx = 0, ry = 0, phi = 0, start = 0, sweep = 0;
};
std::optional<SvgArcCentre> svg_arc_centre(std::pair<double, double> from, double rx, double ry,
                                           double angle_deg, bool large_arc, bool sweep,
                                           std::pair<double, double> to);

// An elliptical arc (SVG's endpoint form) as cubic Bézier pieces of at most an eighth of a
// turn (radial error below 5e-6 of the radius): the control points after the start point,
// three per piece.  Empty when the arc is a straight line (a zero radius) or nothing.
std::vector<std::pair<double, double>> svg_arc_to_cubics(std::pair<double, double> from, double rx,
                                                         double ry, double angle_deg,
                                                         bool large_arc, bool sweep,
                                                         std::pair<double, double> to);

}  // namespace quorlin::backend
