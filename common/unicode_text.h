// Unicode for names the user types: code points from UTF-8 and back, whether a code point is a
// letter, digit or mark, and NFC (canonical composition), from the generated tables.
#pragma once

#include <string>
#include <string_view>

namespace quorlin::common {

// The text's code points; every maximal ill-formed part of the bytes becomes one U+FFFD.
std::u32string code_points(std::string_view utf8);

// The UTF-8 form of the code points.
std::string utf8_of(std::u32string_view text);

// General category L* (letters), N* (digits and other numbers) or M* (marks).
bool is_letter_digit_or_mark(char32_t code_point);

// General category M*: a mark belongs to the character before it.
bool is_mark(char32_t code_point);

// Canonical combining class; 0 for starters.
int combining_class(char32_t code_point);

// Normalization Form C: canonical decomposition, canonical order, canonical composition.
std::u32string nfc(std::u32string_view text);

}  // namespace quorlin::common
