/*
 * Runs tables of literal strings through ASCII case folding and case-blind comparison, printing
 * the row's text on a mismatch.
 */
#include "common/ascii_case.h"

#include <gtest/gtest.h>

namespace quorlin::common {
namespace {

// The letters next to the alphabet's ends ('@', '[', '`', '{') and UTF-8 bytes must not move.
TEST(AsciiCase, FoldsOnlyTheLettersAToZ) {
  struct Case {
    const char* text;
    const char* lower;
    const char* upper;
  };
  const Case cases[] = {
      {"", "", ""},
      {"AZaz09", "azaz09", "AZAZ09"},
      {"@[`{", "@[`{", "@[`{"},
      {".DXF", ".dxf", ".DXF"},
      {"\xC3\x84rger.SVG", "\xC3\x84rger.svg", "\xC3\x84RGER.SVG"},  // "Ärger": UTF-8 stays
      {"\xC3\xA4", "\xC3\xA4", "\xC3\xA4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(ascii_upper(c.text), c.upper) << c.text;
  }
  // Compiles only if the single-character overloads are constexpr; '\xC4' is negative where char
  // is signed and must still come back unchanged.
  static_assert(ascii_lower('Q') == 'q' && ascii_upper('q') == 'Q' &&
                ascii_lower('\xC4') == '\xC4');
}

TEST(AsciiCase, ComparesIgnoringLetterCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // '@' (0x40) and '`' (0x60) differ only in bit 0x20, as 'A' and 'a' do, so merely masking that
  // bit would match them.
  const Case cases[] = {
      {"", "", true},
      {"Infinity", "iNFINITY", true},
      {".Tresk", ".tresk", true},
      {"nan", "na", false},
      {"@", "`", false},
      {"[", "{", false},
      {"\xC3\x84", "\xC3\xA4", false},  // "Ä" and "ä" differ beyond ASCII
  };
  // Swapping the arguments puts the shorter "na" on each side, catching a comparison that stops at
  // one argument's length.
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(ascii_iequals(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace quorlin::common
