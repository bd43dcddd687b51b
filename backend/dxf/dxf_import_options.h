// What a DXF import is asked for: curves as chords or arcs, texts at their insertion point or
// where the file's alignment puts them, and what a POINT becomes.  Both readers take the same
// record, so that whichever result the dispatcher keeps honours it.
#pragma once

namespace quorlin::backend {

// What a DXF POINT becomes.
enum class DxfPoints {
  cross,   // a 3.6 mm cross of lines on the point's layer
  skip,    // nothing
  marker,  // the cross on the non-printing layer "points": shown, never cut
};

struct DxfImportOptions {
  // Bulges into `bulges` and ARCs as fillet polylines, instead of both as chords.
  bool keep_arcs = false;
  // Largest distance, in drawing units, of a drawn arc's chords from the arc, and of fitted
  // arcs from the curve they replace.
  double tolerance = 0.01;
  // TEXT justification and MTEXT attachment honoured: a text's first baseline starts where the
  // file's alignment puts it, instead of at the insertion point.
  bool aligned_text = false;
  DxfPoints points = DxfPoints::cross;
};

}  // namespace quorlin::backend
