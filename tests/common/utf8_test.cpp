#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlin::common {
namespace {

// The two repairs differ on a sequence cut short: the lossy decoding replaces its maximal
// well-formed part once (as Python does), valid_utf8 replaces each of its bytes.
TEST(Utf8, RepairsIllFormedPartsAsEachCallerNeeds) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    int first_length;       // utf8_sequence_length at offset 0
    std::size_t first_bad;  // first_invalid_utf8
    std::string lossy;      // decode_utf8_lossy with U+FFFD
    std::string per_byte;   // valid_utf8
  };
  const std::size_t npos = std::string_view::npos;
  const Case cases[] = {
      {"plain", 1, npos, "plain", "plain"},
      {"\xE5\x9B\xB3", 3, npos, "\xE5\x9B\xB3", "\xE5\x9B\xB3"},
      {"\xF0\x9F\x98\x80", 4, npos, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xFF"
       "b",
       -1, 0, fffd + "b", fffd + "b"},
      {"\xE2\x82"
       "A",
       -2, 0, fffd + "A", fffd + fffd + "A"},         // cut short
      {"\xE2\x82", -2, 0, fffd, fffd + fffd},         // cut by the end
      {"\xC0\xAF", -1, 0, fffd + fffd, fffd + fffd},  // overlong
      {"\xE0\x80\x80", -1, 0, fffd + fffd + fffd, fffd + fffd + fffd},
      {"\xED\xA0\x80", -1, 0, fffd + fffd + fffd, fffd + fffd + fffd},  // surrogate
      {"\xF4\x90\x80\x80", -1, 0, fffd + fffd + fffd + fffd, fffd + fffd + fffd + fffd},
      {"ok\xF4\x8F\xBF\xBF\x80", 1, 6, "ok\xF4\x8F\xBF\xBF" + fffd, "ok\xF4\x8F\xBF\xBF" + fffd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_sequence_length(c.bytes, 0), c.first_length) << c.bytes;
    EXPECT_EQ(first_invalid_utf8(c.bytes), c.first_bad) << c.bytes;
    EXPECT_EQ(decode_utf8_lossy(c.bytes, fffd, false), c.lossy) << c.bytes;
    EXPECT_EQ(valid_utf8(c.bytes), c.per_byte) << c.bytes;
  }
  EXPECT_EQ(decode_utf8_lossy("a\xFF\xFE"
                              "b",
                              "", false),
            "ab");
  EXPECT_EQ(decode_utf8_lossy("\xEF\xBB\xBFx", "", true), "x");
  EXPECT_EQ(decode_utf8_lossy("\xEF\xBB\xBFx", "", false), "\xEF\xBB\xBFx");
}

// Every code point at the edges of the encoding lengths encodes to a sequence the checks take
// whole.
TEST(Utf8, EncodesCodePointsTheChecksAccept) {
  struct Case {
    unsigned long code_point;
    std::string bytes;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    append_utf8(out, c.code_point);
    EXPECT_EQ(out, "x" + c.bytes) << c.code_point;
    EXPECT_EQ(utf8_sequence_length(c.bytes, 0), static_cast<int>(c.bytes.size())) << c.code_point;
  }
}

}  // namespace
}  // namespace quorlin::common
