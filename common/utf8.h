// UTF-8: checking and repairing bytes that should be UTF-8 text, and encoding code points.
// Well-formed means what Unicode says: no overlong forms, no surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorlin::common {

// The length of the well-formed UTF-8 sequence at text[i] (i < text.size()) when there is one;
// otherwise the length of the maximal part that could begin one (at least one byte), negated.
int utf8_sequence_length(std::string_view text, std::size_t i);

// The offset of the first byte that begins no well-formed sequence, or npos for valid text.
std::size_t first_invalid_utf8(std::string_view text);

// Bytes as UTF-8 text in which every maximal ill-formed part becomes replacement, as Python's
// errors="replace" does with "\xEF\xBF\xBD" (U+FFFD); "" drops them.  A leading byte-order
// mark is skipped when skip_bom is set.
std::string decode_utf8_lossy(std::string_view bytes, std::string_view replacement, bool skip_bom);

// The text with every byte that begins no well-formed sequence replaced by U+FFFD, one each.
std::string valid_utf8(std::string_view text);

// Appends the UTF-8 form of the code point (at most U+10FFFF).
void append_utf8(std::string& out, unsigned long code_point);

}  // namespace quorlin::common
