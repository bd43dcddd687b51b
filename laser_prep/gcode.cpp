// The G-code writer for GRBL lasers: operations to moves and program text, then the estimate
// into the header.
#include "laser_prep/gcode.h"

#include "common/bulge.h"
#include "common/number_text.h"
#include "laser_prep/cut_order.h"
#include "laser_prep/paths.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace quorlin::laser_prep {

namespace {

using common::Vec2;

// Turns a job's operations into G-code text and a matching list of moves. write_gcode checks the
// settings, then drives one Emitter through the operations in turn: line work goes through
// cut_order, started_nearest and cut_path, fills through fill_scan_lines. The Emitter holds the
// state they share, namely the head position, the last S and F written and the operation index
// stamped on the moves. The header quotes the estimate, which needs the finished list of moves, so
// it is built last and put in front of the program.
constexpr double kPi = 3.14159265358979323846;

// Millimetres with 3 decimals; a value that rounds to zero is written without its sign.
std::string mm(double value) {
  std::string text = common::format_fixed(value, 3);
  if (text == "-0.000") text = "0.000";
  return text;
}

std::string one_decimal(double value) {
  std::string text = common::format_fixed(value, 1);
  if (text == "-0.0") text = "0.0";
  return text;
}

// Comment text on one line: GRBL ends a ';' comment at the line's end.
std::string comment_text(const std::string& text) {
  // A line break in a job or layer name would end the comment early, and GRBL would read the rest
  // of the name as program.
  std::string out = text;
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

// S is the power's share of s_max: 40 % with an s_max of 1000 gives S400.
double spindle_value(const OperationSettings& settings, const MachineProfile& machine) {
  return settings.power_pct * machine.s_max / 100.0;
}

// Writes program lines and records the moves the estimate reads, tracking the modal S and F
// so that each is written only when it changes.
class Emitter {
 public:
  // Call it before an operation's first code: moves and stops recorded from then on carry this
  // index, and the estimate books their time under it.
  void set_operation(std::size_t index) { operation_ = index; }

  void line(const std::string& text) { text_ += text + "\n"; }

  // An M code after which GRBL empties its buffer.
  void synced(const std::string& text) {
    // The stop is recorded as well as written, so that the estimate brings the head to rest here
    // and starts the next block from zero speed.
    line(text);
    Motion m;
    m.kind = MotionKind::stop;
    m.to = at_;
    m.operation = operation_;
    motions_.push_back(m);
  }

  // M3/M4 with S0: the spindle mode, its power set to nothing until the first burn.
  void laser_mode(const std::string& code) {
    synced(code + " S0");
    // Matches the S0 just written, so a first move at zero power adds no S word and the first burn
    // does.
    s_ = 0.0;
  }

  void rapid(Vec2 to) {
    // at_ begins as an assumed 0,0, so the first rapid is written even when it goes there. Later
    // rapids to the current point are dropped.
    if (to == at_ && moved_) return;
    line("G0 X" + mm(to.x) + " Y" + mm(to.y));
    push(MotionKind::rapid, to, {}, 0.0, false);
  }

  void feed(Vec2 to, double s, double f) {
    // Returns before modal runs: a dropped move leaves s_ and f_ as the text has them, and a
    // changed S or F goes out with the next move written.
    if (to == at_) return;
    line("G1 X" + mm(to.x) + " Y" + mm(to.y) + modal(s, f));
    push(MotionKind::line, to, {}, f, s > 0.0);
  }

  void arc(Vec2 to, Vec2 center, bool ccw, double s, double f) {
    line(std::string(ccw ? "G3" : "G2") + " X" + mm(to.x) + " Y" + mm(to.y) + " I" +
         mm(center.x - at_.x) + " J" + mm(center.y - at_.y) + modal(s, f));
    push(ccw ? MotionKind::arc_ccw : MotionKind::arc_cw, to, center, f, s > 0.0);
  }

  Vec2 at() const { return at_; }
  std::string& text() { return text_; }
  std::vector<Motion>& motions() { return motions_; }

 private:
  std::string modal(double s, double f) {
    std::string out;
    // Burning at S400 F1200, crossing a tab at S0 and burning on writes S0 and then S400, with F
    // left out both times.
    if (s != s_) out += " S" + one_decimal(s);
    if (f != f_) out += " F" + one_decimal(f);
    s_ = s;
    f_ = f;
    return out;
  }

  void push(MotionKind kind, Vec2 to, Vec2 center, double f, bool on) {
    Motion m;
    m.kind = kind;
    m.to = to;
    m.center = center;
    m.feed_mm_min = f;
    m.laser_on = on;
    m.operation = operation_;
    motions_.push_back(m);
    at_ = to;
    moved_ = true;
  }

  std::string text_;
  std::vector<Motion> motions_;
  Vec2 at_{0.0, 0.0};
  bool moved_ = false;
  double s_ = -1.0;
  // No real feed is negative, so the first cutting move differs from this and writes its F.
  double f_ = -1.0;
  std::size_t operation_ = 0;
};

double bulge_of(const ArcPath& path, std::size_t segment) {
  return segment < path.bulges.size() ? path.bulges[segment] : 0.0;
}

// A closed path of n points has n segments, an open one n - 1. The early 0 also keeps the unsigned
// subtraction from wrapping on an empty path.
std::size_t segment_total(const ArcPath& path) {
  if (path.points.size() < 2) return 0;
  return path.closed ? path.points.size() : path.points.size() - 1;
}

// The path's points with its arcs as chords; a closed path does not repeat its first point.
std::vector<Vec2> flattened(const ArcPath& path) {
  std::vector<Vec2> out;
  if (path.points.empty()) return out;
  out.push_back(path.points.front());
  std::size_t n = path.points.size();
  for (std::size_t i = 0; i < segment_total(path); ++i)
    common::append_bulge_points(path.points[i], path.points[(i + 1) % n], bulge_of(path, i),
                                kCurveToleranceMm, out);
  // The closing segment has brought the first point back as the last one.
  if (path.closed && out.size() > 1) out.pop_back();
  return out;
}

// A closed path turned to start at its vertex nearest to head (the earlier vertex on a tie).
ArcPath started_nearest(const ArcPath& path, Vec2 head) {
  if (!path.closed || path.points.size() < 2) return path;
  std::size_t n = path.points.size();
  std::size_t best = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (distance(path.points[i], head) < distance(path.points[best], head)) best = i;
  ArcPath out;
  out.closed = true;
  for (std::size_t i = 0; i < n; ++i) {
    // Points and bulges turn together so that each arc stays on its own segment. With best = 2 of
    // four vertices the order becomes 2, 3, 0, 1.
    out.points.push_back(path.points[(best + i) % n]);
    out.bulges.push_back(bulge_of(path, (best + i) % n));
  }
  return out;
}

// The paths in cut order: inner shapes first, then the nearest next (laser_prep's order, run on
// the flattened shapes so that arcs nest as they are drawn).
std::vector<std::size_t> cut_order(const std::vector<ArcPath>& paths) {
  Paths shapes;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Path p;
    p.points = flattened(paths[i]);
    // The count is taken after flattening: a circle drawn as two bulged segments has two vertices
    // but still encloses an area.
    p.closed = paths[i].closed && p.points.size() >= 3;
    // Skipping empty paths and reordering both break the link by position, so the index into paths
    // travels in source.
    p.source = i;
    if (p.points.empty()) continue;
    shapes.push_back(std::move(p));
  }
  std::vector<std::size_t> out;
  for (const Path& p : order_for_cutting(shapes).paths) out.push_back(p.source);
  return out;
}

// A stretch of the path the laser burns or, in a tab, runs over at S0.
struct Span {
  double from_mm = 0.0;
  double to_mm = 0.0;
  bool burn = true;
};

// Burning everywhere except the tabs: gaps of width_mm centred every_mm apart along the path
// (at every_mm / 2, 3 every_mm / 2, ...), each wholly on the path.
std::vector<Span> spans_of(double length_mm, const Tabs& tabs) {
  // A 100 mm path with 4 mm tabs every 40 mm gets centres at 20 and 60; one at 100 would end at
  // 102 and is left out. The spans are 0-18 burn, 18-22 off, 22-58 burn, 58-62 off and 62 to the
  // end burn. every_mm must be above zero for the centres to advance.
  std::vector<Span> out;
  double at = 0.0;
  if (tabs.width_mm > 0.0) {
    for (double centre = tabs.every_mm / 2.0; centre + tabs.width_mm / 2.0 <= length_mm;
         centre += tabs.every_mm) {
      out.push_back({at, centre - tabs.width_mm / 2.0, true});
      out.push_back({centre - tabs.width_mm / 2.0, centre + tabs.width_mm / 2.0, false});
      at = centre + tabs.width_mm / 2.0;
    }
  }
  // The last stretch runs to the path's end whatever rounding the segment lengths summed up.
  out.push_back({at, std::numeric_limits<double>::infinity(), true});
  return out;
}

// The part of segment a-b (bulge k) from fraction t0 to t1 of its length, burned at s.
void cut_piece(Emitter& e, Vec2 a, Vec2 b, double bulge, double t0, double t1, double s, double f,
               bool arcs) {
  // The head must already stand at t0, because straight and G2/G3 moves start from the emitter's
  // position; t0 itself enters only the chord case. On an arc, a fraction of the sweep is also
  // that fraction of the length.
  auto arc = common::arc_of_bulge(a, b, bulge);
  auto point_at = [&](double t) {
    // Gives b itself, not a computed neighbour, so that consecutive segments meet exactly and the
    // equality test in feed can recognise the point.
    if (t >= 1.0) return b;
    if (!arc) return Vec2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    double angle = arc->start_rad + arc->sweep_rad * t;
    return Vec2{arc->center.x + arc->radius * std::cos(angle),
                arc->center.y + arc->radius * std::sin(angle)};
  };
  Vec2 to = point_at(t1);
  if (!arc) {
    e.feed(to, s, f);
  } else if (arcs) {
    e.arc(to, arc->center, arc->sweep_rad > 0.0, s, f);
  } else {
    // The piece is flattened as an arc of its own with its share of the sweep: from t0 = 0.5 to 1
    // of a 90 degree arc it is a 45 degree arc.
    std::vector<Vec2> chords;
    common::append_bulge_points(point_at(t0), to,
                                common::bulge_of_sweep(arc->sweep_rad * (t1 - t0)),
                                kCurveToleranceMm, chords);
    for (const Vec2& p : chords) e.feed(p, s, f);
  }
}

// Cuts the path from its first vertex, entering from lead_in when given, leaving the tabs.
void cut_path(Emitter& e, const ArcPath& path, double s, double f, bool arcs, const Tabs& tabs,
              std::optional<Vec2> lead_in) {
  if (path.points.size() < 2) return;
  std::size_t n = path.points.size();
  // The lead-in burns at full s but is not counted in length, so tab positions are measured from
  // the first vertex.
  if (lead_in) {
    e.rapid(*lead_in);
    e.feed(path.points.front(), s, f);
  } else {
    e.rapid(path.points.front());
  }
  double length = 0.0;
  for (std::size_t i = 0; i < segment_total(path); ++i)
    length +=
        common::bulge_segment_length(path.points[i], path.points[(i + 1) % n], bulge_of(path, i));
  std::vector<Span> spans = spans_of(length, tabs);
  double start_mm = 0.0;
  for (std::size_t i = 0; i < segment_total(path); ++i) {
    Vec2 a = path.points[i], b = path.points[(i + 1) % n];
    double bulge = bulge_of(path, i);
    double piece_mm = common::bulge_segment_length(a, b, bulge);
    // Passes over repeated points, which would otherwise divide by zero in the fractions below.
    if (!(piece_mm > 0.0)) continue;
    double end_mm = start_mm + piece_mm;
    // Each span that overlaps this segment cuts its share of it.
    for (const Span& span : spans) {
      // Clips the span to this segment, both measured along the whole path. For a segment from 10
      // to 30 mm and a tab at 18-22, the pieces are 0 to 0.4 burning, 0.4 to 0.6 at S0 and 0.6 to
      // 1 burning.
      double from = std::max(span.from_mm, start_mm), to = std::min(span.to_mm, end_mm);
      if (to <= from) continue;
      double t0 = (from - start_mm) / piece_mm;
      double t1 = to >= end_mm ? 1.0 : (to - start_mm) / piece_mm;
      cut_piece(e, a, b, bulge, t0, t1, span.burn ? s : 0.0, f, arcs);
      // The spans are in path order, so those after this one start at or beyond the segment's end.
      if (to >= end_mm) break;
    }
    start_mm = end_mm;
  }
}

// How many of the other closed paths hold the point: an odd count makes a path a hole.
std::size_t depth_of(Vec2 p, std::size_t self, const std::vector<std::vector<Vec2>>& rings,
                     const std::vector<ArcPath>& paths) {
  // Of three nested outlines the outermost has depth 0 (a part), the next 1 (a hole) and the
  // innermost 2 (a part again). One point stands for its whole path, which presumes outlines that
  // do not cross.
  std::size_t depth = 0;
  for (std::size_t j = 0; j < rings.size(); ++j)
    if (j != self && paths[j].closed && rings[j].size() >= 3 && point_in_polygon(p, rings[j]))
      ++depth;
  return depth;
}

// Where a lead-in starts: lead_mm off the first vertex, square to the first segment, on the
// scrap side (outside a part's outline, inside a hole).
Vec2 lead_in_point(const ArcPath& path, const std::vector<Vec2>& ring, bool hole, double lead_mm) {
  Vec2 a = path.points[0], b = path.points[1 % path.points.size()];
  Vec2 towards = b;
  if (auto arc = common::arc_of_bulge(a, b, bulge_of(path, 0))) {
    // The tangent at the arc's start.
    double sign = arc->sweep_rad > 0.0 ? 1.0 : -1.0;
    // Travel at angle q on a circle points along (-sin q, cos q) counterclockwise and the opposite
    // way clockwise. Aiming at b instead would follow the chord and tilt the lead-in.
    towards = {a.x - sign * std::sin(arc->start_rad), a.y + sign * std::cos(arc->start_rad)};
  }
  double dx = towards.x - a.x, dy = towards.y - a.y, len = std::hypot(dx, dy);
  // Without a direction there is no normal; returning the vertex itself gives a lead-in of no
  // length, which feed then drops.
  if (!(len > 0.0)) return a;
  Vec2 normal{-dy / len, dx / len};
  Vec2 probe{a.x + normal.x * 1e-3, a.y + normal.y * 1e-3};
  bool probe_inside = point_in_polygon(probe, ring);
  double side = (probe_inside == hole) ? 1.0 : -1.0;
  return {a.x + side * normal.x * lead_mm, a.y + side * normal.y * lead_mm};
}

void write_line_operation(Emitter& e, const GcodeOperation& op, const MachineProfile& machine) {
  const double s = spindle_value(op.settings, machine);
  const double f = op.settings.speed_mm_min;
  std::vector<std::size_t> order = cut_order(op.paths);
  // Empty paths get a ring too, so that one index fits both rings and op.paths here and in
  // depth_of.
  std::vector<std::vector<Vec2>> rings;
  for (const ArcPath& p : op.paths) rings.push_back(flattened(p));
  const Tabs no_tabs;
  // A pass runs through the whole cut order before the next begins; a path is not repeated on the
  // spot.
  for (int pass = 0; pass < op.settings.passes; ++pass) {
    for (std::size_t index : order) {
      ArcPath path = started_nearest(op.paths[index], e.at());
      bool outline = path.closed && path.points.size() >= 2 && rings[index].size() >= 3;
      bool hole = outline && depth_of(rings[index][0], index, rings, op.paths) % 2 == 1;
      std::optional<Vec2> lead_in;
      if (outline && op.settings.lead_in_mm > 0.0)
        lead_in = lead_in_point(path, rings[index], hole, op.settings.lead_in_mm);
      // Tabs hold parts in the sheet: outlines that are not holes.
      const Tabs& tabs = outline && !hole ? op.settings.tabs : no_tabs;
      cut_path(e, path, s, f, machine.arcs, tabs, lead_in);
    }
  }
}

void write_fill_operation(Emitter& e, const GcodeOperation& op, const MachineProfile& machine) {
  const double s = spindle_value(op.settings, machine);
  const double f = op.settings.speed_mm_min;
  const double over = overscan_of(op.settings, machine);
  std::vector<ArcPath> closed;
  for (const ArcPath& p : op.paths)
    if (p.closed) closed.push_back(p);
  std::vector<ScanLine> lines =
      fill_scan_lines(closed, op.settings.fill_interval_mm, op.settings.fill_angle_deg);
  for (int pass = 0; pass < op.settings.passes; ++pass) {
    for (const ScanLine& line : lines) {
      // front and back need at least one burn, which holds because fill_scan_lines leaves out
      // lines without any.
      Vec2 first = line.burns.front().first, last = line.burns.back().second;
      double length = distance(first, last);
      Vec2 dir = length > 0.0 ? Vec2{(last.x - first.x) / length, (last.y - first.y) / length}
                              : Vec2{1.0, 0.0};
      // The run-up lies on the scan line's own direction, ahead of the first burn, so that the
      // head gains speed before the laser comes on.
      e.rapid({first.x - dir.x * over, first.y - dir.y * over});
      for (const auto& [a, b] : line.burns) {
        // Gaps between burns are crossed as G1 at S0, not as a rapid, so the feed stays the same
        // along the line. Without overscan the first of these goes to the current point and is
        // dropped.
        e.feed(a, 0.0, f);
        e.feed(b, s, f);
      }
      e.feed({last.x + dir.x * over, last.y + dir.y * over}, 0.0, f);
    }
  }
}

std::string operation_summary(const GcodeOperation& op, const MachineProfile& machine) {
  const OperationSettings& st = op.settings;
  std::string out = std::string(to_text(st.mode)) + ", " + one_decimal(st.speed_mm_min) +
                    " mm/min, " + one_decimal(st.power_pct) + " % (S" +
                    one_decimal(spindle_value(st, machine)) + "), " + std::to_string(st.passes) +
                    (st.passes == 1 ? " pass" : " passes");
  if (st.mode == OperationMode::fill)
    out += ", interval " + mm(st.fill_interval_mm) + " mm at " + one_decimal(st.fill_angle_deg) +
           " deg, overscan " + mm(overscan_of(st, machine)) + " mm";
  if (st.air_assist) out += ", air";
  return out;
}

std::string figures_text(const EstimateFigures& f) {
  return one_decimal(f.seconds) + " s, cut " + mm(f.cut_mm) + " mm, travel " + mm(f.travel_mm) +
         " mm";
}

// est.operations and open_fill_paths are read by operation index, so both need an entry for each
// operation of the job.
std::string header(const GcodeJob& job, const MachineProfile& machine, const JobEstimate& est,
                   const std::vector<std::size_t>& open_fill_paths) {
  std::string out;
  out += "; " + comment_text(job.name.empty() ? "job" : job.name) + "\n";
  out += "; GRBL laser mode ($32=1), s_max " + one_decimal(machine.s_max) + ", " +
         (machine.arcs ? "arcs G2/G3" : "arcs as lines") + ", lines in " +
         std::string(to_text(machine.laser_mode)) + "\n";
  for (std::size_t i = 0; i < job.operations.size(); ++i) {
    const GcodeOperation& op = job.operations[i];
    out += "; operation " + std::to_string(i + 1) + ": " + comment_text(op.name) + " (layer " +
           comment_text(op.layer_id) + "): " + operation_summary(op, machine) + "\n";
    out += ";   estimate " + figures_text(est.operations[i]) + "\n";
    if (open_fill_paths[i] > 0)
      out += ";   warning: " + std::to_string(open_fill_paths[i]) +
             " open path(s) left out of the fill\n";
  }
  out += "; estimate " + figures_text(est.total) + "\n";
  return out;
}

// The origin corner decides the sign of the coordinates. On a 400 x 300 bed with a front right
// origin, X runs from -400 to 0 and Y from 0 to 300.
void check_fits_bed(const std::vector<Motion>& motions, const MachineProfile& machine) {
  bool right =
      machine.origin == OriginCorner::front_right || machine.origin == OriginCorner::rear_right;
  bool rear =
      machine.origin == OriginCorner::rear_left || machine.origin == OriginCorner::rear_right;
  double x1 = right ? -machine.bed_width_mm : 0.0, x2 = x1 + machine.bed_width_mm;
  double y1 = rear ? -machine.bed_height_mm : 0.0, y2 = y1 + machine.bed_height_mm;
  // Absorbs floating-point rounding for shapes drawn right up to the bed's edge.
  constexpr double slack = 1e-6;
  for (const Motion& m : motions) {
    // Rapids and overscan run with the laser off and are not held to the bed.
    if (!m.laser_on) continue;
    if (m.to.x < x1 - slack || m.to.x > x2 + slack || m.to.y < y1 - slack || m.to.y > y2 + slack)
      throw std::invalid_argument("the job reaches beyond the machine's bed (" +
                                  mm(machine.bed_width_mm) + " x " + mm(machine.bed_height_mm) +
                                  " mm) at X" + mm(m.to.x) + " Y" + mm(m.to.y));
  }
}

}  // namespace

