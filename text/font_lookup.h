// Finding font files through fontconfig: the face a family name stands for, the installed
// families, and for every character the chosen face lacks the installed face that draws it
// (Japanese from an installed CJK font), the way a browser on the same machine falls back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorlin::text {

// One face of one font file.
struct FontFile {
  std::string family;  // the face's first family name as fontconfig gives it
  std::string path;    // the font file
  int face_index = 0;  // the face within a collection (.ttc), 0 otherwise
  friend bool operator==(const FontFile&, const FontFile&) = default;
};

// The faces fontconfig offers for a family, best first, each with the characters it draws.
// Built once per request; asking it for a character costs a walk down the list.
class FontChoice {
 public:
  explicit FontChoice(const std::string& family);
  ~FontChoice();
  FontChoice(const FontChoice&) = delete;
  FontChoice& operator=(const FontChoice&) = delete;

  // The face the family itself stands for (fontconfig's best match).
  const FontFile& primary() const;
  // Index into faces() of the first face that draws code_point, or nothing when none does.
  std::optional<std::size_t> face_for(char32_t code_point) const;
  // True when face (an index into faces()) draws code_point.
  bool draws(std::size_t face, char32_t code_point) const;
  const std::vector<FontFile>& faces() const { return faces_; }

 private:
  std::vector<FontFile> faces_;
  std::vector<void*> charsets_;  // FcCharSet* per face, owned
};

// True when the family is installed, a generic name (sans-serif, serif, monospace), or one
// fontconfig's rules give a substitute for (Arial, Helvetica, Times New Roman, ...): a name
// that would only land on the system's default font counts as unknown.
bool is_known_family(const std::string& family);

// The installed families, sorted, each once.
std::vector<std::string> installed_families();

}  // namespace quorlin::text
