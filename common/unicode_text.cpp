// Code points, their categories for names, and NFC over the tables of common/unicode_tables.cpp.
#include "common/unicode_text.h"

#include "common/unicode_tables.h"
#include "common/utf8.h"

#include <algorithm>
#include <span>
#include <vector>

namespace quorlin::common {

namespace {

// Hangul syllables decompose and compose by arithmetic rather than by table.
constexpr char32_t kHangulBase = 0xAC00, kLeadBase = 0x1100, kVowelBase = 0x1161,
                   kTrailBase = 0x11A7;
// kTrailCount includes a slot for "no trailing consonant", so real trails have indexes 1 to 27 and
// kTrailBase lies one below the first of them. The product 19 * 21 * 28 is 11172, which makes
// U+D7A3 the last syllable.
constexpr char32_t kLeadCount = 19, kVowelCount = 21, kTrailCount = 28;
constexpr char32_t kSyllableCount = kLeadCount * kVowelCount * kTrailCount;

std::span<const CanonicalDecomposition> decompositions() {
  return {kCanonicalDecompositions, kCanonicalDecompositionCount};
}

// Binary search, so the table must stay sorted by code_point. The result points into the static
// table and is null when the code point has no entry.
const CanonicalDecomposition* decomposition_of(char32_t cp) {
  auto table = decompositions();
  auto it = std::lower_bound(
      table.begin(), table.end(), cp,
      [](const CanonicalDecomposition& d, char32_t c) { return d.code_point < c; });
  return it != table.end() && it->code_point == cp ? &*it : nullptr;
}

// Appends the full decomposition to out. The table holds single steps, so both parts are
// decomposed again until no entry is left: U+1EAF gives U+0103 U+0301, and U+0103 then gives a and
// U+0306. Marks are not reordered here; nfc does that afterwards.
void decompose(char32_t cp, std::u32string& out) {
  if (cp >= kHangulBase && cp < kHangulBase + kSyllableCount) {
    const char32_t s = cp - kHangulBase;
    // For U+D55C, s is 10588: lead 10588 / 588 = 18 (U+1112), vowel 4 / 28 = 0 (U+1161), trail
    // 10588 % 28 = 4 (U+11AB). With trail index 0 only two code points are written.
    out.push_back(kLeadBase + s / (kVowelCount * kTrailCount));
    out.push_back(kVowelBase + (s % (kVowelCount * kTrailCount)) / kTrailCount);
    if (s % kTrailCount != 0) out.push_back(kTrailBase + s % kTrailCount);
    return;
  }
  if (const CanonicalDecomposition* d = decomposition_of(cp)) {
    decompose(d->first, out);
    if (d->second != 0) decompose(d->second, out);
    return;
  }
  out.push_back(cp);
}

struct Composition {
  char32_t first;
  char32_t second;
  char32_t composite;
};

// The decomposition table turned around: pairs that compose, sorted by (first, second).
const std::vector<Composition>& compositions() {
  // Built on the first call and only read afterwards; initialization of a local static is
  // thread-safe.
  static const std::vector<Composition> pairs = [] {
    std::vector<Composition> list;
    for (const CanonicalDecomposition& d : decompositions())
      if (d.composes) list.push_back({d.first, d.second, d.code_point});
    // The lookup in compose repeats this ordering; the two must change together or its binary
    // search misses pairs.
    std::sort(list.begin(), list.end(), [](const Composition& a, const Composition& b) {
      return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    return list;
  }();
  return pairs;
}

// The primary composite of a + b, or 0 when they do not compose.
char32_t compose(char32_t a, char32_t b) {
  // Lead and vowel give a syllable without a trail: U+1112 and U+1161 become 0xAC00 + (18 * 21 +
  // 0) * 28 = U+D558.
  if (a >= kLeadBase && a < kLeadBase + kLeadCount && b >= kVowelBase &&
      b < kVowelBase + kVowelCount)
    return kHangulBase + ((a - kLeadBase) * kVowelCount + (b - kVowelBase)) * kTrailCount;
  // Only a syllable whose trail slot is still empty (remainder 0) takes a trail. The test b >
  // kTrailBase is strict because index 0 means no trail. U+D558 and U+11AB give U+D55C.
  if (a >= kHangulBase && a < kHangulBase + kSyllableCount &&
      (a - kHangulBase) % kTrailCount == 0 && b > kTrailBase && b < kTrailBase + kTrailCount)
    return a + (b - kTrailBase);
  const auto& pairs = compositions();
  // The composite in the search key is a dummy, since the ordering looks only at first and second.
  auto it = std::lower_bound(pairs.begin(), pairs.end(), Composition{a, b, 0},
                             [](const Composition& x, const Composition& y) {
                               return x.first != y.first ? x.first < y.first : x.second < y.second;
                             });
  return it != pairs.end() && it->first == a && it->second == b ? it->composite : 0;
}

}  // namespace

std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const int length = utf8_sequence_length(utf8, i);
    if (length < 0) {
      out.push_back(0xFFFD);
      // The negated length is at least 1, so the loop always advances.
      i += static_cast<std::size_t>(-length);
      continue;
    }
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
    // The lead byte keeps its payload bits and each continuation byte adds six more: E2 82 AC
    // gives 0x2, then 0x82, then 0x20AC. A positive length guarantees that these bytes exist.
    char32_t cp = length == 1   ? byte(0)
                  : length == 2 ? byte(0) & 0x1Fu
                  : length == 3 ? byte(0) & 0x0Fu
                                : byte(0) & 0x07u;
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (byte(static_cast<std::size_t>(k)) & 0x3Fu);
    out.push_back(cp);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string utf8_of(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) append_utf8(out, cp);
  return out;
}

namespace {

// Finds the first range starting after the code point; only the range before it can contain the
// code point. This needs sorted ranges that don't overlap, and the begin() check covers code
// points below the first range.
bool in_ranges(std::span<const CodePointRange> table, char32_t code_point) {
  auto it = std::upper_bound(table.begin(), table.end(), code_point,
                             [](char32_t c, const CodePointRange& r) { return c < r.first; });
  return it != table.begin() && code_point <= std::prev(it)->last;
}

}  // namespace

bool is_letter_digit_or_mark(char32_t code_point) {
  return in_ranges({kNameCharRanges, kNameCharRangeCount}, code_point);
}

bool is_mark(char32_t code_point) { return in_ranges({kMarkRanges, kMarkRangeCount}, code_point); }

int combining_class(char32_t code_point) {
  std::span<const CombiningClassRange> table{kCombiningClassRanges, kCombiningClassRangeCount};
  auto it = std::upper_bound(table.begin(), table.end(), code_point,
                             [](char32_t c, const CombiningClassRange& r) { return c < r.first; });
  return it != table.begin() && code_point <= std::prev(it)->last ? std::prev(it)->combining : 0;
}

std::u32string nfc(std::u32string_view text) {
  std::u32string decomposed;
  for (char32_t cp : text) decompose(cp, decomposed);
  // Canonical order: each run of non-starters sorted stably by combining class.
  for (std::size_t i = 0; i < decomposed.size();) {
    if (combining_class(decomposed[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < decomposed.size() && combining_class(decomposed[end]) != 0) ++end;
    // Stability matters: marks of equal class keep their typed order, which is significant. For a,
    // U+0301 (class 230), U+0323 (class 220), the marks swap, so U+0323 meets the a first.
    std::stable_sort(
        decomposed.begin() + static_cast<std::ptrdiff_t>(i),
        decomposed.begin() + static_cast<std::ptrdiff_t>(end),
        [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
    i = end;
  }
  // Canonical composition: a character joins the last starter unless something between them
  // blocks it (a starter, or a mark of the same or a higher class).
  std::u32string out;
  // Index into out, not into decomposed. It stays npos until a starter is kept, so leading marks
  // are copied unchanged.
  std::size_t starter = std::u32string::npos;
  int last_class = 0;
  for (char32_t cp : decomposed) {
    const int cls = combining_class(cp);
    if (starter != std::u32string::npos) {
      const bool adjacent = out.size() == starter + 1;
      // Adjacent characters may compose even when both are starters, as Hangul lead and vowel do.
      // Otherwise the last kept mark must have a lower class than this one.
      if (adjacent || (last_class != 0 && last_class < cls)) {
        if (char32_t composite = compose(out[starter], cp)) {
          // The composite replaces the starter in place and can compose again. Since nothing was
          // appended, last_class still describes the last character kept in out.
          out[starter] = composite;
          continue;
        }
      }
    }
    if (cls == 0) starter = out.size();
    out.push_back(cp);
    last_class = cls;
  }
  return out;
}

}  // namespace quorlin::common
