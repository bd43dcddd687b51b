// Text helpers that every importer (SVG and DXF) shares: trimming white space and reading a
// decimal number that fills a whole text.
#pragma once

#include <optional>
#include <string_view>

namespace quorlin::backend::detail {

// The text without white space (ASCII and Unicode) at both ends.
std::string_view trim_space(std::string_view text);

// A decimal floating-point number filling the whole (already trimmed) text; "inf" and "nan"
// are accepted, hexadecimal forms are not.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace quorlin::backend::detail
