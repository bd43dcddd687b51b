// Text as geometry: 1,000 characters outlined (Latin, and Latin with Japanese), and the same
// in single-line strokes; each run finds the fonts, shapes, outlines and fits arcs afresh.
#include "text/text_geometry.h"

#include "common/utf8.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using quorlin::text::TextMode;

std::string repeated(const std::string& piece, std::size_t characters,
                     std::size_t piece_characters) {
  std::string out;
  for (std::size_t n = 0; n + piece_characters <= characters; n += piece_characters) out += piece;
  return out;
}

// 40 characters a piece, 25 pieces: 1,000 characters with a line feed in each piece.
const std::string kLatin = repeated("The quick brown fox jumps over 13 lazy\n ", 1000, 40);
// 20 characters a piece: 1,000 characters, half of them kana and kanji.
const std::string kMixed = repeated("Quorlin 木製コースター 12\n", 1000, 20);

// 1,000 different kanji (from U+4E00 on, those IPA Gothic draws), so no glyph is met twice.
std::string distinct_kanji() {
  std::string out;
  for (char32_t c = 0x4E00, n = 0; n < 1000; ++c) {
    if (c == 0x4E00 + 1000 * 4) break;
    // Every fourth code point spreads the sample over common and rare kanji.
    if (c % 4 != 0) continue;
    quorlin::common::append_utf8(out, c);
    ++n;
    if (n % 50 == 0) out += "\n";
  }
  return out;
}
const std::string kKanji = distinct_kanji();

void outline(benchmark::State& state, const std::string& text, TextMode mode) {
  for (auto _ : state) {
    auto g = quorlin::text::text_geometry({text, "DejaVu Sans", 5.0, mode});
    benchmark::DoNotOptimize(g.length_mm);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_Outlines1000Latin(benchmark::State& s) { outline(s, kLatin, TextMode::outlines); }
void BM_Outlines1000Mixed(benchmark::State& s) { outline(s, kMixed, TextMode::outlines); }
void BM_Outlines1000DistinctKanji(benchmark::State& s) { outline(s, kKanji, TextMode::outlines); }
void BM_Strokes1000Mixed(benchmark::State& s) { outline(s, kMixed, TextMode::strokes); }

BENCHMARK(BM_Outlines1000Latin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Outlines1000Mixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Outlines1000DistinctKanji)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strokes1000Mixed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
