/*
 * Exercises reading laser material presets from JSON: the shipped file on its own, a user's file
 * laid over it by preset id, the merged list written back to JSON, and the refusal of bad input.
 * The merge tests load the shipped presets from the source tree, so they depend on that file still
 * holding mdf-3mm and not cork-4mm.
 */
#include "backend/laser/material_library.h"

#include "common/file_io.h"
#include "common/json_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace quorlin::backend {
namespace {

namespace fs = std::filesystem;
using common::Json;

Json J(const std::string& text) { return common::parse_json_text(text); }

fs::path shipped() { return fs::path(QUORLIN_SOURCE_DIR) / "settings" / kMaterialLibraryFile; }

TEST(MaterialLibrary, ShippedPresetsAreValidAndSetAllThreeOperations) {
  // A user file that does not exist is no error: the shipped presets are loaded alone.
  auto presets = load_material_library(shipped(), "/nonexistent/materials.json");
  ASSERT_GE(presets.size(), 5u);
  for (const auto& p : presets) {
    EXPECT_GT(p.thickness_mm, 0.0) << p.id;
    ASSERT_EQ(p.operations.size(), 3u) << p.id;
    EXPECT_EQ(p.operations[0].first, "cut");
    EXPECT_EQ(p.operations[1].second.mode, laser_prep::OperationMode::fill) << p.id;
  }
}

TEST(MaterialLibrary, TheUsersPresetsReplaceByIdAndExtend) {
  // One folder per process, so that runs of other build folders never share it.
  fs::path dir =
      fs::temp_directory_path() / ("quorlin_material_library_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The json delimiter is needed because the text holds a closing parenthesis and a quote after
  // "my shop", which would end a plain raw string there.
  common::write_file_atomic(dir / "mine.json", R"json({"materials": [
    {"id": "mdf-3mm", "material": "MDF (my shop)", "thickness_mm": 3,
     "operations": {"cut": {"speed_mm_min": 180, "power_pct": 95}}},
    {"id": "cork-4mm", "material": "Cork", "thickness_mm": 4,
     "operations": {"engrave": {"mode": "fill", "speed_mm_min": 5000, "power_pct": 12}}}]})json");
  auto shipped_only = load_material_library(shipped(), dir / "none.json");
  auto presets = load_material_library(shipped(), dir / "mine.json");
  // mdf-3mm replaces a shipped preset and cork-4mm is new, so the list grows by one. Replacement
  // is whole, not field by field: only the cut operation given here is left.
  ASSERT_EQ(presets.size(), shipped_only.size() + 1);
  auto mdf =
      std::find_if(presets.begin(), presets.end(), [](auto& p) { return p.id == "mdf-3mm"; });
  ASSERT_NE(mdf, presets.end());
  EXPECT_EQ(mdf->material, "MDF (my shop)");
  EXPECT_EQ(mdf->operations.size(), 1u);
  EXPECT_EQ(mdf->operations[0].second.speed_mm_min, 180.0);
  EXPECT_EQ(presets.back().id, "cork-4mm");
  Json json = material_library_json(presets);
  EXPECT_EQ(json["materials"].back()["operations"]["engrave"]["power_pct"], 12.0);
  // The preset gives no overscan, and that is written as "auto" rather than as a number.
  EXPECT_EQ(json["materials"].back()["operations"]["engrave"]["overscan_mm"], "auto");
  fs::remove_all(dir);
}

TEST(MaterialLibrary, BadPresetsAreRefusedNamingThem) {
  struct Case {
    const char* json;
    const char* message;
  };
  // The name "f" handed to the parser starts each message. A preset without an id is named by its
  // position, counted from 1.
  const Case cases[] = {
      {R"({"presets": []})", "f: must be an object with a \"materials\" list"},
      {R"({"materials": [{"id": "a", "operations": {"cut": {"power_pct": 300}}}]})",
       "f: preset 'a', cut: power_pct must be within 0-100: 300.0"},
      {R"({"materials": [{"id": "a", "operations": {"weld": {}}}]})",
       "f: preset 'a': unknown operation 'weld'"},
      {R"({"materials": [{"material": "x"}]})", "f: preset 1 needs an id"},
      {R"({"materials": [{"id": "a", "thickness_mm": -2}]})",
       "f: preset 'a': bad or unknown field 'thickness_mm': -2"},
      {R"({"materials": [{"id": "a"}, {"id": "a"}]})", "f: preset 'a' appears twice"},
  };
  for (const auto& c : cases) {
    try {
      parse_material_library(J(c.json), "f");
      ADD_FAILURE() << c.json;
    } catch (const MaterialLibraryError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace quorlin::backend
