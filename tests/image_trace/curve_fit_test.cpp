#include "image_trace/curve_fit.h"

#include "common/bulge.h"
#include "image_trace/binarize.h"
#include "image_trace/geometry.h"
#include "image_trace/settings.h"
#include "mask_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace quorlin::image_trace {
namespace {

using testing::mask;

constexpr double kPi = 3.14159265358979323846;

// A w x h mask of the pixels whose centres `inside` accepts.
BinaryImage drawn(int w, int h, const std::function<bool(double, double)>& inside) {
  BinaryImage out;
  out.width = w;
  out.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.pixels.push_back(inside(x + 0.5, y + 0.5) ? 1 : 0);
  return out;
}

// The mask's unsimplified outlines as shapes.
std::vector<Shape> outlines(const BinaryImage& image) {
  TraceSettings settings;
  settings.simplify_epsilon_px = 0.0;
  settings.min_area_px = 0.0;
  return extract_shapes(image, settings).shapes;
}

FittedLoop only_outer(const BinaryImage& image, double tolerance = 0.5) {
  const FittedShapes fitted = fit_shapes(outlines(image), tolerance);
  EXPECT_EQ(fitted.shapes.size(), 1u);
  if (fitted.shapes.empty()) return {};
  return {fitted.shapes.front().outer, fitted.bulges.front().outer};
}

double bulge_of(const FittedLoop& loop, std::size_t i) {
  return image_trace::bulge_of(loop.bulges, i);
}

Point point_after(const FittedLoop& loop, std::size_t i) {
  return loop.loop.points[(i + 1) % loop.loop.points.size()];
}

// The directions at the start and end of segment i.
std::pair<double, double> tangents(const FittedLoop& loop, std::size_t i) {
  const Point a = loop.loop.points[i];
  const Point b = point_after(loop, i);
  const double chord = std::atan2(b.y - a.y, b.x - a.x);
  const double half_turn = 2.0 * std::atan(bulge_of(loop, i));
  return {chord - half_turn, chord + half_turn};
}

double angle_gap(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 2 * kPi);
  return d > kPi ? 2 * kPi - d : d;
}

// Turns of more than 30 degrees where one segment meets the next.
int kinks(const FittedLoop& loop) {
  int count = 0;
  const std::size_t n = loop.loop.points.size();
  for (std::size_t i = 0; i < n; ++i)
    if (angle_gap(tangents(loop, i).second, tangents(loop, (i + 1) % n).first) > kPi / 6) ++count;
  return count;
}

