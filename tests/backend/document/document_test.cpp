/*
 * Checks the document an import starts from, how a partial document is completed, and how entity
 * ids are numbered. Member order is compared as well as values, through the list of keys and the
 * dumped text. Completion works in place on parsed JSON, so its cases are pairs of input text and
 * the one member to look at.
 */
#include "backend/document/document.h"

#include <gtest/gtest.h>

namespace quorlin::backend {
namespace {

TEST(Document, NewImportDocumentHasDefaultsInOrder) {
  Json doc = make_import_doc("plan.svg");
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"app", "version", "unit", "source", "paper", "scale",
                                            "layers", "entities"}));
  EXPECT_EQ(doc["paper"],
            Json::parse(R"({"size":"A4","orientation":"landscape","width":297,"height":210})"));
  // Comparing JSON numbers by value would accept 297.0 as well, so the integer type needs its own
  // check.
  EXPECT_TRUE(doc["paper"]["width"].is_number_integer());
  ASSERT_EQ(doc["layers"].size(), 12u);
  EXPECT_EQ(doc["layers"][0]["name"], "外形線");
  // Index 9 is the tenth layer: ids and orders count from 1.
  EXPECT_EQ(doc["layers"][9]["id"], "layer_10");
  EXPECT_EQ(doc["layers"][9]["name"], "レイヤー 10");
  EXPECT_EQ(doc["layers"][9]["group"], "main");
  EXPECT_EQ(doc["layers"][10]["group"], "image");
  EXPECT_EQ(doc["layers"][11]["order"], 12);
  EXPECT_EQ(doc["layers"][0].dump(),
            R"({"id":"layer_01","name":"外形線","visible":true,"printable":true,"locked":false,)"
            R"("group":"main","order":1,"scale":1,"scaleDrawing":1,"scaleReal":1})");
}

TEST(Document, CompletionAddsOnlyWhatIsMissing) {
  struct Case {
    const char* in;
    const char* check_key;
    const char* expected;
  };
  // A member that is present counts even when null, as "paper" shows, but "entities" must be an
  // array or is replaced by an empty one.
  const Case cases[] = {
      {R"({})", "unit", R"("mm")"},
      {R"({"paper":null})", "paper", "null"},
      {R"({"version":"2.5"})", "version", R"("2.5")"},
      {R"({"entities":{"a":1}})", "entities", "[]"},
      {R"({"entities":[{"type":"line"}]})", "entities", R"([{"type":"line"}])"},
      {R"({"layers":[{"id":"only"}]})", "layers", R"([{"id":"only"}])"},
      {R"({"extra":{"deep":[1,2.5]}})", "extra", R"({"deep":[1,2.5]})"},
  };
  for (const auto& c : cases) {
    Json doc = Json::parse(c.in);
    normalize_imported_doc(doc);
    EXPECT_EQ(doc[c.check_key], Json::parse(c.expected)) << c.in;
    EXPECT_TRUE(doc.contains("scale") && doc.contains("app")) << c.in;
  }
  // An empty layer list is treated like a missing one, unlike the one-layer list above.
  Json empty_layers = Json::parse(R"({"layers":[]})");
  normalize_imported_doc(empty_layers);
  EXPECT_EQ(empty_layers["layers"].size(), 12u);
}

TEST(Document, EntityIdsPadToAtLeastFiveDigits) {
  EXPECT_EQ(import_entity_id("svg", 7), "svg_00007");
  EXPECT_EQ(import_entity_id("dxf", 100000), "dxf_100000");
  EXPECT_EQ(import_entity_id("trace", 1), "trace_00001");
}

}  // namespace
}  // namespace quorlin::backend
