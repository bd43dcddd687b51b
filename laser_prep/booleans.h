// Path booleans: union, difference, intersection and exclusive-or of closed paths.
#pragma once

#include "laser_prep/paths.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorlin::laser_prep {

enum class BooleanOp { union_all, difference, intersection, exclusive_or };

// "union", "difference", "intersection", "xor"; nothing for any other name.
std::optional<BooleanOp> boolean_op_from_name(std::string_view name);
std::string_view boolean_op_name(BooleanOp op);

struct BooleanResult {
  Paths paths;                       // closed loops: each outer loop followed by its holes
  std::vector<bool> holes;           // per path: the loop is a hole
  std::size_t curves_flattened = 0;  // circle and arc operands that became polylines
};

// Folds the operands left to right (first op second, that op third, ...), each filled
// non-zero.  The results take source and group of the first operand.  Throws
// std::invalid_argument when fewer than two operands are given or one is not closed.
// Operands with arcs are clipped on their chords within kCurveToleranceMm and the results fitted
// back to arcs; with keep_curves circle and arc operands count as arcs too.
BooleanResult boolean_paths(const Paths& operands, BooleanOp op, bool keep_curves = false);

}  // namespace quorlin::laser_prep
