// The nester: rigid parts laid out on rectangular sheets without overlap, as many per sheet as
// the search finds within its budget.  Plain polygons in millimetres in, placements out; knows
// nothing of documents.
//
// Method: no-fit polygons (the offsets where a moving part would overlap a placed one) come from
// Minkowski sums of the two outlines, each with its shallow notches filled (nest_outline.h) and
// grown by half the spacing: the convex hull of the corner sums when both are convex, Clipper's
// sums otherwise; a hole of a placed part gives back the offsets where the moving part lies wholly
// inside it.  A part goes to the lowest, then leftmost, vertex of its sheet's inner-fit rectangle
// minus the union of those polygons (shrunk by a hair, so that exact fits keep an area).  Identical
// parts that pair into a fuller box than one alone (two L shapes into a rectangle) are laid out as
// one cluster.  A local search over the order and orientations then runs in batches until the
// budget is spent; a layout is better for fewer parts left out, then fewer sheets, then fewer parts
// on its last sheet (as many as the earlier sheets hold), then less material there.
#pragma once

#include "laser_prep/clipper_adapter.h"
#include "laser_prep/nest_options.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorlin::laser_prep {

// What orientations a part's own content allows, on top of the options.
enum class RotationLimit {
  as_options,     // every rotation and mirror the options allow
  quarter_turns,  // only rotations by whole quarter turns (axis-parallel content)
  locked,         // as drawn (grain, or content that cannot turn)
};

struct NestPart {
  Polygon outline;             // outer boundary in the part's own coordinates, mm, either winding
  std::vector<Polygon> holes;  // its holes; other parts may go there with part-in-part
  RotationLimit rotation = RotationLimit::as_options;
  int copies = 1;  // copies of this part (multiplied by the options' copies)
};

// Where one copy of a part goes: a point p of the part lands at rotate(mirror(p)) + offset on
// its sheet, mirror negating x, rotation counter-clockwise in x-right, y-up axes.
struct Placement {
  std::size_t part = 0;    // index into the parts
  int copy = 0;            // which copy of the part, from 0
  int sheet = 0;           // sheet index, from 0
  double angle_deg = 0.0;  // rotation after the mirror
  bool mirrored = false;   // x negated before the rotation
  Point offset;            // translation on the sheet, mm
  friend bool operator==(const Placement&, const Placement&) = default;
};

struct UnplacedPart {
  std::size_t part = 0;
  int copy = 0;
  std::string reason;  // why it is not on any sheet
};

struct NestResult {
  std::vector<Placement> placed;  // in placement order
  std::vector<UnplacedPart> unplaced;
  int sheets = 0;                  // sheets used
  double utilisation = 0.0;        // placed material area over the used sheets' area
  double material_area_mm2 = 0.0;  // placed material area
  std::int64_t iterations = 0;     // layouts evaluated
  bool cancelled = false;          // stopped by the cancel flag; the best layout so far
};

// Progress after each batch of the search.
struct NestProgress {
  std::int64_t iterations = 0;
  double utilisation = 0.0;  // of the best layout so far
  int sheets = 0;
  std::size_t placed = 0;
};

using NestProgressFn = std::function<void(const NestProgress&)>;

// The best layout the search finds within options.seconds (and options.iterations when above 0); it
// stops early once every part is on the fewest sheets their area allows and the sheets before the
// last are full.  The same parts, options and seed give the same layout when the iteration bound
// stops the search; when the clock stops it, the layout is the best of the whole batches evaluated
// by then.  cancel, when given and set, stops it between evaluations with the best layout so far.
NestResult nest(const std::vector<NestPart>& parts, const NestOptions& options,
                const std::atomic<bool>* cancel = nullptr, const NestProgressFn& progress = {});

// Where a point of a part goes under a placement.
Point placed_point(const Placement& placement, const Point& local);

// Material area of a part: its outline less its holes, mm².
double part_area_mm2(const NestPart& part);

}  // namespace quorlin::laser_prep
