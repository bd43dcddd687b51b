// Figures of the stroke-keeping, shared-border and centerline-joining fit options on real
// images: ink an outline trace loses (with and without keep_thin_strokes, and potrace's, read
// from its own rendering), colour layers' uncovered slivers and double cover (with and
// without shared_borders), and centerline path counts (with and without join_centerlines,
// beside the skeleton's pieces, the fewest paths any joining could give).
// Usage: fit_strokes thin IMAGE [POTRACE_PGM] | color IMAGE | centerline IMAGE
#include "image_trace/engine.h"
#include "image_trace/engine_centerline.h"
#include "image_trace/engine_color.h"
#include "image_trace/image_io.h"
#include "image_trace/skeletonize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace quorlin::image_trace;

namespace {

// Samples per pixel along each axis when layers are rasterised.
constexpr int kSub = 4;

// Coverage count of every sample by the shapes (outer minus holes), even-odd per loop,
// scanline fill.
void rasterise(const std::vector<Shape>& shapes, int w, int h, std::vector<int>& count) {
  // count must already hold w * 4 times h * 4 entries. The shapes are added to what is there,
  // which lets color call this once per layer and see where layers overlap.
  const int sw = w * kSub, sh = h * kSub;
  std::vector<std::uint8_t> inside(static_cast<std::size_t>(sw) * sh);
  for (const Shape& shape : shapes) {
    // Cleared for each shape, so a shape adds at most 1 to a sample and two shapes over the same
    // sample give 2.
    std::fill(inside.begin(), inside.end(), 0);
    std::vector<const Points*> loops{&shape.outer.points};
    for (const Loop& hole : shape.holes) loops.push_back(&hole.points);
    for (int sy = 0; sy < sh; ++sy) {
      // Samples sit at the centres of quarter-pixel cells: sy = 0 is y = 0.125 and sy = 5 is y =
      // 1.375.
      const double y = (sy + 0.5) / kSub;
      std::vector<double> xs;
      for (const Points* loop : loops) {
        const std::size_t n = loop->size();
        for (std::size_t i = 0; i < n; ++i) {
          const Point& a = (*loop)[i];
          // The modulo joins the last point back to the first, closing the loop.
          const Point& b = (*loop)[(i + 1) % n];
          // Only a strictly greater y counts as beyond the scanline, so an outline passing through
          // a vertex on it is counted once. Horizontal edges fail the test, which keeps the
          // divisor from being zero.
          if ((a.y > y) != (b.y > y)) xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
        }
      }
      std::sort(xs.begin(), xs.end());
      // Closed loops cross a scanline an even number of times, and the holes' crossings are in the
      // same list: 1, 3, 5, 9 fills 1 to 3 and 5 to 9 and leaves 3 to 5 open. For the span 1 to 3,
      // sx runs from 4 (centre 1.125) to 11 (centre 2.875).
      for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
        for (int sx = std::max(0, static_cast<int>(std::ceil(xs[k] * kSub - 0.5)));
             sx < sw && (sx + 0.5) / kSub < xs[k + 1]; ++sx)
          inside[static_cast<std::size_t>(sy) * sw + sx] = 1;
    }
    for (std::size_t i = 0; i < inside.size(); ++i) count[i] += inside[i];
  }
}

std::size_t node_count(const std::vector<Shape>& shapes) {
  std::size_t n = 0;
  for (const Shape& s : shapes) {
    n += s.outer.points.size();
    for (const Loop& h : s.holes) n += h.points.size();
  }
  return n;
}

// Ink pixels (of the mask) whose centre sample is not covered.
double ink_lost(const BinaryImage& mask, const std::vector<int>& count) {
  std::size_t ink = 0, lost = 0;
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      if (!mask.get(x, y)) continue;
      ++ink;
      // A pixel's centre falls between samples, so the one at offset (2, 2) of its 4 x 4 block
      // stands for it. In a mask 10 wide, pixel (1, 0) gives row 2, column 6, index 2 * 40 + 6 =
      // 86.
      const std::size_t s =
          static_cast<std::size_t>(y * kSub + kSub / 2) * mask.width * kSub + x * kSub + kSub / 2;
      lost += count[s] == 0;
    }
  // A mask without ink gives 0 instead of dividing by zero.
  return ink ? 100.0 * lost / ink : 0.0;
}

// Binary PGM (P5) as written by potrace -b pgm: dark pixels are ink.
double potrace_ink_lost(const BinaryImage& mask, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // One whitespace byte separates the header's last number from the pixels, and >> leaves it in
  // the stream. Unless it is dropped, the pixels would all shift by one.
  in.get();
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * h);
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  std::size_t ink = 0, lost = 0;
  // Where the two sizes differ, only the part they share from the top left is compared.
  for (int y = 0; y < mask.height && y < h; ++y)
    for (int x = 0; x < mask.width && x < w; ++x) {
      if (!mask.get(x, y)) continue;
      ++ink;
      // 128 and above is taken as paper, so mask ink that is light here counts as lost.
      lost += px[static_cast<std::size_t>(y) * w + x] >= 128;
    }
  return ink ? 100.0 * lost / ink : 0.0;
}

