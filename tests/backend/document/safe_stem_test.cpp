#include "backend/document/safe_stem.h"

#include "common/file_io.h"
#include "common/json_text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlin::backend {
namespace {

// The same table the editor's test of its own name cleaning reads.
TEST(SafeStem, CleansNamesIntoStems) {
  const common::Json cases = common::parse_json_text(common::read_file_bytes(
      std::filesystem::path(QUORLIN_SOURCE_DIR) / "tests/backend/fixtures/names/safe_stems.json"));
  ASSERT_TRUE(cases.is_array());
  ASSERT_GT(cases.size(), 40u);
  for (const auto& c : cases) {
    const std::string name = c[0], fallback = c[1], stem = c[2];
    EXPECT_EQ(safe_stem(name, fallback), stem) << name;
  }
}

TEST(SafeStem, BoundsAndCleansWhatTheTableCannotSpell) {
  struct Case {
    std::string name;
    std::string stem;
  };
  const std::string kanji = "\xE6\x9C\xA8";  // 木, three bytes
  std::string many_kanji;
  for (int i = 0; i < 100; ++i) many_kanji += kanji;
  const Case cases[] = {
      // Ill-formed UTF-8 is a run of other characters.
      {"a\xFF\xFE"
       "b",
       "a_b"},
      {"\xC3", "untitled"},
      {"plan\xE6\x9C", "plan"},
      // 300 bytes of kanji keep 66 of them, 198 bytes, a whole character at the end.
      {many_kanji, many_kanji.substr(0, 198)},
      {std::string(201, 'x'), std::string(200, 'x')},
      {std::string(200, 'x'), std::string(200, 'x')},
      // A cut never falls inside a character: one ASCII byte less, one kanji less.
      {"x" + many_kanji, "x" + many_kanji.substr(0, 198)},
      {"xx" + many_kanji, "xx" + many_kanji.substr(0, 198)},
  };
  for (const auto& c : cases) {
    const std::string stem = safe_stem(c.name);
    EXPECT_EQ(stem, c.stem) << c.name;
    EXPECT_LE(stem.size(), kMaxStemBytes) << c.name;
  }
}

}  // namespace
}  // namespace quorlin::backend
