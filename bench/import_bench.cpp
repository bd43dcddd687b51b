// Import speed against the JSON writer on the same documents: a 50 MB DXF of 500 000 lines and a
// 20 MB SVG of 200 000 paths.  With "--corpus DIR..." it instead imports every .svg and .dxf
// below the folders and reports failures, the kept DXF reader and the slowest files.
#include "backend/dxf/dxf_import.h"
#include "backend/svg/svg_import.h"
#include "common/file_io.h"
#include "common/json_text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quorlin::backend::ImportResult;

// Builds a large DXF and a large SVG text in memory on first use, times importing each, and times
// writing each imported document as JSON for comparison. main chooses between two paths: with
// --corpus the folders go to run_corpus, which imports real files, prints totals and returns the
// exit status; otherwise the arguments go to the benchmark library.
const std::string& big_dxf() {
  static const std::string text = [] {
    std::string out = "0\nSECTION\n2\nENTITIES\n";
    char buffer[256];
    for (int i = 0; i < 500000; ++i) {
      const int n =
          std::snprintf(buffer, sizeof buffer,
                        "0\nLINE\n5\n%X\n100\nAcDbEntity\n8\nWALL_%d\n100\nAcDbLine\n10\n%."
                        "3f\n20\n%.3f\n30\n0.0\n"
                        "11\n%.3f\n21\n%.3f\n31\n0.0\n",
                        i + 256, i % 20, i * 0.125, i * 0.25, i * 0.125 + 10.5, i * 0.25 + 3.75);
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out + "0\nENDSEC\n0\nEOF\n";
  }();
  return text;
}

const std::string& big_svg() {
  static const std::string text = [] {
    std::string out = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000">)";
    char buffer[256];
    // 997 and 991 are both prime, so a pair of start coordinates comes back only after 997 * 991 =
    // 988027 paths, more than are written here. The colour product wraps as unsigned and the
    // remainder keeps it within six hex digits: i = 1 gives #2880e3.
    for (int i = 0; i < 200000; ++i) {
      const int n = std::snprintf(buffer, sizeof buffer,
                                  "<path d=\"M%d %d L%d %d L%d %d Z\" stroke=\"#%06x\"/>\n",
                                  i % 997, i % 991, i % 997 + 5, i % 991, i % 997 + 5, i % 991 + 5,
                                  (static_cast<unsigned>(i) * 2654435u) % 0xffffffu);
      // snprintf returns the length without the closing zero, which is what append needs; a record
      // is far shorter than the 256-byte buffer, so n stays inside it.
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out + "</svg>";
  }();
  return text;
}

// A folder left from an earlier run is accepted as it is, and it stays in place after the
// benchmarks.
fs::path bench_uploads() {
  const fs::path path = fs::temp_directory_path() / "quorlin_import_bench";
  fs::create_directories(path);
  return path;
}

void BM_ImportDxf500kLines(benchmark::State& state) {
  const fs::path uploads = bench_uploads();
  for (auto _ : state) {
    // The result lives inside the loop, so freeing the document is timed along with the import.
    ImportResult result = quorlin::backend::import_dxf_document(big_dxf(), "big.dxf", uploads);
    benchmark::DoNotOptimize(result.document);
  }
  state.counters["MB"] = static_cast<double>(big_dxf().size()) / 1e6;
}

void BM_WriteDxfDocumentJson(benchmark::State& state) {
  // Imported once before the loop, so only the JSON writing is timed.
  const ImportResult result =
      quorlin::backend::import_dxf_document(big_dxf(), "big.dxf", bench_uploads());
  for (auto _ : state)
    benchmark::DoNotOptimize(quorlin::common::dump_json_file_text(result.document));
}

void BM_ImportSvg200kPaths(benchmark::State& state) {
  for (auto _ : state) {
    ImportResult result = quorlin::backend::import_svg_document(big_svg(), "big.svg");
    benchmark::DoNotOptimize(result.document);
  }
  state.counters["MB"] = static_cast<double>(big_svg().size()) / 1e6;
}

void BM_WriteSvgDocumentJson(benchmark::State& state) {
  // As with the DXF, the import stays outside the timed loop.
  const ImportResult result = quorlin::backend::import_svg_document(big_svg(), "big.svg");
  for (auto _ : state)
    benchmark::DoNotOptimize(quorlin::common::dump_json_file_text(result.document));
}

// One iteration each: these take seconds, and `make bench` repeats every benchmark
// (--benchmark_repetitions) and reports the median.
BENCHMARK(BM_ImportDxf500kLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteDxfDocumentJson)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportSvg200kPaths)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteSvgDocumentJson)->Unit(benchmark::kMillisecond)->Iterations(1);

// Imports the files one at a time, folder by folder. A file that fails is printed and counted, and
// the run goes on; the return value is 1 if there was such a failure and 0 otherwise, which main
// passes on as the exit status.
int run_corpus(const std::vector<std::string>& folders) {
  struct Timing {
    double seconds;
    std::string path;
  };
  std::vector<Timing> timings;
  long long files = 0, failures = 0, library_kept = 0, minimal_kept = 0, entities = 0;
  const fs::path uploads = bench_uploads();
  for (const std::string& folder : folders) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() &&
          (ext == ".svg" || ext == ".dxf" || ext == ".DXF" || ext == ".SVG"))
        paths.push_back(entry.path());
    }
    // Directory iteration has no set order, so sorting makes the order of the imports and of the
    // failure lines repeatable.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
      ++files;
      // Read before the clock starts, so disk time stays out of the figures.
      const std::string bytes = quorlin::common::read_file_bytes(path);
      const auto start = std::chrono::steady_clock::now();
      try {
        const bool is_svg = path.extension() == ".svg" || path.extension() == ".SVG";
        const ImportResult result =
            is_svg
                ? quorlin::backend::import_svg_document(bytes, path.filename().string())
                : quorlin::backend::import_dxf_document(bytes, path.filename().string(), uploads);
        entities += static_cast<long long>(result.document["entities"].size());
        // The summary's opening words tell which reader's result was kept; rfind from position 0
        // tests the start of the text and nothing further on. The conditional picks the counter
        // that ++ then raises.
        if (!is_svg) (result.summary.rfind("DXF minimal", 0) == 0 ? minimal_kept : library_kept)++;
        // The text is thrown away. The call still matters: a document that cannot be written
        // throws and counts as a failure, and the writing is part of the file's time.
        quorlin::common::dump_json_file_text(result.document);
      } catch (const std::exception& error) {
        ++failures;
        std::cout << "failed: " << path.string() << ": " << error.what() << "\n";
      }
      // Placed after the catch, so a failed file gets a timing too and can appear among the
      // slowest.
      timings.push_back(
          {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
           path.string()});
    }
  }
  std::sort(timings.begin(), timings.end(),
            [](const Timing& a, const Timing& b) { return a.seconds > b.seconds; });
  std::cout << "files " << files << ", failures " << failures << ", entities " << entities
            << ", DXF kept library " << library_kept << ", minimal " << minimal_kept << "\n";
  // The minimum with the list's size covers runs of fewer than three files; with none, nothing is
  // printed.
  for (std::size_t i = 0; i < std::min<std::size_t>(3, timings.size()); ++i)
    std::cout << "slowest " << timings[i].seconds << " s " << timings[i].path << "\n";
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before the benchmark library sees the arguments. With --corpus and no folder the list
  // is empty, so the totals are all zero and the exit status is 0.
  if (argc > 1 && std::string(argv[1]) == "--corpus")
    return run_corpus(std::vector<std::string>(argv + 2, argv + argc));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
