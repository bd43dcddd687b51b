// Curve fitting of pixel outlines: crack midpoints, corners, the fewest lines and arcs
// between corners, and the crossing repair.
#include "image_trace/curve_fit.h"

#include "common/bulge.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <optional>
#include <thread>

namespace quorlin::image_trace {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Corner rule (see the header): the chord span, the smallest turn and how far it must stand
// above the turn beside it.
constexpr int kCornerSpan = 3;
constexpr double kCornerTurnRad = 60.0 * kPi / 180.0;
constexpr double kCornerContrast = 1.5;
// A corner's turn is the largest this many samples either side: short enough that both
// corners of a side four pixels long are found.
constexpr int kCornerPeakSpan = 2;
// A corner stands at least this far out of the chord between the ends of its straight runs
// (see corner_depth); runs are followed this many samples at most, and stay straight while
// their samples keep this close to the line.
constexpr double kCornerDepthPx = 2.0;
constexpr int kMaxRunSamples = 8;
constexpr double kRunSlackPx = 0.5;
// A corner moved further than this from its sample was found on a curve, not between runs.
constexpr double kMaxCornerShiftPx = 1.5;
// Longest piece tried, in samples: bounds the cost on long straight edges.
constexpr int kMaxPieceSamples = 400;
// Pieces from one sample are tried until this many longer ones fail in a row: a single
// awkward end sample does not end the reach, and a larger tolerance only moves the stop on.
constexpr int kStopAfterFailures = 8;
// A turn of more than this where two pieces meet is a kink, which the fit avoids among
// splits of as few pieces.
constexpr double kKinkRad = 30.0 * kPi / 180.0;
constexpr double kShortPiecePx = 2.0;
// How much of the tolerance an arc must gain over a line to be chosen where both fit.
constexpr double kArcPreference = 0.2;
// How much longer than the boundary it covers (one pixel per point) an arc may be.
constexpr double kMaxArcStretch = 1.5;
// Starts tried around a loop without corners (of at most kShortestPathPoints points; a
// longer one starts at its first point).
constexpr int kLoopStarts = 8;
// Chains of up to this many points get the shortest path; longer ones the greedy reach.
constexpr int kShortestPathPoints = 256;
// Longest arc: three quarters of a circle, so a disc needs two and a closed loop never
// degenerates into one arc from a point to itself.
constexpr double kMaxSweepRad = 1.5 * kPi;
constexpr double kCrossingSagittaPx = 0.05;
constexpr int kMaxRepairRounds = 32;

Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double norm(Point a) { return std::sqrt(a.x * a.x + a.y * a.y); }

double distance_to_segment(Point p, Point a, Point b) {
  const Point d = sub(b, a);
  const double len2 = dot(d, d);
  if (len2 <= 0.0) return norm(sub(p, a));
  const double t = std::clamp(dot(sub(p, a), d) / len2, 0.0, 1.0);
  return norm(sub(p, Point{a.x + t * d.x, a.y + t * d.y}));
}

// Unsigned angle between two directions, 0 to pi.
double turn_between(Point u, Point v) { return std::fabs(std::atan2(cross(u, v), dot(u, v))); }

// Where the lines (a1, a2) and (b1, b2) meet, or nothing when they are (nearly) parallel.
std::optional<Point> line_intersection(Point a1, Point a2, Point b1, Point b2) {
  const Point da = sub(a2, a1);
  const Point db = sub(b2, b1);
  const double den = cross(da, db);
  if (std::fabs(den) < 1e-9 * norm(da) * norm(db) + 1e-12) return std::nullopt;
  const double t = cross(sub(b1, a1), db) / den;
  return Point{a1.x + t * da.x, a1.y + t * da.y};
}

// One fitted piece of a chain: from point `from` to point `to`, a bulge (0: a line).
struct Piece {
  int from = 0;
  int to = 0;
  double bulge = 0.0;
};

// A piece's shape and the largest distance of a point it covers.
struct PieceFit {
  double bulge = 0.0;
  double error = 0.0;
};

// Squared distance from p to the segment (a, b): its square root is the distance.
double squared_distance_to_segment(Point p, Point a, Point b) {
  const Point d = sub(b, a);
  const double len2 = dot(d, d);
  const Point e = len2 <= 0.0 ? sub(p, a) : [&] {
    const double t = std::clamp(dot(sub(p, a), d) / len2, 0.0, 1.0);
    return sub(p, Point{a.x + t * d.x, a.y + t * d.y});
  }();
  return dot(e, e);
}

// Whether a distance whose square is d2 is at most tol, as sqrt(d2) <= tol decides it:
// the root is taken only where the squares alone cannot tell.
struct WithinTolerance {
  double tol;
  double below;  // squares under this are within
  double above;  // squares over this are not
  explicit WithinTolerance(double t)
      : tol(t), below(t * t * (1.0 - 1e-9)), above(t * t * (1.0 + 1e-9)) {}
  bool operator()(double d2) const { return d2 < below || (d2 <= above && std::sqrt(d2) <= tol); }
};

// Buffers of the piece fits from one start point: the curvatures of a piece, and the
// distances from the start point to the points after it (the same for every end point).
struct PieceScratch {
  std::vector<double> curvatures;
  const Points* anchor_points = nullptr;
  int anchor = -1;
  std::vector<double> from_anchor;  // from_anchor[k]: |q[anchor + 1 + k] - q[anchor]|

  // Forgets the distances: the next fit measures them again (the points may have moved).
  void forget() { anchor_points = nullptr; }

