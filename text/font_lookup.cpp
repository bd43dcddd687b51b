// Font lookup through fontconfig: one sorted face list per family, per-character fallback down
// that list, and the test for names fontconfig does not know.
#include "text/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <stdexcept>

namespace quorlin::text {

namespace {

// Turns a family name into a ranked list of usable faces with their character sets, and answers
// from that list which face covers a character. The constructor runs fontconfig's matching once;
// later queries only read two parallel vectors in which an index means the same face. Whether a
// name is known is decided separately, by comparing fontconfig's substitutions for it with those
// for a made-up name. The constructor and both free functions initialise fontconfig first.
std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void ensure_fontconfig() {
  // The static keeps the result of the one FcInit call, so after a failure every later call throws
  // too.
  static const bool ready = FcInit() == FcTrue;
  if (!ready) throw std::runtime_error("fontconfig could not be initialised");
}

std::string pattern_string(FcPattern* p, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  // The string belongs to the pattern, so it is copied out. An index past the last value gives an
  // empty string, which is what ends the callers' loops.
  if (FcPatternGetString(p, object, n, &value) != FcResultMatch || value == nullptr) return {};
  return reinterpret_cast<const char*>(value);
}

// The family names fontconfig's rules put in front of a request for the family.
std::vector<std::string> substituted_families(const std::string& family) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  std::vector<std::string> names;
  for (int i = 0;; ++i) {
    std::string name = pattern_string(p, FC_FAMILY, i);
    if (name.empty()) break;
    names.push_back(lower_ascii(name));
  }
  FcPatternDestroy(p);
  return names;
}

}  // namespace

FontChoice::FontChoice(const std::string& family) {
  ensure_fontconfig();
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  // FcTrue trims faces that add no characters beyond those of earlier ones, so the list serves
  // fallback but does not name every installed font.
  FcFontSet* sorted = FcFontSort(nullptr, p, FcTrue, nullptr, &result);
  if (sorted != nullptr) {
    for (int i = 0; i < sorted->nfont; ++i) {
      FcPattern* font = sorted->fonts[i];
      FontFile file{pattern_string(font, FC_FAMILY), pattern_string(font, FC_FILE), 0};
      if (file.path.empty()) continue;
      FcPatternGetInteger(font, FC_INDEX, 0, &file.face_index);
      FcCharSet* chars = nullptr;
      // Both skips come before either push, which keeps faces_ and charsets_ the same length.
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) continue;
      faces_.push_back(file);
      // The copy takes a reference of its own, since the sorted set is destroyed below.
      charsets_.push_back(FcCharSetCopy(chars));
    }
    FcFontSetDestroy(sorted);
  }
  FcPatternDestroy(p);
  if (faces_.empty()) throw std::runtime_error("no installed font for '" + family + "'");
}

FontChoice::~FontChoice() {
  for (void* chars : charsets_) FcCharSetDestroy(static_cast<FcCharSet*>(chars));
}

// The list has a front because the constructor throws when no face was usable.
const FontFile& FontChoice::primary() const { return faces_.front(); }

std::optional<std::size_t> FontChoice::face_for(char32_t code_point) const {
  for (std::size_t i = 0; i < charsets_.size(); ++i) {
    if (FcCharSetHasChar(static_cast<FcCharSet*>(charsets_[i]), code_point) == FcTrue) return i;
  }
  return std::nullopt;
}

bool FontChoice::draws(std::size_t face, char32_t code_point) const {
  return FcCharSetHasChar(static_cast<FcCharSet*>(charsets_.at(face)), code_point) == FcTrue;
}

bool is_known_family(const std::string& family) {
  ensure_fontconfig();
  const std::string wanted = lower_ascii(family);
  if (wanted.empty()) return false;
  static const std::array<std::string, 7> kGeneric{"sans-serif", "serif",     "monospace", "sans",
                                                   "mono",       "system-ui", "cursive"};
  if (std::find(kGeneric.begin(), kGeneric.end(), wanted) != kGeneric.end()) return true;
  for (const std::string& name : installed_families()) {
    if (lower_ascii(name) == wanted) return true;
  }
  // A name no rule knows gets only the defaults every unknown name gets.
  const std::vector<std::string> defaults = substituted_families("quorlin no such family");
  for (const std::string& name : substituted_families(family)) {
    // The name itself is normally missing from the defaults, so without this skip any invented
    // name would count as known.
    if (name == wanted) continue;
    // If the rules add "liberation sans" for the wanted name and the made-up one gets only "dejavu
    // sans", the extra name shows that a rule exists.
    if (std::find(defaults.begin(), defaults.end(), name) == defaults.end()) return true;
  }
  return false;
}

std::vector<std::string> installed_families() {
  ensure_fontconfig();
  FcPattern* p = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, p, os);
  std::set<std::string> names;
  if (fonts != nullptr) {
    for (int i = 0; i < fonts->nfont; ++i) {
      // A font may carry several family names, and each is listed; the set sorts them and drops
      // repeats.
      for (int n = 0;; ++n) {
        std::string name = pattern_string(fonts->fonts[i], FC_FAMILY, n);
        if (name.empty()) break;
        names.insert(name);
      }
    }
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(p);
  return {names.begin(), names.end()};
}

}  // namespace quorlin::text
