// ASCII letter case: folding and comparing text whose case matters only for the letters A-Z
// (file extensions, DXF names, media types, SVG keywords).  Bytes outside A-Z and a-z stay as
// they are whatever the C library's locale, so UTF-8 text passes through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace quorlin::common {

constexpr char ascii_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr char ascii_upper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// True when a and b are equal once both are folded to lower case.
bool ascii_iequals(std::string_view a, std::string_view b) noexcept;

}  // namespace quorlin::common