  // The distances from q[i] to q[i + 1 .. j - 1], at [0 .. j - i - 2].
  const double* distances_from_start(const Points& q, int i, int j) {
    if (anchor_points != &q || anchor != i) {
      anchor_points = &q;
      anchor = i;
      from_anchor.clear();
    }
    while (static_cast<int>(from_anchor.size()) < j - i - 1)
      from_anchor.push_back(norm(sub(q[i + 1 + from_anchor.size()], q[i])));
    return from_anchor.data();
  }
};

// The largest distance of q[i+1..j-1] to the segment (q[i], q[j]) and whether it is within
// tol; the scan stops at the first point beyond tol.
std::pair<double, bool> line_fit(const Points& q, int i, int j, const WithinTolerance& within) {
  const Point a = q[i];
  const Point b = q[j];
  double worst = 0.0;
  for (int k = i + 1; k < j; ++k) {
    const double d2 = squared_distance_to_segment(q[k], a, b);
    worst = std::max(worst, d2);
    if (!within(d2)) return {std::sqrt(worst), false};
  }
  return {std::sqrt(worst), true};
}

// The bulge of a piece over q[i..j] within tol of every point in between, or nothing.
// A line is preferred.  The arc runs through q[i] and q[j] with the median of the
// curvatures of the circles through q[i], q[j] and each point between: one stray sample
// near an end point does not tilt it, as a circle through three samples would.
std::optional<PieceFit> piece_fit(const Points& q, int i, int j, double tol,
                                  PieceScratch& scratch) {
  const Point a = q[i];
  const Point b = q[j];
  const WithinTolerance within(tol);
  const auto [line_error, line] = line_fit(q, i, j, within);
  const Point ab = sub(b, a);
  const double chord = norm(ab);
  const std::optional<PieceFit> straight =
      line ? std::optional<PieceFit>(PieceFit{0.0, line_error}) : std::nullopt;
  // A line this close wins over any arc (see the preference below).
  if (j - i < 2 || chord <= 0.0 || (line && line_error <= kArcPreference * tol)) return straight;
  // Signed as the bulge: positive where the point lies on the side of (dy, -dx).
  std::vector<double>& curvatures = scratch.curvatures;
  const double* from_a = scratch.distances_from_start(q, i, j);
  curvatures.resize(static_cast<std::size_t>(j - i - 1));
  double* kept = curvatures.data();
  std::size_t count = 0;
  for (int k = i + 1; k < j; ++k) {
    const Point ap = sub(q[k], a);
    const double den = from_a[k - i - 1] * norm(sub(b, q[k])) * chord;
    if (den > 0.0) kept[count++] = -2.0 * cross(ab, ap) / den;
  }
  if (count == 0) return straight;
  const std::size_t middle = count / 2;
  std::nth_element(kept, kept + middle, kept + count);
  const double curvature = kept[middle];
  const double half_sine = chord * std::fabs(curvature) / 2.0;
  if (curvature == 0.0 || half_sine > 1.0) return straight;
  const double r = 1.0 / std::fabs(curvature);
  const Point normal{ab.y / chord, -ab.x / chord};
  const double sign = curvature > 0 ? 1.0 : -1.0;
  const double offset = std::sqrt(std::max(0.0, r * r - chord * chord / 4.0));
  // The middle point tells the short arc (centre across the chord) from the long one.
  const Point mid = q[(i + j) / 2];
  const bool major = sign * dot(sub(mid, a), normal) > r;
  const double sweep = major ? 2.0 * kPi - 2.0 * std::asin(half_sine) : 2.0 * std::asin(half_sine);
  if (sweep > kMaxSweepRad) return straight;
  // Samples lie about a pixel apart along the boundary: an arc much longer than the points it
  // covers loops out between them.
  if (r * sweep > kMaxArcStretch * (j - i) + 1.0) return straight;
  const double side = major ? 1.0 : -1.0;
  const Point c{(a.x + b.x) / 2 + side * sign * normal.x * offset,
                (a.y + b.y) / 2 + side * sign * normal.y * offset};
  // Every point lies on the arc's side of its ends, each one on from the one before in the
  // arc's turning direction (atan2's for a positive bulge); cross products decide both.
  const Point va = sub(a, c);
  const Point vb = sub(b, c);
  const double eps = 1e-9 * r * r;
  // A point is off the arc when its distance to the circle is over tol; the root is taken
  // only where its square lies near the square of r - tol or of r + tol.
  auto square = [](double d) { return d > 0.0 ? d * d : -1.0; };
  const double outer_in = square(r + tol - 1e-9);
  const double outer_out = square(r + tol + 1e-9);
  const double inner_in = square(r - tol + 1e-9);
  const double inner_out = square(r - tol - 1e-9);
  auto off_circle = [&](double d2) {
    if (d2 > outer_out || d2 < inner_out) return true;
    if (d2 < outer_in && d2 > inner_in) return false;
    return std::fabs(std::sqrt(d2) - r) > tol;
  };
  Point previous = va;
  double nearest = std::numeric_limits<double>::infinity();
  double farthest = 0.0;
  for (int k = i + 1; k < j; ++k) {
    const Point v = sub(q[k], c);
    const double d2 = dot(v, v);
    if (off_circle(d2)) return straight;
    nearest = std::min(nearest, d2);
    farthest = std::max(farthest, d2);
    if (sign * cross(previous, v) < -eps) return straight;
    const bool after_a = sign * cross(va, v) >= -eps;
    const bool before_b = sign * cross(v, vb) >= -eps;
    // Short arc: within the wedge from a to b.  Long arc: outside the wedge from b to a.
    const bool on_arc = major ? (after_a || before_b) : (after_a && before_b);
    if (!on_arc) return straight;
    previous = v;
  }
  // The distance to the circle is largest at the nearest or the farthest point from the
  // centre, so only those two roots are taken.
  const double arc_error =
      std::max(std::fabs(std::sqrt(farthest) - r), std::fabs(std::sqrt(nearest) - r));
  // Where both fit, the arc only when it follows the boundary clearly better: a straight
  // edge stays a line, a curved one an arc whose tangent carries on into its neighbours.
  if (line && line_error <= arc_error + kArcPreference * tol) return straight;
  return PieceFit{sign * std::tan(sweep / 4.0), arc_error};
}

// Pieces from q[first] to q[last], each reaching as far as it can, its reach found by
// doubling and halving.  On long chains this stands in for the shortest path, whose cost
// grows with the square of the reach at every point: it gives the same count wherever every
// shorter part of a piece that fits fits too, and searches only each piece's own reach.
std::vector<Piece> fit_chain_greedy(const Points& q, int first, int last, double tol,
                                    PieceScratch& scratch) {
  scratch.forget();
  std::vector<Piece> pieces;
  for (int i = first; i < last;) {
    const int end = std::min(last, i + kMaxPieceSamples);
    Piece best{i, i + 1, 0.0};
    auto fits = [&](int j) {
      const std::optional<PieceFit> fit = piece_fit(q, i, j, tol, scratch);
      if (fit && j > best.to) best = Piece{i, j, fit->bulge};
      return fit.has_value();
    };
    // The reach doubles while pieces fit, then is narrowed between the last that fitted and
    // the first that did not.
    int good = i + 1;
    int step = 1;
    int bad = end + 1;
    while (good < end) {
      const int j = std::min(end, good + step);
      if (!fits(j)) {
        bad = j;
        break;
      }
      good = j;
      step *= 2;
    }
    while (bad - good > 1) {
      const int j = (good + bad) / 2;
      (fits(j) ? good : bad) = j;
    }
    pieces.push_back(best);
    i = best.to;
  }
  return pieces;
}

// Piece fits of one loop without corners, kept across the starts tried around it: a piece
// over the same samples fits the same whichever start its chain began at.  Pieces up to
// kMemoLengths samples are kept, two numbers each; a longer one is fitted again.
struct PieceMemo {
  static constexpr int kMemoLengths = 128;
  static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
  static constexpr double kNoFit = -1.0;  // in place of the error: no piece fits
  int samples = 0;             // samples around the current loop, 0 when no loop is memoised
  int start = 0;               // sample the current chain begins at
  int lengths = 0;             // lengths kept for the current loop
  std::vector<PieceFit> fits;  // per (first sample, length - 1); error kUnknown: not yet fitted

