// Laser preparation speed on a large drawing of 100 000 segments: join + dedupe + cut order
// (the editor's "Fix all"), against writing the same drawing as JSON text.
//
// The drawing is 5 000 parts on a grid, each an outline of four loose lines with small gaps
// (shared with the neighbouring parts), a 15-sided hole and one edge drawn twice: 20 segments
// a part, listed in a scrambled order.
#include "common/json_text.h"
#include "laser_prep/prep.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using quorlin::common::Json;
namespace lp = quorlin::laser_prep;

constexpr int kColumns = 100;
constexpr int kRows = 50;
constexpr double kPitch = 10.0;

struct Drawing {
  lp::Paths paths;
  Json document;
};

lp::Path open_line(lp::Point a, lp::Point b) {
  lp::Path p;
  p.points = {a, b};
  return p;
}

const Drawing& large_drawing() {
  static const Drawing drawing = [] {
    Drawing d;
    std::uint32_t seed = 7;
    auto jitter = [&]() {
      seed = seed * 1664525u + 1013904223u;
      return ((seed >> 8) % 1000) / 1000.0 * 0.02;  // gaps up to 0.02 mm
    };
    for (int row = 0; row < kRows; ++row)
      for (int col = 0; col < kColumns; ++col) {
        double x = col * kPitch, y = row * kPitch;
        lp::Point a{x, y}, b{x + kPitch, y + jitter()}, c{x + kPitch + jitter(), y + kPitch},
            e{x, y + kPitch + jitter()};
        d.paths.push_back(open_line(a, b));
        d.paths.push_back(open_line(b, c));
        d.paths.push_back(open_line(c, e));
        d.paths.push_back(open_line(e, a));
        d.paths.push_back(open_line(a, b));  // drawn twice
        lp::Path hole;
        hole.closed = true;
        for (int k = 0; k < 15; ++k) {
          double t = k * 2.0 * 3.14159265358979 / 15.0;
          hole.points.push_back({x + 5 + 3 * std::cos(t), y + 5 + 3 * std::sin(t)});
        }
        d.paths.push_back(std::move(hole));
      }
    // A fixed scramble so the cut order has work to do.
    std::uint32_t s = 11;
    for (std::size_t i = d.paths.size(); i > 1; --i) {
      s = s * 1664525u + 1013904223u;
      std::swap(d.paths[i - 1], d.paths[(s >> 4) % i]);
    }
    for (std::size_t i = 0; i < d.paths.size(); ++i) d.paths[i].source = i;

    Json entities = Json::array();
    for (const lp::Path& p : d.paths) {
      Json points = Json::array();
      for (const lp::Point& q : p.points) points.push_back(Json::array({q.x, q.y}));
      if (p.closed) points.push_back(points[0]);
      entities.push_back({{"id", "e"},
                          {"type", p.closed ? "polyline" : "line"},
                          {"layer", "layer_01"},
                          {"lineWidth", 0.25},
                          {"points", std::move(points)}});
    }
    d.document = Json::object();
    d.document["layers"] =
        Json::array({{{"id", "layer_01"}, {"name", "外形線"}, {"visible", true}}});
    d.document["entities"] = std::move(entities);
    return d;
  }();
  return drawing;
}

void BM_LaserPrepJsonText(benchmark::State& state) {
  const Drawing& d = large_drawing();
  for (auto _ : state) benchmark::DoNotOptimize(quorlin::common::dump_json_file_text(d.document));
}

void BM_JoinDedupeOrder(benchmark::State& state) {
  const Drawing& d = large_drawing();
  lp::LaserPrepOptions options;
  options.join_mm = 0.05;
  options.dedupe_mm = 0.01;
  options.order = true;
  std::size_t segments = 0;
  for (const lp::Path& p : d.paths) segments += lp::segment_count(p);
  lp::PrepResult result;
  for (auto _ : state) {
    result = lp::prepare_paths(d.paths, options);
    benchmark::DoNotOptimize(result.paths.data());
  }
  state.counters["segments"] = static_cast<double>(segments);
  state.counters["closed"] = static_cast<double>(result.report.closed);
  state.counters["removed_mm"] = result.report.duplicates_removed_mm;
}

BENCHMARK(BM_LaserPrepJsonText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JoinDedupeOrder)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
