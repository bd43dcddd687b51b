// The parts of the nesting benchmarks, shared by the nester's benchmark and the libnest2d
// baseline: gears, block letters and finger-jointed box panels with holes, and random mixed
// polygons, in millimetres.
#pragma once

#include "laser_prep/nest.h"

#include <cmath>
#include <random>
#include <vector>

namespace quorlin::bench {

using laser_prep::NestPart;
using laser_prep::Polygon;
using laser_prep::RotationLimit;

// Counter-clockwise with y up, and the first corner isn't repeated at the end. The other builders
// here keep to both rules, for holes too.
inline Polygon rectangle(double x, double y, double w, double h) {
  return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// The corners lie on the circle, so the polygon is slightly smaller than it: 24 corners cover
// about 98.9% of the area.
inline Polygon circle(double cx, double cy, double r, int n = 24) {
  Polygon out;
  for (int i = 0; i < n; ++i)
    out.push_back({cx + r * std::cos(2 * M_PI * i / n), cy + r * std::sin(2 * M_PI * i / n)});
  return out;
}

// Teeth of depth 0.15 r around a bore of 0.2 r.
inline NestPart gear(double r, int teeth) {
  Polygon outline;
  // Four points a tooth, two at the tip radius and two at the root. With r = 15 and 10 teeth that
  // is 40 points 9 degrees apart, in pairs at 15 and 12.75.
  for (int i = 0; i < teeth * 4; ++i) {
    double a = 2 * M_PI * i / (teeth * 4), rr = (i % 4 < 2) ? r : 0.85 * r;
    outline.push_back({rr * std::cos(a), rr * std::sin(a)});
  }
  return NestPart{outline, {circle(0, 0, 0.2 * r)}, RotationLimit::as_options, 1};
}

// Block letters of 10 mm strokes, h tall.
inline NestPart letter(char c, double h) {
  // The stroke doesn't scale with h. The O's hole is w - 2 s wide, so h must stay above 33.3; at h
  // = 40 the hole is 4 x 20.
  double w = 0.6 * h, s = 10;
  switch (c) {
    case 'L':
      return {{{0, 0}, {w, 0}, {w, s}, {s, s}, {s, h}, {0, h}}, {}, RotationLimit::as_options, 1};
    case 'T':
      return {{{w / 2 - s / 2, 0},
               {w / 2 + s / 2, 0},
               {w / 2 + s / 2, h - s},
               {w, h - s},
               {w, h},
               {0, h},
               {0, h - s},
               {w / 2 - s / 2, h - s}},
              {},
              RotationLimit::as_options,
              1};
    case 'E':
      return {{{0, 0},
               {w, 0},
               {w, s},
               {s, s},
               {s, h / 2 - s / 2},
               {w * 0.8, h / 2 - s / 2},
               {w * 0.8, h / 2 + s / 2},
               {s, h / 2 + s / 2},
               {s, h - s},
               {w, h - s},
               {w, h},
               {0, h}},
              {},
              RotationLimit::as_options,
              1};
    default:
      return {{{0, 0}, {w, 0}, {w, h}, {0, h}},
              {rectangle(s, s, w - 2 * s, h - 2 * s)},
              RotationLimit::as_options,
              1};  // 'O'
  }
}

// A box side with finger joints along its bottom and top edges and two holes.
inline NestPart panel(double w, double h, int fingers) {
  Polygon outline;
  // The odd number of segments leaves both ends of an edge at full height. For w = 80 and 3
  // fingers there are seven segments of 11.43, and the three odd ones are cut 4 deep.
  double f = w / (2 * fingers + 1), d = 4;
  for (int i = 0; i <= 2 * fingers; ++i) {
    double y = i % 2 ? d : 0;
    outline.push_back({i * f, y});
    outline.push_back({(i + 1) * f, y});
  }
  // The top edge runs right to left, so the outline closes without crossing itself.
  for (int i = 2 * fingers; i >= 0; --i) {
    double y = i % 2 ? h - d : h;
    outline.push_back({(i + 1) * f, y});
    outline.push_back({i * f, y});
  }
  return NestPart{outline,
                  {circle(w * 0.3, h / 2, 5), circle(w * 0.7, h / 2, 5)},
                  RotationLimit::as_options,
                  1};
}

inline std::vector<NestPart> laser_set() {
  std::vector<NestPart> parts;
  for (int k = 0; k < 16; ++k) parts.push_back(gear(15 + 3 * (k % 6), 10 + k % 8));
  // Four letters and five heights have no common factor, so the 20 parts are each letter once at
  // each height from 40 to 60.
  for (int k = 0; k < 20; ++k) parts.push_back(letter("LTEO"[k % 4], 40 + 5 * (k % 5)));
  for (int k = 0; k < 18; ++k)
    parts.push_back(panel(80 + 10 * (k % 4), 50 + 8 * (k % 3), 3 + k % 3));
  return parts;
}

inline std::vector<NestPart> mixed_parts(int n) {
  // The fixed seed repeats the same parts on each call. Draws are taken in order (corners, size,
  // one per corner), so an added draw changes everything after it.
  std::mt19937 random(17);
  std::vector<NestPart> parts;
  for (int k = 0; k < n; ++k) {
    std::uniform_real_distribution<double> size(8, 40);
    int corners = 3 + static_cast<int>(random() % 6);
    double r1 = size(random);
    Polygon outline;
    for (int i = 0; i < corners; ++i) {
      double a = 2 * M_PI * i / corners, r = r1 * (0.5 + 0.5 * (random() % 100) / 100.0);
      outline.push_back({r * std::cos(a), r * std::sin(a)});
    }
    NestPart part{outline, {}, RotationLimit::as_options, 1};
    // The square's corners are 0.18 r1 from the centre, while the outline comes no nearer than
    // 0.25 r1 (a triangle with its corners at half radius), so the hole stays inside.
    if (k % 4 == 0) part.holes.push_back(rectangle(-r1 / 8, -r1 / 8, r1 / 4, r1 / 4));
    parts.push_back(part);
  }
  return parts;
}

}  // namespace quorlin::bench