// Largest distance from the boundary's crack midpoints to the fitted loop (drawn finely).
double worst_distance(const Points& outline, const FittedLoop& fitted) {
  const Points drawn_loop = flatten_loop(fitted.loop.points, fitted.bulges, 0.005);
  double worst = 0.0;
  for (const Point& s : crack_midpoints(outline)) {
    double best = 1e300;
    for (std::size_t i = 0; i < drawn_loop.size(); ++i) {
      const Point a = drawn_loop[i];
      const Point b = drawn_loop[(i + 1) % drawn_loop.size()];
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double len2 = dx * dx + dy * dy;
      const double t =
          len2 > 0 ? std::clamp(((s.x - a.x) * dx + (s.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
      best = std::min(best, std::hypot(s.x - a.x - t * dx, s.y - a.y - t * dy));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

TEST(CurveFit, CrackMidpointsSampleEveryUnitEdge) {
  const Points square = testing::pts({{1, 1}, {3, 1}, {3, 2}, {1, 2}});
  EXPECT_EQ(crack_midpoints(square),
            testing::pts({{1.5, 1}, {2.5, 1}, {3, 1.5}, {2.5, 2}, {1.5, 2}, {1, 1.5}}));
}

TEST(CurveFit, DiscsBecomeArcsOfTheirRadius) {
  struct Case {
    double radius;
    double cx;
    double cy;
  };
  const Case cases[] = {{12.0, 15.0, 15.0}, {18.5, 21.0, 20.5}, {25.3, 30.2, 29.7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    const int size = static_cast<int>(2 * c.cx);
    const FittedLoop loop = only_outer(drawn(
        size, size, [&](double x, double y) { return std::hypot(x - c.cx, y - c.cy) < c.radius; }));
    ASSERT_GE(loop.loop.points.size(), 2u);
    EXPECT_LE(loop.loop.points.size(), 8u);
    ASSERT_EQ(loop.bulges.size(), loop.loop.points.size());
    // Lines only where the pixel circle runs flat (its top, bottom and sides).
    double arc_length = 0.0;
    double length = 0.0;
    for (std::size_t i = 0; i < loop.loop.points.size(); ++i) {
      const Point a = loop.loop.points[i];
      const Point b = point_after(loop, i);
      const auto arc = common::arc_of_bulge({a.x, a.y}, {b.x, b.y}, loop.bulges[i]);
      const double piece = common::bulge_segment_length({a.x, a.y}, {b.x, b.y}, loop.bulges[i]);
      length += piece;
      if (!arc) {
        EXPECT_LT(piece, 0.5 * c.radius) << "segment " << i;
        continue;
      }
      arc_length += piece;
      EXPECT_NEAR(arc->radius, c.radius, 0.5) << "segment " << i;
      EXPECT_NEAR(arc->center.x, c.cx, 0.5) << "segment " << i;
      EXPECT_NEAR(arc->center.y, c.cy, 0.5) << "segment " << i;
    }
    EXPECT_GT(arc_length, 0.8 * length);
    EXPECT_EQ(kinks(loop), 0);
    EXPECT_NEAR(loop.loop.signed_area, kPi * c.radius * c.radius, 0.04 * kPi * c.radius * c.radius);
  }
}

TEST(CurveFit, SquaresKeepTheirFourPixelCorners) {
  const FittedLoop loop = only_outer(mask({
      "..........",
      ".######...",
      ".######...",
      ".######...",
      ".######...",
      "..........",
  }));
  EXPECT_EQ(loop.loop.points, testing::pts({{1, 1}, {7, 1}, {7, 5}, {1, 5}}));
  EXPECT_TRUE(loop.bulges.empty());
  EXPECT_EQ(loop.loop.signed_area, 24.0);
  EXPECT_EQ(kinks(loop), 4);
}

// A notch 2 px wide and deep in a rectangle's top side turns as sharply as the rectangle's
// corners but stands out less than 2 px from its runs: the rectangle keeps its four pixel
// corners, the notch is no corner and is not squared off onto its pixel corners.
TEST(CurveFit, PixelScaleFeaturesAreNoCorners) {
  const FittedLoop notched = only_outer(drawn(40, 24, [](double x, double y) {
    return x > 4 && x < 36 && y > 4 && y < 20 && !(x > 19 && x < 21 && y < 6);
  }));
  const Points& points = notched.loop.points;
  auto has = [&](double x, double y) {
    return std::find(points.begin(), points.end(), Point{x, y}) != points.end();
  };
  for (const auto& [x, y] :
       std::vector<std::pair<double, double>>{{4, 4}, {36, 4}, {36, 20}, {4, 20}})
    EXPECT_TRUE(has(x, y)) << x << "," << y;
  for (const auto& [x, y] :
       std::vector<std::pair<double, double>>{{19, 4}, {21, 4}, {19, 6}, {21, 6}})
    EXPECT_FALSE(has(x, y)) << x << "," << y;
}

TEST(CurveFit, RoundedRectanglesAreLinesAndArcsWithoutKinks) {
  // 40 x 24 with corners of radius 8.
  const FittedLoop loop = only_outer(drawn(46, 30, [](double x, double y) {
    const double qx = std::clamp(x, 11.0, 35.0);
    const double qy = std::clamp(y, 11.0, 19.0);
    return x > 3 && x < 43 && y > 3 && y < 27 && std::hypot(x - qx, y - qy) < 8.0;
  }));
  int lines = 0;
  int arcs = 0;
  for (std::size_t i = 0; i < loop.loop.points.size(); ++i)
    (bulge_of(loop, i) == 0.0 ? lines : arcs)++;
  // The long sides are lines; the fewest pieces let arcs take in the short sides (8 px, at
  // most 0.5 px from an arc through the corners), so two arcs may meet at an angle there.
  EXPECT_GE(lines, 2);
  EXPECT_LE(lines, 4);
  EXPECT_GE(arcs, 4);
  EXPECT_LE(arcs, 4);
  EXPECT_LE(kinks(loop), 2);
}

TEST(CurveFit, RingsKeepTheirHoleOppositeInSign) {
  const std::vector<Shape> raw = outlines(drawn(40, 40, [](double x, double y) {
    const double r = std::hypot(x - 20, y - 20);
    return r < 16 && r > 8;
  }));
  const FittedShapes fitted = fit_shapes(raw, 0.5);
  ASSERT_EQ(fitted.shapes.size(), 1u);
  ASSERT_EQ(fitted.shapes[0].holes.size(), 1u);
  const FittedLoop outer{fitted.shapes[0].outer, fitted.bulges[0].outer};
  const FittedLoop hole{fitted.shapes[0].holes[0], fitted.bulges[0].holes[0]};
  // The pixel areas, within the tolerance times the perimeter.
  EXPECT_NEAR(outer.loop.signed_area, raw[0].outer.signed_area, 0.5 * 2 * kPi * 16);
  EXPECT_NEAR(hole.loop.signed_area, raw[0].holes[0].signed_area, 0.5 * 2 * kPi * 8);
  EXPECT_GT(outer.loop.signed_area, 0.0);
  EXPECT_LT(hole.loop.signed_area, 0.0);
  EXPECT_EQ(kinks(hole), 0);
  EXPECT_LE(kinks(outer), 2);
  EXPECT_LE(worst_distance(raw[0].holes[0].points, hole), 0.5 + 0.01);
  EXPECT_LE(worst_distance(raw[0].outer.points, outer), 0.5 + 0.01);
}

TEST(CurveFit, DiagonalStaircasesBecomeOneLine) {
  // A right triangle whose long side is a staircase of single pixel steps.
  const FittedLoop loop =
      only_outer(drawn(14, 14, [](double x, double y) { return x < y && x > 1 && y < 13; }));
  ASSERT_EQ(loop.loop.points.size(), 3u);
  EXPECT_TRUE(loop.bulges.empty());
  bool diagonal = false;
  for (std::size_t i = 0; i < 3; ++i) {
    const Point a = loop.loop.points[i];
    const Point b = point_after(loop, i);
    diagonal = diagonal || (std::fabs(std::fabs(b.x - a.x) - std::fabs(b.y - a.y)) < 1e-9 &&
                            std::fabs(b.x - a.x) > 9);
  }
  EXPECT_TRUE(diagonal);
}

// Random blobs: the fit never crosses itself or its neighbours, stays within the tolerance
// of the boundary, and a larger tolerance never gives more segments.
TEST(CurveFit, MoreToleranceNeverGivesMoreSegments) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 8; ++trial) {
    SCOPED_TRACE(trial);
    std::uniform_real_distribution<double> pos(8.0, 56.0), rad(3.0, 14.0);
    struct Blob {
      double x, y, r;
    };
    std::vector<Blob> blobs;
    for (int b = 0; b < 5; ++b) blobs.push_back({pos(rng), pos(rng), rad(rng)});
    const BinaryImage image = drawn(64, 64, [&](double x, double y) {
      int inside = 0;
      for (const Blob& b : blobs) inside += std::hypot(x - b.x, y - b.y) < b.r;
      return inside % 2 == 1;
    });
    const std::vector<Shape> raw = outlines(image);
    std::size_t previous = std::numeric_limits<std::size_t>::max();
    for (double tolerance : {0.3, 0.5, 0.8, 1.2, 2.0}) {
      SCOPED_TRACE(tolerance);
      const FittedShapes fitted = fit_shapes(raw, tolerance);
      std::size_t segments = 0;
      for (std::size_t s = 0; s < fitted.shapes.size(); ++s) {
        std::vector<std::pair<const Points*, FittedLoop>> loops{
            {&raw[s].outer.points, {fitted.shapes[s].outer, fitted.bulges[s].outer}}};
        for (std::size_t h = 0; h < fitted.shapes[s].holes.size(); ++h)
          loops.push_back(
              {&raw[s].holes[h].points, {fitted.shapes[s].holes[h], fitted.bulges[s].holes[h]}});
        for (const auto& [outline, loop] : loops) {
          segments += loop.loop.points.size();
          EXPECT_LE(worst_distance(*outline, loop), tolerance + 0.01);
          EXPECT_FALSE(
              polygon_has_proper_crossing(flatten_loop(loop.loop.points, loop.bulges, 0.05)));
        }
      }
      EXPECT_LE(segments, previous);
      previous = segments;
    }
  }
}

// Segments under 2 px of a fitted loop that do not lie between two kinks.
int short_segments(const FittedLoop& loop) {
  const std::size_t n = loop.loop.points.size();
  auto kink_at = [&](std::size_t i) {  // where segment i starts
    return angle_gap(tangents(loop, (i + n - 1) % n).second, tangents(loop, i).first) > kPi / 6;
  };
  int count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = loop.loop.points[i];
    const Point b = point_after(loop, i);
    const double length = common::bulge_segment_length({a.x, a.y}, {b.x, b.y}, bulge_of(loop, i));
    if (length < 2.0 && !(kink_at(i) && kink_at((i + 1) % n))) ++count;
  }
  return count;
}

// Overlapping boxes of all sizes, some only a pixel or two across: among the splits of as
// few pieces the fit takes one without pieces under 2 px wherever it can, so none is left
// that does not lie between two kinks.
TEST(CurveFit, NoPieceUnderTwoPixelsButBetweenTwoKinks) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 11; ++trial) {
    SCOPED_TRACE(trial);
    std::uniform_real_distribution<double> pos(8.0, 56.0), half(1.5, 9.0);
    struct Box {
      double x, y, r;
    };
    std::vector<Box> boxes;
    for (int b = 0; b < 7; ++b) boxes.push_back({pos(rng), pos(rng), half(rng)});
    const BinaryImage image = drawn(64, 64, [&](double x, double y) {
      int inside = 0;
      for (const Box& b : boxes)
        inside += std::max(std::fabs(x - b.x), std::fabs(y - b.y) * 0.6) < b.r;
      return inside % 2 == 1;
    });
    const std::vector<Shape> raw = outlines(image);
    for (double tolerance : {0.5, 0.75, 1.0}) {
      SCOPED_TRACE(tolerance);
      const FittedShapes fitted = fit_shapes(raw, tolerance);
      for (std::size_t s = 0; s < fitted.shapes.size(); ++s) {
        EXPECT_EQ(short_segments({fitted.shapes[s].outer, fitted.bulges[s].outer}), 0);
        for (std::size_t h = 0; h < fitted.shapes[s].holes.size(); ++h)
          EXPECT_EQ(short_segments({fitted.shapes[s].holes[h], fitted.bulges[s].holes[h]}), 0);
      }
    }
  }
}

bool segments_cross(Point a, Point b, Point c, Point d) {
  auto side = [](Point p, Point q, Point r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
  };
  const double d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Two wavy shapes one pixel apart, fitted loosely: a fit of either side alone would cut
// across the gap, so the repair must split what crosses.
TEST(CurveFit, LoopsOnePixelApartNeverCross) {
  for (double tolerance : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(tolerance);
    const BinaryImage image = drawn(60, 30, [](double x, double y) {
      const double wave = 14 + 3 * std::sin(x / 6.0);
      return (y < wave && y > 2) || (y > wave + 1.2 && y < 28);
    });
    const std::vector<Shape> raw = outlines(image);
    ASSERT_EQ(raw.size(), 2u);
    const FittedShapes fitted = fit_shapes(raw, tolerance);
    const Points a = flatten_loop(fitted.shapes[0].outer.points, fitted.bulges[0].outer, 0.05);
    const Points b = flatten_loop(fitted.shapes[1].outer.points, fitted.bulges[1].outer, 0.05);
    int crossings = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
      for (std::size_t j = 0; j < b.size(); ++j)
        crossings += segments_cross(a[i], a[(i + 1) % a.size()], b[j], b[(j + 1) % b.size()]);
    EXPECT_EQ(crossings, 0);
    EXPECT_FALSE(polygon_has_proper_crossing(a));
    EXPECT_FALSE(polygon_has_proper_crossing(b));
  }
}

// Enough loops for the fitting to share them out among threads, far enough apart that
// nothing crosses: each comes out as it does fitted alone, and every run alike.
TEST(CurveFit, ManyLoopsFitAsEachAloneInEveryRun) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> rad(3.0, 8.5), jitter(-1.5, 1.5);
  struct Blob {
    double x, y, r;
    bool ring, square;
  };
  std::vector<Blob> blobs;
  for (int row = 0; row < 18; ++row)
    for (int col = 0; col < 22; ++col)
      blobs.push_back({11.0 + 22 * col + jitter(rng), 11.0 + 22 * row + jitter(rng), rad(rng),
                       (row + col) % 3 == 0, (row * col) % 5 == 1});
  const BinaryImage image = drawn(484, 396, [&](double x, double y) {
    const Blob& b = blobs[static_cast<std::size_t>(std::floor(y / 22) * 22 + std::floor(x / 22))];
    const double d =
        b.square ? std::max(std::fabs(x - b.x), std::fabs(y - b.y)) : std::hypot(x - b.x, y - b.y);
    return d < b.r && !(b.ring && d < b.r / 2);
  });
  const std::vector<Shape> raw = outlines(image);
  std::size_t points = 0;
  for (const Shape& shape : raw) {
    points += shape.outer.points.size();
    for (const Loop& hole : shape.holes) points += hole.points.size();
  }
  ASSERT_GT(points, 20000u);
  const FittedShapes fitted = fit_shapes(raw, 0.5);
  const FittedShapes again = fit_shapes(raw, 0.5);
  ASSERT_EQ(fitted.shapes.size(), raw.size());
  for (std::size_t s = 0; s < raw.size(); ++s) {
    SCOPED_TRACE(s);
    const FittedLoop outer = fit_loop(raw[s].outer.points, 0.5);
    EXPECT_EQ(fitted.shapes[s].outer.points, outer.loop.points);
    EXPECT_EQ(fitted.bulges[s].outer, outer.bulges);
    ASSERT_EQ(fitted.shapes[s].holes.size(), raw[s].holes.size());
    for (std::size_t h = 0; h < raw[s].holes.size(); ++h) {
      const FittedLoop hole = fit_loop(raw[s].holes[h].points, 0.5);
      EXPECT_EQ(fitted.shapes[s].holes[h].points, hole.loop.points);
      EXPECT_EQ(fitted.bulges[s].holes[h], hole.bulges);
    }
    EXPECT_EQ(again.shapes[s].outer.points, fitted.shapes[s].outer.points);
    EXPECT_EQ(again.bulges[s], fitted.bulges[s]);
  }
}

// The stop after failures in a row, counted from a few tries, against trying every point:
// every pattern of up to 12 points, from every count below the stop.
TEST(CurveFit, FailuresAfterAStretchCountAsTryingEveryPoint) {
  for (int stop : {1, 3, 8}) {
    for (int length = 0; length <= 12; ++length) {
      for (int pattern = 0; pattern < (1 << length); ++pattern) {
        for (int before = 0; before < stop; ++before) {
          SCOPED_TRACE(::testing::Message() << "stop " << stop << " length " << length
                                            << " pattern " << pattern << " before " << before);
          auto fits = [&](int j) { return ((pattern >> (j - 10)) & 1) != 0; };
          int expected = before;
          for (int j = 10; j < 10 + length && expected < stop; ++j)
            expected = fits(j) ? 0 : expected + 1;
          EXPECT_EQ(detail::failures_after(10, 10 + length, before, stop, fits), expected);
        }
      }
    }
  }
  // Where every point fits, one in each stretch of `stop` is tried.
  int tries = 0;
  auto all_fit = [&](int) { return ++tries > 0; };
  EXPECT_EQ(detail::failures_after(0, 80, 0, 8, all_fit), 0);
  EXPECT_EQ(tries, 10);
}

// A disc with one pixel stuck on its edge: a single arc over the bump would leave it more
// than the tolerance outside, so the fit must stay within the tolerance of it too.
TEST(CurveFit, BumpsOnDiscsStayWithinTheTolerance) {
  for (double r : {12.0, 20.0, 30.0}) {
    for (double angle : {0.3, 1.1, 2.0, 3.5, 5.0}) {
      for (double tolerance : {0.5, 0.75}) {
        SCOPED_TRACE(::testing::Message()
                     << "r " << r << " angle " << angle << " tol " << tolerance);
        const double bx = 40 + (r + 0.5) * std::cos(angle);
        const double by = 40 + (r + 0.5) * std::sin(angle);
        const BinaryImage image = drawn(80, 80, [&](double x, double y) {
          return std::hypot(x - 40, y - 40) < r ||
                 (std::fabs(x - bx) < 0.6 && std::fabs(y - by) < 0.6);
        });
        const std::vector<Shape> raw = outlines(image);
        ASSERT_EQ(raw.size(), 1u);
        EXPECT_LE(worst_distance(raw[0].outer.points, only_outer(image, tolerance)),
                  tolerance + 0.01);
      }
    }
  }
}

// Bands of random waves one pixel apart, fitted loosely: splitting what crosses in one round
// can make a crossing with a neighbour, which a later round must find.
TEST(CurveFit, StacksOfBandsOnePixelApartNeverCross) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> phase(0.0, 6.3), amplitude(1.0, 4.0), period(3.0, 9.0);
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE(trial);
    struct Wave {
      double phase, amplitude, period;
    };
    std::vector<Wave> waves;
    for (int b = 0; b < 6; ++b) waves.push_back({phase(rng), amplitude(rng), period(rng)});
    // Band b lies between border b and border b + 1, less a gap of 1.2 px above each border.
    auto border = [&](int b, double x) {
      const Wave& w = waves[static_cast<std::size_t>(b)];
      return 4.0 + 8.0 * b + w.amplitude * std::sin(x / w.period + w.phase);
    };
    const BinaryImage image = drawn(90, 52, [&](double x, double y) {
      for (int b = 0; b < 5; ++b)
        if (y > border(b, x) + 1.2 && y < border(b + 1, x)) return true;
      return false;
    });
    const std::vector<Shape> raw = outlines(image);
    for (double tolerance : {1.0, 2.0, 3.0}) {
      SCOPED_TRACE(tolerance);
      const FittedShapes fitted = fit_shapes(raw, tolerance);
      std::vector<Points> drawn_loops;
      for (std::size_t s = 0; s < fitted.shapes.size(); ++s) {
        drawn_loops.push_back(
            flatten_loop(fitted.shapes[s].outer.points, fitted.bulges[s].outer, 0.05));
        for (std::size_t h = 0; h < fitted.shapes[s].holes.size(); ++h)
          drawn_loops.push_back(
              flatten_loop(fitted.shapes[s].holes[h].points, fitted.bulges[s].holes[h], 0.05));
      }
      int crossings = 0;
      for (std::size_t u = 0; u < drawn_loops.size(); ++u) {
        EXPECT_FALSE(polygon_has_proper_crossing(drawn_loops[u]));
        for (std::size_t v = 0; v < u; ++v) {
          const Points& a = drawn_loops[u];
          const Points& b = drawn_loops[v];
          for (std::size_t i = 0; i < a.size(); ++i)
            for (std::size_t j = 0; j < b.size(); ++j)
              crossings += segments_cross(a[i], a[(i + 1) % a.size()], b[j], b[(j + 1) % b.size()]);
        }
      }
      EXPECT_EQ(crossings, 0);
    }
  }
}

TEST(CurveFit, AreasCountTheArcsSegments) {
  // A half disc of radius 1 above the chord from (1, 0) to (-1, 0), traced clockwise on
  // screen (y down): the arc bulges towards negative y.
  const Points points = testing::pts({{-1, 0}, {1, 0}});
  EXPECT_NEAR(fitted_signed_area(points, {1.0, 0.0}), kPi / 2, 1e-12);
  EXPECT_NEAR(fitted_signed_area(points, {1.0, 1.0}), kPi, 1e-12);
  EXPECT_NEAR(fitted_signed_area(testing::pts({{1, 0}, {-1, 0}}), {-1.0, -1.0}), -kPi, 1e-12);
}

}  // namespace
}  // namespace quorlin::image_trace
