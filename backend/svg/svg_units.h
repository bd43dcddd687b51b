// SVG lengths with units: a number followed by px, mm, cm, in, pt, pc, em, ex or %, turned
// into user units (px, 96 to the inch) or millimetres.
#pragma once

#include <optional>
#include <string_view>

namespace quorlin::backend {

// User units (CSS pixels) in one millimetre.
inline constexpr double kSvgPxPerMm = 96.0 / 25.4;

// The length as user units; a percentage is taken of percent_base_px.  Nothing when the text
// is not a finite number followed by a known unit (blanks around it are allowed).
std::optional<double> svg_length_px(std::string_view text, double percent_base_px);

// The same length in millimetres, a percentage taken of percent_base_mm.  Converted straight
// from the written unit, so "210mm" gives exactly 210.
std::optional<double> svg_length_mm(std::string_view text, double percent_base_mm);

}  // namespace quorlin::backend