// Prints one line: lost ink in percent and node count with default options, the same pair with
// thin strokes kept, and then potrace's lost ink if a PGM was given.
void thin(const std::string& image, const std::string& potrace_pgm) {
  FitOptions keep;
  keep.keep_thin_strokes = true;
  for (const FitOptions& fit : {FitOptions{}, keep}) {
    const TraceResult r = trace_image(image, std::nullopt, std::nullopt, {}, fit);
    std::vector<int> count(static_cast<std::size_t>(r.image_width_px) * kSub * r.image_height_px *
                           kSub);
    rasterise(r.shapes, r.image_width_px, r.image_height_px, count);
    std::printf("%.1f %zu ", ink_lost(r.binary, count), node_count(r.shapes));
  }
  if (!potrace_pgm.empty()) {
    const TraceResult r = trace_image(image);
    std::printf("%.1f", potrace_ink_lost(r.binary, potrace_pgm));
  }
  std::printf("\n");
}

// Prints four figures per option set, default first and then shared borders: slivers, slivers
// larger than a pixel, percent of samples covered more than once, and nodes.
void color(const std::string& image) {
  FitOptions shared;
  shared.shared_borders = true;
  for (const FitOptions& fit : {FitOptions{}, shared}) {
    const ColorTraceResult r = trace_image_color(image, std::nullopt, std::nullopt, {}, fit);
    const int w = r.image_width_px, h = r.image_height_px, sw = w * kSub;
    std::vector<int> count(static_cast<std::size_t>(sw) * h * kSub);
    std::size_t nodes = 0;
    for (const ColorLayerResult& layer : r.layers) {
      rasterise(layer.shapes, w, h, count);
      nodes += node_count(layer.shapes);
    }
    // Slivers: 4-connected runs of uncovered samples that touch no background pixel.
    std::vector<std::uint8_t> seen(count.size());
    std::size_t slivers = 0, big = 0, twice = 0;
    for (std::size_t i = 0; i < count.size(); ++i) twice += count[i] > 1;
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < count.size(); ++i) {
      if (seen[i] || count[i] != 0) continue;
      bool touches_background = false;
      std::size_t size = 0;
      stack.assign(1, i);
      // Marked when pushed, not when popped, so no sample gets on the stack twice.
      seen[i] = 1;
      while (!stack.empty()) {
        const std::size_t j = stack.back();
        stack.pop_back();
        ++size;
        const int sx = static_cast<int>(j % sw), sy = static_cast<int>(j / sw);
        // One sample over background rules out the whole run, but the fill goes on so that the
        // rest of it is marked seen and cannot start a run of its own.
        if (!r.mask.get(sx / kSub, sy / kSub)) touches_background = true;
        const int nx[4] = {sx + 1, sx - 1, sx, sx}, ny[4] = {sy, sy, sy + 1, sy - 1};
        for (int k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= sw || ny[k] >= h * kSub) continue;
          const std::size_t m = static_cast<std::size_t>(ny[k]) * sw + nx[k];
          if (!seen[m] && count[m] == 0) seen[m] = 1, stack.push_back(m);
        }
      }
      if (touches_background) continue;
      ++slivers;
      // Larger than 16 samples, the area of one pixel; a run of exactly 16 does not count.
      big += size > static_cast<std::size_t>(kSub * kSub);
    }
    std::printf("%zu %zu %.3f %zu ", slivers, big, 100.0 * twice / count.size(), nodes);
  }
  std::printf("\n");
}

// 8-connected pieces of the skeleton with two or more pixels: no joining can give fewer paths.
std::size_t skeleton_pieces(const BinaryImage& mask) {
  const BinaryImage skeleton = skeletonize(mask);
  const int w = skeleton.width, h = skeleton.height;
  std::vector<std::uint8_t> seen(skeleton.pixels.size());
  std::vector<int> stack;
  std::size_t pieces = 0;
  for (int start = 0; start < w * h; ++start) {
    if (seen[start] || !skeleton.pixels[start]) continue;
    std::size_t size = 0;
    stack.assign(1, start);
    seen[start] = 1;
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      ++size;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = i % w + dx, y = i / w + dy;
          // Tested on x and y before the index is formed: x = w would otherwise land on the first
          // pixel of the next row.
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          const int j = y * w + x;
          if (!seen[j] && skeleton.pixels[j]) seen[j] = 1, stack.push_back(j);
        }
    }
    pieces += size >= 2;
  }
  return pieces;
}

void centerline(const std::string& image) {
  FitOptions join;
  join.join_centerlines = true;
  for (const FitOptions& fit : {FitOptions{}, join}) {
    const TraceCenterlineResult r = trace_image_centerline(image, std::nullopt, std::nullopt, fit);
    // Sums the straight distances between neighbouring points, so a path with fewer than two
    // points adds nothing. Printed beside the path count, it shows whether joining changed the
    // drawn length.
    double length = 0.0;
    for (const CenterlinePath& p : r.paths)
      for (std::size_t i = 1; i < p.points.size(); ++i)
        length += std::hypot(p.points[i].x - p.points[i - 1].x, p.points[i].y - p.points[i - 1].y);
    std::printf("%zu %.0f ", r.paths.size(), length);
    // Printed in the joining pass only, right after the figures it is to be compared with.
    if (fit.join_centerlines) std::printf("%zu", skeleton_pieces(r.mask));
  }
  std::printf("\n");
}

}  // namespace

// Returns 2 without a message when arguments are missing or the mode is unknown. The third
// argument is read for thin alone.
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string what = argv[1];
  if (what == "thin")
    thin(argv[2], argc > 3 ? argv[3] : "");
  else if (what == "color")
    color(argv[2]);
  else if (what == "centerline")
    centerline(argv[2]);
  else
    return 2;
  return 0;
}
