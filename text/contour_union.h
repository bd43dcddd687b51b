// Overlapping glyph contours merged into one clean outline.
//
// Fonts may draw one glyph with contours that overlap (a stroke crossing another, accents that
// touch their letter), and script fonts overlap neighbouring letters.  A renderer fills such
// contours by the non-zero rule, but a cutter given them as they stand cuts every overlap's
// inside edges.  Loops that cross are therefore unioned, non-zero as a renderer fills them;
// loops that merely nest or touch are left exactly as they are.
#pragma once

#include "common/vec2.h"

#include <vector>

namespace quorlin::text {

// True when an edge of one loop properly crosses an edge of another loop, or of the same loop
// at a segment that is not its neighbour.  Loops are closed implicitly (first point not
// repeated); touching at a vertex or along a shared line does not count.
bool loops_cross(const std::vector<std::vector<common::Vec2>>& loops);

// The loops filled by the non-zero rule, as the boundary loops of that area: outer loops and
// holes, none crossing another, each with its first point not repeated.  Coordinates are
// rounded to 1e-6 mm.
std::vector<std::vector<common::Vec2>> union_nonzero(
    const std::vector<std::vector<common::Vec2>>& loops);

}  // namespace quorlin::text
