// The Unicode data the name functions need, as tables generated into common/unicode_tables.cpp
// (scripts/generate-unicode-tables); every table is sorted by its first code point.
#pragma once

#include <cstdint>

namespace quorlin::common {

struct CodePointRange {
  char32_t first;  // first code point of the range
  char32_t last;   // last code point, inclusive
};

struct CombiningClassRange {
  char32_t first;          // first code point of the range
  char32_t last;           // last code point, inclusive
  std::uint8_t combining;  // canonical combining class (never 0 here: 0 is every other code point)
};

struct CanonicalDecomposition {
  char32_t code_point;  // the decomposed code point (Hangul syllables are computed instead)
  char32_t first;       // first code point of its one-step canonical decomposition
  char32_t second;      // second one, 0 for a singleton
  bool composes;        // whether NFC puts first + second back together into code_point
};

// Letters, digits and marks: general categories L*, N* and M*.
extern const CodePointRange kNameCharRanges[];
extern const unsigned kNameCharRangeCount;
// Marks alone: general category M*.
extern const CodePointRange kMarkRanges[];
extern const unsigned kMarkRangeCount;
extern const CombiningClassRange kCombiningClassRanges[];
extern const unsigned kCombiningClassRangeCount;
extern const CanonicalDecomposition kCanonicalDecompositions[];
extern const unsigned kCanonicalDecompositionCount;

}  // namespace quorlin::common