  void begin_loop(int n) {
    samples = n;
    lengths = std::min(n, kMemoLengths);
    fits.assign(static_cast<std::size_t>(n) * lengths, PieceFit{0.0, kUnknown});
  }
  void end_loop() { samples = 0; }

  // The entry of q[i..j] in the current chain, or nothing when it is not kept.
  PieceFit* find(int i, int j) {
    if (samples == 0 || j - i > lengths) return nullptr;
    return &fits[static_cast<std::size_t>((start + i) % samples) * lengths + (j - i - 1)];
  }
};

// The unit direction a piece leaves its first point in (or reaches its last in): the chord's
// turned back (or on) by half the arc's sweep, 2 atan(bulge), whose cosine and sine the
// bulge gives without a trigonometric call.
Point piece_direction(const Points& q, const Piece& piece, bool at_end) {
  const Point d = sub(q[piece.to], q[piece.from]);
  const double chord = norm(d);
  if (chord <= 0.0) return {1.0, 0.0};
  const double b2 = piece.bulge * piece.bulge;
  const double cosine = (1.0 - b2) / (1.0 + b2);
  const double sine = (at_end ? 2.0 : -2.0) * piece.bulge / (1.0 + b2);
  return {(d.x * cosine - d.y * sine) / chord, (d.x * sine + d.y * cosine) / chord};
}

// Whether the turn from direction u to direction v (unit) is a kink.
bool kinks_between(Point u, Point v) { return dot(u, v) < std::cos(kKinkRad); }

// Whether a piece is shorter than kShortPiecePx along itself (never when its chord is not).
bool short_piece(const Points& q, const Piece& piece) {
  const Point a = q[piece.from];
  const Point b = q[piece.to];
  if (norm(sub(b, a)) >= kShortPiecePx) return false;
  return common::bulge_segment_length({a.x, a.y}, {b.x, b.y}, piece.bulge) < kShortPiecePx;
}

// Buffers of one fitting run, reused from chain to chain.
struct FitScratch {
  PieceScratch piece;
  std::vector<int> best;
  std::vector<int> kinks;
  std::vector<double> error;
  std::vector<Piece> via;
  PieceMemo memo;
};

std::optional<PieceFit> memo_piece_fit(const Points& q, int i, int j, double tol,
                                       FitScratch& scratch) {
  PieceFit* kept = scratch.memo.find(i, j);
  if (kept == nullptr) return piece_fit(q, i, j, tol, scratch.piece);
  if (std::isnan(kept->error)) {
    const std::optional<PieceFit> fit = piece_fit(q, i, j, tol, scratch.piece);
    *kept = fit.value_or(PieceFit{0.0, PieceMemo::kNoFit});
  }
  if (kept->error == PieceMemo::kNoFit) return std::nullopt;
  return *kept;
}

// Whether any piece fits q[i..j], as piece_fit tells, without shaping an arc where a line fits.
bool piece_fits(const Points& q, int i, int j, double tol, FitScratch& scratch) {
  if (const PieceFit* kept = scratch.memo.find(i, j); kept && !std::isnan(kept->error))
    return kept->error != PieceMemo::kNoFit;
  if (line_fit(q, i, j, WithinTolerance(tol)).second) return true;
  return memo_piece_fit(q, i, j, tol, scratch).has_value();
}

// The fewest pieces from q[first] to q[last] (see the header for the rule); among as few,
// the smallest sum of each piece's error times its length in points, which keeps arcs on
// their true circle without favouring short pieces.
std::vector<Piece> fit_chain(const Points& q, int first, int last, double tol,
                             FitScratch& scratch) {
  const int n = last - first;
  if (n > kShortestPathPoints) return fit_chain_greedy(q, first, last, tol, scratch.piece);
  scratch.piece.forget();
  std::vector<int>& best = scratch.best;
  std::vector<int>& kinks = scratch.kinks;
  std::vector<double>& error = scratch.error;
  std::vector<Piece>& via = scratch.via;
  best.assign(n + 1, std::numeric_limits<int>::max());
  kinks.assign(n + 1, 0);
  error.assign(n + 1, 0.0);
  via.assign(n + 1, Piece{});
  best[0] = 0;
  for (int i = 0; i < n; ++i) {
    if (best[i] == std::numeric_limits<int>::max()) continue;
    // Only points that need more pieces than i does can gain from a piece starting at i:
    // past the last of them nothing changes, and before it only whether a piece fits counts
    // (for the stop after failures), not its shape.
    int reach = std::min(n, i + kMaxPieceSamples);
    while (reach > i && best[reach] <= best[i]) --reach;
    auto fits = [&](int j) { return piece_fits(q, first + i, first + j, tol, scratch); };
    // A piece to j can only improve j when it gives fewer pieces, or as few with fewer kinks,
    // or as few of both with a smaller sum (a piece's error is never negative).
    auto can_improve = [&](int j) {
      if (best[i] + 1 != best[j]) return best[i] + 1 < best[j];
      return kinks[i] < kinks[j] || (kinks[i] == kinks[j] && error[i] < error[j]);
    };
    // The direction the best way to i arrives in (none at the start of the span).
    const bool joint = i > 0;
    const Point arrival = joint ? piece_direction(q, via[i], true) : Point{1.0, 0.0};
    int failures = 0;
    for (int j = i + 1; j <= reach && failures < kStopAfterFailures; ++j) {
      if (!can_improve(j)) {
        int end = j;
        while (end <= reach && !can_improve(end)) ++end;
        failures = detail::failures_after(j, end, failures, kStopAfterFailures, fits);
        j = end - 1;
        continue;
      }
      const std::optional<PieceFit> fit = memo_piece_fit(q, first + i, first + j, tol, scratch);
      if (!fit) {
        ++failures;
        continue;
      }
      failures = 0;
      const Piece piece{first + i, first + j, fit->bulge};
      const int kinked = kinks[i] +
                         (joint && kinks_between(arrival, piece_direction(q, piece, false))) +
                         short_piece(q, piece);
      const double sum = error[i] + fit->error * (j - i);
      if (best[i] + 1 < best[j] ||
          (best[i] + 1 == best[j] &&
           (kinked < kinks[j] || (kinked == kinks[j] && sum < error[j])))) {
        best[j] = best[i] + 1;
        kinks[j] = kinked;
        error[j] = sum;
        via[j] = piece;
      }
    }
  }
  std::vector<Piece> pieces;
  for (int j = n; j > 0; j = via[j].from - first) pieces.push_back(via[j]);
  std::reverse(pieces.begin(), pieces.end());
  return pieces;
}

// A loop being fitted: its chain of points (corners moved, the first point repeated at the
// end) and its pieces in order.
struct Chain {
  Points q;
  std::vector<Piece> pieces;
  std::vector<std::pair<int, Point>> moved;  // corners moved off their sample: position, sample
};

// How far a corner at sample c stands out of the chord between the far ends of the straight
// runs on its two sides (each at most kMaxRunSamples long).  A pixel-scale feature stands
// out little, however sharp its turns, and is left to the arcs to round.
double corner_depth(const Points& s, int c) {
  const int n = static_cast<int>(s.size());
  auto at = [&](int i) { return s[((i % n) + n) % n]; };
  // The farthest sample from c, stepping by `step`, that keeps the samples up to it within
  // kRunSlackPx of the line from the one beside c.
  auto run_end = [&](int step) {
    int reach = 1;
    for (int length = 2; length <= kMaxRunSamples && length < n / 2; ++length) {
      const Point near = at(c + step);
      const Point far = at(c + step * length);
      bool straight = true;
      for (int k = 2; k < length && straight; ++k)
        straight = distance_to_segment(at(c + step * k), near, far) <= kRunSlackPx;
      if (!straight) break;
      reach = length;
    }
    return at(c + step * reach);
  };
  const Point before = run_end(-1);
  const Point after = run_end(1);
  const Point chord = sub(after, before);
  const double length = norm(chord);
  if (length <= 0.0) return 0.0;
  return std::fabs(cross(chord, sub(s[c], before))) / length;
}

std::vector<int> find_corners(const Points& s) {
  const int n = static_cast<int>(s.size());
  std::vector<int> corners;
  if (n < 4 * kCornerSpan) return corners;
  auto at = [&](int i) { return s[((i % n) + n) % n]; };
  std::vector<double> turn(n);
  for (int i = 0; i < n; ++i)
    turn[i] = turn_between(sub(at(i), at(i - kCornerSpan)), sub(at(i + kCornerSpan), at(i)));
  auto turn_at = [&](int i) { return turn[((i % n) + n) % n]; };
  for (int i = 0; i < n; ++i) {
    const double t = turn[i];
    if (t <= kCornerTurnRad) continue;
    bool peak = true;
    // Ties go to the earlier sample.
    for (int k = 1; k <= kCornerPeakSpan && peak; ++k)
      peak = t > turn_at(i - k) && t >= turn_at(i + k);
    if (!peak) continue;
    const double beside = std::min(turn_at(i - kCornerSpan), turn_at(i + kCornerSpan));
    if (t > kCornerContrast * beside && corner_depth(s, i) >= kCornerDepthPx) corners.push_back(i);
  }
  return corners;
}

// A chain before fitting: its points and moved corners, and the spans between its corners
// (first and last position), each fitted on its own.
struct SplitChain {
  Chain chain;
  std::vector<std::pair<int, int>> spans;
};

// The chain once around the samples from `start`, corners moved, cut at the corners.
SplitChain split_at_corners(const Points& s, const std::vector<int>& corners, int start,
                            double tol) {
  SplitChain split;
  Chain& chain = split.chain;
  const int n = static_cast<int>(s.size());
  auto at = [&](int i) { return s[((i % n) + n) % n]; };
  chain.q.reserve(n + 1);
  for (int k = 0; k <= n; ++k) chain.q.push_back(at(start + k));
  std::vector<int> cuts;  // chain positions of the corners, then the end
  for (int c : corners) {
    const int pos = c - start;
    cuts.push_back(pos);
    // The sample the corner replaces must stay within the tolerance of the two new sides.
    const std::optional<Point> meet = line_intersection(at(c - 2), at(c - 1), at(c + 1), at(c + 2));
    if (meet && norm(sub(*meet, s[c])) <= kMaxCornerShiftPx &&
        std::min(distance_to_segment(s[c], at(c - 1), *meet),
                 distance_to_segment(s[c], *meet, at(c + 1))) <= tol) {
      chain.moved.emplace_back(pos, s[c]);
      chain.q[pos] = *meet;
    }
  }
  if (!corners.empty()) chain.q[n] = chain.q[0];
  cuts.push_back(n);
  int from = 0;
  for (int cut : cuts) {
    if (cut <= from) continue;
    split.spans.emplace_back(from, cut);
    from = cut;
  }
  return split;
}

// The chain once around the samples from `start`, corners moved, fitted between corners.
Chain chain_from(const Points& s, const std::vector<int>& corners, int start, double tol,
                 FitScratch& scratch) {
  SplitChain split = split_at_corners(s, corners, start, tol);
  for (const auto& [from, to] : split.spans) {
    const std::vector<Piece> pieces = fit_chain(split.chain.q, from, to, tol, scratch);
    split.chain.pieces.insert(split.chain.pieces.end(), pieces.begin(), pieces.end());
  }
  return std::move(split.chain);
}

// The sum over a chain's pieces of error times length in points, as the fit weighs them.
double chain_error(const Chain& chain, double tol) {
  PieceScratch scratch;
  double sum = 0.0;
  for (const Piece& piece : chain.pieces)
    if (const auto fit = piece_fit(chain.q, piece.from, piece.to, tol, scratch))
      sum += fit->error * (piece.to - piece.from);
  return sum;
}

// A loop ready to fit: split at its corners, or without corners its samples, which the
// search over starts fits whole.  A loop of fewer than three samples is fitted already.
struct LoopPlan {
  SplitChain split;
  Points corner_free;
};

LoopPlan plan_loop(const Points& outline, double tol) {
  LoopPlan plan;
  Points s = crack_midpoints(outline);
  const int n = static_cast<int>(s.size());
  if (n < 3) {
    Chain& chain = plan.split.chain;
    if (n == 0) return plan;
    chain.q = s;
    chain.q.push_back(s.front());
    for (int i = 0; i < n; ++i) chain.pieces.push_back(Piece{i, i + 1, 0.0});
    return plan;
  }
  const std::vector<int> corners = find_corners(s);
  // A loop with corners starts at its first.
  if (!corners.empty())
    plan.split = split_at_corners(s, corners, corners.front(), tol);
  else
    plan.corner_free = std::move(s);
  return plan;
}

// A loop without corners has no natural start, and a start in the middle of a run would cut
// it: of a few starts spread around the loop the one with the fewest pieces wins (among as
// few the smallest error, then the earliest).
Chain fit_corner_free(const Points& s, double tol, FitScratch& scratch) {
  const int n = static_cast<int>(s.size());
  Chain best;
  double best_error = 0.0;
  const int starts = n <= kShortestPathPoints ? kLoopStarts : 1;
  if (starts > 1) scratch.memo.begin_loop(n);
  for (int k = 0; k < starts; ++k) {
    scratch.memo.start = k * n / starts;
    Chain chain = chain_from(s, {}, k * n / starts, tol, scratch);
    const double error = chain_error(chain, tol);
    if (k == 0 || chain.pieces.size() < best.pieces.size() ||
        (chain.pieces.size() == best.pieces.size() && error < best_error)) {
      best = std::move(chain);
      best_error = error;
    }
  }
  scratch.memo.end_loop();
  return best;
}

Chain make_chain(const Points& outline, double tol, FitScratch& scratch) {
  LoopPlan plan = plan_loop(outline, tol);
  if (!plan.corner_free.empty()) return fit_corner_free(plan.corner_free, tol, scratch);
  Chain& chain = plan.split.chain;
  for (const auto& [from, to] : plan.split.spans) {
    const std::vector<Piece> pieces = fit_chain(chain.q, from, to, tol, scratch);
    chain.pieces.insert(chain.pieces.end(), pieces.begin(), pieces.end());
  }
  return std::move(chain);
}

FittedLoop chain_to_loop(const Chain& chain) {
  FittedLoop out;
  out.loop.points.reserve(chain.pieces.size());
  out.bulges.reserve(chain.pieces.size());
  bool any_arc = false;
  for (const Piece& piece : chain.pieces) {
    out.loop.points.push_back(chain.q[piece.from]);
    out.bulges.push_back(piece.bulge);
    any_arc = any_arc || piece.bulge != 0.0;
  }
  // Start at the top-most, left-most point, as simplified loops do.
  std::size_t first = 0;
  for (std::size_t i = 1; i < out.loop.points.size(); ++i) {
    const Point p = out.loop.points[i];
    const Point f = out.loop.points[first];
    if (p.y < f.y || (p.y == f.y && p.x < f.x)) first = i;
  }
  std::rotate(out.loop.points.begin(), out.loop.points.begin() + first, out.loop.points.end());
  std::rotate(out.bulges.begin(), out.bulges.begin() + first, out.bulges.end());
  if (!any_arc) out.bulges.clear();
  out.loop.signed_area = fitted_signed_area(out.loop.points, out.bulges);
  return out;
}

// ---- crossing repair -------------------------------------------------------------------

struct Edge {
  Point a;
  Point b;
  int loop = 0;   // index among all chains
  int piece = 0;  // index among the loop's pieces
};

// An axis-aligned box around everything a chain draws.
struct Box {
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = std::numeric_limits<double>::infinity();
  double x1 = -std::numeric_limits<double>::infinity();
  double y1 = -std::numeric_limits<double>::infinity();

