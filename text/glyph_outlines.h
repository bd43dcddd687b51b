// Glyph outlines from FreeType as closed loops with their holes, curves as arcs.
//
// A glyph's contours (quadratic or cubic Béziers in font units) are flattened to chords within
// kFlattenToleranceMm and refitted as lines and arcs (common/arc_fit.h) within the rest of
// kArcToleranceMm, so every point of the result lies within kArcToleranceMm of the font's curve.
// Which loops are holes follows the even-odd rule: a contour inside an odd number of others is
// a hole.  Outer loops are turned to a positive shoelace area in the page's y-down plane
// (clockwise as seen on the page), holes to a negative one, whatever the font's own direction.
#pragma once

#include "common/bulge.h"
#include "text/font_faces.h"
#include "text/shaping.h"

#include <vector>

namespace quorlin::text {

inline constexpr double kArcToleranceMm = 0.01;
inline constexpr double kFlattenToleranceMm = 0.002;

// One closed outline with the holes inside it; every loop repeats its first point at its end.
struct Outline {
  common::ArcPolyline outer;
  std::vector<common::ArcPolyline> holes;
};

// The chord loops of one glyph of the face at size_mm (millimetres, y downwards, first point not
// repeated), turned as the font turns them.
std::vector<std::vector<common::Vec2>> glyph_contours(FaceSet& faces, std::size_t face,
                                                      unsigned glyph_id, double size_mm);

// Chord loops without those of no area; loops that cross each other (or themselves) are
// replaced by their non-zero union (text/contour_union.h).
std::vector<std::vector<common::Vec2>> clean_contours(
    std::vector<std::vector<common::Vec2>> chords);

// Loops that do not cross, turned by the even-odd rule: outer loops to a positive area, holes to
// a negative one, so that loops of different glyphs (even of fonts that turn their contours the
// other way) fill alike under the non-zero rule.
std::vector<std::vector<common::Vec2>> turned_by_depth(
    std::vector<std::vector<common::Vec2>> contours);

// Closed chord loops (in millimetres, first point not repeated) sorted into outlines with holes
// by the even-odd rule, turned and refitted as arcs; loops of no area are dropped.
std::vector<Outline> outlines_of_contours(std::vector<std::vector<common::Vec2>> chords);

// The outlines of one glyph of the face at size_mm, its origin at (0, 0), y downwards.
std::vector<Outline> outline_glyph(FaceSet& faces, std::size_t face, unsigned glyph_id,
                                   double size_mm);

// The outlines of every shaped glyph, placed; glyphs met again are outlined once.  Glyphs whose
// outlines cross one another are unioned into shared outlines.
std::vector<Outline> outline_shaped_text(const ShapedText& shaped, double size_mm, FaceSet& faces);

// Shoelace area of the loop's points as they stand (positive when clockwise on a y-down page).
double loop_area(const std::vector<common::Vec2>& points);

}  // namespace quorlin::text
