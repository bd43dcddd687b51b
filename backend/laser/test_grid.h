// The power and speed test grid: a drawing of labelled squares, one per speed and power pair,
// each on its own operation layer carrying those settings, for finding a material's settings.
#pragma once

#include "common/json_text.h"
#include "laser_prep/operation_settings.h"

#include <stdexcept>
#include <string>

namespace quorlin::backend {

using common::Json;

// A grid request the settings refuse (counts out of range, a speed or power out of range).
class TestGridError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Evenly spaced values from first to last (first alone when count is 1).
struct ValueRange {
  double first = 0.0;
  double last = 0.0;
  int count = 1;
};

struct TestGridRequest {
  ValueRange speeds_mm_min;  // columns, left to right
  ValueRange powers_pct;     // rows, top to bottom
  double square_mm = 10.0;   // side of each square
  double gap_mm = 4.0;       // space between squares
  laser_prep::OperationMode mode = laser_prep::OperationMode::fill;
};

// Up to this many columns and rows.
inline constexpr int kTestGridMaxCount = 20;

// The drawing: a "Labels" layer with the speeds above the columns and the powers left of the
// rows (texts, scored in single-line strokes with the middle square's settings), then per square a
// layer "grid_SS_PP" of kind "engrave" (fill) or "score" (line) whose operationSettings hold its
// speed and power, in row order.  Throws TestGridError naming the broken value.
Json test_grid_document(const TestGridRequest& request);

}  // namespace quorlin::backend
