// DXF layer names as the user sees them, for the export's "names" option.
#include "backend/dxf/dxf_layer_names.h"

#include "backend/output/output_prep.h"
#include "common/ascii_case.h"

#include <map>
#include <set>

namespace quorlin::backend {

namespace {

using detail::member;
using detail::truthy;

constexpr std::size_t kMaxLayerNameCharacters = 255;

bool is_refused(unsigned char c) {
  static constexpr std::string_view kRefused = "<>/\\\":;?*|=`";
  return c < 0x20 || c == 0x7F || kRefused.find(static_cast<char>(c)) != std::string_view::npos;
}

// The record's DXF name before uniqueness: its name, else its id, else "0".
std::string record_name(const Json& record) {
  for (const char* key : {"name", "id"}) {
    const Json& value = member(record, key);
    if (!truthy(value)) continue;
    std::string name = clean_user_layer_name(value.is_string() ? value.get<std::string>()
                                                               : detail::as_text(value));
    if (!name.empty()) return name;
  }
  return "0";
}

// The compact JSON text of the layer ids that exported entities name.
std::set<std::string> used_layer_ids(const Json& document) {
  std::set<std::string> used;
  const Json& entities = member(document, "entities");
  if (!entities.is_array()) return used;
  for (const Json& e : entities)
    if (e.is_object() && is_layer_exportable(document, e))
      used.insert(common::dump_json_compact(member(e, "layer")));
  return used;
}

}  // namespace

std::string clean_user_layer_name(std::string_view name) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // A character starts at every byte that is not a UTF-8 continuation byte.
    if ((c & 0xC0) != 0x80 && ++characters > kMaxLayerNameCharacters) break;
    out.push_back(is_refused(c) ? '_' : static_cast<char>(c));
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::vector<std::optional<std::string>> user_dxf_layer_names(const Json& document) {
  const Json& layers = member(document, "layers");
  if (!layers.is_array()) return {};
  std::vector<std::optional<std::string>> names(layers.size());
  // The last record of each id is the one entities find.
  std::map<std::string, std::size_t> last_of_id;
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].is_object()) last_of_id[common::dump_json_compact(member(layers[i], "id"))] = i;
  const std::set<std::string> used = used_layer_ids(document);
  std::set<std::string> held = {"0"};
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const Json& record = layers[i];
    if (!record.is_object()) continue;
    const std::string id = common::dump_json_compact(member(record, "id"));
    // Entities are exported only from visible, printed layers, so a used record is one.
    if (last_of_id[id] != i || !used.count(id)) continue;
    std::string name = record_name(record);
    if (name != "0") {
      const std::string base = name;
      for (int k = 2; !held.insert(common::ascii_lower(name)).second; ++k)
        name = base + "_" + std::to_string(k);
    }
    names[i] = std::move(name);
  }
  return names;
}

}  // namespace quorlin::backend
