// Recognition by fitting: edge noise, the rectangle and circle fits over noisy outlines, and
// the recognition pass with its fallback to the vertex rules.
#include "image_trace/recognize_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace quorlin::image_trace {
namespace {

constexpr double kPi = std::numbers::pi;

// Deterministic jitter in -1..1.
double jitter(int i) { return std::sin(i * 1.7) * std::cos(i * 0.37); }

// The outline of a w x h rectangle centred at (cx, cy), turned by deg, a point every 2 px,
// each pushed across the edge by up to `noise` px; corners cut by `chamfer` px.
Points rectangle_outline(double cx, double cy, double w, double h, double deg, double noise,
                         double chamfer = 0.0) {
  const double a = deg * kPi / 180.0;
  const Point u{std::cos(a), std::sin(a)}, v{-std::sin(a), std::cos(a)};
  const Point corners[4] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  Points out;
  int k = 0;
  for (int s = 0; s < 4; ++s) {
    const Point p = corners[s], q = corners[(s + 1) % 4];
    const double length = std::hypot(q.x - p.x, q.y - p.y);
    const Point along{(q.x - p.x) / length, (q.y - p.y) / length};
    const Point normal{along.y, -along.x};
    for (double t = chamfer; t < length - chamfer; t += 2.0, ++k) {
      const double off = noise * jitter(k);
      const Point local{p.x + along.x * t + normal.x * off, p.y + along.y * t + normal.y * off};
      out.push_back({cx + local.x * u.x + local.y * v.x, cy + local.x * u.y + local.y * v.y});
    }
  }
  return out;
}

Points ellipse_outline(double cx, double cy, double rx, double ry, double noise) {
  Points out;
  const int n = static_cast<int>(2 * kPi * std::max(rx, ry) / 2);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * kPi * i / n;
    const double off = noise * jitter(i);
    out.push_back({cx + (rx + off) * std::cos(a), cy + (ry + off) * std::sin(a)});
  }
  return out;
}

TEST(EdgeNoise, GrowsWithTheJitterAndIgnoresStraightRuns) {
  EXPECT_EQ(edge_noise_px(rectangle_outline(0, 0, 200, 100, 0, 0.0)), 0.0);
  const double mild = edge_noise_px(rectangle_outline(0, 0, 200, 100, 0, 0.5));
  const double strong = edge_noise_px(rectangle_outline(0, 0, 200, 100, 0, 1.5));
  EXPECT_GT(mild, 0.1);
  EXPECT_GT(strong, 2 * mild);
  EXPECT_EQ(edge_noise_px(Points{{0, 0}, {1, 0}, {1, 1}}), 0.0);
}

TEST(FitRectangle, FindsNoisyRectanglesBySizeAndNoise) {
  struct Case {
    const char* name;
    Points outline;
    ShapeKind kind;
    double width, height;
  };
  const Case cases[] = {
      {"clean", rectangle_outline(300, 200, 240, 160, 0, 0.0), ShapeKind::rect, 240, 160},
      {"noisy", rectangle_outline(300, 200, 240, 160, 0, 1.0), ShapeKind::rect, 240, 160},
      {"cut corners", rectangle_outline(300, 200, 240, 240, 0, 0.5, 3.0), ShapeKind::rect, 240,
       240},
      {"thin bar", rectangle_outline(300, 200, 480, 64, 0, 0.6), ShapeKind::rect, 480, 64},
      {"a hair off square", rectangle_outline(300, 200, 240, 160, 0.2, 0.5), ShapeKind::rect, 240,
       160},
      {"turned", rectangle_outline(300, 200, 240, 160, 12, 0.8), ShapeKind::rect_rotated, 240, 160},
      // Beyond the 1.5 px of the vertex rule: the tolerance grows with the size and the noise.
      {"large and grainy", rectangle_outline(300, 200, 480, 320, 0, 2.0), ShapeKind::rect, 480,
       320},
  };
  const TraceSettings settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = detail::fit_rectangle({}, c.outline, settings);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->kind, c.kind);
    if (c.kind == ShapeKind::rect) {
      EXPECT_NEAR(found->params.width, c.width, 0.6);
      EXPECT_NEAR(found->params.height, c.height, 0.6);
      EXPECT_NEAR(found->params.x + found->params.width / 2, 300, 0.6);
      EXPECT_NEAR(found->params.y + found->params.height / 2, 200, 0.6);
    } else {
      const Points& q = found->params.corners;
      ASSERT_EQ(q.size(), 4u);
      EXPECT_NEAR(std::hypot(q[1].x - q[0].x, q[1].y - q[0].y), c.width, 0.8);
      EXPECT_NEAR(std::hypot(q[2].x - q[1].x, q[2].y - q[1].y), c.height, 0.8);
    }
  }
}

