// The exact SVG reading with arcs kept: circular arcs as bulges, other curves as fitted arcs.
// Every expectation is computed here from the curve itself (centres found by geometry, Bézier
// and ellipse points by their formulas), and bulged segments are read by the document's rule.
#include "backend/svg/svg_curve_arcs.h"
#include "backend/svg/svg_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace quorlin::backend {
namespace {

constexpr double kPi = std::numbers::pi;

struct P {
  double x = 0, y = 0;
};
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator*(P a, double s) { return {a.x * s, a.y * s}; }
double len(P a) { return std::hypot(a.x, a.y); }
double cross(P a, P b) { return a.x * b.y - a.y * b.x; }
double dot(P a, P b) { return a.x * b.x + a.y * b.y; }

// x' = a x + c y + e, y' = b x + d y + f.
struct Map {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  P operator()(P p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
};

std::string mm_svg(const std::string& content) {
  return R"x(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">)x" +
         content + "</svg>";
}

Json import_arcs(const std::string& svg) {
  return import_svg_document(svg, "drawing.svg", SvgGeometry::exact, SvgCurves::arcs).document;
}

// A polyline as read from the document: points and one bulge a segment.
struct Line {
  std::vector<P> points;
  std::vector<double> bulges;
};

Line line_of(const Json& entity) {
  Line line;
  for (const Json& p : entity["points"])
    line.points.push_back({p[0].get<double>(), p[1].get<double>()});
  line.bulges.assign(line.points.size() - 1, 0.0);
  if (entity.contains("bulges"))
    for (std::size_t i = 0; i < entity["bulges"].size() && i < line.bulges.size(); ++i)
      line.bulges[i] = entity["bulges"][i].get<double>();
  return line;
}

// A segment by the document's rule: its middle point is m + b (dy, -dx) / 2; the arc through
// the ends and that middle point (its circumcircle), turning through 4 atan b.
struct Segment {
  P a, b;
  bool straight = true;
  P centre;
  double radius = 0, start = 0, sweep = 0;

  Segment(P from, P to, double bulge) : a(from), b(to) {
    if (bulge == 0) return;
    const P d = b - a;
    const P m = (a + b) * 0.5 + P{d.y, -d.x} * (bulge / 2);
    // Circumcentre of a, m, b.
    const double den = 2 * cross(m - a, b - a);
    const double am = dot(m - a, m - a), ab = dot(b - a, b - a);
    const P rel{((b - a).y * am - (m - a).y * ab) / den, ((m - a).x * ab - (b - a).x * am) / den};
    centre = a + rel;
    radius = len(rel);
    straight = false;
    start = std::atan2(a.y - centre.y, a.x - centre.x);
    sweep = 4 * std::atan(bulge);
  }
  P at(double s) const {
    if (straight) return a + (b - a) * s;
    const double t = start + sweep * s;
    return centre + P{std::cos(t), std::sin(t)} * radius;
  }
  P start_tangent() const {
    const P d = b - a;
    const double turn = straight ? 0 : -sweep / 2;
    return P{d.x * std::cos(turn) - d.y * std::sin(turn),
             d.x * std::sin(turn) + d.y * std::cos(turn)} *
           (1 / len(d));
  }
  P end_tangent() const {
    const P d = b - a;
    const double turn = straight ? 0 : sweep / 2;
    return P{d.x * std::cos(turn) - d.y * std::sin(turn),
             d.x * std::sin(turn) + d.y * std::cos(turn)} *
           (1 / len(d));
  }
  double length() const { return straight ? len(b - a) : radius * std::abs(sweep); }
};

std::vector<Segment> segments_of(const Line& line) {
  std::vector<Segment> out;
  for (std::size_t i = 0; i + 1 < line.points.size(); ++i)
    out.emplace_back(line.points[i], line.points[i + 1], line.bulges[i]);
  return out;
}

// Dense points along the whole polyline, arcs drawn by the rule above.
std::vector<P> sample(const Line& line, int per_segment = 100) {
  std::vector<P> out;
  for (const Segment& s : segments_of(line))
    for (int k = 0; k <= per_segment; ++k)
      out.push_back(s.at(static_cast<double>(k) / per_segment));
  return out;
}

double distance_to_samples(P p, const std::vector<P>& samples) {
  double best = INFINITY;
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
    const P ab = samples[i + 1] - samples[i];
    const double l2 = dot(ab, ab);
    const double t = l2 > 0 ? std::clamp(dot(p - samples[i], ab) / l2, 0.0, 1.0) : 0.0;
    best = std::min(best, len(p - (samples[i] + ab * t)));
  }
  return best;
}