double overscan_of(const OperationSettings& settings, const MachineProfile& machine) {
  // Tests for presence, not for a positive value, so an explicit 0 switches overscan off instead
  // of falling back to the formula.
  if (settings.overscan_mm) return *settings.overscan_mm;
  double v = settings.speed_mm_min / 60.0;
  // 3000 mm/min is 50 mm/s; at 500 mm/s^2 that takes 2500 / 1000 = 2.5 mm.
  return v * v / (2.0 * machine.accel_mm_s2);
}

std::vector<ScanLine> fill_scan_lines(const std::vector<ArcPath>& paths, double interval_mm,
                                      double angle_deg) {
  // Scan along x in a frame turned by -angle, then turn the pieces back.
  const double a = angle_deg * kPi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  auto to_frame = [&](Vec2 p) { return Vec2{p.x * c + p.y * s, -p.x * s + p.y * c}; };
  auto from_frame = [&](Vec2 p) { return Vec2{p.x * c - p.y * s, p.x * s + p.y * c}; };
  std::vector<std::vector<Vec2>> rings;
  double y_min = 0.0, y_max = 0.0;
  bool any = false;
  for (const ArcPath& path : paths) {
    std::vector<Vec2> ring;
    for (const Vec2& p : flattened(path)) ring.push_back(to_frame(p));
    if (ring.size() < 3) continue;
    for (const Vec2& p : ring) {
      y_min = any ? std::min(y_min, p.y) : p.y;
      y_max = any ? std::max(y_max, p.y) : p.y;
      any = true;
    }
    rings.push_back(std::move(ring));
  }
  std::vector<ScanLine> out;
  if (!any) return out;
  bool forward = true;
  // Lines run through the middle of their strips: a shape 1 mm high at an interval of 0.25 is
  // scanned at 0.125, 0.375, 0.625 and 0.875. interval_mm must be above zero, or y would not
  // advance.
  for (double y = y_min + interval_mm / 2.0; y < y_max; y += interval_mm) {
    std::vector<double> xs;
    for (const auto& ring : rings) {
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vec2& p = ring[i];
        const Vec2& q = ring[(i + 1) % ring.size()];
        // A point exactly on the line counts as below it, so a vertex there is not counted once
        // too often and a ring yields an even number of crossings. Horizontal edges fail the test,
        // which keeps the division from meeting zero.
        if ((p.y > y) != (q.y > y)) xs.push_back(p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y));
      }
    }
    std::sort(xs.begin(), xs.end());
    ScanLine line;
    // Pairing the sorted crossings of all rings together gives the even-odd rule: an outline at 0
    // and 10 with a hole at 4 and 6 burns 0-4 and 6-10.
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
      if (xs[i + 1] > xs[i])
        line.burns.push_back({from_frame({xs[i], y}), from_frame({xs[i + 1], y})});
    if (line.burns.empty()) continue;
    if (!forward) {
      std::reverse(line.burns.begin(), line.burns.end());
      for (auto& burn : line.burns) std::swap(burn.first, burn.second);
    }
    // Flips only after a line that is kept, so scan lines without burns do not upset the
    // alternation.
    forward = !forward;
    out.push_back(std::move(line));
  }
  return out;
}