TEST(FitRectangle, RefusesWhatIsNoRectangle) {
  const TraceSettings settings;
  Points ell = {{0, 0}, {200, 0}, {200, 60}, {60, 60}, {60, 200}, {0, 200}};
  // One point of the outline 12 px out: fewer than 2 % of the points, but past twice the
  // tolerance.
  Points spiked = rectangle_outline(300, 200, 240, 160, 0, 0.3);
  spiked[50].y -= 12;
  const struct {
    const char* name;
    Points outline;
  } cases[] = {
      {"circle", ellipse_outline(200, 200, 80, 80, 0.5)},
      {"ellipse", ellipse_outline(200, 200, 120, 80, 0.5)},
      {"L", ell},
      {"a spike", spiked},
      {"too few points", Points{{0, 0}, {10, 0}, {10, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(detail::fit_rectangle({}, c.outline, settings).has_value());
  }
}

TEST(FitCircle, FindsNoisyCirclesAndRefusesOtherShapes) {
  const TraceSettings settings;
  struct Case {
    const char* name;
    Points outline;
    bool circle;
    double r;
  };
  const Case cases[] = {
      {"small", ellipse_outline(100, 100, 40, 40, 0.6), true, 40},
      {"large, noisy", ellipse_outline(400, 300, 160, 160, 1.5), true, 160},
      {"ellipse 3 %", ellipse_outline(400, 300, 160, 155, 0.3), true, 157.5},
      {"ellipse 20 %", ellipse_outline(400, 300, 160, 128, 0.3), false, 0},
      {"square", rectangle_outline(200, 200, 160, 160, 0, 0.3), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = detail::fit_circle_loop({}, c.outline, settings);
    ASSERT_EQ(found.has_value(), c.circle);
    if (found) EXPECT_NEAR(found->params.r, c.r, 3.0);
  }
  // The tolerance scales with the radius: a 1.2 px wobble is too much for the vertex rule's
  // 0.75 px but fine for a circle of 160 px.
  const Points wobbly = ellipse_outline(400, 300, 160, 160, 1.2);
  EXPECT_FALSE(detail::try_circle(wobbly, settings).has_value());
  EXPECT_TRUE(detail::fit_circle_loop({}, wobbly, settings).has_value());
}

TEST(FitEllipse, TheToleranceGrowsWithTheNoiseOverTheSize) {
  const TraceSettings settings;
  struct Case {
    const char* name;
    Points outline;
    bool ellipse;
  };
  const Case cases[] = {
      {"large", ellipse_outline(400, 300, 160, 100, 0.5), true},
      {"small and grainy", ellipse_outline(100, 100, 24, 16, 0.8), true},
      {"a circle", ellipse_outline(100, 100, 40, 40, 0.2), false},
      {"a rectangle", rectangle_outline(200, 200, 160, 100, 0, 0.3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = detail::fit_ellipse_loop({{1, 2}}, c.outline, settings);
    ASSERT_EQ(found.has_value(), c.ellipse);
    if (!found) continue;
    EXPECT_EQ(found->kind, ShapeKind::ellipse);
    EXPECT_EQ(found->original_points, (Points{{1, 2}}));
  }
  // The vertex rule's fixed relative tolerance refuses the small grainy one.
  EXPECT_FALSE(detail::try_ellipse(ellipse_outline(100, 100, 24, 16, 0.8), settings).has_value());
}

TEST(RecognizeByFit, FitsTheDenseOutlineAndFallsBackWithoutOne) {
  // The simplified loop has a cut corner, so the vertex rule sees six corners, no rectangle.
  const Points simplified = {{100, 100}, {338, 100}, {340, 102},
                             {340, 260}, {100, 260}, {100, 102}};
  Shape shape;
  shape.outer.points = simplified;
  Shape dense;
  dense.outer.points = rectangle_outline(220, 180, 240, 160, 0, 0.4, 2.0);
  const TraceSettings settings;
  ASSERT_FALSE(detail::try_rectangle(simplified, settings).has_value());
  const auto fitted = recognize_shapes_by_fit({shape}, {dense}, settings);
  ASSERT_EQ(fitted.size(), 1u);
  EXPECT_EQ(fitted[0].kind, ShapeKind::rect);
  EXPECT_EQ(fitted[0].shape_index, 0);
  EXPECT_EQ(fitted[0].original_points, simplified);
  EXPECT_NEAR(fitted[0].params.width, 240, 0.6);
  // Holes are fitted too, each against its own outline.
  Shape holed = shape;
  holed.holes.push_back(Loop{ellipse_outline(220, 180, 40, 40, 0.0), 0.0});
  Shape holed_dense = dense;
  holed_dense.holes.push_back(Loop{ellipse_outline(220, 180, 40, 40, 0.5), 0.0});
  const auto with_hole = recognize_shapes_by_fit({holed}, {holed_dense}, settings);
  ASSERT_EQ(with_hole.size(), 2u);
  EXPECT_TRUE(with_hole[1].is_hole);
  EXPECT_EQ(with_hole[1].hole_index, 0);
  EXPECT_EQ(with_hole[1].kind, ShapeKind::circle);
  // Shapes without a matching dense shape are classified by the vertex rules.
  const auto unmatched = recognize_shapes_by_fit({shape, holed}, {holed_dense}, settings);
  const auto plain = recognize_shapes({shape, holed}, settings);
  ASSERT_EQ(unmatched.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(unmatched[i].kind, plain[i].kind);
    EXPECT_EQ(unmatched[i].params.r, plain[i].params.r);
  }
}

}  // namespace
}  // namespace quorlin::image_trace
