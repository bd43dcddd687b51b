// Laser preparation of a drawing document: its cuttable entities become laser_prep paths, the
// preparation runs, and the results go back into the document beside everything else it holds.
// Shared by `tresk prep` and the laser-prep route.
#pragma once

#include "common/json_text.h"
#include "laser_prep/booleans.h"
#include "laser_prep/options.h"
#include "laser_prep/paths.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlin::backend {

using common::Json;

// A request the document can't be prepared with (bad options, unknown ids, open operands).
class LaserPrepError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct BooleanRequest {
  laser_prep::BooleanOp op = laser_prep::BooleanOp::union_all;
  std::vector<std::string> ids;  // entity ids of the operands, first operand first
};

struct LaserPrepRequest {
  laser_prep::LaserPrepOptions options;
  std::optional<BooleanRequest> boolean;  // runs before the other operations
};

// Reads the "options" object of a request: the option fields and an optional "boolean"
// {"op", "ids"}.  Throws LaserPrepError naming the broken field.
LaserPrepRequest parse_laser_prep_request(const Json& options);

// The entities that take part, as paths: lines, polylines, rectangles, circles and ellipses
// on layers that are visible, printable and not locked.  Path i's source is the entity's index
// in the document's "entities"; circles and arc polylines carry their curve.  Paths of one
// layer and colour share a group.
laser_prep::Paths document_paths(const Json& document);

// The document with the taken entities replaced by result: an unchanged path (or one still
// carrying its curve) keeps its entity as it was, a changed one becomes a polyline with its
// source entity's other fields (the first piece keeps the id, further pieces get "-2", "-3").
// Results stay at their sources' places, or, when reordered, all go where the first taken
// entity was.  Entities not taken stay as they are.  The document is taken over (its entities
// move into the result rather than being copied).
Json document_with_paths(Json document, const laser_prep::Paths& taken,
                         const laser_prep::Paths& result);

struct DocumentPrepResult {
  Json document;
  Json report;
};

// Boolean (when asked), then join, dedupe, kerf and order.  Throws LaserPrepError when the
// boolean's ids name no closed path entity.
DocumentPrepResult prepare_document(Json document, const LaserPrepRequest& request);

}  // namespace quorlin::backend
