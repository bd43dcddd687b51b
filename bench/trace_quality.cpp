// Trace quality against potrace on the same bitmap: how many pixels each rendered outline
// gets wrong against the thresholded input, and how many nodes it spends.
//
//   trace_quality mask IMAGE OUT.pbm
//       writes the thresholded input (default threshold) as a binary PBM for potrace;
//   trace_quality compare IMAGE POTRACE.svg [PROFILE]
//       traces IMAGE (default settings, or the simplification profile), renders our
//       outlines and potrace's (curves flattened finely) with one rasteriser, pixel centres
//       inside by the even-odd rule, and prints one JSON object: the pixel count, and per
//       tracer the pixels that differ from the mask and the node count;
//   trace_quality fit IMAGE POTRACE.svg [TOLERANCE_PX]
//       the same with our outlines fitted with lines and arcs (curves "arcs"), arcs
//       flattened finely, adding per tracer the kinks (turns of more than 30 degrees from one
//       segment to the next), the outline length in pixels, and our segments shorter than 2 px
//       that do not lie between two kinks.
//
// A node is one segment of a closed outline: a polygon vertex of ours, a line or curve
// segment of potrace's.
#include "common/bulge.h"
#include "image_trace/binarize.h"
#include "image_trace/curve_fit.h"
#include "image_trace/engine.h"
#include "image_trace/geometry.h"
#include "image_trace/settings.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace it = quorlin::image_trace;

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_pbm(const it::BinaryImage& mask, const std::string& path) {
  std::string out = "P4\n" + std::to_string(mask.width) + " " + std::to_string(mask.height) + "\n";
  const int row_bytes = (mask.width + 7) / 8;
  for (int y = 0; y < mask.height; ++y) {
    std::string row(static_cast<std::size_t>(row_bytes), '\0');
    for (int x = 0; x < mask.width; ++x)
      if (mask.get(x, y))
        row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    out += row;
  }
  std::ofstream(path, std::ios::binary) << out;
}

// Closed outlines of a potrace SVG in pixels (y down), and its segment count.  potrace
// writes one group scaled by (0.1, -0.1) and translated by the height, and paths of "M",
// relative "m", "c", "l" and "z".
struct PotraceOutlines {
  std::vector<it::Points> loops;
  long nodes = 0;
  long kinks = 0;
  double length_px = 0.0;
};

constexpr double kPi = 3.14159265358979323846;
constexpr double kKinkRad = 30.0 * kPi / 180.0;

double turn_between(double ax, double ay, double bx, double by) {
  return std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by));
}

double loop_length(const it::Points& loop) {
  double length = 0.0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const it::Point a = loop[i], b = loop[(i + 1) % loop.size()];
    length += std::hypot(b.x - a.x, b.y - a.y);
  }
  return length;
}

