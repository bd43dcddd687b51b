// Trace quality against potrace on the same bitmap: how many pixels each rendered outline
// gets wrong against the thresholded input, and how many nodes it spends.
//
//   trace_quality mask IMAGE OUT.pbm
//       writes the thresholded input (default threshold) as a binary PBM for potrace;
//   trace_quality compare IMAGE POTRACE.svg [PROFILE]
//       traces IMAGE (default settings, or the simplification profile), renders our
//       outlines and potrace's (curves flattened finely) with one rasteriser, pixel centres
//       inside by the even-odd rule, and prints one JSON object: the pixel count, and per
//       tracer the pixels that differ from the mask and the node count.
//
// A node is one segment of a closed outline: a polygon vertex of ours, a line or curve
// segment of potrace's.
#include "image_trace/binarize.h"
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
      if (mask.get(x, y)) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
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
};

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
    auto flush_loop = [&] {
      if (loop.size() >= 3) out.loops.push_back(loop);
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
            cx += numbers[i];
            cy += numbers[i + 1];
            loop.push_back(to_px(cx, cy));
            ++out.nodes;
          }
        }
      } else if (command == 'l') {
        for (std::size_t i = 0; i + 1 < n; i += 2) {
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
          // About a tenth of a pixel per flattened step (units are tenths of a pixel).
          const double span = std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) +
                              std::hypot(x3 - x2, y3 - y2);
          const int steps = std::max(2, std::min(400, static_cast<int>(std::ceil(span))));
          for (int k = 1; k <= steps; ++k) {
            const double s = static_cast<double>(k) / steps, r = 1.0 - s;
            const double x = r * r * r * x0 + 3 * r * r * s * x1 + 3 * r * s * s * x2 + s * s * s * x3;
            const double y = r * r * r * y0 + 3 * r * r * s * y1 + 3 * r * s * s * y2 + s * s * s * y3;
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
          if (cx != start_x || cy != start_y) ++out.nodes;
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

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "mask" && argc == 4) {
    write_pbm(it::binarize_file(argv[2], it::default_settings()), argv[3]);
    return 0;
  }
  if (mode != "compare" || (argc != 4 && argc != 5)) {
    std::cerr << "usage: trace_quality mask IMAGE OUT.pbm\n"
                 "       trace_quality compare IMAGE POTRACE.svg [PROFILE]\n";
    return 2;
  }
  const it::TraceSettings settings = argc == 5
                                         ? it::settings_from_profile(argv[4], nlohmann::ordered_json::object())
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
