// The drawing document: defaults, default layers and generated ids.
#include "backend/document/document.h"

#include "backend/document/layer_record.h"

#include <cstdio>

namespace quorlin::backend {

namespace {

// Builds the JSON drawing document for an import and fills the gaps in one that already exists.
// make_import_doc sets each top-level key in turn; normalize_imported_doc adds the same defaults
// where they are missing, but not "source". Both take paper, scale and layers from the same
// helpers, so new and completed documents agree on them.
Json default_paper() {
  Json paper = Json::object();
  paper["size"] = "A4";
  paper["orientation"] = "landscape";
  paper["width"] = 297;
  paper["height"] = 210;
  return paper;
}

Json default_scale() {
  Json scale = Json::object();
  scale["real"] = 1;
  scale["drawing"] = 1;
  return scale;
}

// number goes into both the id and the order, so 7 gives "layer_07" with order 7.
Json numbered_layer(int number, const std::string& name, const std::string& group) {
  char id[32];
  std::snprintf(id, sizeof id, "layer_%02d", number);
  return layer_record(id, name, group, number);
}

}  // namespace

Json default_import_layers() {
  Json layers = Json::array();
  layers.push_back(numbered_layer(1, "外形線", "main"));
  // Layers 2 to 10 join layer 1 in "main"; 11 and 12 go to "image".
  for (int n = 2; n <= 12; ++n)
    layers.push_back(
        numbered_layer(n, "レイヤー " + std::to_string(n), n <= 10 ? "main" : "image"));
  return layers;
}

Json make_import_doc(const std::string& name) {
  Json doc = Json::object();
  doc["app"] = "Quorlin";
  doc["version"] = "1.000";
  doc["unit"] = "mm";
  doc["source"] = name;
  doc["paper"] = default_paper();
  doc["scale"] = default_scale();
  doc["layers"] = default_import_layers();
  doc["entities"] = Json::array();
  return doc;
}

void normalize_imported_doc(Json& document) {
  if (!document.is_object()) return;
  if (!document.contains("app")) document["app"] = "Quorlin";
  if (!document.contains("version")) document["version"] = "1.000";
  if (!document.contains("unit")) document["unit"] = "mm";
  if (!document.contains("paper")) document["paper"] = default_paper();
  if (!document.contains("scale")) document["scale"] = default_scale();
  auto layers = document.find("layers");
  if (layers == document.end() || !layers->is_array() || layers->empty())
    document["layers"] = default_import_layers();
  // Looked up only now, since adding a key above may invalidate earlier iterators.
  auto entities = document.find("entities");
  if (entities == document.end() || !entities->is_array()) document["entities"] = Json::array();
}

std::string import_entity_id(const std::string& prefix, long long number) {
  char digits[32];
  // The width pads but never cuts: 7 gives "00007", 1234567 stays whole.
  std::snprintf(digits, sizeof digits, "%05lld", number);
  return prefix + "_" + digits;
}

}  // namespace quorlin::backend