// Largest distance either way between the true curve (sampled) and the imported polyline.
double deviation(const std::function<P(double)>& curve, const Line& line) {
  std::vector<P> truth;
  for (int k = 0; k <= 2000; ++k) truth.push_back(curve(k / 2000.0));
  const std::vector<P> got = sample(line);
  double worst = 0;
  for (const P& p : truth) worst = std::max(worst, distance_to_samples(p, got));
  for (std::size_t i = 0; i < got.size(); i += 7)
    worst = std::max(worst, distance_to_samples(got[i], truth));
  return worst;
}

double total_length(const Line& line) {
  double sum = 0;
  for (const Segment& s : segments_of(line)) sum += s.length();
  return sum;
}

// Largest turn (degrees) between one segment's end and the next one's start.
double worst_join_turn(const Line& line) {
  const std::vector<Segment> segments = segments_of(line);
  double worst = 0;
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const P u = segments[i].end_tangent(), v = segments[i + 1].start_tangent();
    worst = std::max(worst, std::abs(std::atan2(cross(u, v), dot(u, v))) * 180 / kPi);
  }
  return worst;
}

double shortest_chord(const Line& line) {
  double best = INFINITY;
  for (std::size_t i = 0; i + 1 < line.points.size(); ++i)
    best = std::min(best, len(line.points[i + 1] - line.points[i]));
  return best;
}

P cubic_at(P p0, P p1, P p2, P p3, double t) {
  const double m = 1 - t;
  return p0 * (m * m * m) + p1 * (3 * m * m * t) + p2 * (3 * m * t * t) + p3 * (t * t * t);
}

// From (0,0) to (8,0) with radius 5 on the y-down page, user unit 1 mm: the two circles have
// their centres at (4, 3) and (4, -3).  A positive sweep turns from +x towards +y, so the short
// arc of sweep 1 runs about (4, 3) over the top, through (4, -2).
TEST(SvgArcImport, CircularArcsBecomeBulgesAroundTheRightCentreUnderEverySimilarity) {
  struct Flags {
    const char* flags;
    P centre, middle;
    double turn;  // radians the arc turns through
  };
  const double small = 2 * std::atan2(4.0, 3.0);
  const Flags arcs[] = {
      {"0 1", {4, 3}, {4, -2}, small},
      {"0 0", {4, -3}, {4, 2}, small},
      {"1 1", {4, -3}, {4, -8}, 2 * kPi - small},
      {"1 0", {4, 3}, {4, 8}, 2 * kPi - small},
  };
  struct Transform {
    const char* attribute;
    Map map;
    double scale;
  };
  const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  const Transform transforms[] = {
      {"", {}, 1},
      {"translate(20 30) rotate(30)", {c30, s30, -s30, c30, 20, 30}, 1},
      {"translate(10 10) scale(2.5)", {2.5, 0, 0, 2.5, 10, 10}, 2.5},
      {"translate(50 10) scale(-1 1)", {-1, 0, 0, 1, 50, 10}, 1},
      {"translate(10 50) scale(1.5 -1.5)", {1.5, 0, 0, -1.5, 10, 50}, 1.5},
      {"matrix(0 2 2 0 10 10)", {0, 2, 2, 0, 10, 10}, 2},  // a mirror and a quarter turn
  };
  for (const Transform& t : transforms) {
    for (const Flags& arc : arcs) {
      const std::string d = std::string("M0 0 A5 5 0 ") + arc.flags + " 8 0";
      SCOPED_TRACE(d + " under '" + t.attribute + "'");
      const Json doc =
          import_arcs(mm_svg("<path transform='" + std::string(t.attribute) + "' d='" + d + "'/>"));
      ASSERT_EQ(doc["entities"].size(), 1u);
      const Line line = line_of(doc["entities"][0]);
      // Past half a turn the arc is cut into two halves: both bulges keep |b| <= 1.
      ASSERT_EQ(line.points.size(), arc.turn > kPi ? 3u : 2u);
      for (double b : line.bulges) {
        EXPECT_NE(b, 0);
        EXPECT_LE(std::abs(b), 1 + 1e-12);
      }
      EXPECT_NEAR(line.points.front().x, t.map({0, 0}).x, 1e-9);
      EXPECT_NEAR(line.points.back().x, t.map({8, 0}).x, 1e-9);
      EXPECT_NEAR(line.points.back().y, t.map({8, 0}).y, 1e-9);
      const P centre = t.map(arc.centre);
      const std::vector<P> points = sample(line);
      for (std::size_t i = 0; i < points.size(); i += 20)
        ASSERT_NEAR(len(points[i] - centre), 5 * t.scale, 1e-9) << "point " << i;
      EXPECT_NEAR(total_length(line), 5 * t.scale * arc.turn, 1e-9);
      EXPECT_LT(distance_to_samples(t.map(arc.middle), points), 1e-6);
    }
  }
}

