// Standard Base64 and data URLs for images in replies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorlin::common {

std::string base64_encode(std::string_view bytes);

// "data:{mime};base64,{b64}"
std::string data_url(std::string_view mime, std::string_view bytes);

// The same text written at out, which has room for data_url_size(mime, bytes.size()) chars.
std::size_t data_url_size(std::string_view mime, std::size_t bytes);
void write_data_url(std::string_view mime, std::string_view bytes, char* out);

}  // namespace quorlin::common
