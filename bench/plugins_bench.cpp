// Costs of the plug-in routes' work: loading plug-ins afresh, running the samples, and
// carrying a large document into Python and back.
#include "backend/plugins/plugins.h"
#include "common/file_io.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using quorlin::common::Json;

// The samples beside this source tree.
const fs::path kSamples = fs::path(__FILE__).parent_path().parent_path() / "plugins_py";

// Entities are open three-point polylines, each 1.5 to the right of the one before: e2 runs (3,
// 2), (4, 3), (5, 2.25).
Json document_with(int entities) {
  // Made an array explicitly, so a count of 0 gives an empty list and not null.
  Json list = Json::array();
  for (int i = 0; i < entities; ++i)
    list.push_back(Json{{"id", "e" + std::to_string(i)},
                        {"type", "polyline"},
                        {"layer", "layer_01"},
                        {"points", {{i * 1.5, 2.0}, {i * 1.5 + 1, 3}, {i * 1.5 + 2, 2.25}}},
                        {"closed", false}});
  return Json{{"layers", Json::array()}, {"entities", list}};
}

void BM_ListSamplePlugins(benchmark::State& state) {
  // The folder is derived from __FILE__, so the source tree must still be at its build-time path
  // when this runs.
  for (auto _ : state) benchmark::DoNotOptimize(quorlin::backend::list_py_plugins(kSamples));
}
BENCHMARK(BM_ListSamplePlugins)->Unit(benchmark::kMillisecond);

void BM_RunFingerJointBox(benchmark::State& state) {
  // No entities and no parameters: the plug-in gets no settings from here. The payload is built
  // before the loop and stays out of the timing.
  Json payload{{"document", document_with(0)}, {"params", Json::object()}};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        quorlin::backend::run_py_plugin(kSamples, "finger_joint_box", payload));
}
BENCHMARK(BM_RunFingerJointBox)->Unit(benchmark::kMillisecond);

void BM_RunRectArray(benchmark::State& state) {
  Json document = document_with(100);
  Json selection = Json::array();
  // Selects all 100 entities, with ids read from the document itself so that the two can't
  // disagree.
  for (const auto& e : document["entities"]) selection.push_back(e["id"]);
  Json payload{{"document", document},
               {"selection", selection},
               {"params", {{"columns", 10}, {"rows", 10}}}};
  for (auto _ : state)
    benchmark::DoNotOptimize(quorlin::backend::run_py_plugin(kSamples, "rect_array", payload));
}
BENCHMARK(BM_RunRectArray)->Unit(benchmark::kMillisecond);

// A document of N entities into run() and straight back out.
void BM_EchoDocument(benchmark::State& state) {
  // The library calls this function again for each argument and while it settles the iteration
  // count; the static makes the folder and script get written once per process. The process id
  // keeps simultaneous runs apart.
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("quorlin_plugin_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    // The script does no work of its own, so the time is that of the call and of converting the
    // payload both ways.
    quorlin::common::write_file_atomic(d / "echo.py", "def run(p):\n    return p\n");
    return d;
  }();
  Json payload{{"document", document_with(static_cast<int>(state.range(0)))}};
  for (auto _ : state)
    benchmark::DoNotOptimize(quorlin::backend::run_py_plugin(dir, "echo", payload));
  // Reports entities per second, which makes the 1,000 and 20,000 runs directly comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EchoDocument)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A reply of one flat dictionary of N keys: doubling N doubles the time.
void BM_FlatDictReply(benchmark::State& state) {
  static const fs::path dir = [] {
    fs::path d =
        fs::temp_directory_path() / ("quorlin_plugin_bench_keys_" + std::to_string(::getpid()));
    fs::create_directories(d);
    // For n = 3 the reply is {'k0': 0, 'k1': 1, 'k2': 2}. Only the number n goes in, so the
    // conversion cost lies almost wholly in the reply.
    quorlin::common::write_file_atomic(
        d / "keys.py", "def run(p):\n    return {('k%d' % i): i for i in range(p['n'])}\n");
    return d;
  }();
  Json payload{{"n", state.range(0)}};
  for (auto _ : state)
    benchmark::DoNotOptimize(quorlin::backend::run_py_plugin(dir, "keys", payload));
  // With cost linear in the keys, both sizes show about the same rate; a lower rate at 400,000
  // means it grows faster than that.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlatDictReply)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
