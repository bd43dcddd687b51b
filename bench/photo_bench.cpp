// Photo preprocessing on a 12-megapixel page lit unevenly from one side: background
// flattening at several radii (its cost must not grow with the radius) and sheet corner
// detection, each held to the outline trace of the same image.
#include "common/file_io.h"
#include "image_trace/engine.h"
#include "image_trace/preprocess.h"
#include "image_trace/sheet_corners.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>

namespace {

using namespace quorlin::image_trace;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Paper from 90 (left margin) to 240, rings and strokes of ink a quarter as bright, on a
// darker table showing around the sheet.
const GrayImage& photo() {
  static const GrayImage image = [] {
    GrayImage out{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight)};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const double light = 90 + 150 * std::min(1.0, x / 2000.0);
        const bool sheet = x > 200 + y / 30 && x < 3800 - y / 40 && y > 150 && y < 2850;
        double v = sheet ? light : light * 0.45;
        if (sheet) {
          const double ring =
              std::fabs(std::fmod(std::hypot(x - 2000.0, y - 1500.0), 160.0) - 80.0);
          if (ring < 4 || (x % 300 < 5 && y % 7 < 5)) v *= 0.25;
        }
        out.pixels[std::size_t(y) * kWidth + x] = static_cast<std::uint8_t>(v);
      }
    return out;
  }();
  return image;
}

const std::filesystem::path& photo_file() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() /
             ("quorlin_photo_bench_" + std::to_string(::getpid()) + ".png");
    quorlin::common::write_file_atomic(p, encode_png(photo()));
    return p;
  }();
  return path;
}

void BM_OutlineTraceOfPhoto(benchmark::State& state) {
  const auto& path = photo_file();
  for (auto _ : state) benchmark::DoNotOptimize(trace_image(path));
}
BENCHMARK(BM_OutlineTraceOfPhoto)->Unit(benchmark::kMillisecond);

void BM_FlattenBackground(benchmark::State& state) {
  const int radius = static_cast<int>(state.range(0));
  GrayImage work;
  for (auto _ : state) {
    state.PauseTiming();
    work = photo();
    state.ResumeTiming();
    flatten_background(work, radius);
    benchmark::DoNotOptimize(work.pixels.data());
  }
}
BENCHMARK(BM_FlattenBackground)->Arg(20)->Arg(80)->Arg(320)->Unit(benchmark::kMillisecond);

void BM_OtsuThreshold(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(otsu_threshold(photo()));
}
BENCHMARK(BM_OtsuThreshold)->Unit(benchmark::kMillisecond);

void BM_DetectSheetCorners(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(detect_sheet_corners(photo()));
}
BENCHMARK(BM_DetectSheetCorners)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove(photo_file(), ec);
  return 0;
}
