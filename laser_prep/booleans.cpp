// Booleans through the Clipper adapter, folded over the operands so that intersection of three
// shapes is what all three share.
#include "laser_prep/booleans.h"

#include "laser_prep/clipper_adapter.h"

#include <stdexcept>

namespace quorlin::laser_prep {

// Matching is exact and case-sensitive, so "Union" gives nullopt. The four strings must stay the
// ones boolean_op_name returns, or a name no longer survives the round trip.
std::optional<BooleanOp> boolean_op_from_name(std::string_view name) {
  if (name == "union") return BooleanOp::union_all;
  if (name == "difference") return BooleanOp::difference;
  if (name == "intersection") return BooleanOp::intersection;
  if (name == "xor") return BooleanOp::exclusive_or;
  return std::nullopt;
}

std::string_view boolean_op_name(BooleanOp op) {
  switch (op) {
    case BooleanOp::union_all:
      return "union";
    case BooleanOp::difference:
      return "difference";
    case BooleanOp::intersection:
      return "intersection";
    case BooleanOp::exclusive_or:
      return "xor";
  }
  // Reached only by a value outside the four enumerators, since each case returns.
  return "union";
}

// Checks every operand before clipping anything, then folds: the difference of A, B and C is (A -
// B) - C, and xor keeps what an odd number of operands cover.
BooleanResult boolean_paths(const Paths& operands, BooleanOp op, bool keep_curves) {
  if (operands.size() < 2) throw std::invalid_argument("a boolean needs at least two closed paths");
  BooleanResult result;
  bool fit_back = false;
  for (const Path& p : operands) {
    // Two vertices are enough when arcs join them, as two half circles do.
    if (!p.closed || (p.points.size() < 3 && !has_arcs(p)))
      throw std::invalid_argument("a boolean works on closed paths only");
    if (p.curve && !keep_curves) ++result.curves_flattened;
    // One operand with arcs is enough to have every result loop fitted, even loops made of
    // straight edges.
    fit_back = fit_back || has_arcs(p) || (keep_curves && p.curve);
  }
  ClipOperation clip_op = ClipOperation::union_all;
  switch (op) {
    case BooleanOp::union_all:
      clip_op = ClipOperation::union_all;
      break;
    case BooleanOp::difference:
      clip_op = ClipOperation::difference;
      break;
    case BooleanOp::intersection:
      clip_op = ClipOperation::intersection;
      break;
    case BooleanOp::exclusive_or:
      clip_op = ClipOperation::exclusive_or;
      break;
  }
  std::vector<Polygon> current{flattened_points(operands[0])};
  std::vector<Loop> loops;
  for (std::size_t i = 1; i < operands.size(); ++i) {
    // The previous round's outer loops and holes go in together as the subject; holes run the
    // opposite way, so non-zero filling leaves them empty.
    loops = clip_polygons(current, {flattened_points(operands[i])}, clip_op);
    current.clear();
    for (const Loop& loop : loops) current.push_back(loop.points);
  }
  for (Loop& loop : loops) {
    Path path;
    if (fit_back)
      set_fitted_loop(std::move(loop.points), path);
    else
      path.points = std::move(loop.points);
    path.closed = true;
    path.source = operands[0].source;
    path.group = operands[0].group;
    path.changed = true;
    result.paths.push_back(std::move(path));
    // Only the points were moved out of loop, so its hole flag is still valid here; paths and
    // holes stay index for index.
    result.holes.push_back(loop.hole);
  }
  return result;
}

}  // namespace quorlin::laser_prep
