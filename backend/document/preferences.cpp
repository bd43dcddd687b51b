// Reading, checking and merging the editor's preferences in one state file.
#include "backend/document/preferences.h"

#include "backend/domain_errors.h"

#include <functional>
#include <mutex>
#include <string>

namespace quorlin::backend {

namespace {

// Keeps the editor's preferences in one JSON file and guards it with a table of rules.
// update_preferences checks each change against kRules before it takes the lock, then reads,
// merges and writes the file while holding it. read_preferences takes the same lock, so within
// this process it never sees a write half done.
constexpr std::size_t kMaxRecentFiles = 50;
constexpr std::size_t kMaxTracePresets = 200;

struct PreferenceRule {
  const char* name;
  const char* kind_text;  // for the refusal: "must be ..."
  std::function<bool(const Json&)> fits;
};

bool array_of(const Json& value, std::size_t most, const std::function<bool(const Json&)>& item) {
  if (!value.is_array() || value.size() > most) return false;
  for (const auto& v : value)
    if (!item(v)) return false;
  return true;
}

// The limits in the texts are written by hand and must change together with the constants above.
const PreferenceRule kRules[] = {
    {"language", "\"ja\" or \"en\"",
     [](const Json& v) { return v.is_string() && (v == "ja" || v == "en"); }},
    {"recent_files", "an array of at most 50 texts",
     [](const Json& v) {
       return array_of(v, kMaxRecentFiles, [](const Json& i) { return i.is_string(); });
     }},
    {"trace_presets", "an array of at most 200 objects",
     [](const Json& v) {
       return array_of(v, kMaxTracePresets, [](const Json& i) { return i.is_object(); });
     }},
    {"export", "an object", [](const Json& v) { return v.is_object(); }},
    {"view", "an object", [](const Json& v) { return v.is_object(); }},
    {"import", "an object", [](const Json& v) { return v.is_object(); }},
};

// The pointer leads into the static kRules table, so it stays valid; null means the name is
// unknown.
const PreferenceRule* rule_of(const std::string& name) {
  for (const auto& rule : kRules)
    if (name == rule.name) return &rule;
  return nullptr;
}

// Read, merge and write happen under one lock: two windows changing different preferences
// at once both keep their change.
std::mutex& preferences_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

Json read_preferences(const ServicePaths& paths) {
  std::lock_guard<std::mutex> lock(preferences_mutex());
  return common::read_json_file(paths.preferences_path, Json::object());
}

Json update_preferences(const ServicePaths& paths, const Json& changes) {
  if (!changes.is_object())
    throw DomainError(ErrorKind::invalid_field, "Preferences must be an object");
  // All changes are checked before anything is stored, so one bad entry refuses the whole call.
  // Null skips the kind check, but its name must still be known.
  for (const auto& [name, value] : changes.items()) {
    const PreferenceRule* rule = rule_of(name);
    if (!rule) throw DomainError(ErrorKind::invalid_field, "Unknown preference: " + name);
    if (!value.is_null() && !rule->fits(value))
      throw DomainError(ErrorKind::invalid_field,
                        "Preference " + name + " must be " + rule->kind_text);
  }
  std::lock_guard<std::mutex> lock(preferences_mutex());
  // Read directly, not through read_preferences, which would lock the same non-recursive mutex
  // again.
  Json stored = common::read_json_file(paths.preferences_path, Json::object());
  // Each value replaces the stored one whole: sending "view" with one member drops the members it
  // had before.
  for (const auto& [name, value] : changes.items()) {
    if (value.is_null())
      stored.erase(name);
    else
      stored[name] = value;
  }
  common::write_json_file(paths.preferences_path, stored);
  return stored;
}

}  // namespace quorlin::backend
