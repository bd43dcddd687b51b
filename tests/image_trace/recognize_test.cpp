// Shape recognition: detectors, classification order, similar-radius notes, candidate
// application and the map form.
#include "image_trace/recognize.h"

#include "image_trace/binarize.h"
#include "image_trace/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace quorlin::image_trace {
namespace {

constexpr double kPi = std::numbers::pi;

// Turns an angle into the rise over a unit run, so a case can state how far an edge leans: 100 *
// tan_deg(2.9) is about 5.07, an edge of 100 px lying 2.9 degrees off the axis.
double tan_deg(double deg) { return std::tan(deg * kPi / 180.0); }

// The angle grows with i, which with y pointing down runs clockwise on screen and gives a positive
// shoelace area. The start vertex is not repeated at the end, since i / n stays below one full
// turn. Tests that need a hole's direction reverse the result themselves.
Points regular_polygon(int n, double cx, double cy, double r, double start_deg = 0.0) {
  Points out;
  for (int i = 0; i < n; ++i) {
    const double a = start_deg * kPi / 180.0 + 2.0 * kPi * i / n;
    out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return out;
}

// Unlike regular_polygon, this divides by n - 1, so both end angles are included: 0 to 180 degrees
// with 25 points gives steps of 7.5 degrees. n must be at least 2, or the division is 0 / 0.
Points arc(double cx, double cy, double r, double from_deg, double to_deg, int n) {
  Points out;
  for (int i = 0; i < n; ++i) {
    const double a = (from_deg + (to_deg - from_deg) * i / (n - 1)) * kPi / 180.0;
    out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return out;
}

// The corner offsets are turned by the rotation whose x axis is (ux, uy), so the side from corner
// 0 to corner 1 points along deg. The corner order gives a positive shoelace area for any angle.
Points rotated_square(double cx, double cy, double side, double deg) {
  const double a = deg * kPi / 180.0;
  const double ux = std::cos(a), uy = std::sin(a);
  const double h = side / 2.0;
  const double offsets[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  Points out;
  for (const auto& o : offsets) {
    out.push_back({cx + o[0] * ux - o[1] * uy, cy + o[0] * uy + o[1] * ux});
  }
  return out;
}

Loop loop_of(Points points) {
  Loop loop;
  // The area has to be taken before the points are moved into the loop; afterwards the parameter
  // no longer holds them.
  loop.signed_area = shoelace(points);
  loop.points = std::move(points);
  return loop;
}

// Sets just the kind and the radius, which is what the grouping tests compare. Tests that need a
// centre or a shape index fill them in afterwards.
ShapeCandidate circle_candidate(double r) {
  ShapeCandidate c;
  c.kind = ShapeKind::circle;
  c.params.r = r;
  return c;
}

TEST(Solve3x3, SolvesRegularSystemsAndRejectsSingularOnes) {
  // The system has the exact solution (2, 3, -1); the first row, for example, gives 4 + 3 + 1 = 8.
  const auto solved = detail::solve3x3({{{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}}}, {8, -11, -3});
  ASSERT_TRUE(solved);
  EXPECT_NEAR((*solved)[0], 2.0, 1e-12);
  EXPECT_NEAR((*solved)[1], 3.0, 1e-12);
  EXPECT_NEAR((*solved)[2], -1.0, 1e-12);

  // The second row is twice the first, and so is its right-hand side. The system therefore has
  // infinitely many solutions rather than none, and is still refused because no single one can be
  // returned.
  EXPECT_FALSE(detail::solve3x3({{{1, 2, 3}, {2, 4, 6}, {0, 1, 1}}}, {1, 2, 3}));
  // A determinant just below the 1e-9 cut-off counts as singular.
  EXPECT_FALSE(detail::solve3x3({{{1e-3, 0, 0}, {0, 1e-3, 0}, {0, 0, 9e-4}}}, {1, 1, 1}));
  // The determinant is 1e-3 * 1e-3 * 2e-3 = 2e-9, just above the cut-off, while the 9e-4 in the
  // matrix before gives 9e-10. The pair pins the limit from both sides.
  EXPECT_TRUE(detail::solve3x3({{{1e-3, 0, 0}, {0, 1e-3, 0}, {0, 0, 2e-3}}}, {1, 1, 1}));
}

TEST(FitCircle, RecoversCentreAndRadiusOrRejectsDegeneratePoints) {
  // The vertices lie exactly on the circle, so the fit must return its centre and radius up to
  // rounding. The negative centre coordinate checks that signs survive.
  const auto fit = fit_circle(regular_polygon(48, 30.0, -12.5, 20.0));
  ASSERT_TRUE(fit);
  EXPECT_NEAR((*fit)[0], 30.0, 1e-9);
  EXPECT_NEAR((*fit)[1], -12.5, 1e-9);
  EXPECT_NEAR((*fit)[2], 20.0, 1e-9);

  // Two points cannot fix the three unknowns of a circle. The collinear and the coincident points
  // below are enough in number but still determine no single circle.
  EXPECT_FALSE(fit_circle({{0, 0}, {5, 5}}));
  EXPECT_FALSE(fit_circle({{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  EXPECT_FALSE(fit_circle({{4, 4}, {4, 4}, {4, 4}}));
}

struct ClassifyCase {
  const char* name;
  Points points;
  std::optional<std::string> kind;  // empty: no candidate at all
};

// A mask holding the digitised ellipse (pixels whose centres lie inside it), as foreground
// on background or, for a hole, as background in a foreground block.
BinaryImage digitised_ellipse(double cx, double cy, double rx, double ry, bool hole) {
  // The mask ends 6 px beyond the right and lower extremes of the ellipse. Nothing shifts it away
  // from the left and top borders, so the caller must choose cx above rx and cy above ry to keep
  // it whole.
  BinaryImage m;
  m.width = static_cast<int>(std::ceil(cx + rx)) + 6;
  m.height = static_cast<int>(std::ceil(cy + ry)) + 6;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      // Pixel x covers x to x + 1, so its centre is at x + 0.5. With cx = 11.1 and rx = 5, pixel
      // 15 gives u = 0.88 and can be inside, while pixel 16 gives 1.08 and is outside.
      const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
      const bool inside = u * u + v * v <= 1.0;
      // The comparison flips the mask for a hole: inside pixels become 0 and the surrounding ones
      // 1. Pixels are appended row by row, so y must stay the outer loop.
      m.pixels.push_back(inside != hole ? 1 : 0);
    }
  return m;
}

TEST(FitCandidatesToMask, DigitisedCirclesAndEllipsesKeepTheirSize) {
  // The loops are extracted, simplified and optimised as in an outline trace, recognised,
  // and refitted to the mask they came from.
  struct Case {
    const char* kind;
    double cx, cy, rx, ry;
    bool hole;
    // Simplification strength for the case. It changes which vertices survive, and the refitted
    // size must come out the same regardless.
    double epsilon;
  };
  const Case cases[] = {
      {"circle", 11.1, 11.8, 5, 5, false, 1.0},
      {"circle", 11.5, 11.5, 5, 5, false, 1.5},
      {"circle", 26.37, 25.81, 20, 20, false, 1.5},
      {"circle", 66.5, 67.25, 60, 60, false, 1.5},
      {"circle", 206.13, 205.92, 200, 200, false, 1.5},
      {"circle", 27.61, 26.05, 20, 20, true, 1.5},
      {"circle", 66.9, 66.4, 60, 60, true, 0.5},
      {"ellipse", 96.3, 66.7, 90, 60, false, 1.5},
      {"ellipse", 36.2, 66.55, 30, 60, true, 1.5},
      {"ellipse", 206.45, 126.1, 200, 120, false, 0.5},
  };
  for (const Case& c : cases) {
    TraceSettings settings;
    settings.simplify_epsilon_px = c.epsilon;
    // The trace returns both the shapes and the binary image they were taken from; the refit below
    // needs that same image so that loop and mask coordinates agree.
    BinaryShapes traced =
        binary_to_shapes(digitised_ellipse(c.cx, c.cy, c.rx, c.ry, c.hole), settings);
    std::vector<Shape> shapes;
    for (const Shape& shape : traced.shapes) shapes.push_back(optimize_shape(shape, settings));
    std::vector<ShapeCandidate> candidates = recognize_shapes(shapes, settings);
    // Works in place and needs the recognised candidates as its starting point, so it has to
    // follow recognize_shapes.
    fit_candidates_to_mask(candidates, traced.binary);
    const std::string name = std::string(c.kind) + (c.hole ? " hole " : " ") +
                             std::to_string(c.rx) + " x " + std::to_string(c.ry);
    // In a hole case the foreground block around the ellipse has an outer loop that may yield a
    // candidate too, so the wanted one is picked by is_hole and not by position.
    auto found = std::find_if(candidates.begin(), candidates.end(),
                              [&](const ShapeCandidate& k) { return k.is_hole == c.hole; });
    // Must be fatal, because the iterator is dereferenced on the following lines.
    ASSERT_NE(found, candidates.end()) << name;
    ASSERT_EQ(to_text(found->kind), c.kind) << name;
    const CandidateParams& p = found->params;
    EXPECT_NEAR(p.cx, c.cx, 0.15) << name;
    EXPECT_NEAR(p.cy, c.cy, 0.15) << name;
    // The radius is stored in r for a circle and in rx and ry for an ellipse, so the kind decides
    // which fields hold the result.
    if (found->kind == ShapeKind::circle) {
      EXPECT_NEAR(p.r, c.rx, 0.15) << name;
      // The error is measured against the refitted circle: the loop's vertices lie on the
      // outer staircase corners, within the tolerance of the vertex fit plus its bias.
      EXPECT_GT(found->max_error_px, 0.0) << name;
      // With the default tolerance of 0.75 px this bound is 1.5 px.
      EXPECT_LT(found->max_error_px, settings.circle_tolerance_px + 0.75) << name;
    } else {
      EXPECT_NEAR(p.rx, c.rx, 0.15) << name;
      EXPECT_NEAR(p.ry, c.ry, 0.15) << name;
    }
  }
}

TEST(RecognizeShapes, SquareHolesAreAxisAlignedRectangles) {
  // A 40 x 40 hole keeps its four corners through simplification, so it is recognised as
  // the square it is rather than as a slightly rotated rectangle.
  BinaryImage m;
  m.width = 100;
  m.height = 100;
  m.pixels.assign(100 * 100, 1);
  // Clearing pixels 30 to 69 puts the hole's edges at 30 and 70, which is where the expected
  // corner at 30 and the side of 40 come from.
  for (int y = 30; y < 70; ++y)
    for (int x = 30; x < 70; ++x) m.pixels[static_cast<std::size_t>(y) * 100 + x] = 0;
  const TraceSettings settings;
  BinaryShapes traced = binary_to_shapes(m, settings);
  ASSERT_EQ(traced.shapes.size(), 1u);
  const std::vector<Shape> shapes{optimize_shape(traced.shapes[0], settings)};
  const std::vector<ShapeCandidate> candidates = recognize_shapes(shapes, settings);
  // The 100 x 100 block is recognised as well and comes first, so the hole is candidate 1.
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_TRUE(candidates[1].is_hole);
  EXPECT_EQ(to_text(candidates[1].kind), "rect");
  // Exact comparison is intended: the edges lie on whole pixel borders, and a slightly turned or
  // averaged rectangle would miss these values.
  EXPECT_EQ(candidates[1].params.x, 30.0);
  EXPECT_EQ(candidates[1].params.y, 30.0);
  EXPECT_EQ(candidates[1].params.width, 40.0);
  EXPECT_EQ(candidates[1].params.height, 40.0);
}

TEST(FitCandidatesToMask, KeepsTheVertexFitWhenTheMaskDoesNotShowTheOutline) {
  // The mask is empty where the candidate lies, or holds another shape: nothing to refit to.
  ShapeCandidate circle;
  circle.kind = ShapeKind::circle;
  circle.params.cx = 30.0;
  circle.params.cy = 30.0;
  circle.params.r = 20.0;
  // An arbitrary non-zero error, so that a refit which kept the radius but recomputed the error
  // would be noticed.
  circle.max_error_px = 0.4;
  ShapeCandidate rect;
  rect.kind = ShapeKind::rect;
  rect.params.width = 10.0;
  // The first mask holds four pixels around (30, 30): their centres are 0.5 px away on both axes,
  // giving 0.25 + 0.25 <= 1, and the next column is already 1.5 px away. In the second, the 10 by
  // 26 ellipse stays inside the circle of radius 20 sideways but reaches past it up and down, so
  // no edge follows the circle.
  for (const BinaryImage& m :
       {digitised_ellipse(30, 30, 1, 1, false), digitised_ellipse(30, 30, 10, 26, false)}) {
    // The fit modifies the vector, so both masks start from fresh copies. The rectangle rides
    // along to show that it passes through unchanged.
    std::vector<ShapeCandidate> candidates{circle, rect};
    fit_candidates_to_mask(candidates, m);
    EXPECT_EQ(candidates[0].params.r, 20.0);
    EXPECT_EQ(candidates[0].max_error_px, 0.4);
    EXPECT_EQ(candidates[1].params.width, 10.0);
  }
}

TEST(ClassifyLoop, PicksTheFirstDetectorThatAccepts) {
  // The order of the detectors decides several of these. The heptagon's vertices are 360 / 7 =
  // 51.4 degrees apart, close enough for a circle; the hexagon's 60 are not, and it falls through
  // to its two horizontal edges. The rhombus has no right angles, but its vertices meet the
  // ellipse equation. In the skewed quadrilateral the edge nearest to an axis still leans by about
  // 6.8 degrees, so nothing accepts it.
  const std::vector<ClassifyCase> cases = {
      {"48-gon", regular_polygon(48, 50, 50, 20), "circle"},
      {"heptagon: vertices cover enough angle", regular_polygon(7, 0, 0, 10), "circle"},
      {"hexagon: 60 degree gaps fall just short", regular_polygon(6, 0, 0, 10), "axis_snap"},
      {"half circle", arc(0, 0, 20, 0, 180, 25), "axis_snap"},
      {"axis-aligned rectangle", {{10, 10}, {50, 10}, {50, 30}, {10, 30}}, "rect"},
      {"rotated square", rotated_square(40, 40, 20, 30), "rect_rotated"},
      {"rhombus on its bounding box midpoints", {{10, 0}, {20, 5}, {10, 10}, {0, 5}}, "ellipse"},
      {"95 degree corner", {{0, 0}, {40, 0}, {40, 20}, {1.75, 20}}, "axis_snap"},
      {"skewed quadrilateral, no axis edge", {{0, 0}, {40, 10}, {45, 40}, {3, 25}}, std::nullopt},
      {"two points", {{0, 0}, {10, 10}}, std::nullopt},
  };
  const TraceSettings settings;
  for (const ClassifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto candidate = classify_loop(c.points, settings);
    // Fatal, so that the expected kind and the candidate are both present, or both absent, before
    // either is dereferenced.
    ASSERT_EQ(candidate.has_value(), c.kind.has_value());
    if (!candidate) continue;
    EXPECT_EQ(to_text(candidate->kind), *c.kind);
    // A single loop does not know its place in a trace. The index stays at -1 and the hole fields
    // stay unset until the caller, such as recognize_shapes, fills them in.
    EXPECT_EQ(candidate->shape_index, -1);
    EXPECT_FALSE(candidate->is_hole);
    EXPECT_FALSE(candidate->hole_index);
    EXPECT_EQ(candidate->original_points, c.points);
  }
}

TEST(ClassifyLoop, CircleParametersAndError) {
  const TraceSettings settings;
  const auto polygon = classify_loop(regular_polygon(48, 50, 50, 20), settings);
  ASSERT_TRUE(polygon);
  EXPECT_NEAR(polygon->params.r, 20.0, 1e-9);
  EXPECT_LT(polygon->max_error_px, 1e-9);

  const auto heptagon = classify_loop(regular_polygon(7, 3, 4, 10), settings);
  ASSERT_TRUE(heptagon);
  EXPECT_NEAR(heptagon->params.cx, 3.0, 1e-9);
  EXPECT_NEAR(heptagon->params.cy, 4.0, 1e-9);
  EXPECT_NEAR(heptagon->max_error_px, 0.0, 1e-9);

  // A wobble of 0.5 px passes the default 0.75 tolerance and fails a tighter one.
  Points wobbly = regular_polygon(40, 0, 0, 30);
  // Half of the 40 vertices move from radius 30 to 31. The best circle lies between the two sets
  // at about 30.5 and leaves both about 0.5 px away.
  for (std::size_t i = 0; i < wobbly.size(); i += 2) {
    wobbly[i].x *= 31.0 / 30.0;
    wobbly[i].y *= 31.0 / 30.0;
  }
  const auto loose = classify_loop(wobbly, settings);
  ASSERT_TRUE(loose);
  EXPECT_EQ(to_text(loose->kind), "circle");
  // The margin leaves room for the kind of fit: one that balances squared radii gets sqrt(930.5) =
  // 30.504 and an error of 0.504 instead of exactly 0.5.
  EXPECT_NEAR(loose->max_error_px, 0.5, 0.01);
  TraceSettings tight;
  tight.circle_tolerance_px = 0.4;
  // Calls the detector directly, since classify_loop would go on to the later detectors and might
  // return another kind.
  EXPECT_FALSE(detail::try_circle(wobbly, tight));
}

TEST(TryRectangle, AxisAlignedParametersUseRoundedCoordinates) {
  const TraceSettings settings;
  const auto rect = detail::try_rectangle({{10, 10}, {50, 10}, {50, 30}, {10, 30}}, settings);
  ASSERT_TRUE(rect);
  EXPECT_EQ(to_text(rect->kind), "rect");
  EXPECT_EQ(rect->params.x, 10.0);
  EXPECT_EQ(rect->params.y, 10.0);
  EXPECT_EQ(rect->params.width, 40.0);
  EXPECT_EQ(rect->params.height, 20.0);
  EXPECT_EQ(rect->max_error_px, 0.0);

  // Counter-clockwise input and sub-millimetre jitter below the third decimal still give the
  // same rectangle, corner first at the smaller coordinates; uneven sides set the error.
  const auto jittered = detail::try_rectangle(
      {{10.0002, 30}, {50, 30.0001}, {50.0004, 10}, {9.9999, 10.0003}}, settings);
  ASSERT_TRUE(jittered);
  EXPECT_EQ(to_text(jittered->kind), "rect");
  EXPECT_EQ(jittered->params.x, 10.0);
  EXPECT_EQ(jittered->params.y, 10.0);
  EXPECT_EQ(jittered->params.width, 40.0);
  EXPECT_EQ(jittered->params.height, 20.0);

  // The sides of 20 and 20.5 px differ little enough to pass, but the last corner is off the line
  // y = 20, so the result is not axis-aligned. The other pair differs by just 0.003 px (41 against
  // 41.003), so the larger difference, 0.5, becomes the error.
  const auto uneven = detail::try_rectangle({{0, 0}, {41, 0}, {41, 20}, {0, 20.5}}, settings);
  ASSERT_TRUE(uneven);
  EXPECT_EQ(to_text(uneven->kind), "rect_rotated");
  EXPECT_NEAR(uneven->max_error_px, 0.5, 1e-3);
}

TEST(TryRectangle, RejectsBadCornersAndSides) {
  struct Case {
    const char* name;
    Points points;
  };
  // The two cases with sides 2 px apart are the same quadrilateral started at a different corner,
  // 42 px against 40 px, so that both pairs of opposite sides are compared. The repeated point
  // makes a side of length zero, which has no direction. The five points outline a true rectangle,
  // but one lies in the middle of a side and the detector wants four corners.
  const std::vector<Case> cases = {
      {"95 degree turn", {{0, 0}, {40, 0}, {40, 20}, {1.75, 20}}},
      {"repeated point", {{0, 0}, {40, 0}, {40, 0}, {0, 20}}},
      {"opposite sides 2 px apart", {{0, 0}, {42, 0}, {41, 40}, {1, 40}}},
      {"the second pair of sides 2 px apart", {{1, 40}, {0, 0}, {42, 0}, {41, 40}}},
      {"five points", {{0, 0}, {20, 0}, {40, 0}, {40, 20}, {0, 20}}},
  };
  const TraceSettings settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(detail::try_rectangle(c.points, settings));
  }
}

TEST(TryRectangle, RotatedRectangleIsRebuiltExactly) {
  // Slightly uneven input: sides averaged, centre the mean of the corners.
  Points input = rotated_square(40, 40, 20, 30);
  // Moving two neighbouring corners makes the sides unequal and the angles slightly wrong, so
  // returning the input unchanged would fail the checks below.
  input[2].x += 0.3;
  input[3].y -= 0.2;
  const auto rect = detail::try_rectangle(input, TraceSettings{});
  ASSERT_TRUE(rect);
  ASSERT_EQ(to_text(rect->kind), "rect_rotated");
  const Points& c = rect->params.corners;
  ASSERT_EQ(c.size(), 4u);
  const double mx = (c[0].x + c[1].x + c[2].x + c[3].x) / 4.0;
  const double my = (c[0].y + c[1].y + c[2].y + c[3].y) / 4.0;
  EXPECT_NEAR(mx, (input[0].x + input[1].x + input[2].x + input[3].x) / 4.0, 1e-12);
  EXPECT_NEAR(my, (input[0].y + input[1].y + input[2].y + input[3].y) / 4.0, 1e-12);
  // Takes the dot product of two consecutive sides at each corner; zero means a right angle, which
  // the disturbed input does not have.
  for (int i = 0; i < 4; ++i) {
    const Point& a = c[i];
    const Point& b = c[(i + 1) % 4];
    const Point& d = c[(i + 2) % 4];
    const double ux = b.x - a.x, uy = b.y - a.y, vx = d.x - b.x, vy = d.y - b.y;
    EXPECT_NEAR(ux * vx + uy * vy, 0.0, 1e-9) << "corner " << i;
  }
  // The direction may drift a little from 30 degrees because the moved corners take part in the
  // fit.
  EXPECT_NEAR(std::atan2(c[1].y - c[0].y, c[1].x - c[0].x) * 180.0 / kPi, 30.0, 0.5);
  // Opposite sides of the input are averaged.
  auto side = [](const Points& p, int i) {
    // Side i runs from corner i to the next, and the modulo closes the outline from corner 3 back
    // to 0. Sides i and i + 2 are therefore opposite.
    return std::hypot(p[(i + 1) % 4].x - p[i].x, p[(i + 1) % 4].y - p[i].y);
  };
  EXPECT_NEAR(side(c, 0), (side(input, 0) + side(input, 2)) / 2.0, 1e-9);
  EXPECT_NEAR(side(c, 1), (side(input, 1) + side(input, 3)) / 2.0, 1e-9);
  EXPECT_GT(shoelace(c), 0.0);

  // Reversing the input keeps the corners' orientation positive.
  Points reversed(input.rbegin(), input.rend());
  const auto again = detail::try_rectangle(reversed, TraceSettings{});
  ASSERT_TRUE(again);
  EXPECT_GT(shoelace(again->params.corners), 0.0);
  // Running the corners backwards keeps the side lengths, so the averaged sides and with them the
  // area must be the same.
  EXPECT_NEAR(std::fabs(shoelace(again->params.corners)), std::fabs(shoelace(c)), 1e-9);
}

TEST(TryEllipse, FitsAxisAlignedEllipsesOnly) {
  const TraceSettings settings;
  Points ellipse;
  // Steps of 10 degrees hit the four extreme points at i = 0, 9, 18 and 27, so the bounding box of
  // the points, 60 to 140 by 30 to 70, is exactly that of the ellipse.
  for (int i = 0; i < 36; ++i) {
    const double a = 2.0 * kPi * i / 36;
    ellipse.push_back({100 + 40 * std::cos(a), 50 + 20 * std::sin(a)});
  }
  const auto fitted = detail::try_ellipse(ellipse, settings);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(to_text(fitted->kind), "ellipse");
  EXPECT_NEAR(fitted->params.cx, 100.0, 1e-9);
  EXPECT_NEAR(fitted->params.cy, 50.0, 1e-9);
  EXPECT_NEAR(fitted->params.rx, 40.0, 1e-9);
  EXPECT_NEAR(fitted->params.ry, 20.0, 1e-9);
  EXPECT_LT(fitted->max_error_px, 1e-9);

  // With centre (10, 5) and radii 10 and 5, one term of the ellipse equation is 1 and the other 0
  // at each vertex, so the error is exactly zero. Four points are enough here.
  const auto rhombus = detail::try_ellipse({{10, 0}, {20, 5}, {10, 10}, {0, 5}}, settings);
  ASSERT_TRUE(rhombus);
  EXPECT_EQ(rhombus->max_error_px, 0.0);

  // Nearly round (100 by 98), flat, or off the ellipse equation: no ellipse.
  EXPECT_FALSE(detail::try_ellipse({{50, 0}, {100, 49}, {50, 98}, {0, 49}}, settings));
  EXPECT_FALSE(detail::try_ellipse({{0, 0}, {10, 0}, {20, 0}}, settings));
  // The corners of a box lie at u = v = 1 in units of the half sides, where the equation gives 2
  // instead of 1.
  EXPECT_FALSE(detail::try_ellipse({{0, 0}, {40, 0}, {40, 20}, {0, 20}}, settings));
  EXPECT_FALSE(detail::try_ellipse({}, settings));
}

TEST(SnapAxisAligned, SnapsEdgesInOrderFromTheMovedStart) {
  struct Case {
    const char* name;
    Points points;
    double tolerance;
    Points expected;
    // Counts the edges within the tolerance, including those already straight: the staircase does
    // not move and still counts 6. Zero-length edges are left out, and a tolerance of 0 counts
    // nothing.
    int count;
  };
  // In the skewed box, edge 0 sets the y of point 1 to 0, edge 1 sets the x of point 2 to 10, edge
  // 2 is already level, and the closing edge moves the x of point 0 from 0.2 to 0. An edge moves
  // its end point, so the next one is measured from there: in the case with the snapped start,
  // (10, 0) to (20, 0.6) leans 3.4 degrees and stays, although from the old (10, 0.3) it would
  // have been 1.7.
  const std::vector<Case> cases = {
      {"skewed box: the last edge moves point 0",
       {{0.2, 0}, {10, 0.2}, {10.3, 10}, {0, 10}},
       3.0,
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
       4},
      {"pixel staircase already straight",
       {{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 3}, {0, 3}},
       3.0,
       {{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 3}, {0, 3}},
       6},
      {"steep diagonal left alone", {{0, 0}, {10, 0}, {5, 8}}, 3.0, {{0, 0}, {10, 0}, {5, 8}}, 1},
      {"zero-length edge skipped",
       {{0, 0}, {0, 0}, {10, 0.1}, {10, 10}},
       3.0,
       {{0, 0}, {0, 0}, {10, 0}, {10, 10}},
       2},
      {"tolerance 0 snaps nothing",
       {{0, 0}, {10, 0}, {10, 10}},
       0.0,
       {{0, 0}, {10, 0}, {10, 10}},
       0},
      {"two points", {{0, 0}, {10, 0}}, 3.0, {{0, 0}, {10, 0}}, 0},
      {"next edge starts at the snapped point",
       {{0, 0}, {10, 0.3}, {20, 0.6}, {20, 10}, {0, 10}},
       3.0,
       {{0, 0}, {10, 0}, {20, 0.6}, {20, 10}, {0, 10}},
       4},
      {"just inside and just outside the tolerance",
       {{0, 0}, {100, 100 * tan_deg(2.9)}, {100 + 100 * tan_deg(3.9), 100}, {0, 100}},
       3.0,
       {{0, 0}, {100, 0}, {100 + 100 * tan_deg(3.9), 100}, {0, 100}},
       3},
      {"a wider tolerance takes both",
       {{0, 0}, {100, 100 * tan_deg(2.9)}, {100 + 100 * tan_deg(3.9), 100}, {0, 100}},
       4.0,
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}},
       4},
      {"tolerances near 45 degrees",
       {{0, 0}, {100, 100 * tan_deg(44.0)}, {0, 100}},
       44.5,
       {{0, 0}, {100, 0}, {0, 100}},
       2},
      {"an angle equal to the tolerance snaps",
       {{0, 0}, {10, 10}, {0, 10}},
       45.0,
       {{0, 0}, {10, 0}, {0, 0}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the 45 degree case a tie goes to horizontal: (10, 10) drops to (10, 0), then (0, 10) to
    // (0, 0). The closing edge now has no length and is skipped, hence a count of 2 and a final
    // point on top of the first.
    const auto snap = detail::snap_axis_aligned(c.points, c.tolerance);
    EXPECT_EQ(snap.count, c.count);
    ASSERT_EQ(snap.points.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(snap.points[i].x, c.expected[i].x, 1e-12) << "point " << i;
      EXPECT_NEAR(snap.points[i].y, c.expected[i].y, 1e-12) << "point " << i;
    }
  }
}

TEST(TryAxisSnap, CandidateCarriesCountErrorAndNote) {
  TraceSettings settings;
  const Points box = {{0.2, 0}, {10, 0.2}, {10.3, 10}, {0, 10}};
  const auto snap = detail::try_axis_snap(box, settings);
  ASSERT_TRUE(snap);
  EXPECT_EQ(to_text(snap->kind), "axis_snap");
  EXPECT_EQ(snap->params.edge_count, 4);
  EXPECT_EQ(snap->note, "4辺を水平/垂直に補正");
  // The error is the largest move of a point; points 0 and 1 move by 0.2.
  EXPECT_NEAR(snap->max_error_px, 0.3, 1e-12);  // (10.3, 10) moved to (10, 10)
  settings.axis_snap_angle_deg = 0.0;
  // With no edge snapped there is no candidate, even though the points are the same.
  EXPECT_FALSE(detail::try_axis_snap(box, settings));
}

TEST(GroupSimilarCircles, ChainsRadiiWithinTolerance) {
  struct Case {
    const char* name;
    std::vector<double> radii;
    double tolerance;
    std::vector<std::string> notes;
  };
  // The mean of 10.0, 10.8 and 11.6. The outer two are 1.6 apart, more than the tolerance, and
  // belong together through the middle one.
  const std::string three = "3個の円と類似半径 (平均r=10.80px)";
  // Links run between neighbours in order of radius, not in list order, and the notes return to
  // the original positions. In the mixed case 30.0 and 29.25 average 29.625, which prints as 29.62
  // because the exact tie rounds to the even digit. A tolerance of 0 turns grouping off even for
  // equal radii.
  const std::vector<Case> cases = {
      {"chain of three", {10.0, 10.8, 11.6}, 1.0, {three, three, three}},
      {"unsorted chain", {11.6, 10.0, 10.8}, 1.0, {three, three, three}},
      {"too far apart", {10.0, 11.5}, 1.0, {"", ""}},
      {"two groups and a loner",
       {5.0, 30.0, 5.5, 12.0, 29.25},
       1.0,
       {"2個の円と類似半径 (平均r=5.25px)", "2個の円と類似半径 (平均r=29.62px)",
        "2個の円と類似半径 (平均r=5.25px)", "", "2個の円と類似半径 (平均r=29.62px)"}},
      {"tolerance 0", {10.0, 10.0}, 0.0, {"", ""}},
      {"single circle", {10.0}, 1.0, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ShapeCandidate> candidates;
    for (double r : c.radii) candidates.push_back(circle_candidate(r));
    group_similar_circles(candidates, c.tolerance);
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
      EXPECT_EQ(candidates[i].note, c.notes[i]) << "circle " << i;
      // Grouping adds notes and must not pull the radii towards their mean.
      EXPECT_EQ(candidates[i].params.r, c.radii[i]);
    }
  }
}

TEST(GroupSimilarCircles, LeavesOtherKindsAlone) {
  std::vector<ShapeCandidate> candidates = {circle_candidate(4.0), circle_candidate(4.5)};
  ShapeCandidate snap;
  snap.kind = ShapeKind::axis_snap;
  // A radius between those of the two circles: if other kinds were grouped too, the count would be
  // 3 and the mean would change.
  snap.params.r = 4.2;
  snap.note = "2辺を水平/垂直に補正";
  // Placed between the circles, so that the notes must skip over it and still land on entries 0
  // and 2.
  candidates.insert(candidates.begin() + 1, snap);
  group_similar_circles(candidates, 1.0);
  EXPECT_EQ(candidates[0].note, "2個の円と類似半径 (平均r=4.25px)");
  EXPECT_EQ(candidates[1].note, "2辺を水平/垂直に補正");
  EXPECT_EQ(candidates[2].note, "2個の円と類似半径 (平均r=4.25px)");
}

TEST(RecognizeShapes, OuterBeforeHolesWithIndices) {
  Shape ring;
  ring.outer = loop_of(regular_polygon(48, 50, 50, 30));
  Points hole = regular_polygon(48, 50, 50, 10);
  // Reversed to run against the outer loop, which makes its area negative. This is what lets the
  // sign check after apply_candidates show that the loop was replaced.
  std::reverse(hole.begin(), hole.end());
  // The first hole is a sliver that no detector accepts: its edges are more than 11 degrees off
  // both axes. The round hole behind it must keep index 1 and not move up to 0.
  ring.holes = {loop_of({{45, 45}, {44, 50}, {40, 55}}), loop_of(hole)};
  Shape skew;
  skew.outer = loop_of({{0, 0}, {40, 10}, {45, 40}, {3, 25}});
  Shape box;
  box.outer = loop_of({{100, 100}, {140, 100}, {140, 120}, {100, 120}});
  const std::vector<Shape> shapes = {ring, skew, box};

  const auto candidates = recognize_shapes(shapes, TraceSettings{});
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(to_text(candidates[0].kind), "circle");
  EXPECT_EQ(candidates[0].shape_index, 0);
  EXPECT_FALSE(candidates[0].is_hole);
  EXPECT_FALSE(candidates[0].hole_index);
  EXPECT_EQ(to_text(candidates[1].kind), "circle");
  EXPECT_EQ(candidates[1].shape_index, 0);
  EXPECT_TRUE(candidates[1].is_hole);
  EXPECT_EQ(candidates[1].hole_index, 1);
  EXPECT_EQ(to_text(candidates[2].kind), "rect");
  // The skewed shape gives no candidate but still takes up index 1, because the index refers to
  // the input list.
  EXPECT_EQ(candidates[2].shape_index, 2);
  EXPECT_EQ(shapes[0], ring);

  const auto applied = apply_candidates(shapes, candidates);
  ASSERT_EQ(applied.size(), 3u);
  EXPECT_EQ(applied[0].outer.points.size(), 48u);
  ASSERT_EQ(applied[0].holes.size(), 2u);
  // A loop without a candidate is carried over as it was, here next to a hole that is replaced.
  EXPECT_EQ(applied[0].holes[0], ring.holes[0]);
  EXPECT_EQ(applied[0].holes[1].points.size(), 48u);
  EXPECT_GT(applied[0].holes[1].signed_area, 0.0);  // primitives always run clockwise
  EXPECT_EQ(applied[1], skew);
  EXPECT_EQ(applied[2].outer.points, (Points{{100, 100}, {140, 100}, {140, 120}, {100, 120}}));
  EXPECT_EQ(shapes[0], ring);  // the input is left alone

  EXPECT_TRUE(recognize_shapes({}, TraceSettings{}).empty());
  // An empty candidate list returns the shapes unchanged.
  EXPECT_EQ(apply_candidates(shapes, {}), shapes);
}

TEST(RecognizeShapes, LargeTracesGiveTheSameListAsOneLoopAtATime) {
  // Enough points for the work to be split: circles, rectangles, staircases and holes mixed.
  std::vector<Shape> shapes;
  // Shapes sit on a grid 25 wide with 100 px spacing. The kind repeats every 3 and the holes every
  // 4, so over 12 shapes each kind appears both with and without holes.
  for (int i = 0; i < 600; ++i) {
    const double cx = 100.0 * (i % 25), cy = 100.0 * (i / 25);
    Shape shape;
    switch (i % 3) {
      case 0:
        // Seven radii from 10.0 to 11.8 in steps of 0.3, so the notes depend on circles spread
        // over the whole list.
        shape.outer = loop_of(regular_polygon(40, cx, cy, 10.0 + (i % 7) * 0.3));
        break;
      case 1:
        shape.outer = loop_of({{cx, cy}, {cx + 30, cy}, {cx + 30, cy + 12}, {cx, cy + 12}});
        break;
      default: {
        Points stairs;
        for (int k = 0; k < 20; ++k) {
          stairs.push_back({cx + k, cy + k});
          stairs.push_back({cx + k + 1, cy + k});
        }
        // Adds the corner below the start, so the outline closes with a vertical edge; the
        // staircase has 41 points in total.
        stairs.push_back({cx, cy + 20});
        shape.outer = loop_of(stairs);
      }
    }
    if (i % 4 == 0) {
      Points hole = regular_polygon(30, cx, cy, 4.0);
      std::reverse(hole.begin(), hole.end());
      // The triangle has no edge near an axis and yields nothing, so a result may be missing
      // between an outer loop and its second hole without disturbing the order or the indices.
      shape.holes = {loop_of({{cx, cy}, {cx + 1, cy + 3}, {cx - 2, cy + 1}}), loop_of(hole)};
    }
    shapes.push_back(std::move(shape));
  }
  const TraceSettings settings;
  std::vector<ShapeCandidate> expected;
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    // Builds the reference one loop after another in the required order: the outer loop, then its
    // holes by index, shape by shape.
    if (auto c = classify_loop(shapes[s].outer.points, settings)) {
      c->shape_index = static_cast<int>(s);
      expected.push_back(*c);
    }
    for (std::size_t h = 0; h < shapes[s].holes.size(); ++h) {
      if (auto c = classify_loop(shapes[s].holes[h].points, settings)) {
        c->shape_index = static_cast<int>(s);
        c->is_hole = true;
        c->hole_index = static_cast<int>(h);
        expected.push_back(*c);
      }
    }
  }
  // Has to run once over the finished list, as the counts and means in the notes cover circles
  // from different shapes.
  group_similar_circles(expected, settings.similar_radius_tolerance_px);

  const auto candidates = recognize_shapes(shapes, settings);
  ASSERT_EQ(candidates.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Comparing the serialised text covers the fields, the note and the numbers at once. It is
    // fatal so that one shift in the order does not report hundreds of differences.
    ASSERT_EQ(candidates[i].to_dict().dump(), expected[i].to_dict().dump()) << "candidate " << i;
  }
}

TEST(CandidateToLoop, BuildsTheLoopOfEachKind) {
  ShapeCandidate circle = circle_candidate(10.0);
  circle.params.cx = 5.0;
  circle.params.cy = 7.0;
  const Loop c = candidate_to_loop(circle);
  ASSERT_EQ(c.points.size(), 48u);
  EXPECT_EQ(c.points[0], (Point{15.0, 7.0}));
  EXPECT_GT(c.points[1].y, 7.0);  // increasing angle runs clockwise on screen
  // Point 12 of 48 is a quarter turn from the start, straight below the centre on screen: (5, 7 +
  // 10).
  EXPECT_NEAR(c.points[12].x, 5.0, 1e-12);
  EXPECT_NEAR(c.points[12].y, 17.0, 1e-12);
  // The area of the polygon and not of the circle: 48 triangles of 0.5 * r * r * sin(7.5 degrees)
  // give about 313.3, against 314.2 for the full circle.
  EXPECT_NEAR(c.signed_area, 0.5 * 48 * 100 * std::sin(2 * kPi / 48), 1e-9);

  ShapeCandidate ellipse;
  ellipse.kind = ShapeKind::ellipse;
  ellipse.params.cx = 0;
  ellipse.params.cy = 0;
  ellipse.params.rx = 4;
  ellipse.params.ry = 2;
  // Four segments give the vertices (4, 0), (0, 2), (-4, 0) and (0, -2), a rhombus with area 8 * 4
  // / 2 = 16.
  const Loop e = candidate_to_loop(ellipse, 4);
  ASSERT_EQ(e.points.size(), 4u);
  EXPECT_NEAR(e.points[1].x, 0.0, 1e-12);
  EXPECT_NEAR(e.points[1].y, 2.0, 1e-12);
  EXPECT_NEAR(e.signed_area, 16.0, 1e-12);

  ShapeCandidate rect;
  rect.kind = ShapeKind::rect;
  rect.params.x = 1;
  rect.params.y = 2;
  rect.params.width = 3;
  rect.params.height = 4;
  EXPECT_EQ(candidate_to_loop(rect), loop_of({{1, 2}, {4, 2}, {4, 6}, {1, 6}}));

  ShapeCandidate rotated;
  rotated.kind = ShapeKind::rect_rotated;
  rotated.params.corners = {{0, 0}, {2, 2}, {0, 4}, {-2, 2}};
  EXPECT_EQ(candidate_to_loop(rotated), loop_of(rotated.params.corners));

  ShapeCandidate snap;
  snap.kind = ShapeKind::axis_snap;
  snap.params.snapped_points = {{0, 0}, {3, 0}, {3, 3}};
  // Differs from the snapped points by 0.1 in one coordinate, so the comparison shows which of the
  // two lists the loop is built from.
  snap.original_points = {{0, 0}, {3, 0.1}, {3, 3}};
  EXPECT_EQ(candidate_to_loop(snap), loop_of(snap.params.snapped_points));

  ShapeCandidate other;
  other.kind = static_cast<ShapeKind>(99);  // a kind without a primitive
  other.original_points = {{0, 0}, {3, 0.1}, {3, 3}};
  EXPECT_EQ(candidate_to_loop(other), loop_of(other.original_points));
}

TEST(ApplyCandidates, RejectsCandidatesOfMissingShapesOrHoles) {
  Shape shape;
  shape.outer = loop_of({{0, 0}, {10, 0}, {10, 10}});
  ShapeCandidate c = circle_candidate(3.0);
  // One shape exists, so index 1 is the first one out of range. Below, the shape index is valid
  // but the shape has no holes, so hole 0 is the missing part.
  c.shape_index = 1;
  EXPECT_THROW(apply_candidates({shape}, {c}), std::out_of_range);
  c.shape_index = 0;
  c.is_hole = true;
  c.hole_index = 0;
  EXPECT_THROW(apply_candidates({shape}, {c}), std::out_of_range);
}

TEST(ShapeCandidateToDict, KindsReadBackFromTheirTexts) {
  for (ShapeKind kind : {ShapeKind::circle, ShapeKind::rect, ShapeKind::rect_rotated,
                         ShapeKind::ellipse, ShapeKind::axis_snap})
    EXPECT_EQ(parse_shape_kind(to_text(kind)), kind) << to_text(kind);
  // Parsing is case-sensitive, and an unknown text gives an empty result instead of a default
  // kind.
  EXPECT_FALSE(parse_shape_kind("Circle"));
  EXPECT_FALSE(parse_shape_kind("spline"));
}

TEST(ShapeCandidateToDict, FieldsInOrderAndParamsByKind) {
  const auto rect = classify_loop({{10, 10}, {50, 10}, {50, 30}, {10, 30}}, TraceSettings{});
  ASSERT_TRUE(rect);
  const auto map = rect->to_dict();
  // Comparing the dumped text fixes the order of the fields as well as their values. An unset hole
  // index appears as null, and whole numbers keep their decimal point because they are stored as
  // doubles.
  EXPECT_EQ(map.dump(),
            R"({"shape_index":-1,"is_hole":false,"hole_index":null,"kind":"rect",)"
            R"("params":{"x":10.0,"y":10.0,"width":40.0,"height":20.0},"max_error_px":0.0,)"
            R"("original_points":[[10.0,10.0],[50.0,10.0],[50.0,30.0],[10.0,30.0]],"note":""})");

  // Two edges follow the axes and the closing diagonal at 45 degrees does not, hence the edge
  // count of 2 below. The dereference relies on that candidate existing.
  ShapeCandidate snap = *detail::try_axis_snap({{0, 0}, {4, 0}, {4, 4}}, TraceSettings{});
  snap.shape_index = 2;
  snap.is_hole = true;
  snap.hole_index = 1;
  const auto snap_map = snap.to_dict();
  EXPECT_EQ(snap_map["hole_index"], 1);
  EXPECT_EQ(snap_map["params"].dump(),
            R"({"snapped_points":[[0.0,0.0],[4.0,0.0],[4.0,4.0]],"edge_count":2})");

  ShapeCandidate rotated;
  rotated.kind = ShapeKind::rect_rotated;
  rotated.params.corners = {{0, 0}, {2, 2}, {0, 4}, {-2, 2}};
  EXPECT_EQ(rotated.to_dict()["params"].dump(),
            R"({"corners":[[0.0,0.0],[2.0,2.0],[0.0,4.0],[-2.0,2.0]]})");
  ShapeCandidate ellipse;
  ellipse.kind = ShapeKind::ellipse;
  ellipse.params.cx = 1;
  ellipse.params.cy = 2;
  // A radius that an ellipse does not use; it must not show up in the output, as the params hold
  // just the fields of the kind.
  ellipse.params.r = 9;
  ellipse.params.rx = 3;
  ellipse.params.ry = 4;
  EXPECT_EQ(ellipse.to_dict()["params"].dump(), R"({"cx":1.0,"cy":2.0,"rx":3.0,"ry":4.0})");
}

}  // namespace
}  // namespace quorlin::image_trace
