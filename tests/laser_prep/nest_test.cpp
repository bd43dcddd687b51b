/*
 * Runs nest() on small sets of parts and checks the layouts it returns: what was placed, where, on
 * how many sheets and after how many evaluated layouts. Exact answers rest on sizes whose
 * arithmetic settles the result, while the random test at the end checks geometry instead. For
 * that, placed_polygon carries a part's own outline to sheet coordinates through its Placement,
 * and overlap_area measures what two such outlines share.
 */
#include "laser_prep/nest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace quorlin::laser_prep {
namespace {

Polygon rectangle(double x, double y, double w, double h) {
  return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// An L of three 20 mm squares: a 40 x 40 box without its corner square at (20, 20).
Polygon l_shape() { return {{0, 0}, {40, 0}, {40, 20}, {20, 20}, {20, 40}, {0, 40}}; }

// The 20 seconds are a ceiling; tests that also set iterations are meant to end on that count
// instead.
NestOptions sheet(double w, double h) {
  NestOptions o;
  o.sheet_width_mm = w;
  o.sheet_height_mm = h;
  o.seconds = 20;
  return o;
}

// The parts cover 100 x 30 x 20 = 60000 mm2, exactly the 300 x 200 sheet, so any gap between them
// would force a second sheet.
TEST(Nest, HundredRectanglesTileTheSheet) {
  NestPart part{rectangle(0, 0, 30, 20), {}, RotationLimit::as_options, 100};
  NestResult r = nest({part}, sheet(300, 200));
  EXPECT_EQ(r.placed.size(), 100u);
  EXPECT_EQ(r.sheets, 1);
  EXPECT_NEAR(r.utilisation, 1.0, 1e-9);
}

// Fifty Ls of 1200 mm2 cover the whole sheet. Two of them, one turned by 180 degrees, close to a
// 40 x 60 block, and 5 x 5 such blocks fill 200 x 300, so a full layout exists but needs turned
// parts.
TEST(Nest, FiftyLShapesTileTheSheet) {
  NestPart part{l_shape(), {}, RotationLimit::as_options, 50};
  NestResult r = nest({part}, sheet(300, 200));
  EXPECT_EQ(r.placed.size(), 50u);
  EXPECT_EQ(r.sheets, 1);
  EXPECT_NEAR(r.utilisation, 1.0, 1e-9);
}

}  // namespace
}  // namespace quorlin::laser_prep