// Radii too small to reach are scaled up until the arc is half a circle on the chord.
TEST(SvgArcImport, RadiiTooSmallAreScaledUpToHalfACircle) {
  struct Case {
    const char* d;
    double bulge;
  };
  const Case cases[] = {{"M10 10 A1 1 0 0 1 20 10", 1}, {"M10 10 A2 2 0 1 0 20 10", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const Line line =
        line_of(import_arcs(mm_svg(std::string("<path d='") + c.d + "'/>"))["entities"][0]);
    ASSERT_EQ(line.points.size(), 2u);
    EXPECT_NEAR(line.bulges[0], c.bulge, 1e-9);
    const Segment s(line.points[0], line.points[1], line.bulges[0]);
    EXPECT_NEAR(s.radius, 5, 1e-9);
    EXPECT_NEAR(s.centre.x, 15, 1e-9);
    EXPECT_NEAR(s.centre.y, 10, 1e-9);
    // Sweep 1 turns from +x towards +y: from (10,10) about (15,10) through (15,5).
    EXPECT_NEAR(s.at(0.5).y, 10 - 5 * c.bulge, 1e-9);
  }
}

// An arc whose image is not a circle (unequal scale, skew, unequal radii) is fitted with arcs
// within 0.01 mm of the true ellipse, joined without turning.
TEST(SvgArcImport, ArcsUnderNonSimilarTransformsAndEllipticalArcsAreFitted) {
  struct Case {
    const char* transform;
    const char* d;
    Map map;
    std::function<P(double)> user_curve;  // the arc in user units, t in [0, 1]
  };
  // About (4,3) from angle atan2(-3,-4) turning positively through the short arc.
  const double start = std::atan2(-3.0, -4.0), small = 2 * std::atan2(4.0, 3.0);
  const auto circle_arc = [=](double t) {
    return P{4 + 5 * std::cos(start + small * t), 3 + 5 * std::sin(start + small * t)};
  };
  // Half the ellipse of radii 10 and 5 from (0,0) to (20,0) over the top.
  const auto half_ellipse = [](double t) {
    return P{10 - 10 * std::cos(kPi * t), -5 * std::sin(kPi * t)};
  };
  const Case cases[] = {
      {"translate(10 20) scale(3 1)", "M0 0 A5 5 0 0 1 8 0", {3, 0, 0, 1, 10, 20}, circle_arc},
      {"translate(10 20) skewX(30)",
       "M0 0 A5 5 0 0 1 8 0",
       {1, 0, std::tan(kPi / 6), 1, 10, 20},
       circle_arc},
      {"translate(10 20)", "M0 0 A10 5 0 0 1 20 0", {1, 0, 0, 1, 10, 20}, half_ellipse},
      {"translate(10 20) scale(-1 1.5)",
       "M0 0 A10 5 0 0 1 20 0",
       {-1, 0, 0, 1.5, 10, 20},
       half_ellipse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.d) + " under " + c.transform);
    const Json doc =
        import_arcs(mm_svg("<path transform='" + std::string(c.transform) + "' d='" + c.d + "'/>"));
    const Line line = line_of(doc["entities"][0]);
    EXPECT_GE(line.points.size(), 3u);
    EXPECT_LT(line.points.size(), 40u);
    const Map map = c.map;
    EXPECT_LE(deviation([&](double t) { return map(c.user_curve(t)); }, line), 0.01);
    EXPECT_LT(worst_join_turn(line), 1.0);
    EXPECT_GE(shortest_chord(line), 0.2);
  }
  // Unequal radii that the transform makes equal draw a circle: half of one, radius 10.
  const Line half = line_of(import_arcs(
      mm_svg("<path transform='scale(1 2)' d='M0 10 A10 5 0 0 1 20 10'/>"))["entities"][0]);
  ASSERT_EQ(half.points.size(), 2u);
  EXPECT_NEAR(half.bulges[0], 1, 1e-9);
  EXPECT_NEAR(Segment(half.points[0], half.points[1], half.bulges[0]).radius, 10, 1e-9);
}