PotraceOutlines read_potrace_svg(const std::string& text, double height) {
  PotraceOutlines out;
  double sx = 0.1, sy = -0.1, ty = height;
  const auto g = text.find("scale(");
  if (g != std::string::npos) std::sscanf(text.c_str() + g, "scale(%lf,%lf)", &sx, &sy);
  const auto t = text.find("translate(");
  if (t != std::string::npos) std::sscanf(text.c_str() + t, "translate(%*f,%lf)", &ty);
  auto to_px = [&](double x, double y) { return it::Point{x * sx, ty + y * sy}; };

  for (std::size_t at = text.find(" d=\""); at != std::string::npos; at = text.find(" d=\"", at)) {
    at += 4;
    const std::size_t end = text.find('"', at);
    const std::string d = text.substr(at, end - at);
    at = end;
    char command = 0;
    double cx = 0, cy = 0, start_x = 0, start_y = 0;
    it::Points loop;
    std::vector<double> numbers;
    // Directions at the start of the loop's first segment and the end of its last one.
    bool have_first = false;
    double first_dx = 0, first_dy = 0, last_dx = 0, last_dy = 0;
    auto segment = [&](double sx, double sy, double ex, double ey) {
      if (!have_first) {
        first_dx = sx;
        first_dy = sy;
        have_first = true;
      } else if (turn_between(last_dx, last_dy, sx, sy) > kKinkRad) {
        ++out.kinks;
      }
      last_dx = ex;
      last_dy = ey;
    };
    auto flush_loop = [&] {
      if (have_first && turn_between(last_dx, last_dy, first_dx, first_dy) > kKinkRad) ++out.kinks;
      have_first = false;
      if (loop.size() >= 3) {
        out.length_px += loop_length(loop);
        out.loops.push_back(loop);
      }
      loop.clear();
    };
    auto run = [&] {
      // Applies the numbers gathered for the current command.
      const std::size_t n = numbers.size();
      if (command == 'M' || command == 'm') {
        for (std::size_t i = 0; i + 1 < n; i += 2) {
          if (i == 0) {
            flush_loop();
            cx = command == 'M' ? numbers[0] : cx + numbers[0];
            cy = command == 'M' ? numbers[1] : cy + numbers[1];
            start_x = cx;
            start_y = cy;
            loop.push_back(to_px(cx, cy));
          } else {
            segment(numbers[i], numbers[i + 1], numbers[i], numbers[i + 1]);
            cx += numbers[i];
            cy += numbers[i + 1];
            loop.push_back(to_px(cx, cy));
            ++out.nodes;
          }
        }
      } else if (command == 'l') {
        for (std::size_t i = 0; i + 1 < n; i += 2) {
          segment(numbers[i], numbers[i + 1], numbers[i], numbers[i + 1]);
          cx += numbers[i];
          cy += numbers[i + 1];
          loop.push_back(to_px(cx, cy));
          ++out.nodes;
        }
      } else if (command == 'c') {
        for (std::size_t i = 0; i + 5 < n; i += 6) {
          const double x0 = cx, y0 = cy;
          const double x1 = cx + numbers[i], y1 = cy + numbers[i + 1];
          const double x2 = cx + numbers[i + 2], y2 = cy + numbers[i + 3];
          const double x3 = cx + numbers[i + 4], y3 = cy + numbers[i + 5];
          // A control point on its end point leaves the tangent to the next one.
          const bool start_flat = x1 == x0 && y1 == y0;
          const bool end_flat = x3 == x2 && y3 == y2;
          segment(start_flat ? x2 - x0 : x1 - x0, start_flat ? y2 - y0 : y1 - y0,
                  end_flat ? x3 - x1 : x3 - x2, end_flat ? y3 - y1 : y3 - y2);
          // About a tenth of a pixel per flattened step (units are tenths of a pixel).
          const double span = std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) +
                              std::hypot(x3 - x2, y3 - y2);
          const int steps = std::max(2, std::min(400, static_cast<int>(std::ceil(span))));
          for (int k = 1; k <= steps; ++k) {
            const double s = static_cast<double>(k) / steps, r = 1.0 - s;
            const double x =
                r * r * r * x0 + 3 * r * r * s * x1 + 3 * r * s * s * x2 + s * s * s * x3;
            const double y =
                r * r * r * y0 + 3 * r * r * s * y1 + 3 * r * s * s * y2 + s * s * s * y3;
            loop.push_back(to_px(x, y));
          }
          cx = x3;
          cy = y3;
          ++out.nodes;
        }
      }
      numbers.clear();
    };
    std::size_t i = 0;
    while (i < d.size()) {
      const char ch = d[i];
      if (std::isalpha(static_cast<unsigned char>(ch))) {
        run();
        command = ch;
        if (ch == 'z' || ch == 'Z') {
          // The closing segment back to the start is a line when the last node is not there.
          if (cx != start_x || cy != start_y) {
            segment(start_x - cx, start_y - cy, start_x - cx, start_y - cy);
            ++out.nodes;
          }
          cx = start_x;
          cy = start_y;
        }
        ++i;
      } else if (ch == '-' || ch == '.' || std::isdigit(static_cast<unsigned char>(ch))) {
        std::size_t used = 0;
        numbers.push_back(std::stod(d.substr(i, 32), &used));
        i += used;
      } else {
        ++i;
      }
    }
    run();
    flush_loop();
  }
  return out;
}

long differing_pixels(const it::GrayImage& rendered, const it::BinaryImage& mask) {
  long count = 0;
  for (std::size_t i = 0; i < mask.pixels.size(); ++i)
    count += (rendered.pixels[i] > 127) != (mask.pixels[i] != 0);
  return count;
}

}  // namespace

