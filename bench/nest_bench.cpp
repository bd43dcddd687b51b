// The nester's layouts on benchmark jobs: the two exactly tileable sheets, 200 mixed parts
// under a short and a long budget, and a laser-part set of gears, letters and box panels with
// holes.  Each run reports parts placed, sheets and utilisation as counters beside its time.
#include "laser_prep/nest.h"
#include "nest_jobs.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace quorlin::laser_prep;
using namespace quorlin::bench;

// Beside the totals, the first sheet's parts and material share: the measure of a layout that
// needs more sheets than the parts' area (its last sheet part empty whatever the search does).
void run(benchmark::State& state, const std::vector<NestPart>& parts, NestOptions options) {
  NestResult r;
  for (auto _ : state) r = nest(parts, options);
  double first_area = 0.0, first_parts = 0.0;
  for (const Placement& p : r.placed) {
    if (p.sheet != 0) continue;
    first_parts += 1;
    first_area += part_area_mm2(parts[p.part]);
  }
  state.counters["placed"] = static_cast<double>(r.placed.size());
  state.counters["sheets"] = r.sheets;
  state.counters["utilisation"] = r.utilisation;
  state.counters["first_sheet_parts"] = first_parts;
  state.counters["first_sheet_util"] =
      first_area / (options.sheet_width_mm * options.sheet_height_mm);
  state.counters["layouts"] = static_cast<double>(r.iterations);
}

NestOptions sheet(double w, double h, double seconds) {
  NestOptions o;
  o.sheet_width_mm = w;
  o.sheet_height_mm = h;
  o.seconds = seconds;
  return o;
}

void BM_NestHundredRectangles(benchmark::State& state) {
  run(state, {NestPart{rectangle(0, 0, 30, 20), {}, RotationLimit::as_options, 100}},
      sheet(300, 200, 60));
}

void BM_NestFiftyLShapes(benchmark::State& state) {
  Polygon l{{0, 0}, {40, 0}, {40, 20}, {20, 20}, {20, 40}, {0, 40}};
  run(state, {NestPart{l, {}, RotationLimit::as_options, 50}}, sheet(300, 200, 60));
}

// The argument is the budget in seconds.  The parts' area nearly fills one 420 x 380 sheet, so
// they take two and the search spends its whole budget filling the first.
void BM_NestTwoHundredMixed(benchmark::State& state) {
  NestOptions o = sheet(420, 380, static_cast<double>(state.range(0)));
  o.part_in_part = true;
  run(state, mixed_parts(200), o);
}

// 54 parts on 400 x 300 sheets: more than one holds.
void BM_NestLaserSet(benchmark::State& state) {
  NestOptions o = sheet(400, 300, static_cast<double>(state.range(0)));
  o.part_in_part = true;
  o.gap_mm = 2;
  run(state, laser_set(), o);
}

}  // namespace

BENCHMARK(BM_NestHundredRectangles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NestFiftyLShapes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NestTwoHundredMixed)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NestLaserSet)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
