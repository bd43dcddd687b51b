#include "backend/dxf/dxf_code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quorlin::backend {
namespace {

// The code page holding most of the names' characters, the earlier one on a tie; characters
// it lacks as escapes.
TEST(DxfCodePage, ChoosesAndEncodes) {
  const std::pair<std::vector<std::string>, const char*> choices[] = {
      {{"Cut", "0"}, "1252"},      {{"Über", "café €"}, "1252"},
      {{"外形線", "切断"}, "932"}, {{"外形線", "é"}, "936"},  // only GBK holds all four
      {{"Ελληνικά", "é"}, "1253"},                   // eight in 1253 and in GBK: the smaller page
      {{"Русский", "Ελ"}, "932"},                    // nine in 932, seven in 1251
      {{"한국어"}, "949"},         {{"😀"}, "1252"},  // no page holds it
  };
  for (const auto& [names, page] : choices)
    EXPECT_EQ(choose_dxf_code_page(names), page) << names.front();
  EXPECT_EQ(encode_dxf_name("café", "1252"), "caf\xE9");
  EXPECT_EQ(encode_dxf_name("線x", "932"), "\x90\xFCx");
  EXPECT_EQ(encode_dxf_name("線é", "1252"), "\\U+7DDA\xE9");
  EXPECT_EQ(encode_dxf_name("€", "936"), "\\U+20AC");
  EXPECT_EQ(encode_dxf_name("€", "1252"), "\x80");
  EXPECT_EQ(encode_dxf_name("a😀", "932"), "a\\U+D83D\\U+DE00");
}

}  // namespace
}  // namespace quorlin::backend