  void add(Point p, double margin) {
    x0 = std::min(x0, p.x - margin);
    y0 = std::min(y0, p.y - margin);
    x1 = std::max(x1, p.x + margin);
    y1 = std::max(y1, p.y + margin);
  }
  bool meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

// A piece's arc stays within its sagitta of the chord up to a half circle; a longer arc
// within its diameter of its start.
Box chain_box(const Chain& chain) {
  constexpr double kMarginPx = 1e-6;
  Box box;
  for (const Piece& piece : chain.pieces) {
    const Point a = chain.q[piece.from];
    const Point b = chain.q[piece.to];
    const double k = std::fabs(piece.bulge);
    const double chord = norm(sub(b, a));
    double reach = 0.0;
    if (k > 1.0)
      reach = chord / std::sin(2.0 * std::atan(k));
    else if (k > 0.0)
      reach = chord / 2.0 * k;
    box.add(a, reach + kMarginPx);
    box.add(b, reach + kMarginPx);
  }
  return box;
}

bool proper_crossing(const Edge& e, const Edge& f) {
  const double d1 = cross(sub(e.b, e.a), sub(f.a, e.a));
  const double d2 = cross(sub(e.b, e.a), sub(f.b, e.a));
  const double d3 = cross(sub(f.b, f.a), sub(e.a, f.a));
  const double d4 = cross(sub(f.b, f.a), sub(e.b, f.a));
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Marks every piece of the active chains that crosses another piece of theirs (pieces that
// only share an end point do not cross).
std::vector<std::vector<char>> crossing_pieces(const std::vector<Chain>& chains,
                                               const std::vector<char>& active) {
  // Edges are kept in blocks of a fixed size: no block is ever moved, so the list never
  // holds a grown copy beside the old one.
  constexpr std::size_t kBlockBits = 12;
  constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
  std::vector<std::vector<Edge>> blocks;
  std::size_t edge_count = 0;
  auto add_edge = [&](const Edge& e) {
    if (edge_count % kBlock == 0) blocks.emplace_back().reserve(kBlock);
    blocks.back().push_back(e);
    ++edge_count;
  };
  auto edge = [&](std::size_t i) -> const Edge& {
    return blocks[i >> kBlockBits][i & (kBlock - 1)];
  };
  std::vector<common::Vec2> pts;
  for (int l = 0; l < static_cast<int>(chains.size()); ++l) {
    if (!active[l]) continue;
    const Chain& chain = chains[l];
    for (int p = 0; p < static_cast<int>(chain.pieces.size()); ++p) {
      const Piece& piece = chain.pieces[p];
      pts.assign(1, common::Vec2{chain.q[piece.from].x, chain.q[piece.from].y});
      const Point b = chain.q[piece.to];
      common::append_bulge_points(pts.front(), {b.x, b.y}, piece.bulge, kCrossingSagittaPx, pts);
      for (std::size_t k = 1; k < pts.size(); ++k) {
        // Long straight pieces are cut so each edge sits in a few grid cells.
        const Point from{pts[k - 1].x, pts[k - 1].y};
        const Point to{pts[k].x, pts[k].y};
        const int cuts = std::max(1, static_cast<int>(std::ceil(norm(sub(to, from)) / 4.0)));
        for (int c = 0; c < cuts; ++c) {
          const double t0 = static_cast<double>(c) / cuts;
          const double t1 = static_cast<double>(c + 1) / cuts;
          add_edge(Edge{{from.x + t0 * (to.x - from.x), from.y + t0 * (to.y - from.y)},
                        {from.x + t1 * (to.x - from.x), from.y + t1 * (to.y - from.y)},
                        l,
                        p});
        }
      }
    }
  }
  std::vector<std::vector<char>> bad(chains.size());
  for (std::size_t l = 0; l < chains.size(); ++l) bad[l].assign(chains[l].pieces.size(), 0);
  if (edge_count == 0) return bad;
  // Each edge is listed under every grid cell its box touches, as one number: the cell's
  // index in the grid over all edges, then the edge's.  Sorted, the edges that may cross
  // sit side by side, without a map of cells.
  double cell_px = 4.0;
  auto cell_of = [&](double v) { return static_cast<long long>(std::floor(v / cell_px)); };
  long long gx0 = std::numeric_limits<long long>::max();
  long long gy0 = gx0;
  long long gx1 = std::numeric_limits<long long>::min();
  long long gy1 = gx1;
  for (std::size_t i = 0; i < edge_count; ++i) {
    const Edge& e = edge(i);
    gx0 = std::min(gx0, cell_of(std::min(e.a.x, e.b.x)));
    gx1 = std::max(gx1, cell_of(std::max(e.a.x, e.b.x)));
    gy0 = std::min(gy0, cell_of(std::min(e.a.y, e.b.y)));
    gy1 = std::max(gy1, cell_of(std::max(e.a.y, e.b.y)));
  }
  // Edges that cross share a cell of any size: cells grow only where the grid would not
  // number in 32 bits.
  while (static_cast<double>(gx1 - gx0 + 1) * static_cast<double>(gy1 - gy0 + 1) >= 4294967296.0) {
    cell_px *= 2.0;
    gx0 = cell_of(gx0 * cell_px / 2.0);
    gy0 = cell_of(gy0 * cell_px / 2.0);
    gx1 = cell_of(gx1 * cell_px / 2.0);
    gy1 = cell_of(gy1 * cell_px / 2.0);
  }
  const auto columns = static_cast<std::uint64_t>(gx1 - gx0 + 1);
  // Each edge's cells, counted first so the list is allocated once.
  auto for_each_cell = [&](const Edge& e, auto&& visit) {
    const long long x0 = cell_of(std::min(e.a.x, e.b.x));
    const long long x1 = cell_of(std::max(e.a.x, e.b.x));
    const long long y0 = cell_of(std::min(e.a.y, e.b.y));
    const long long y1 = cell_of(std::max(e.a.y, e.b.y));
    for (long long cx = x0; cx <= x1; ++cx)
      for (long long cy = y0; cy <= y1; ++cy)
        visit(static_cast<std::uint64_t>(cy - gy0) * columns +
              static_cast<std::uint64_t>(cx - gx0));
  };
  std::size_t cell_count = 0;
  for (std::size_t i = 0; i < edge_count; ++i)
    for_each_cell(edge(i), [&](std::uint64_t) { ++cell_count; });
  std::vector<std::uint64_t> cells;
  cells.reserve(cell_count);
  for (std::size_t i = 0; i < edge_count; ++i)
    for_each_cell(edge(i), [&](std::uint64_t cell) { cells.push_back(cell << 32 | i); });
  std::sort(cells.begin(), cells.end());
  for (std::size_t lo = 0; lo < cells.size();) {
    std::size_t hi = lo + 1;
    while (hi < cells.size() && cells[hi] >> 32 == cells[lo] >> 32) ++hi;
    for (std::size_t u = lo + 1; u < hi; ++u)
      for (std::size_t v = lo; v < u; ++v) {
        const Edge& e = edge(cells[u] & 0xffffffffu);
        const Edge& f = edge(cells[v] & 0xffffffffu);
        if (e.loop == f.loop && e.piece == f.piece) continue;
        if (proper_crossing(e, f)) {
          bad[e.loop][e.piece] = 1;
          bad[f.loop][f.piece] = 1;
        }
      }
    lo = hi;
  }
  return bad;
}

// Splits the marked pieces at their middle point and fits each half again; false when no
// marked piece could be split.
// Puts a moved corner back on its sample and fits the pieces that end there again; false when
// the point is no moved corner.
bool restore_corner(Chain& chain, int pos, double tol, FitScratch& scratch) {
  const int last = static_cast<int>(chain.q.size()) - 1;
  auto it = std::find_if(chain.moved.begin(), chain.moved.end(), [&](const auto& m) {
    return m.first == pos || (pos == last && m.first == 0);
  });
  if (it == chain.moved.end()) return false;
  chain.q[it->first] = it->second;
  if (it->first == 0) chain.q[last] = it->second;
  chain.moved.erase(it);
  std::vector<Piece> out;
  for (const Piece& piece : chain.pieces) {
    const bool touches = piece.from == pos || piece.to == pos || (pos == last && piece.from == 0) ||
                         (pos == 0 && piece.to == last);
    if (!touches) {
      out.push_back(piece);
      continue;
    }
    const std::vector<Piece> again = fit_chain(chain.q, piece.from, piece.to, tol, scratch);
    out.insert(out.end(), again.begin(), again.end());
  }
  chain.pieces = std::move(out);
  return true;
}

bool split_pieces(Chain& chain, const std::vector<char>& bad, double tol, FitScratch& scratch) {
  // A crossing piece too short to split ends at a corner moved across a thin gap: the
  // corner goes back to its sample.
  for (std::size_t p = 0; p < chain.pieces.size(); ++p) {
    const Piece piece = chain.pieces[p];
    if (!bad[p] || piece.to - piece.from >= 2) continue;
    if (restore_corner(chain, piece.from, tol, scratch) ||
        restore_corner(chain, piece.to, tol, scratch))
      return true;
  }
  bool changed = false;
  std::vector<Piece> out;
  out.reserve(chain.pieces.size() + 8);
  for (std::size_t p = 0; p < chain.pieces.size(); ++p) {
    const Piece& piece = chain.pieces[p];
    if (!bad[p] || piece.to - piece.from < 2) {
      out.push_back(piece);
      continue;
    }
    const int mid = (piece.from + piece.to) / 2;
    for (const auto& [first, last] : {std::pair{piece.from, mid}, std::pair{mid, piece.to}}) {
      const std::vector<Piece> halves = fit_chain(chain.q, first, last, tol, scratch);
      out.insert(out.end(), halves.begin(), halves.end());
    }
    changed = true;
  }
  chain.pieces = std::move(out);
  return changed;
}

// Below this many outline points in all, the loops are fitted on the calling thread.
constexpr std::size_t kParallelMinPoints = 20000;
constexpr unsigned kMaxFitThreads = 8;

// The allocator keeps what the fitting's threads and buffers freed resident (its arenas and
// its raised trim threshold), so the stages after the fitting would add to the peak: it is
// handed back at once.
void release_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Runs work(task, scratch) for every task below count, on up to `threads` threads, each
// with its own scratch; tasks are taken in order, one at a time.
template <typename Work>
void run_tasks(std::size_t count, unsigned threads, const Work& work) {
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    FitScratch scratch;
    for (std::size_t task = next++; task < count; task = next++) work(task, scratch);
  };
  std::vector<std::future<void>> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.push_back(std::async(std::launch::async, run));
  run();
  for (std::future<void>& helper : helpers) helper.get();
}

// Every loop fitted on its own.  A span between two corners is fitted from its own points
// only, and a loop without corners from its own samples, so these are shared out among
// threads and each result lands at its own index: the chains are the same as from one thread.
std::vector<Chain> make_chains(const std::vector<const Points*>& loops, double tol) {
  std::size_t points = 0;
  for (const Points* loop : loops) points += loop->size();
  const unsigned threads =
      points < kParallelMinPoints
          ? 1
          : std::min(kMaxFitThreads, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<LoopPlan> plans(loops.size());
  run_tasks(loops.size(), threads,
            [&](std::size_t l, FitScratch&) { plans[l] = plan_loop(*loops[l], tol); });
  // A task: one loop without corners (span -1) or one span of a loop.
  std::vector<std::pair<std::size_t, int>> tasks;
  std::vector<std::vector<std::vector<Piece>>> span_pieces(loops.size());
  for (std::size_t l = 0; l < loops.size(); ++l) {
    if (!plans[l].corner_free.empty()) tasks.emplace_back(l, -1);
    span_pieces[l].resize(plans[l].split.spans.size());
    for (std::size_t k = 0; k < plans[l].split.spans.size(); ++k)
      tasks.emplace_back(l, static_cast<int>(k));
  }
  run_tasks(tasks.size(), threads, [&](std::size_t t, FitScratch& scratch) {
    const auto [l, span] = tasks[t];
    LoopPlan& plan = plans[l];
    if (span < 0) {
      plan.split.chain = fit_corner_free(plan.corner_free, tol, scratch);
      return;
    }
    const auto [from, to] = plan.split.spans[static_cast<std::size_t>(span)];
    span_pieces[l][static_cast<std::size_t>(span)] =
        fit_chain(plan.split.chain.q, from, to, tol, scratch);
  });
  std::vector<Chain> chains(loops.size());
  for (std::size_t l = 0; l < loops.size(); ++l) {
    chains[l] = std::move(plans[l].split.chain);
    for (const std::vector<Piece>& pieces : span_pieces[l])
      chains[l].pieces.insert(chains[l].pieces.end(), pieces.begin(), pieces.end());
  }
  return chains;
}

}  // namespace

Points crack_midpoints(const Points& outline) {
  Points samples;
  const std::size_t n = outline.size();
  samples.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = outline[i];
    const Point b = outline[(i + 1) % n];
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::fabs(dx) + std::fabs(dy);
    const bool axis_step =
        (dx == 0.0 || dy == 0.0) && length >= 1.0 && length == std::floor(length);
    if (!axis_step) {
      if (length > 0.0) samples.push_back(Point{(a.x + b.x) / 2, (a.y + b.y) / 2});
      continue;
    }
    const int steps = static_cast<int>(length);
    const double ux = dx / length;
    const double uy = dy / length;
    for (int k = 0; k < steps; ++k)
      samples.push_back(Point{a.x + ux * (k + 0.5), a.y + uy * (k + 0.5)});
  }
  return samples;
}

FittedLoop fit_loop(const Points& outline, double tolerance_px) {
  FitScratch scratch;
  return chain_to_loop(make_chain(outline, tolerance_px, scratch));
}

FittedShapes fit_shapes(const std::vector<Shape>& outlines, double tolerance_px) {
  std::vector<const Points*> loops;
  for (const Shape& shape : outlines) {
    loops.push_back(&shape.outer.points);
    for (const Loop& hole : shape.holes) loops.push_back(&hole.points);
  }
  std::vector<Chain> chains = make_chains(loops, tolerance_px);
  release_freed_memory();
  FitScratch scratch;
  // After the first round only the chains that changed can cross anew, and only chains
  // whose box meets theirs: the others keep the marks of the round before, and a chain that
  // kept a crossing piece could not split it then and cannot now.
  std::vector<char> active(chains.size(), 1);
  std::vector<Box> boxes;
  boxes.reserve(chains.size());
  for (const Chain& chain : chains) boxes.push_back(chain_box(chain));
  for (int round = 0; round < kMaxRepairRounds; ++round) {
    const std::vector<std::vector<char>> bad = crossing_pieces(chains, active);
    std::vector<std::size_t> changed;
    for (std::size_t l = 0; l < chains.size(); ++l)
      if (std::find(bad[l].begin(), bad[l].end(), 1) != bad[l].end() &&
          split_pieces(chains[l], bad[l], tolerance_px, scratch))
        changed.push_back(l);
    if (changed.empty()) break;
    std::fill(active.begin(), active.end(), 0);
    for (std::size_t l : changed) {
      boxes[l] = chain_box(chains[l]);
      active[l] = 1;
    }
    for (std::size_t l = 0; l < chains.size(); ++l)
      for (std::size_t c = 0; c < changed.size() && !active[l]; ++c)
        active[l] = boxes[l].meets(boxes[changed[c]]);
  }
  FittedShapes fitted;
  fitted.shapes.reserve(outlines.size());
  fitted.bulges.reserve(outlines.size());
  std::size_t next = 0;
  for (const Shape& shape : outlines) {
    Shape out;
    ShapeBulges arcs;
    FittedLoop outer = chain_to_loop(chains[next++]);
    out.outer = std::move(outer.loop);
    arcs.outer = std::move(outer.bulges);
    for (std::size_t h = 0; h < shape.holes.size(); ++h) {
      FittedLoop hole = chain_to_loop(chains[next++]);
      out.holes.push_back(std::move(hole.loop));
      arcs.holes.push_back(std::move(hole.bulges));
    }
    fitted.shapes.push_back(std::move(out));
    fitted.bulges.push_back(std::move(arcs));
  }
  chains = {};
  release_freed_memory();
  return fitted;
}

double fitted_signed_area(const Points& points, const std::vector<double>& bulges) {
  double area = shoelace(points);
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n && i < bulges.size(); ++i) {
    const double k = bulges[i];
    if (k == 0.0 || !std::isfinite(k)) continue;
    const Point a = points[i];
    const Point b = points[(i + 1) % n];
    const double chord = norm(sub(b, a));
    const double theta = 4.0 * std::atan(std::fabs(k));
    const double r = chord / (2.0 * std::sin(theta / 2.0));
    // The circular segment between chord and arc, on the side the bulge points to.
    const double segment = 0.5 * r * r * (theta - std::sin(theta));
    area += k > 0 ? segment : -segment;
  }
  return area;
}

Points flatten_loop(const Points& points, const std::vector<double>& bulges, double sagitta_px) {
  if (bulges.empty() || points.empty()) return points;
  std::vector<common::Vec2> pts;
  const std::size_t n = points.size();
  pts.push_back({points[0].x, points[0].y});
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = points[i];
    const Point b = points[(i + 1) % n];
    common::append_bulge_points({a.x, a.y}, {b.x, b.y}, bulge_of(bulges, i), sagitta_px, pts);
  }
  pts.pop_back();  // the closing point repeats the first
  Points out;
  out.reserve(pts.size());
  for (const common::Vec2& p : pts) out.push_back(Point{p.x, p.y});
  return out;
}

}  // namespace quorlin::image_trace
