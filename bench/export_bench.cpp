// Export speed on a large drawing: 100 000 polylines of 20 points each, written as SVG and as
// DXF, against writing the same document as JSON text (the yardstick for both exports).  The
// DXF export is held to at most twice the JSON text's time, though it also prepares the
// document and writes the file: its group text goes into one buffer and out in one write.
#include "backend/dxf/dxf_export.h"
#include "backend/output/output_prep.h"
#include "backend/svg/svg_export.h"
#include "common/json_text.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using quorlin::common::Json;

const Json& large_document() {
  static const Json doc = [] {
    Json d = Json::object();
    d["paper"] = {{"size", "A4"}, {"orientation", "landscape"}, {"width", 297}, {"height", 210}};
    d["layers"] = Json::array({{{"id", "layer_01"}, {"name", "外形線"}, {"visible", true}}});
    Json entities = Json::array();
    for (int i = 0; i < 100000; ++i) {
      Json points = Json::array();
      for (int k = 0; k < 20; ++k)
        points.push_back(
            Json::array({(i % 400) * 0.731 + k * 0.113, (i / 400) * 0.529 + k * 0.071}));
      entities.push_back({{"id", "e"},
                          {"type", "polyline"},
                          {"layer", "layer_01"},
                          {"lineWidth", 0.25},
                          {"points", std::move(points)}});
    }
    d["entities"] = std::move(entities);
    return d;
  }();
  return doc;
}

void BM_JsonText(benchmark::State& state) {
  const Json& doc = large_document();
  for (auto _ : state) benchmark::DoNotOptimize(quorlin::common::dump_json_file_text(doc));
}

void BM_SvgExport(benchmark::State& state) {
  const Json& doc = large_document();
  for (auto _ : state) {
    Json prepared = quorlin::backend::prepare_output_document(doc, Json());
    benchmark::DoNotOptimize(quorlin::backend::build_svg(prepared));
  }
}

void BM_DxfExport(benchmark::State& state) {
  const Json& doc = large_document();
  auto path = std::filesystem::temp_directory_path() / "quorlin_export_bench.dxf";
  for (auto _ : state) {
    Json prepared = quorlin::backend::prepare_output_document(doc, Json());
    quorlin::backend::build_dxf(prepared, path);
  }
  std::filesystem::remove(path);
}

// With an output range every coordinate is moved, scaled and rounded.
void BM_SvgExportWithRange(benchmark::State& state) {
  const Json& doc = large_document();
  Json range = {{"x", 0}, {"y", 0}, {"width", 300}, {"height", 300}, {"percent", 50}};
  for (auto _ : state) {
    Json prepared = quorlin::backend::prepare_output_document(doc, range);
    benchmark::DoNotOptimize(quorlin::backend::build_svg(prepared));
  }
}

// One iteration each: these take seconds, and `make bench` repeats every benchmark
// (--benchmark_repetitions) and reports the median.
BENCHMARK(BM_JsonText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SvgExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DxfExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SvgExportWithRange)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
