// Recognition and cleanup over a few thousand synthetic outlines shaped like simplified
// traces: noisy circles, slightly skewed rectangles, and irregular blobs with pixel steps.
#include "image_trace/cleanup.h"
#include "image_trace/recognize.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace quorlin::image_trace;

// The area must be taken before the move, which leaves points without its contents.
Loop loop_of(Points points) {
  Loop loop;
  loop.signed_area = shoelace(points);
  loop.points = std::move(points);
  return loop;
}

std::vector<Shape> synthetic_shapes(int count) {
  // The fixed seed makes repeated calls return the same shapes, so the benchmarks below work on
  // the same input for the same count.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Shape> shapes;
  shapes.reserve(static_cast<std::size_t>(count));
  const double two_pi = 2.0 * std::numbers::pi;
  for (int i = 0; i < count; ++i) {
    // Centres sit on a grid of 60 columns, 60 pixels apart; i / 60 is an integer row. Shape 125 is
    // in column 5, row 2, at (330, 150). No point lies more than 27 pixels from its centre along
    // either axis, so shapes never overlap.
    const double cx = 60.0 * (i % 60) + 30.0, cy = 60.0 * (i / 60) + 30.0;
    Points pts;
    // Out of every ten shapes three are circles, two rectangles and five blobs.
    const int kind = i % 10;
    if (kind < 3) {  // noisy circle
      const int n = 24 + static_cast<int>(unit(rng) * 40);
      const double r = 5.0 + unit(rng) * 20.0;
      for (int k = 0; k < n; ++k) {
        const double a = two_pi * k / n;
        // The radius wobbles by at most 0.3 pixels either way.
        const double rr = r + (unit(rng) - 0.5) * 0.6;
        pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
      }
    } else if (kind < 5) {  // skewed rectangle
      const double w = 10 + unit(rng) * 15, h = 10 + unit(rng) * 15;
      // Only the second corner is shifted, by up to one pixel, so one side tilts by at most about
      // 2.9 degrees (1 in 20).
      pts = {{cx - w, cy - h}, {cx + w, cy - h + unit(rng)}, {cx + w, cy + h}, {cx - w, cy + h}};
    } else {  // blob with pixel steps
      const int n = 30 + static_cast<int>(unit(rng) * 270);
      for (int k = 0; k < n; ++k) {
        const double a = two_pi * k / n;
        // Each corner draws its own radius between 8 and 26, which makes the outline jagged and
        // unlike a circle.
        const double rr = 8.0 + 18.0 * unit(rng);
        pts.push_back({std::round(cx + rr * std::cos(a)), std::round(cy + rr * std::sin(a))});
        // Every third corner gets a twin one pixel to the right, a horizontal pixel step. A blob
        // of n = 30 ends up with 40 points.
        if (k % 3 == 0) pts.push_back({pts.back().x + 1, pts.back().y});
      }
    }
    Shape shape;
    shape.outer = loop_of(std::move(pts));
    shapes.push_back(std::move(shape));
  }
  return shapes;
}

void BM_RecognizeShapes(benchmark::State& state) {
  const auto shapes = synthetic_shapes(static_cast<int>(state.range(0)));
  const TraceSettings settings;
  for (auto _ : state) {
    // The result is declared inside the loop, so freeing it is timed as well.
    auto candidates = recognize_shapes(shapes, settings);
    benchmark::DoNotOptimize(candidates.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecognizeShapes)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ApplyCandidates(benchmark::State& state) {
  const auto shapes = synthetic_shapes(static_cast<int>(state.range(0)));
  // Recognition is done once, outside the timing, on the very shapes that the candidates are then
  // applied to.
  const auto candidates = recognize_shapes(shapes, TraceSettings{});
  for (auto _ : state) {
    auto applied = apply_candidates(shapes, candidates);
    benchmark::DoNotOptimize(applied.data());
  }
}
BENCHMARK(BM_ApplyCandidates)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_FilterShapes(benchmark::State& state) {
  const auto shapes = synthetic_shapes(static_cast<int>(state.range(0)));
  TraceSettings settings;
  settings.min_perimeter_px = 10.0;
  settings.min_hole_area_px = 4.0;
  // Neighbouring outlines are at least 7 pixels apart, more than either distance used here (0 and
  // 2).
  settings.merge_distance_px = static_cast<double>(state.range(1));
  for (auto _ : state) {
    auto result = filter_shapes(shapes, settings);
    benchmark::DoNotOptimize(result.first.data());
  }
}
// Arguments are the shape count and the merge distance. The first two runs differ only in the
// distance, the last two only in the count, fourfold.
BENCHMARK(BM_FilterShapes)
    ->Args({5000, 0})
    ->Args({5000, 2})
    ->Args({20000, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
