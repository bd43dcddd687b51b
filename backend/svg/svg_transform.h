// Affine transforms of SVG: the `transform` attribute's list and the mapping of a view box
// onto a viewport under `preserveAspectRatio`.
#pragma once

#include <string_view>
#include <utility>

namespace quorlin::backend {

// x' = a·x + c·y + e,  y' = b·x + d·y + f  (SVG's matrix(a b c d e f)).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// outer ∘ inner: inner is applied first.
Affine compose(const Affine& outer, const Affine& inner);
std::pair<double, double> apply_affine(const Affine& m, std::pair<double, double> p);
Affine translation(double tx, double ty);
Affine scaling(double sx, double sy);

// Square root of the area scale: how a length (line width, font size) grows on average.
double mean_scale(const Affine& m);

// The transform of a `transform` attribute: matrix, translate, scale, rotate (with an optional
// centre), skewX and skewY, applied right to left as written.  An ill-formed list gives the
// identity, as renderers ignore a transform they can't read.
Affine parse_svg_transform(std::string_view text);

// A rectangle: origin and size.
struct SvgBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// Maps the view box onto the viewport following a `preserveAspectRatio` value ("none", or an
// alignment such as "xMidYMid" with "meet" or "slice"; empty or unreadable = "xMidYMid meet").
Affine view_box_transform(const SvgBox& view_box, const SvgBox& viewport,
                          std::string_view preserve_aspect_ratio);

}  // namespace quorlin::backend
