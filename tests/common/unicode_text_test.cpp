#include "common/unicode_text.h"

#include <gtest/gtest.h>

namespace quorlin::common {
namespace {

TEST(UnicodeText, NfcComposesReordersAndLeavesExclusionsApart) {
  struct Case {
    std::u32string in;
    std::u32string nfc;
  };
  const Case cases[] = {
      {U"e\u0301", U"\u00E9"},
      {U"\u00E9", U"\u00E9"},
      {U"\u212B", U"\u00C5"},               // a singleton goes to its target
      {U"\u0344", U"\u0308\u0301"},         // a non-starter decomposition stays apart
      {U"\u0958", U"\u0915\u093C"},         // a composition exclusion stays decomposed
      {U"a\u0301\u0328", U"\u0105\u0301"},  // ogonek (202) sorts before acute (230)
      {U"a\u0301\u0301", U"\u00E1\u0301"},  // the second acute is blocked by the first
      // A grave of the same class between them blocks the acute.
      {U"\u00F8\u0300\u0301", U"\u00F8\u0300\u0301"},
      {U"\u1E0B\u0323", U"\u1E0D\u0307"},  // dot above after dot below
      {U"\u30AB\u3099", U"\u30AC"},        // カ + voiced mark = ガ
      {U"\u1100\u1161\u11A8", U"\uAC01"},  // Hangul jamo compose by arithmetic
      {U"\uAC00\u11A8", U"\uAC01"},
      {U"\uAC01", U"\uAC01"},
      {U"\u0B47\u0B3E", U"\u0B4B"},  // two starters compose when adjacent
      {U"\u0B47\u0300\u0B3E", U"\u0B47\u0300\u0B3E"},
      {U"", U""},
  };
  for (const auto& c : cases) EXPECT_EQ(nfc(c.in), c.nfc) << utf8_of(c.in);
}

TEST(UnicodeText, NameCharactersAreLettersDigitsAndMarks) {
  struct Case {
    char32_t cp;
    bool name_char;
    bool mark;
  };
  const Case cases[] = {
      {U'A', true, false},    {U'z', true, false},      {U'0', true, false},
      {U'_', false, false},   {U' ', false, false},     {U'/', false, false},
      {0x0000, false, false}, {0x202E, false, false},   {0x200D, false, false},
      {0x6728, true, false},  {0x30FC, true, false},    {0x3099, true, true},
      {0x0301, true, true},   {0x093F, true, true},     {0xFF0F, false, false},
      {0xFF21, true, false},  {0x1F600, false, false},  {0x2460, true, false},
      {0x20000, true, false}, {0x10FFFF, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_letter_digit_or_mark(c.cp), c.name_char)
        << std::hex << static_cast<unsigned long>(c.cp);
    EXPECT_EQ(is_mark(c.cp), c.mark) << std::hex << static_cast<unsigned long>(c.cp);
  }
}

TEST(UnicodeText, CodePointsRoundTripAndReplaceIllFormedBytes) {
  EXPECT_EQ(code_points("a\xC3\xA9\xE6\x9C\xA8\xF0\x9F\x98\x80"), U"a\u00E9\u6728\U0001F600");
  EXPECT_EQ(code_points("a\xFF\xC3"), U"a\uFFFD\uFFFD");
  EXPECT_EQ(code_points("\xE6\x9C"), U"\uFFFD");
  EXPECT_EQ(utf8_of(U"a\u00E9\u6728\U0001F600"), "a\xC3\xA9\xE6\x9C\xA8\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace quorlin::common