namespace {

// Our fitted trace against potrace's, as one JSON object (see the header).
int compare_fitted(const std::string& image, const std::string& potrace_svg, double tolerance) {
  it::FitOptions fit;
  fit.curves = it::CurveKind::arcs;
  fit.tolerance_px = tolerance;
  const it::TraceResult ours =
      it::trace_image(image, it::default_settings(), std::nullopt, {}, fit);
  const it::BinaryImage mask = it::binarize_file(image, it::default_settings());
  const int w = mask.width, h = mask.height;
  std::vector<it::MaskShape> our_shapes;
  long segments = 0, kinks = 0, short_segments = 0;
  double length = 0.0;
  auto measure = [&](const it::Points& points, const std::vector<double>& bulges) {
    const std::size_t n = points.size();
    segments += static_cast<long>(n);
    std::vector<double> start(n), end(n), piece(n);
    for (std::size_t i = 0; i < n; ++i) {
      const it::Point a = points[i], b = points[(i + 1) % n];
      const double chord = std::atan2(b.y - a.y, b.x - a.x);
      const double half = 2.0 * std::atan(it::bulge_of(bulges, i));
      start[i] = chord - half;
      end[i] = chord + half;
      piece[i] =
          quorlin::common::bulge_segment_length({a.x, a.y}, {b.x, b.y}, it::bulge_of(bulges, i));
      length += piece[i];
    }
    std::vector<char> kink(n, 0);  // kink[i]: at the start of segment i
    for (std::size_t i = 0; i < n && n > 1; ++i) {
      const double prev = end[(i + n - 1) % n];
      kink[i] = turn_between(std::cos(prev), std::sin(prev), std::cos(start[i]),
                             std::sin(start[i])) > kKinkRad;
      kinks += kink[i];
    }
    for (std::size_t i = 0; i < n; ++i)
      if (piece[i] < 2.0 && !(kink[i] && kink[(i + 1) % n])) ++short_segments;
  };
  for (std::size_t s = 0; s < ours.shapes.size(); ++s) {
    const it::Shape& shape = ours.shapes[s];
    const it::ShapeBulges& arcs = ours.shape_bulges[s];
    measure(shape.outer.points, arcs.outer);
    std::vector<it::Points> holes;
    for (std::size_t k = 0; k < shape.holes.size(); ++k) {
      measure(shape.holes[k].points, arcs.holes[k]);
      holes.push_back(it::flatten_loop(shape.holes[k].points, arcs.holes[k], 0.02));
    }
    our_shapes.push_back({it::flatten_loop(shape.outer.points, arcs.outer, 0.02), holes});
  }
  const PotraceOutlines theirs = read_potrace_svg(read_text(potrace_svg), h);
  std::vector<it::MaskShape> their_shapes;
  for (const it::Points& loop : theirs.loops) their_shapes.push_back({loop, {}});
  nlohmann::ordered_json out;
  out["pixels"] = static_cast<long>(w) * h;
  out["ink"] = static_cast<long>(std::count(mask.pixels.begin(), mask.pixels.end(), 1));
  out["ours_diff"] = differing_pixels(it::render_mask(w, h, our_shapes), mask);
  out["ours_segments"] = segments;
  out["ours_kinks"] = kinks;
  out["ours_length_px"] = length;
  out["ours_short_segments"] = short_segments;
  out["potrace_diff"] = differing_pixels(it::render_mask(w, h, their_shapes), mask);
  out["potrace_segments"] = theirs.nodes;
  out["potrace_kinks"] = theirs.kinks;
  // potrace's flattened outline, tenths of a pixel per step: its length in pixels.
  out["potrace_length_px"] = theirs.length_px;
  std::cout << out.dump() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "mask" && argc == 4) {
    write_pbm(it::binarize_file(argv[2], it::default_settings()), argv[3]);
    return 0;
  }
  if (mode == "fit" && (argc == 4 || argc == 5))
    return compare_fitted(argv[2], argv[3],
                          argc == 5 ? std::stod(argv[4]) : it::FitOptions{}.tolerance_px);
  if (mode != "compare" || (argc != 4 && argc != 5)) {
    std::cerr << "usage: trace_quality mask IMAGE OUT.pbm\n"
                 "       trace_quality compare IMAGE POTRACE.svg [PROFILE]\n"
                 "       trace_quality fit IMAGE POTRACE.svg [TOLERANCE_PX]\n";
    return 2;
  }
  const it::TraceSettings settings =
      argc == 5 ? it::settings_from_profile(argv[4], nlohmann::ordered_json::object())
                : it::default_settings();
  const it::TraceResult ours = it::trace_image(argv[2], settings);
  const it::BinaryImage mask = it::binarize_file(argv[2], it::default_settings());
  const int w = mask.width, h = mask.height;

  std::vector<it::MaskShape> our_shapes;
  long our_nodes = 0;
  for (const it::Shape& shape : ours.shapes) {
    std::vector<it::Points> holes;
    our_nodes += static_cast<long>(shape.outer.points.size());
    for (const it::Loop& hole : shape.holes) {
      holes.push_back(hole.points);
      our_nodes += static_cast<long>(hole.points.size());
    }
    our_shapes.push_back({shape.outer.points, holes});
  }
  const PotraceOutlines theirs = read_potrace_svg(read_text(argv[3]), h);
  std::vector<it::MaskShape> their_shapes;
  for (const it::Points& loop : theirs.loops) their_shapes.push_back({loop, {}});

  nlohmann::ordered_json out;
  out["pixels"] = static_cast<long>(w) * h;
  out["ink"] = static_cast<long>(std::count(mask.pixels.begin(), mask.pixels.end(), 1));
  out["ours_diff"] = differing_pixels(it::render_mask(w, h, our_shapes), mask);
  out["ours_nodes"] = our_nodes;
  out["potrace_diff"] = differing_pixels(it::render_mask(w, h, their_shapes), mask);
  out["potrace_nodes"] = theirs.nodes;
  std::cout << out.dump() << "\n";
  return 0;
}
