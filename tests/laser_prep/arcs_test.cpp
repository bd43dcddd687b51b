// Arcs through laser preparation: reversal, join, dedupe, cut order, kerf and booleans keep the
// bulges of their segments, checked against the arcs' own geometry.
#include "laser_prep/booleans.h"
#include "laser_prep/cut_order.h"
#include "laser_prep/dedupe.h"
#include "laser_prep/join.h"
#include "laser_prep/kerf.h"

#include "common/bulge.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorlin::laser_prep {
namespace {

using testing::circle;
using testing::square;

// Entry i of the bulges belongs to the segment leaving point i, so a closed path's last entry is
// its closing segment. The list may be shorter than the segment count: segments past its end count
// as straight, and an empty list makes a plain polyline.
Path bulged(std::vector<Point> points, std::vector<double> bulges, bool closed,
            std::size_t source = 0) {
  Path p;
  p.points = std::move(points);
  p.bulges = std::move(bulges);
  p.closed = closed;
  p.source = source;
  return p;
}

// A 30 x 8 obround slot from x 0 to 30: straight sides along y 0 and y 8 from x 4 to 26 and
// half circles of radius 4 about (4, 4) and (26, 4), drawn clockwise on screen.
Path slot(double x = 0.0, std::size_t source = 0) {
  // A bulge of 1 is a half circle over its chord. The chords from (x + 26, 0) to (x + 26, 8) and,
  // on the closing segment, from (x + 4, 8) to (x + 4, 0) are 8 long, which gives the radius of 4.
  return bulged({{x + 4, 0}, {x + 26, 0}, {x + 26, 8}, {x + 4, 8}}, {0, 1, 0, 1}, true, source);
}

// The middle points of every segment, arcs on their arcs: the path's geometry as the cutter
// sees it, independent of where it starts or which way it runs.
std::vector<Point> segment_middles(const Path& p) {
  std::vector<Point> out;
  std::size_t n = p.points.size();
  for (std::size_t s = 0; s < segment_count(p); ++s) {
    Point m = common::bulge_midpoint(p.points[s], p.points[(s + 1) % n], bulge_at(p, s));
    // Running an arc from its other end can change the last bits of the computed middle. Rounding
    // to 1e-6 lets the tests compare whole lists with EXPECT_EQ.
    out.push_back({std::round(m.x * 1e6) / 1e6, std::round(m.y * 1e6) / 1e6});
  }
  // Sorting by x, then y, removes the start vertex and the direction from the result, so a rotated
  // or reversed path gives the same list.
  std::sort(out.begin(), out.end(),
            [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  return out;
}

// Counts non-zero entries of the list, not segments; a segment without an entry is straight and
// adds nothing.
std::size_t arc_count(const Path& p) {
  return static_cast<std::size_t>(
      std::count_if(p.bulges.begin(), p.bulges.end(), [](double b) { return b != 0.0; }));
}

TEST(ArcPaths, ReversalNegatesAndReversesBulges) {
  struct Case {
    const char* name;
    Path input;
    std::vector<Point> points;
    std::vector<double> bulges;
  };
  // Reversing a closed path leaves point 0 in place, so its closing segment comes first: the 0.4
  // from (0, 10) to (0, 0) becomes -0.4 from (0, 0) to (0, 10). In the short list, 0.25 stands for
  // 0.25, 0, 0, so the result has to be filled up with zeros before -0.25 lands on the last
  // segment.
  std::vector<Case> cases = {
      {"open",
       bulged({{0, 0}, {10, 0}, {10, 10}}, {0.5, -0.2}, false),
       {{10, 10}, {10, 0}, {0, 0}},
       {0.2, -0.5}},
      {"closed keeps its first vertex",
       bulged({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0.1, 0.2, 0.3, 0.4}, true),
       {{0, 0}, {0, 10}, {10, 10}, {10, 0}},
       {-0.4, -0.3, -0.2, -0.1}},
      {"closed with a short list",
       bulged({{0, 0}, {10, 0}, {10, 10}}, {0.25}, true),
       {{0, 0}, {10, 10}, {10, 0}},
       {0, 0, -0.25}},
  };
  for (const Case& c : cases) {
    // reverse_path works in place, so a copy is turned and c.input stays available for the
    // comparison of middles.
    Path p = c.input;
    reverse_path(p);
    EXPECT_EQ(p.points, c.points) << c.name;
    EXPECT_EQ(p.bulges, c.bulges) << c.name;
    EXPECT_EQ(segment_middles(p), segment_middles(c.input)) << c.name << ": the same arcs";
  }
}

TEST(ArcPaths, JoinKeepsTheBulgesOfBothArcs) {
  // The second arc runs towards the joint, so the chain takes it reversed.
  Path first = bulged({{0, 0}, {10, 0}}, {0.5}, false, 0);
  Path second = bulged({{20, 0}, {10, 0}}, {0.3}, false, 1);
  JoinResult r = join_paths({first, second}, 0.05);
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(r.joined, 1u);
  EXPECT_EQ(r.paths[0].points, (std::vector<Point>{{0, 0}, {10, 0}, {20, 0}}));
  // Taken from (10, 0) to (20, 0), the second arc needs the opposite sign to bow to the same side,
  // hence 0.3 becomes -0.3.
  EXPECT_EQ(r.paths[0].bulges, (std::vector<double>{0.5, -0.3}));
  std::vector<Point> expected = segment_middles(first);
  for (const Point& m : segment_middles(second)) expected.push_back(m);
  // Both lists are sorted on their own, but their concatenation need not be, and segment_middles
  // returns a sorted list.
  std::sort(expected.begin(), expected.end(),
            [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  EXPECT_EQ(segment_middles(r.paths[0]), expected);
}

TEST(ArcPaths, JoinClosesTwoHalfCirclesIntoACircle) {
  Path upper = bulged({{0, 0}, {10, 0}}, {1}, false, 0);
  // Both halves are drawn from (0, 0) to (10, 0) with opposite signs. To close the loop the lower
  // one has to run back from (10, 0), which turns its -1 into 1. The diameter of 10 gives the
  // expected length of 10 pi.
  Path lower = bulged({{0, 0}, {10, 0}}, {-1}, false, 1);
  JoinResult r = join_paths({upper, lower}, 0.05);
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_TRUE(r.paths[0].closed);
  EXPECT_EQ(r.paths[0].bulges, (std::vector<double>{1, 1}));
  EXPECT_NEAR(path_length(r.paths[0]), 10 * 3.14159265358979, 1e-9);
}

TEST(ArcPaths, DedupeComparesArcsAsArcs) {
  Path arc = bulged({{0, 0}, {10, 0}}, {0.5}, false, 0);
  // With chord 10 and bulge 0.5 the radius is 6.25 and the length about 13.84, so removing only
  // the chord's 10 mm would fail the check.
  double arc_length = common::bulge_segment_length({0, 0}, {10, 0}, 0.5);
  struct Case {
    const char* name;
    Path other;
    std::size_t arcs_left;
    double removed_mm;
  };
  // Swapping the ends and negating the bulge gives the same arc; doing only one of the two gives
  // the mirror arc. In the tolerance case the ends move by 0.003 and 0.004 and the arc's height by
  // about 0.0004 * 5 = 0.002, all below 0.01. The length removed is that of the later arc, not of
  // the one kept.
  std::vector<Case> cases = {
      {"the same arc", bulged({{0, 0}, {10, 0}}, {0.5}, false, 1), 1, arc_length},
      {"the same arc reversed", bulged({{10, 0}, {0, 0}}, {-0.5}, false, 1), 1, arc_length},
      {"within the tolerance", bulged({{0.003, 0}, {10, 0.004}}, {0.5004}, false, 1), 1,
       common::bulge_segment_length({0.003, 0}, {10, 0.004}, 0.5004)},
      {"the chord", bulged({{0, 0}, {10, 0}}, {}, false, 1), 2, 0.0},
      {"another bulge", bulged({{0, 0}, {10, 0}}, {0.4}, false, 1), 2, 0.0},
      {"the mirror arc", bulged({{10, 0}, {0, 0}}, {0.5}, false, 1), 2, 0.0},
  };
  for (const Case& c : cases) {
    DedupeResult r = remove_duplicates({arc, c.other}, 0.01);
    // Segments are counted rather than paths, so an arc cut into pieces would show up even if the
    // pieces stayed in one path.
    std::size_t pieces = 0;
    for (const Path& p : r.paths) pieces += segment_count(p);
    EXPECT_EQ(pieces, c.arcs_left) << c.name;
    EXPECT_NEAR(r.removed_mm, c.removed_mm, 1e-9) << c.name;
    ASSERT_FALSE(r.paths.empty()) << c.name;
    EXPECT_EQ(r.paths[0], arc) << c.name << ": the first one stays as it was";
  }
}

TEST(ArcPaths, DedupeOfAPartlyRepeatedSlotKeepsTheRestsArcs) {
  // The second slot repeats the first one's right half circle and nothing else.
  Path a = slot(0, 0);
  // The first segment runs from (26, 8) to (26, 0) with bulge -1, the reverse of the first slot's
  // right end. Losing it opens the path, and the remaining run starts where that segment ended, at
  // (26, 0), with three bulges for four points.
  Path b = bulged({{26, 8}, {26, 0}, {40, 0}, {40, 8}}, {-1, 0, 0.2, 0}, true, 1);
  DedupeResult r = remove_duplicates({a, b}, 0.01);
  EXPECT_NEAR(r.removed_mm, 4 * 3.14159265358979, 1e-9);
  ASSERT_EQ(r.paths.size(), 2u);
  EXPECT_FALSE(r.paths[1].closed);
  EXPECT_EQ(r.paths[1].points, (std::vector<Point>{{26, 0}, {40, 0}, {40, 8}, {26, 8}}));
  EXPECT_EQ(r.paths[1].bulges, (std::vector<double>{0, 0.2, 0}));
}

TEST(ArcPaths, CutOrderRotatesAClosedPathsBulgesWithIt) {
  // The square is entered at its vertex nearest the origin, (10, 10), its third vertex.
  Path p = bulged({{30, 30}, {10, 30}, {10, 10}, {30, 10}}, {0.1, 0.2, 0.3, 0.4}, true);
  OrderResult r = order_for_cutting({p});
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(r.paths[0].points, (std::vector<Point>{{10, 10}, {30, 10}, {30, 30}, {10, 30}}));
  // The bulges rotate by the same two places as the points: 0.3 belonged to the segment leaving
  // (10, 10) and still does.
  EXPECT_EQ(r.paths[0].bulges, (std::vector<double>{0.3, 0.4, 0.1, 0.2}));
  EXPECT_EQ(segment_middles(r.paths[0]), segment_middles(p));

  OrderResult turned = order_for_cutting({p}, CutDirection::counterclockwise);
  EXPECT_EQ(segment_middles(turned.paths[0]), segment_middles(p)) << "reversed, the same arcs";
  // Equal middles would also hold if the path had not been turned at all; the differing bulges
  // show that it was.
  EXPECT_NE(turned.paths[0].bulges, r.paths[0].bulges);
}

// Distance from q to the slot's centre line from (x1, 4) to (x2, 4).
double from_centre_line(const Point& q, double x1, double x2) {
  // Clamping gives the nearest point of the centre line, so beyond its ends the distance is taken
  // to an end's centre. For (30.2, 4) with x2 = 26 this gives 4.2, and one radius describes both
  // the sides and the round ends.
  double x = std::clamp(q.x, x1, x2);
  return std::hypot(q.x - x, q.y - 4.0);
}

TEST(ArcPaths, KerfOfABulgedSlotIsASlotOfArcs) {
  struct Case {
    const char* name;
    Paths input;
    std::size_t index;
    double radius;
  };
  // Half the 0.4 kerf goes on each side of the line: an outer outline grows from radius 4 to 4.2,
  // and a slot inside the square, being a hole, shrinks to 3.8.
  std::vector<Case> cases = {
      {"part", {slot()}, 0, 4.2},
      {"hole", {square(-10, -10, 50, 0), slot(0, 1)}, 1, 3.8},
  };
  for (const Case& c : cases) {
    KerfResult r = offset_for_kerf(c.input, 0.4);
    ASSERT_EQ(r.paths.size(), c.input.size()) << c.name;
    const Path& out = r.paths[c.index];
    EXPECT_TRUE(out.closed);
    EXPECT_GE(arc_count(out), 2u) << c.name << ": the ends come back as arcs";
    // The upper limit rejects ends returned as long runs of short chords, while leaving room for
    // an arc split in a few places.
    EXPECT_LE(out.points.size(), 8u) << c.name;
    std::size_t n = out.points.size();
    double straight = 0.0;
    for (std::size_t s = 0; s < segment_count(out); ++s) {
      Point a = out.points[s], b = out.points[(s + 1) % n];
      if (auto arc = common::arc_of_bulge(a, b, bulge_at(out, s))) {
        EXPECT_NEAR(arc->radius, c.radius, 0.01) << c.name;
      } else if (distance(a, b) > 1.0) {
        // The straight sides lie on y = -k/2 and 8 + k/2 (k/2 inside for the hole); short lines
        // where the fit meets an arc are held by the distance check below.
        double side = 4.0 - c.radius;
        // For the part, side is 4 - 4.2 = -0.2 and the opposite side 8.2; for the hole they are
        // 0.2 and 7.8.
        for (const Point& q : {a, b})
          EXPECT_TRUE(std::fabs(q.y - side) < 0.01 || std::fabs(q.y - (8.0 - side)) < 0.01)
              << c.name << " " << q.y;
        straight += distance(a, b);
      }
    }
    // The offset moves the sides without changing their length, 26 - 4 = 22 each. The 0.5 allows
    // for the short lines left out of the sum.
    EXPECT_NEAR(straight, 2 * 22.0, 0.5) << c.name;
    // Every point of the cut within 0.01 mm of the offset slot.
    for (const Point& q : flattened_points(out, 0.001))
      EXPECT_NEAR(from_centre_line(q, 4, 26), c.radius, 0.01) << c.name;
  }
}

TEST(ArcPaths, KerfOfACircleKeepingCurvesIsTheCircleOfTheOffsetRadius) {
  struct Case {
    const char* name;
    Paths input;
    std::size_t index;
    double radius;
  };
  std::vector<Case> cases = {
      {"part", {circle(20, 20, 5)}, 0, 5.2},
      {"hole", {square(0, 0, 40, 0), circle(20, 20, 5, 1)}, 1, 4.8},
  };
  for (const Case& c : cases) {
    KerfResult r = offset_for_kerf(c.input, 0.4, true);
    ASSERT_EQ(r.paths.size(), c.input.size()) << c.name;
    const Path& out = r.paths[c.index];
    // The curve is dereferenced on the next lines, so a missing one has to end the test here.
    ASSERT_TRUE(out.curve.has_value()) << c.name;
    EXPECT_DOUBLE_EQ(out.curve->radius_mm, c.radius) << c.name;
    EXPECT_EQ(out.curve->center, (Point{20, 20}));
    EXPECT_EQ(r.curves_flattened, 0u);
    for (const Point& p : out.points) EXPECT_NEAR(distance(p, {20, 20}), c.radius, 1e-9);
  }
  // A hole smaller than the kerf closes up.
  KerfResult gone = offset_for_kerf({square(0, 0, 40, 0), circle(20, 20, 0.1, 1)}, 0.4, true);
  // The radius 0.1 is less than half the kerf, 0.2, so nothing of the hole is left. It is reported
  // by its source, 1, not by its place among the results.
  EXPECT_EQ(gone.vanished_sources, (std::vector<std::size_t>{1}));
}

TEST(ArcPaths, BooleansOfCirclesAndSlotsComeBackAsArcs) {
  struct Case {
    const char* name;
    Paths operands;
    BooleanOp op;
    bool keep_curves;
    double radius;
  };
  // The operands of each case share one radius, so a single number checks whichever arcs survive.
  // The second slot is the first moved by (10, 4), and it is merged with keep_curves false: arcs
  // given as bulges come back as arcs even then. The subtracted circle lies on the slot's right
  // end and leaves a hollow arc of radius 4 there.
  std::vector<Case> cases = {
      {"two circles", {circle(0, 0, 5), circle(6, 0, 5, 1)}, BooleanOp::union_all, true, 5.0},
      {"two slots",
       {slot(0), bulged({{14, 4}, {36, 4}, {36, 12}, {14, 12}}, {0, 1, 0, 1}, true, 1)},
       BooleanOp::union_all,
       false,
       4.0},
      {"slot minus circle", {slot(0), circle(26, 4, 4, 1)}, BooleanOp::difference, true, 4.0},
  };
  for (const Case& c : cases) {
    BooleanResult r = boolean_paths(c.operands, c.op, c.keep_curves);
    ASSERT_FALSE(r.paths.empty()) << c.name;
    std::size_t arcs = 0;
    for (const Path& p : r.paths) {
      std::size_t n = p.points.size();
      for (std::size_t s = 0; s < segment_count(p); ++s)
        if (auto arc = common::arc_of_bulge(p.points[s], p.points[(s + 1) % n], bulge_at(p, s))) {
          ++arcs;
          EXPECT_NEAR(arc->radius, c.radius, 0.01) << c.name;
        }
    }
    // Arcs are summed over all result paths, so this holds however the outline is divided; it also
    // catches a result made only of chords, for which the radius check would never run.
    EXPECT_GE(arcs, 2u) << c.name;
  }
  // Without keeping curves, circles still come back as chords.
  BooleanResult flat = boolean_paths({circle(0, 0, 5), circle(6, 0, 5, 1)}, BooleanOp::union_all);
  EXPECT_TRUE(flat.paths[0].bulges.empty());
  // Both input circles are counted as flattened, although the union is a single outline.
  EXPECT_EQ(flat.curves_flattened, 2u);
}

}  // namespace
}  // namespace quorlin::laser_prep
