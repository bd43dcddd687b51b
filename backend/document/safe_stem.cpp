// File stems from untrusted names.
#include "backend/document/safe_stem.h"

#include "common/ascii_case.h"
#include "common/unicode_text.h"

#include <array>
#include <string_view>

namespace quorlin::backend {

namespace {

bool is_safe_char(char32_t c) {
  if (c < 0x80)
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
  return common::is_letter_digit_or_mark(c);
}

// Windows opens a device, not a file, for these names with any extension.
bool is_reserved_device_name(const std::string& stem) {
  static constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
  // COM and LPT take a digit, the superscripts one to three included.
  static constexpr std::array<std::string_view, 13> kPortDigits = {
      "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  const std::string base = common::ascii_lower(stem.substr(0, stem.find('.')));
  for (std::string_view device : kDevices)
    if (base == device) return true;
  for (std::string_view port : {std::string_view("com"), std::string_view("lpt")})
    for (std::string_view digit : kPortDigits)
      if (base.size() == port.size() + digit.size() && base.starts_with(port) &&
          base.ends_with(digit))
        return true;
  return false;
}

std::string trim_dots_and_underscores(const std::string& text) {
  std::size_t begin = text.find_first_not_of("._");
  if (begin == std::string::npos) return {};
  std::size_t end = text.find_last_not_of("._");
  return text.substr(begin, end - begin + 1);
}

// The longest prefix of at most max_bytes that ends where a character with no marks after it
// ends, so a letter is never kept without its accents.
std::u32string bounded(const std::u32string& text, std::size_t max_bytes) {
  std::size_t bytes = 0, keep = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes += common::utf8_of(text.substr(i, 1)).size();
    if (bytes > max_bytes) break;
    if (i + 1 == text.size() || !common::is_mark(text[i + 1])) keep = i + 1;
  }
  return text.substr(0, keep);
}

}  // namespace

std::string::size_type extension_dot(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot == name.size() - 1) return std::string::npos;
  return dot;
}

std::string file_suffix(const std::string& name) {
  auto dot = extension_dot(name);
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string safe_stem(const std::string& name, const std::string& fallback) {
  std::string text = name.empty() ? fallback : name;
  // Trailing separators name no component of their own ("dir/" is "dir").
  while (text.size() > 1 && (text.back() == '/'
#ifdef _WIN32
                             || text.back() == '\\'
#endif
                             ))
    text.pop_back();
    // Last path component by the host's separators; any other separator-like character is
    // replaced below, so the result never names a folder.
#ifdef _WIN32
  std::size_t slash = text.find_last_of("/\\");
#else
  std::size_t slash = text.find_last_of('/');
#endif
  std::string component = slash == std::string::npos ? text : text.substr(slash + 1);
  std::size_t dot = extension_dot(component);
  if (dot != std::string::npos) component.resize(dot);
  std::u32string cleaned;
  bool in_run = false;
  for (char32_t c : common::nfc(common::code_points(component))) {
    if (is_safe_char(c)) {
      cleaned.push_back(c);
      in_run = false;
    } else if (!in_run) {
      cleaned.push_back(U'_');
      in_run = true;
    }
  }
  std::string stem = trim_dots_and_underscores(common::utf8_of(cleaned));
  if (stem.size() > kMaxStemBytes)
    stem = trim_dots_and_underscores(
        common::utf8_of(bounded(common::code_points(stem), kMaxStemBytes)));
  if (stem.empty() || is_reserved_device_name(stem)) return fallback;
  return stem;
}

}  // namespace quorlin::backend
