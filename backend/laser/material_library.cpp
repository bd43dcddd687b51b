// The material library: reading and merging the shipped and the user's preset files.
#include "backend/laser/material_library.h"

#include "common/file_io.h"

#include <algorithm>

namespace quorlin::backend {

namespace {

// Reports the errors raised in this code under one exception type, with the source in front so
// that a message tells the shipped file from the user's.
[[noreturn]] void fail(const std::string& source, const std::string& message) {
  throw MaterialLibraryError(source + ": " + message);
}

// A field is accepted only when its name and its value both fit, so a misspelt key and a wrongly
// typed value end in the same last branch and stop the load.
MaterialPreset parse_preset(const Json& item, const std::string& source, std::size_t index) {
  std::string where = "preset " + std::to_string(index + 1);
  if (!item.is_object()) fail(source, where + " must be a JSON object");
  MaterialPreset preset;
  for (auto it = item.begin(); it != item.end(); ++it) {
    const std::string& key = it.key();
    const Json& value = it.value();
    if (key == "id" && value.is_string() && !value.get<std::string>().empty()) {
      // Messages name the preset by its id from here on; a bad field met earlier is still reported
      // by position, counted from 1.
      preset.id = value.get<std::string>();
      where = "preset '" + preset.id + "'";
    } else if (key == "material" && value.is_string()) {
      preset.material = value.get<std::string>();
    } else if (key == "thickness_mm" && value.is_number() && value.get<double>() > 0.0) {
      preset.thickness_mm = value.get<double>();
    } else if (key == "operations" && value.is_object()) {
      // Walking the known kinds instead of the file's keys fixes the order: a file listing score
      // before cut is stored as cut, score.
      for (const char* kind : kPresetOperations) {
        if (!value.contains(kind)) continue;
        try {
          preset.operations.emplace_back(kind,
                                         laser_prep::OperationSettings::from_dict(value[kind]));
        } catch (const std::invalid_argument& e) {
          fail(source, where + ", " + kind + ": " + e.what());
        }
      }
      // The loop above never looks at keys it doesn't know, so without this second pass a key such
      // as "Cut" would be dropped without a word.
      for (auto op = value.begin(); op != value.end(); ++op)
        if (std::none_of(std::begin(kPresetOperations), std::end(kPresetOperations),
                         [&](const char* kind) { return op.key() == kind; }))
          fail(source, where + ": unknown operation '" + op.key() + "'");
    } else {
      fail(source,
           where + ": bad or unknown field '" + key + "': " + common::dump_json_compact(value));
    }
  }
  // Can only be checked after the loop, as the id may stand anywhere among the fields.
  if (preset.id.empty()) fail(source, where + " needs an id");
  return preset;
}

}  // namespace

std::vector<MaterialPreset> parse_material_library(const Json& library, const std::string& source) {
  // The order matters: the key is looked up only once the value is known to be an object that has
  // it.
  if (!library.is_object() || !library.contains("materials") || !library["materials"].is_array())
    fail(source, "must be an object with a \"materials\" list");
  std::vector<MaterialPreset> out;
  const Json& items = library["materials"];
  for (std::size_t i = 0; i < items.size(); ++i) {
    MaterialPreset preset = parse_preset(items[i], source, i);
    // Within one file a repeated id is an error; only load_material_library lets one preset
    // replace another, and that across two files.
    if (std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.id == preset.id; }))
      fail(source, "preset '" + preset.id + "' appears twice");
    out.push_back(std::move(preset));
  }
  return out;
}

std::vector<MaterialPreset> load_material_library(const std::filesystem::path& shipped,
                                                  const std::filesystem::path& user) {
  auto read = [](const std::filesystem::path& path) {
    Json library;
    try {
      library = common::parse_json_text(common::read_file_bytes(path));
    } catch (const std::exception& e) {
      fail(path.string(), e.what());
    }
    // Stays outside the try block, because these errors already start with the path and would
    // otherwise carry it twice.
    return parse_material_library(library, path.string());
  };
  std::vector<MaterialPreset> out = read(shipped);
  // Only absence is forgiven: a user file that exists but is broken still throws.
  if (!std::filesystem::exists(user)) return out;
  for (MaterialPreset& preset : read(user)) {
    // A replacement keeps the shipped position and is whole, with no operations taken over from
    // the shipped preset. Shipped a, b, c with user b, d gives a, the user's b, c, d.
    auto same =
        std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.id == preset.id; });
    if (same != out.end())
      *same = std::move(preset);
    else
      out.push_back(std::move(preset));
  }
  return out;
}

// The keys must stay those parse_preset accepts, since it refuses any other field.
Json material_library_json(const std::vector<MaterialPreset>& presets) {
  Json list = Json::array();
  for (const MaterialPreset& preset : presets) {
    Json item = Json::object();
    item["id"] = preset.id;
    item["material"] = preset.material;
    item["thickness_mm"] = preset.thickness_mm;
    Json operations = Json::object();
    for (const auto& [kind, settings] : preset.operations) operations[kind] = settings.to_dict();
    item["operations"] = std::move(operations);
    list.push_back(std::move(item));
  }
  Json out = Json::object();
  out["materials"] = std::move(list);
  return out;
}

}  // namespace quorlin::backend