// Béziers: a 2 mm dot, an S-curve, smooth and quadratic forms.  Few arcs, within 0.01 mm of
// the true curve, tangent at every join, no chord under 0.2 mm.
TEST(SvgArcImport, BezierCurvesBecomeFewTangentArcsWithinTheTolerance) {
  struct Curve {
    P p0, p1, p2, p3;
  };
  const double k = 0.5523;  // the usual quarter circle of a cubic
  const P o{50, 50};
  const auto quarter = [&](P from, P c1, P c2, P to) {
    return Curve{o + from, o + c1, o + c2, o + to};
  };
  // A quadratic q0 q1 q2 is the cubic with controls two thirds of the way to q1.
  const auto quad = [](P q0, P q1, P q2) {
    return Curve{q0, q0 + (q1 - q0) * (2.0 / 3), q2 + (q1 - q2) * (2.0 / 3), q2};
  };
  struct Case {
    const char* d;
    std::vector<Curve> curves;
    std::size_t most_segments;
  };
  const Case cases[] = {
      {"M51 50 C51 50.5523 50.5523 51 50 51 C49.4477 51 49 50.5523 49 50 C49 49.4477 49.4477 49 50 "
       "49 "
       "C50.5523 49 51 49.4477 51 50 Z",
       {quarter({1, 0}, {1, k}, {k, 1}, {0, 1}), quarter({0, 1}, {-k, 1}, {-1, k}, {-1, 0}),
        quarter({-1, 0}, {-1, -k}, {-k, -1}, {0, -1}), quarter({0, -1}, {k, -1}, {1, -k}, {1, 0})},
       16},
      {"M10 10 C30 -10 40 40 60 20", {{{10, 10}, {30, -10}, {40, 40}, {60, 20}}}, 40},
      // A 2 mm S and a 4 mm lopsided arch: pieces short enough that one arc would stay within
      // the tolerance while turning at its far end.
      {"M50 50 C50.5 49.2 51.5 50.8 52 50", {{{50, 50}, {50.5, 49.2}, {51.5, 50.8}, {52, 50}}}, 16},
      {"M20 20 C21 18.8 23 19.4 24 20", {{{20, 20}, {21, 18.8}, {23, 19.4}, {24, 20}}}, 24},
      // S reflects the previous control point about the current point: (60,70) for (40,30).
      {"M10 50 C20 30 40 30 50 50 S80 70 90 50",
       {{{10, 50}, {20, 30}, {40, 30}, {50, 50}}, {{50, 50}, {60, 70}, {80, 70}, {90, 50}}},
       40},
      // T reflects (30,60) about (50,80) to (70,100).
      {"M10 80 Q30 60 50 80 T90 80",
       {quad({10, 80}, {30, 60}, {50, 80}), quad({50, 80}, {70, 100}, {90, 80})},
       40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const Json doc = import_arcs(mm_svg(std::string("<path d='") + c.d + "'/>"));
    ASSERT_EQ(doc["entities"].size(), 1u);
    const Line line = line_of(doc["entities"][0]);
    const std::vector<Curve>& curves = c.curves;
    const auto truth = [&](double t) {
      const double at = std::min(t * curves.size(), curves.size() - 1e-12);
      const Curve& q = curves[static_cast<std::size_t>(at)];
      return cubic_at(q.p0, q.p1, q.p2, q.p3, at - std::floor(at));
    };
    EXPECT_LE(deviation(truth, line), 0.01);
    EXPECT_LT(worst_join_turn(line), 1.0);
    EXPECT_GE(shortest_chord(line), 0.2);
    EXPECT_LE(line.points.size() - 1, c.most_segments);
    EXPECT_TRUE(doc["entities"][0].contains("bulges"));
  }
}

// Lines and straight curves stay straight: no bulges member at all, the same entity as drawn
// with chords.  Circles stay circles, and the user-unit reading ignores the choice.
TEST(SvgArcImport, StraightPathsCirclesAndTheUserUnitReadingAreUnchanged) {
  for (const char* content :
       {"<path d='M0 0 L10 0 L10 10 Z'/>", "<path d='M0 0 C1 0 2 0 3 0 L6 0'/>",
        "<circle cx='5' cy='5' r='2'/>", "<polygon points='0 0 5 0 5 5'/>"}) {
    SCOPED_TRACE(content);
    const std::string svg = mm_svg(content);
    const Json chords = import_svg_document(svg, "drawing.svg", SvgGeometry::exact).document;
    const Json arcs = import_arcs(svg);
    EXPECT_EQ(arcs["entities"].dump(), chords["entities"].dump());
    EXPECT_EQ(arcs.dump(), chords.dump());
  }
  // A quadratic along a line is one straight segment (chords would sample it).
  const Json quad = import_arcs(mm_svg("<path d='M0 0 Q4 0 6 0'/>"));
  EXPECT_EQ(quad["entities"][0]["points"], Json::parse("[[0.0,0.0],[6.0,0.0]]"));
  EXPECT_FALSE(quad["entities"][0].contains("bulges"));
  for (const char* content :
       {"<path d='M0 0 A5 5 0 0 1 8 0 C 10 10 20 10 30 0'/>", "<circle r='3'/>"}) {
    SCOPED_TRACE(content);
    const std::string svg = mm_svg(content);
    EXPECT_EQ(
        import_svg_document(svg, "d.svg", SvgGeometry::user_units, SvgCurves::arcs).document.dump(),
        import_svg_document(svg, "d.svg").document.dump());
  }
}

// A rounded rectangle keeps its quarter arcs; an ellipse whose image is tilted is fitted.
TEST(SvgArcImport, RoundedRectanglesKeepQuarterArcsAndTiltedEllipsesAreFitted) {
  const Json rect = import_arcs(mm_svg("<rect x='10' y='10' width='30' height='20' rx='4'/>"));
  const Line outline = line_of(rect["entities"][0]);
  int quarters = 0;
  for (double b : outline.bulges)
    if (b != 0) {
      ++quarters;
      EXPECT_NEAR(b, std::tan(kPi / 8), 1e-9);  // clockwise on the page is the positive turn
    }
  EXPECT_EQ(quarters, 4);
  EXPECT_NEAR(total_length(outline), 2 * (22 + 12) + 2 * kPi * 4, 1e-9);

  const Json tilted =
      import_arcs(mm_svg("<ellipse cx='50' cy='50' rx='10' ry='4' transform='rotate(30 50 50)'/>"));
  const Line ellipse = line_of(tilted["entities"][0]);
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  EXPECT_LE(deviation(
                [&](double t) {
                  const double a = 2 * kPi * t, x = 10 * std::cos(a), y = 4 * std::sin(a);
                  return P{50 + c * x - s * y, 50 + s * x + c * y};
                },
                ellipse),
            0.01);
  EXPECT_LT(worst_join_turn(ellipse), 1.0);
  EXPECT_EQ(ellipse.points.front().x, ellipse.points.back().x);
}

// The fit alone, on a curve with a control point on its end (a vanishing end tangent) and on a
// curve too short to halve: it still ends exactly where the curve ends.
TEST(SvgCurveArcs, DegenerateTangentsAndTinyCurvesEndOnTheCurve) {
  const CubicCurve degenerate({0, 0}, {0, 0}, {10, 10}, {20, 0});
  const std::vector<ArcStep> steps = fit_curve_arcs(degenerate, 0.01, 0.2);
  ASSERT_FALSE(steps.empty());
  EXPECT_NEAR(steps.back().to.first, 20, 1e-12);
  Line line{{{0, 0}}, {}};
  for (const ArcStep& step : steps) {
    line.points.push_back({step.to.first, step.to.second});
    line.bulges.push_back(step.bulge);
  }
  EXPECT_LE(deviation(
                [&](double t) {
                  const CurvePoint p = degenerate.at(t);
                  return P{p.first, p.second};
                },
                line),
            0.01);
  const CubicCurve tiny({0, 0}, {0.05, 0.05}, {0.1, 0.05}, {0.15, 0});
  const std::vector<ArcStep> few = fit_curve_arcs(tiny, 0.01, 0.2);
  EXPECT_LE(few.size(), 2u);
}

}  // namespace
}  // namespace quorlin::backend

