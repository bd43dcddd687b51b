// Trace metrics and perspective correction at 12 megapixels, side by side with what they
// are measured against: the outline trace itself, and OpenCV's warpPerspective alone.
// The synthetic scan is a 4000 x 3000 sheet of 6000 filled discs, rings, bars and
// slanted squares with grain and specks on the paper, so thresholding leaves wobbly edges
// and small regions like a real scan.
#include "common/file_io.h"
#include "image_trace/engine.h"
#include "image_trace/geometry.h"
#include "image_trace/image_io.h"
#include "image_trace/laser_check.h"
#include "image_trace/metrics.h"
#include "image_trace/perspective.h"
#include "image_trace/svg_analysis.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

namespace {

using namespace quorlin::image_trace;

// Times tracing, its metrics and perspective correction on two generated 12-megapixel images. The
// scan is written to a PNG in the temp folder and traced once; path and trace live in
// function-local statics, which the metric benchmarks share. The two warp benchmarks likewise
// share one photo and one set of corners, so their times can be compared. Fixed random seeds keep
// the input the same from run to run.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

GrayImage synthetic_scan() {
  GrayImage img{kWidth, kHeight,
                std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight)};
  std::mt19937 rng(2024);
  // Paper grain with a sprinkle of dark specks.
  for (auto& v : img.pixels)
    v = static_cast<std::uint8_t>(rng() % 2000 == 0 ? 40 : 215 + rng() % 40);
  // Shapes near the border reach past the sheet, so pixels outside it are dropped here. Ink gets a
  // value from 0 to 89, well below the paper's 215 to 254.
  auto paint = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
      img.pixels[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(rng() % 90);
  };
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 6000; ++i) {
    const double cx = u(rng) * kWidth, cy = u(rng) * kHeight;
    const double r = 4 + u(rng) * 36;
    const int kind = i % 4;
    for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
      for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::sqrt(dx * dx + dy * dy);
        // Seven waves round the rim, up to 1.5 pixels in or out; adding i turns the pattern from
        // shape to shape.
        const double wobble = 1.5 * std::sin(7 * std::atan2(dy, dx) + i);
        bool in = false;
        if (kind == 0) in = d < r + wobble;                                 // disc
        // The hole's edge has no wobble: with r = 20 it lies at 12 pixels while the rim varies
        // from 18.5 to 21.5.
        if (kind == 1) in = d < r + wobble && d > 0.6 * r;                  // ring
        if (kind == 2) in = std::fabs(dx) < r && std::fabs(dy) < 0.35 * r;  // bar
        // The x limits shift with dy, which slants the sides: with r = 20 and dy = 10, dx may run
        // from -17 to 11 instead of -14 to 14.
        if (kind == 3) in = std::fabs(dx + 0.3 * dy) < 0.7 * r && std::fabs(dy) < 0.7 * r;
        if (in) paint(x, y);
      }
  }
  return img;
}

const std::filesystem::path& scan_path() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / "quorlin_analysis_bench_scan.png";
    quorlin::common::write_file_atomic(p, encode_png(synthetic_scan()));
    return p;
  }();
  return path;
}

const TraceResult& traced() {
  static const TraceResult result = trace_image(scan_path(), default_settings());
  return result;
}

void BM_OutlineTrace(benchmark::State& state) {
  // Asking for the path here makes the scan before the timed loop begins.
  const auto& path = scan_path();
  for (auto _ : state) benchmark::DoNotOptimize(trace_image(path, default_settings()));
}
BENCHMARK(BM_OutlineTrace)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ComputeMetrics(benchmark::State& state) {
  const TraceResult& result = traced();
  state.counters["shapes"] = static_cast<double>(result.shapes.size());
  for (auto _ : state) benchmark::DoNotOptimize(compute_metrics(scan_path(), result));
}
BENCHMARK(BM_ComputeMetrics)->Unit(benchmark::kMillisecond)->Iterations(5);

// The parts of compute_metrics, to see where its time goes.
void BM_AnalyzeDeliveredSvg(benchmark::State& state) {
  const TraceResult& result = traced();
  for (auto _ : state) benchmark::DoNotOptimize(analyze_svg_text(result.svg));
}
BENCHMARK(BM_AnalyzeDeliveredSvg)->Unit(benchmark::kMillisecond);

