// The one file that includes the Clipper header: conversions to and from its integer points and
// the two calls the operations need.
#include "laser_prep/clipper_adapter.h"

#include <polyclipping/clipper.hpp>

#include <cmath>

namespace quorlin::laser_prep {

namespace {

// Rounds to the nearest unit instead of truncating, which would pull coordinates towards zero:
// 1.2345678 mm becomes 1234568. A coordinate moves by at most half a unit.
ClipperLib::Path to_clipper(const Polygon& polygon) {
  ClipperLib::Path out;
  out.reserve(polygon.size());
  for (const Point& p : polygon)
    out.emplace_back(static_cast<ClipperLib::cInt>(std::llround(p.x * kClipperUnitsPerMm)),
                     static_cast<ClipperLib::cInt>(std::llround(p.y * kClipperUnitsPerMm)));
  return out;
}

Polygon from_clipper(const ClipperLib::Path& path) {
  Polygon out;
  out.reserve(path.size());
  for (const ClipperLib::IntPoint& p : path)
    out.push_back({static_cast<double>(p.X) / kClipperUnitsPerMm,
                   static_cast<double>(p.Y) / kClipperUnitsPerMm});
  return out;
}

// Walks the tree depth first and emits each child before its own children, so an island inside a
// hole follows that hole. The node passed in is not emitted itself, which leaves out the root, as
// it has no contour.
void collect_loops(const ClipperLib::PolyNode& node, std::vector<Loop>& out) {
  for (const ClipperLib::PolyNode* child : node.Childs) {
    out.push_back({from_clipper(child->Contour), child->IsHole()});
    collect_loops(*child, out);
  }
}

}  // namespace

// A 10 mm square with delta -1 comes back 8 mm wide, and with -6 nothing is left. Growing a C
// until its gap closes gives two polygons, outline and hole, told apart only by the way they run.
std::vector<Polygon> offset_polygon(const Polygon& polygon, double delta_mm, double miter_limit) {
  ClipperLib::Path path = to_clipper(polygon);
  // Clipper grows polygons of its positive orientation; give it that one.
  if (!ClipperLib::Orientation(path)) ClipperLib::ReversePath(path);
  // The miter limit is a ratio to the offset, so it is not scaled to integer units as delta_mm is.
  ClipperLib::ClipperOffset offset(miter_limit);
  offset.AddPath(path, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
  ClipperLib::Paths solution;
  offset.Execute(solution, delta_mm * kClipperUnitsPerMm);
  std::vector<Polygon> out;
  for (const ClipperLib::Path& p : solution) out.push_back(from_clipper(p));
  return out;
}

std::vector<Loop> clip_polygons(const std::vector<Polygon>& subject,
                                const std::vector<Polygon>& clip, ClipOperation op) {
  ClipperLib::Clipper clipper;
  // Clipper refuses a closed path with fewer than three distinct vertices; the result of AddPath
  // is not checked, so such a polygon simply takes no part.
  for (const Polygon& p : subject) clipper.AddPath(to_clipper(p), ClipperLib::ptSubject, true);
  for (const Polygon& p : clip) clipper.AddPath(to_clipper(p), ClipperLib::ptClip, true);
  ClipperLib::ClipType type = ClipperLib::ctUnion;
  switch (op) {
    case ClipOperation::union_all:
      type = ClipperLib::ctUnion;
      break;
    case ClipOperation::difference:
      type = ClipperLib::ctDifference;
      break;
    case ClipOperation::intersection:
      type = ClipperLib::ctIntersection;
      break;
    case ClipOperation::exclusive_or:
      type = ClipperLib::ctXor;
      break;
  }
  ClipperLib::PolyTree tree;
  // A tree rather than a flat path list, because collect_loops needs the nesting for its order and
  // for IsHole.
  clipper.Execute(type, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  std::vector<Loop> out;
  collect_loops(tree, out);
  return out;
}

std::vector<Polygon> clip_open_paths(const std::vector<Polygon>& paths,
                                     const std::vector<Polygon>& clip) {
  ClipperLib::Clipper clipper;
  // Passing false marks the path as open, so no edge joins its last point to its first. Clipper
  // accepts open paths only as subjects.
  for (const Polygon& p : paths) clipper.AddPath(to_clipper(p), ClipperLib::ptSubject, false);
  for (const Polygon& p : clip) clipper.AddPath(to_clipper(p), ClipperLib::ptClip, true);
  // Open subjects come back only through a tree.
  ClipperLib::PolyTree tree;
  // A line from (0,0) to (10,0) against a square spanning x 2 to 6 and y -1 to 1 leaves the piece
  // from (2,0) to (6,0).
  clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  ClipperLib::Paths open;
  ClipperLib::OpenPathsFromPolyTree(tree, open);
  std::vector<Polygon> out;
  for (const ClipperLib::Path& p : open)
    if (p.size() >= 2) out.push_back(from_clipper(p));
  return out;
}

}  // namespace quorlin::laser_prep
