// Nesting a drawing document: its parts (closed outlines with everything inside them) are laid
// out on sheets by laser_prep's nester, and their entities moved and turned there, arcs kept as
// arcs.  Shared by `tresk nest` and the nest route.
#pragma once

#include "common/json_text.h"
#include "laser_prep/nest.h"
#include "laser_prep/nest_options.h"

#include <atomic>
#include <stdexcept>

namespace quorlin::backend {

using common::Json;

// Options the document can't be nested with; the message names the field.
class NestError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Sheets after the first go to the right of the one before, this far apart.
inline constexpr double kSheetSpacingMm = 20.0;

// The options record of a request's "options" object (null gives the defaults).  Throws
// NestError naming the broken field.
laser_prep::NestOptions parse_nest_options(const Json& options);

struct DocumentNestResult {
  Json document;  // every placed part moved onto its sheet, the paper set to the sheet size
  // {"sheets", "placed", "unplaced": [{"id", "copy", "reason"}], "utilisation", "seconds",
  //  "parts", "loose": [ids of open paths outside every part], "iterations", "cancelled"}
  Json report;
};

// Sheet k spans (k * (W + kSheetSpacingMm), 0) to that plus (W, H).  Further copies of a part get
// ids with "-c2", "-c3", ... and go after the document's entities.  Parts holding texts, images or
// dimensions are only moved, parts with ellipses turn by quarter turns only; unplaced parts stay
// where they were drawn.  Entities on hidden, non-printable or locked layers stay in place.
DocumentNestResult nest_document(const Json& document, const laser_prep::NestOptions& options,
                                 const std::atomic<bool>* cancel = nullptr,
                                 const laser_prep::NestProgressFn& progress = {});

}  // namespace quorlin::backend