void BM_LaserCheckDeliveredSvg(benchmark::State& state) {
  const TraceResult& result = traced();
  // Analysed once before the loop, so the time is that of the laser check alone.
  const SvgMetrics analysed = analyze_svg_text(result.svg);
  for (auto _ : state) benchmark::DoNotOptimize(check_laser_readiness(analysed, result.svg));
}
BENCHMARK(BM_LaserCheckDeliveredSvg)->Unit(benchmark::kMillisecond);

void BM_SelfIntersectionAllLoops(benchmark::State& state) {
  const TraceResult& result = traced();
  for (auto _ : state) {
    // Summing the results and passing n to DoNotOptimize keeps the compiler from dropping the
    // calls.
    int n = 0;
    for (const Shape& s : result.shapes) {
      n += polygon_self_intersects(s.outer.points);
      for (const Loop& h : s.holes) n += polygon_self_intersects(h.points);
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_SelfIntersectionAllLoops)->Unit(benchmark::kMillisecond);

void BM_RenderMask(benchmark::State& state) {
  const TraceResult& result = traced();
  // The points are copied into the form render_mask takes before the loop, so the copying is not
  // timed.
  std::vector<MaskShape> shapes;
  for (const Shape& s : result.shapes) {
    MaskShape ms{s.outer.points, {}};
    for (const Loop& h : s.holes) ms.second.push_back(h.points);
    shapes.push_back(std::move(ms));
  }
  for (auto _ : state) benchmark::DoNotOptimize(render_mask(kWidth, kHeight, shapes));
}
BENCHMARK(BM_RenderMask)->Unit(benchmark::kMillisecond);

// Perspective: a 12-megapixel photo rectified to 3000 x 2000.
const RgbImage& photo() {
  static const RgbImage image = [] {
    RgbImage img{kWidth, kHeight,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * 3)};
    std::mt19937 rng(7);
    // i / 3 is the pixel index, so a pixel's three channels share a base that grows by 37 per
    // 16-pixel tile to the right or down. Pixel (32, 16) has base (2 + 1) * 37 = 111, plus 0 to 15
    // of noise; the cast wraps larger sums at 256.
    for (std::size_t i = 0; i < img.pixels.size(); ++i)
      img.pixels[i] = static_cast<std::uint8_t>(
          ((i / 3) % kWidth / 16 + (i / 3) / kWidth / 16) * 37 + rng() % 16);
    return img;
  }();
  return image;
}

// Top left, top right, bottom right, bottom left: the same order as the target rectangle given to
// compute_homography below, which pairs the corners by position.
const Points kCorners = {{310.5, 220.25}, {3720, 410}, {3560.75, 2810}, {180, 2650.5}};

void BM_WarpPerspective(benchmark::State& state) {
  const RgbImage& image = photo();
  for (auto _ : state) benchmark::DoNotOptimize(warp_perspective(image, kCorners, 3000, 2000));
}
// Wall time, because work done on other threads would not show in the main thread's CPU time.
BENCHMARK(BM_WarpPerspective)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvWarpPerspectiveAlone(benchmark::State& state) {
  const RgbImage& image = photo();
  // The Mat borrows the photo's buffer without copying it. The const_cast only satisfies the
  // constructor, as warpPerspective just reads its source.
  const cv::Mat src(image.height, image.width, CV_8UC3,
                    const_cast<std::uint8_t*>(image.pixels.data()));
  // Goes from the output rectangle to the photo, the direction WARP_INVERSE_MAP expects; without
  // that flag OpenCV would invert the matrix first.
  const Homography h = compute_homography({{0, 0}, {3000, 0}, {3000, 2000}, {0, 2000}}, kCorners);
  const cv::Matx33d m(h.a, h.b, h.c, h.d, h.e, h.f, h.g, h.h, 1.0);
  // Kept outside the loop: size and type stay the same, so OpenCV allocates it in the first pass
  // and reuses it afterwards.
  cv::Mat dst;
  for (auto _ : state) {
    cv::warpPerspective(src, dst, m, cv::Size(3000, 2000), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT);
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(BM_OpenCvWarpPerspectiveAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
