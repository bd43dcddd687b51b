// DXF text: the file's bytes as UTF-8, the "\U+XXXX" escapes of files before R2007, and MTEXT
// content without its formatting codes.
#pragma once

#include <string>
#include <string_view>

namespace quorlin::backend {

// The file's text as UTF-8: files that aren't valid UTF-8 are converted from the code page
// their $DWGCODEPAGE declares where the system knows it; bytes that still don't decode are
// dropped.
std::string decode_dxf_bytes(const std::string& bytes);

// Text with every "\U+XXXX" escape replaced by the character it stands for.
std::string decode_unicode_escapes(std::string_view text);

// MTEXT content without its formatting codes, paragraphs as line feeds.
std::string mtext_plain_text(std::string_view raw);

}  // namespace quorlin::backend