namespace quorlin::backend {
namespace {

// Many cubics from a fixed sequence, a few millimetres to a few centimetres across, loops,
// inflections and near-cusps among them.  Every fit ends on the curve's end; where the curve
// bends no tighter than a 0.3 mm radius no chord is shorter than 0.2 mm, and no tighter than
// 1 mm the arcs stay within 0.01 mm and turn by less than a degree at every join.  (Tighter
// bends are fitted as well as pieces of that length allow.)
TEST(SvgCurveArcs, CurvesOfEveryShapeKeepTheToleranceTangentsAndChordLength) {
  unsigned state = 12345;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) & 0xFFFF) / 0xFFFF;
  };
  int smooth = 0, tight = 0;
  for (int i = 0; i < 120; ++i) {
    SCOPED_TRACE(i);
    const double size = 3 + 60 * next();
    P p[4];
    for (P& q : p) q = {size * next(), size * next()};
    const CubicCurve curve({p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[2].x, p[2].y}, {p[3].x, p[3].y});
    const std::vector<ArcStep> steps = fit_curve_arcs(curve, 0.01, 0.2);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().to, (CurvePoint{p[3].x, p[3].y}));
    Line line{{p[0]}, {}};
    for (const ArcStep& s : steps) {
      line.points.push_back({s.to.first, s.to.second});
      line.bulges.push_back(s.bulge);
    }
    // The tightest bend: the smallest radius of curvature |v|^3 / |v x a| along the curve.
    double min_radius = INFINITY, length = 0;
    for (int k = 0; k <= 2000; ++k) {
      const double t = k / 2000.0, m = 1 - t;
      const P v =
          ((p[1] - p[0]) * (m * m) + (p[2] - p[1]) * (2 * m * t) + (p[3] - p[2]) * (t * t)) * 3;
      const P a = ((p[2] - p[1] * 2 + p[0]) * m + (p[3] - p[2] * 2 + p[1]) * t) * 6;
      min_radius = std::min(min_radius, std::pow(len(v), 3) / std::abs(cross(v, a)));
      if (k > 0)
        length += len(cubic_at(p[0], p[1], p[2], p[3], t) -
                      cubic_at(p[0], p[1], p[2], p[3], t - 1 / 2000.0));
    }
    if (min_radius >= 0.3 && length >= 0.4)
      EXPECT_GE(shortest_chord(line), 0.2) << "length " << length;
    if (min_radius < 1) {
      ++tight;
      continue;
    }
    ++smooth;
    EXPECT_LE(deviation([&](double t) { return cubic_at(p[0], p[1], p[2], p[3], t); }, line), 0.01);
    EXPECT_LT(worst_join_turn(line), 1.0);
  }
  EXPECT_GT(smooth, 40);
  EXPECT_GT(tight, 40);
}

}  // namespace
}  // namespace quorlin::backend
