// The material library: presets of cut settings per material and thickness for the cut,
// engrave and score operations, shipped with the program and extended by the user's own file
// in the data folder (same form; a preset with a shipped preset's id replaces it).
#pragma once

#include "common/json_text.h"
#include "laser_prep/operation_settings.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorlin::backend {

using common::Json;

// A library file that can't be used; the message names the file and the preset.
class MaterialLibraryError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The operation kinds a preset may set, in the order they are written.
inline constexpr const char* kPresetOperations[] = {"cut", "engrave", "score"};

struct MaterialPreset {
  std::string id;        // unique within the library
  std::string material;  // shown name
  double thickness_mm = 0.0;
  // Settings per operation kind ("cut", "engrave", "score"), in kPresetOperations order.
  std::vector<std::pair<std::string, laser_prep::OperationSettings>> operations;
};

// The shipped library's place below the resource settings folder, and the user's below the
// data folder's settings (a subfolder, so that the editor's settings listing leaves them out).
inline constexpr const char* kMaterialLibraryFile = "laser/materials.json";

// Reads {"materials": [{"id", "material", "thickness_mm", "operations": {kind: settings}}]};
// throws MaterialLibraryError naming the source and the broken preset or field.
std::vector<MaterialPreset> parse_material_library(const Json& library, const std::string& source);

// The shipped presets, then the user's (a missing user file adds nothing); a user preset with
// a shipped id takes its place.
std::vector<MaterialPreset> load_material_library(const std::filesystem::path& shipped,
                                                  const std::filesystem::path& user);

// {"materials": [...]} with every preset's settings in their full JSON form.
Json material_library_json(const std::vector<MaterialPreset>& presets);

}  // namespace quorlin::backend
