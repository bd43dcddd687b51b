#include "backend/dxf/dxf_layer_names.h"

#include "backend/dxf/dxf_export.h"
#include "backend/dxf/dxf_import.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorlin::backend {
namespace {

TEST(DxfLayerNames, CleansRefusedCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"外形線", "外形線"},      {"a<b>c/d\\e\"f:g;h?i*j|k=l`m", "a_b_c_d_e_f_g_h_i_j_k_l_m"},
      {"  Cut \t", "Cut _"},     {"   ", ""},
      {"tab\there", "tab_here"}, {"del\x7F", "del_"},
      {"Ä-ß.x y", "Ä-ß.x y"},
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(clean_user_layer_name(raw), want) << raw;
  // 255 characters at most, counted as characters, not bytes.
  std::string long_name;
  for (int i = 0; i < 300; ++i) long_name += "線";
  EXPECT_EQ(clean_user_layer_name(long_name).size(), 255u * 3);
}

Json layer(const char* id, const char* name, bool printable = true) {
  return Json::object({{"id", id}, {"name", name}, {"visible", true}, {"printable", printable}});
}

Json line_on(const char* layer) {
  return Json::object(
      {{"type", "line"}, {"layer", layer}, {"points", Json::parse("[[0,0],[1,1]]")}});
}

// Names in the layer list's order, made unique without regard to ASCII case; unused, hidden
// and shadowed records get none.
TEST(DxfLayerNames, UniqueUsedLayersInListOrder) {
  Json doc = Json::object();
  doc["layers"] = Json::array({layer("a", "外形線"), layer("b", "外形線"), layer("c", "cut"),
                               layer("d", "Cut"), layer("e", "empty"), layer("f", "hidden", false),
                               layer("g", "", true), layer("h", "0"), layer("i", "first"),
                               layer("i", "second"), layer("j", "Cut_2"), layer("k", "CUT")});
  doc["entities"] = Json::array();
  for (const char* id : {"j", "d", "c", "b", "a", "f", "g", "h", "i", "k", "nowhere"})
    doc["entities"].push_back(line_on(id));
  const std::vector<std::optional<std::string>> names = user_dxf_layer_names(doc);
  const std::vector<std::optional<std::string>> want = {
      "外形線", "外形線_2", "cut",        "Cut_2",  std::nullopt, std::nullopt,
      "g",      "0",        std::nullopt, "second", "Cut_2_2",    "CUT_3"};
  EXPECT_EQ(names, want);
  // The same document gives the same names.
  EXPECT_EQ(user_dxf_layer_names(doc), names);
}

// The export writes the names in the code page that holds them, only the used layers in the
// table; without the option it writes what it always wrote.
TEST(DxfLayerNames, ExportWritesUsedLayersInTheirCodePage) {
  Json doc = Json::object();
  doc["layers"] = Json::array({layer("Cut", "切断"), layer("Score", "Rille"), layer("x", "空")});
  doc["entities"] = Json::array({line_on("Cut"), line_on("Score")});
  DxfExportOptions names;
  names.user_layer_names = true;
  const std::string with = dxf_file_text(doc, names);
  const std::string cut = "\x90\xD8\x92\x66";  // 切断 in Shift-JIS (code page 932)
  EXPECT_NE(with.find("$DWGCODEPAGE\n  3\nANSI_932\n"), std::string::npos);
  EXPECT_NE(with.find("\n  2\n" + cut + "\n"), std::string::npos);
  EXPECT_NE(with.find("\n  8\n" + cut + "\n"), std::string::npos);
  EXPECT_NE(with.find("\n  2\nRille\n"), std::string::npos);
  EXPECT_EQ(with.find("\x8B\xF3"), std::string::npos);  // 空, whose layer is empty
  EXPECT_EQ(with.find("\n  2\nx\n"), std::string::npos);
  const std::string without = dxf_file_text(doc);
  EXPECT_NE(without.find("$DWGCODEPAGE\n  3\nANSI_1252\n"), std::string::npos);
  EXPECT_NE(without.find("\n  2\nCut\n"), std::string::npos);
  EXPECT_NE(without.find("\n  2\nx\n"), std::string::npos);
}

// The import reads the names back as the user gave them, through the declared code page.
TEST(DxfLayerNames, ImportReadsTheNamesBack) {
  const std::vector<std::vector<std::string>> tables = {
      {"外形線", "外形線", "切断 a<b"}, {"Über", "café €", "Cut"}, {"Ελληνικά", "é"}};
  for (const std::vector<std::string>& table : tables) {
    Json doc = Json::object();
    doc["layers"] = Json::array();
    doc["entities"] = Json::array();
    for (std::size_t i = 0; i < table.size(); ++i) {
      const std::string id = "L" + std::to_string(i);
      doc["layers"].push_back(layer(id.c_str(), table[i].c_str()));
      doc["entities"].push_back(line_on(id.c_str()));
    }
    DxfExportOptions names;
    names.user_layer_names = true;
    const Json back = import_dxf_bytes(dxf_file_text(doc, names), "back.dxf").document;
    std::vector<std::string> read;
    for (const Json& record : back["layers"]) read.push_back(record["name"]);
    std::vector<std::string> want;
    for (const std::optional<std::string>& name : user_dxf_layer_names(doc)) want.push_back(*name);
    EXPECT_EQ(read, want) << table.front();
  }
}

}  // namespace
}  // namespace quorlin::backend
