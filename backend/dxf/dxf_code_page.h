// The code page of an exported R2000 file and its names in it.  Files before R2007 hold their
// table names in the code page $DWGCODEPAGE declares, which is how CAD programs and ezdxf read
// them; a character the code page lacks can only be written as a "\U+XXXX" escape.
#pragma once

#include <string>
#include <vector>

namespace quorlin::backend {

// The Windows code page number ("1252", "932", ...) that encodes the most non-ASCII characters
// of the names; "1252" when they are ASCII, the earlier page of the list on a tie (1252, the
// other single-byte Windows pages, then Japanese, Chinese and Korean).
std::string choose_dxf_code_page(const std::vector<std::string>& utf8_names);

// A UTF-8 name as the bytes of the code page, characters it lacks as "\U+XXXX" escapes (UTF-16
// units).
std::string encode_dxf_name(const std::string& utf8_name, const std::string& code_page);

}  // namespace quorlin::backend
