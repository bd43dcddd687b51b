// Path data of the exact SVG import: every subpath of a `d` attribute as its own outline,
// lines exact, Bézier curves and elliptical arcs flattened to a chord tolerance after the
// element's transform has been applied.
#pragma once

#include "backend/svg/svg_import_budget.h"
#include "backend/svg/svg_transform.h"

#include <string_view>
#include <utility>
#include <vector>

namespace quorlin::backend {

struct SvgOutline {
  std::vector<std::pair<double, double>> points;  // transformed; closed ones end on their start
  bool closed = false;                            // ended by Z
};

// The outlines of the path data, transformed by to_output; curves are split so that no chord
// is farther than tolerance (output units) from its curve.  Reading stops at the first error
// in the data, keeping what came before, as renderers do.  Subpaths of fewer than two distinct
// points are left out.  Every point produced is charged to the budget.
std::vector<SvgOutline> flatten_svg_path(std::string_view d, const Affine& to_output,
                                         double tolerance, SvgImportBudget& budget);

// An elliptical arc (SVG's endpoint form) as cubic Bézier pieces of at most an eighth of a
// turn (radial error below 5e-6 of the radius): the control points after the start point,
// three per piece.  Empty when the arc is a straight line (a zero radius) or nothing.
std::vector<std::pair<double, double>> svg_arc_to_cubics(std::pair<double, double> from, double rx,
                                                         double ry, double angle_deg,
                                                         bool large_arc, bool sweep,
                                                         std::pair<double, double> to);

}  // namespace quorlin::backend