namespace quorlin::laser_prep {
namespace {

// Hole loops count negative, which gives the net area of a ring-shaped intersection. The absolute
// value makes the winding of a loop irrelevant, and the halving is there because signed_area2
// gives twice the area.
double overlap_area(const Polygon& a, const Polygon& b) {
  double area = 0.0;
  for (const Loop& l : clip_polygons({a}, {b}, ClipOperation::intersection))
    area += (l.hole ? -1.0 : 1.0) * std::fabs(signed_area2(l.points)) / 2.0;
  return area;
}

Polygon placed_polygon(const Placement& pl, const Polygon& local) {
  Polygon out;
  for (const Point& p : local) out.push_back(placed_point(pl, p));
  return out;
}

// Two widths take 80 of the 100 mm and a third would need 120, so the third part starts a new row
// at y = 30.
TEST(Nest, FourRectanglesGoLowestThenLeftmost) {
  NestOptions o = sheet(100, 100);
  o.rotations = "none";
  NestPart part{rectangle(0, 0, 40, 30), {}, RotationLimit::as_options, 4};
  NestResult r = nest({part}, o);
  ASSERT_EQ(r.placed.size(), 4u);
  struct Case {
    double x, y;
  } expected[] = {{0, 0}, {40, 0}, {0, 30}, {40, 30}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(r.placed[i].offset.x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(r.placed[i].offset.y, expected[i].y, 1e-9) << i;
  }
}

// Unturned, the 80 mm side exceeds the 30 mm sheet width. At 45 degrees the part is still about 71
// mm wide, so the "45" case has to go two steps, to 90.
TEST(Nest, RotationsTurnAPartThatOnlyFitsTurned) {
  struct Case {
    const char* rotations;
    std::size_t placed;
  } cases[] = {{"none", 0}, {"90", 1}, {"45", 1}, {"free", 1}};
  for (const Case& c : cases) {
    NestOptions o = sheet(30, 100);
    o.rotations = c.rotations;
    o.iterations = 20;
    NestResult r = nest({NestPart{rectangle(0, 0, 80, 20), {}, RotationLimit::as_options, 1}}, o);
    EXPECT_EQ(r.placed.size(), c.placed) << c.rotations;
    EXPECT_EQ(r.unplaced.size(), 1 - c.placed) << c.rotations;
    // Free rotation may settle on any angle that fits, so its angle is not pinned. Modulo 180
    // accepts 90 and 270 alike.
    if (c.placed && std::string(c.rotations) != "free")
      EXPECT_EQ(std::fmod(r.placed[0].angle_deg, 180.0), 90.0) << c.rotations;
  }
  NestOptions o = sheet(30, 100);
  o.iterations = 20;
  NestResult locked = nest({NestPart{rectangle(0, 0, 80, 20), {}, RotationLimit::locked, 1}}, o);
  EXPECT_EQ(locked.placed.size(), 0u);
}

// Two 60 mm squares need 120 mm, so three copies take three sheets. The 120 mm strip is too long
// both flat and upright, and each of its copies is reported under the part's index in the input
// list.
TEST(Nest, CopiesAndFurtherSheetsAndTooLargeReported) {
  NestOptions o = sheet(100, 100);
  o.copies = 3;
  o.seconds = 1;
  NestResult r = nest({NestPart{rectangle(0, 0, 60, 60), {}, RotationLimit::as_options, 1},
                       NestPart{rectangle(0, 0, 120, 10), {}, RotationLimit::as_options, 1}},
                      o);
  EXPECT_EQ(r.placed.size(), 3u);
  EXPECT_EQ(r.sheets, 3);
  ASSERT_EQ(r.unplaced.size(), 3u);
  EXPECT_EQ(r.unplaced[0].part, 1u);
  EXPECT_EQ(r.unplaced[0].reason, "larger than the sheet");
}

TEST(Nest, GapKeepsPartsApart) {
  NestOptions o = sheet(100, 100);
  o.gap_mm = 2;
  o.rotations = "none";
  NestResult r = nest({NestPart{rectangle(0, 0, 40, 30), {}, RotationLimit::as_options, 2}}, o);
  ASSERT_EQ(r.placed.size(), 2u);
  // The second part starts at 40 + 2 = 42. A gap kept to the sheet's edge as well would move it
  // further right.
  EXPECT_NEAR(r.placed[1].offset.x, 42.0, 1e-4);
}

TEST(Nest, PartInPartUsesTheHole) {
  NestOptions o = sheet(100, 100);
  o.seconds = 1;
  NestPart frame{
      rectangle(0, 0, 100, 100), {rectangle(20, 20, 60, 60)}, RotationLimit::as_options, 1};
  NestPart small{rectangle(0, 0, 50, 50), {}, RotationLimit::as_options, 1};
  EXPECT_EQ(nest({frame, small}, o).sheets, 2);
  o.part_in_part = true;
  NestResult r = nest({frame, small}, o);
  EXPECT_EQ(r.sheets, 1);
  ASSERT_EQ(r.placed.size(), 2u);
  // The frame's outline is used without its hole, so the expected overlap is the whole small part,
  // 50 x 50 = 2500 mm2.
  EXPECT_NEAR(overlap_area(placed_polygon(r.placed[0], frame.outline),
                           placed_polygon(r.placed[1], small.outline)),
              2500.0, 1e-3);
}

TEST(Nest, SameSeedSameLayout) {
  NestOptions o = sheet(70, 45);
  // The iteration bound has to end the search, not the clock: two runs cut off by time could
  // evaluate different numbers of layouts and so differ.
  o.iterations = 60;
  o.seconds = 60;
  o.seed = 7;
  std::vector<NestPart> parts{
      NestPart{l_shape(), {}, RotationLimit::as_options, 5},
      NestPart{rectangle(0, 0, 33, 17), {}, RotationLimit::as_options, 7},
      NestPart{{{0, 0}, {50, 0}, {0, 25}}, {}, RotationLimit::as_options, 4}};
  NestResult a = nest(parts, o), b = nest(parts, o);
  EXPECT_EQ(a.placed, b.placed);
  EXPECT_EQ(a.iterations, b.iterations);
  EXPECT_GT(a.iterations, 1);
}

// A part that does not fit the room left on a sheet as chosen goes there turned, not onto a new
// sheet.
TEST(Nest, PartTurnsToFitTheSheetItsChosenOrientationMisses) {
  // The 100 x 70 part leaves a strip 30 mm high, too low for the other part upright but an exact
  // fit for it turned to 80 x 30.
  NestOptions o = sheet(100, 100);
  o.iterations = 1;
  NestResult r = nest({NestPart{rectangle(0, 0, 100, 70), {}, RotationLimit::as_options, 1},
                       NestPart{rectangle(0, 0, 30, 80), {}, RotationLimit::as_options, 1}},
                      o);
  EXPECT_EQ(r.sheets, 1);
  ASSERT_EQ(r.placed.size(), 2u);
  EXPECT_EQ(std::fmod(r.placed[1].angle_deg, 180.0), 90.0);
}

// Two sheets either way: one big part alone on the first, or four smaller ones with less material
// together.  The first sheet takes the four: as many parts as it holds.
TEST(Nest, FirstSheetTakesAsManyPartsAsItHolds) {
  // The 90 mm square cannot share a sheet with a 44 mm one, as 90 + 44 = 134, while four small
  // ones fit two by two in 88 mm. By material the big part would win, 8100 against 7744 mm2.
  NestOptions o = sheet(100, 100);
  o.iterations = 60;
  o.seconds = 60;
  NestResult r = nest({NestPart{rectangle(0, 0, 90, 90), {}, RotationLimit::as_options, 1},
                       NestPart{rectangle(0, 0, 44, 44), {}, RotationLimit::as_options, 4}},
                      o);
  EXPECT_EQ(r.sheets, 2);
  int first = 0;
  for (const Placement& p : r.placed) first += p.sheet == 0;
  EXPECT_EQ(first, 4);
}

// A square goes into the notch of an L: the no-fit polygon of a convex and a non-convex outline
// keeps the notch open.
TEST(Nest, SquareGoesIntoTheNotchOfAnL) {
  // L and square cover 1200 + 400 = 1600 mm2, the whole sheet, so the square fits only in the
  // notch, with no play.
  NestOptions o = sheet(40, 40);
  o.rotations = "none";
  o.iterations = 1;
  NestResult r = nest({NestPart{l_shape(), {}, RotationLimit::as_options, 1},
                       NestPart{rectangle(0, 0, 20, 20), {}, RotationLimit::as_options, 1}},
                      o);
  EXPECT_EQ(r.sheets, 1);
  ASSERT_EQ(r.placed.size(), 2u);
  EXPECT_NEAR(r.placed[1].offset.x, 20.0, 1e-4);
  EXPECT_NEAR(r.placed[1].offset.y, 20.0, 1e-4);
}

// Over one sheet the search stops early only once the sheets before the last are full.
TEST(Nest, SearchGoesOnWhileAnEarlierSheetHasRoom) {
  // A count of 31 is the first layout plus five batches of six, the first total to reach 30. Three
  // 60 mm squares need three sheets in any layout, yet the search runs on because the first sheet
  // is not full.
  struct Case {
    const char* name;
    std::vector<NestPart> parts;
    std::int64_t iterations;  // layouts evaluated under a bound of 30: batches of six after one
  } cases[] = {
      {"one sheet, all parts on it", {NestPart{rectangle(0, 0, 50, 50), {}, {}, 4}}, 1},
      {"first sheet full",
       {NestPart{rectangle(0, 0, 100, 100), {}, {}, 1},
        NestPart{rectangle(0, 0, 50, 50), {}, {}, 1}},
       1},
      {"first sheet with room", {NestPart{rectangle(0, 0, 60, 60), {}, {}, 3}}, 31},
      {"fewest sheets, the first with room",
       {NestPart{rectangle(0, 0, 70, 70), {}, {}, 2}, NestPart{rectangle(0, 0, 20, 20), {}, {}, 2}},
       31},
  };
  for (const Case& c : cases) {
    NestOptions o = sheet(100, 100);
    o.iterations = 30;
    EXPECT_EQ(nest(c.parts, o).iterations, c.iterations) << c.name;
  }
}

// Random parts, with and without holes, gaps, rotations and mirrors: no two placed parts share
// area, every part lies on its sheet.
TEST(Nest, PropertyNoOverlapAndOnTheSheet) {
  std::mt19937 random(5);
  for (int round = 0; round < 6; ++round) {
    std::vector<NestPart> parts;
    for (int k = 0; k < 8; ++k) {
      std::uniform_real_distribution<double> size(5, 40);
      int n = 3 + static_cast<int>(random() % 6);
      double r1 = size(random);
      Polygon outline;
      for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n, r = r1 * (0.5 + 0.5 * (random() % 100) / 100.0);
        outline.push_back({r * std::cos(a), r * std::sin(a)});
      }
      NestPart part{outline, {}, RotationLimit::as_options, 1 + static_cast<int>(random() % 3)};
      // The hole's corners lie about 0.18 r1 from the origin. The nearest an edge can come, in a
      // triangle with all radii at r1 / 2, is 0.25 r1, so the hole stays inside the outline.
      if (k % 3 == 0) part.holes.push_back(rectangle(-r1 / 8, -r1 / 8, r1 / 4, r1 / 4));
      parts.push_back(part);
    }
    NestOptions o = sheet(120, 90);
    o.rotations = round % 2 ? "free" : "90";
    o.mirror = round % 3 == 0;
    o.part_in_part = round % 2 == 0;
    o.gap_mm = round % 4 == 1 ? 1.5 : 0.0;
    o.iterations = 30;
    NestResult r = nest(parts, o);
    for (std::size_t i = 0; i < r.placed.size(); ++i) {
      Polygon a = placed_polygon(r.placed[i], parts[r.placed[i].part].outline);
      Box b = bounding_box(a);
      EXPECT_GE(b.x1, -1e-4);
      EXPECT_GE(b.y1, -1e-4);
      EXPECT_LE(b.x2, 120 + 1e-4);
      EXPECT_LE(b.y2, 90 + 1e-4);
      for (std::size_t j = i + 1; j < r.placed.size(); ++j) {
        // Coordinates start afresh on each sheet, so parts on different sheets may cover the same
        // numbers.
        if (r.placed[i].sheet != r.placed[j].sheet) continue;
        Polygon c = placed_polygon(r.placed[j], parts[r.placed[j].part].outline);
        // Material against material: a part in another's hole overlaps only the hole.
        double shared = overlap_area(a, c);
        for (const Polygon& h : parts[r.placed[i].part].holes)
          shared -= overlap_area(placed_polygon(r.placed[i], h), c);
        for (const Polygon& h : parts[r.placed[j].part].holes)
          shared -= overlap_area(placed_polygon(r.placed[j], h), a);
        EXPECT_LT(shared, 1e-3) << "round " << round << " parts " << i << ", " << j;
      }
    }
  }
}

}  // namespace
}  // namespace quorlin::laser_prep