GcodeProgram write_gcode(const GcodeJob& job, const MachineProfile& machine) {
  machine.validate();
  for (const GcodeOperation& op : job.operations) {
    try {
      op.settings.validate();
    } catch (const std::invalid_argument& error) {
      // Same exception type, with the layer put in front, since the settings do not know which
      // operation they belong to.
      throw std::invalid_argument("operation of layer '" + op.layer_id + "': " + error.what());
    }
  }
  GcodeProgram program;
  Emitter e;
  e.line("G21");
  e.line("G90");
  for (std::size_t i = 0; i < job.operations.size(); ++i) {
    const GcodeOperation& op = job.operations[i];
    e.set_operation(i);
    std::size_t open = 0;
    if (op.settings.mode == OperationMode::fill)
      for (const ArcPath& p : op.paths) open += p.closed ? 0 : 1;
    program.open_fill_paths.push_back(open);
    e.line("; operation " + std::to_string(i + 1) + ": " + comment_text(op.name));
    if (op.settings.air_assist) e.synced("M8");
    // Fills take M4 whatever the machine's mode for lines: GRBL then scales the power with the
    // actual speed.
    bool dynamic =
        op.settings.mode == OperationMode::fill || machine.laser_mode == LaserMode::dynamic;
    e.laser_mode(dynamic ? "M4" : "M3");
    if (op.settings.mode == OperationMode::fill)
      write_fill_operation(e, op, machine);
    else
      write_line_operation(e, op, machine);
    if (op.settings.air_assist) e.synced("M9");
    e.synced("M5");
  }
  // Operations end with their own M5, so an empty job needs this one.
  if (job.operations.empty()) e.line("M5");
  check_fits_bed(e.motions(), machine);
  // Takes the moves out of the emitter; its text stays there until the header can be put before
  // it.
  program.motions = std::move(e.motions());
  program.estimate = estimate_job(program.motions, machine, job.operations.size());
  program.text = header(job, machine, program.estimate, program.open_fill_paths) + e.text();
  return program;
}

}  // namespace quorlin::laser_prep
