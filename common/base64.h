// Standard Base64 and data URLs for images in replies.
#pragma once

#include <string>
#include <string_view>

namespace quorlin::common {

std::string base64_encode(std::string_view bytes);

// "data:{mime};base64,{b64}"
std::string data_url(std::string_view mime, std::string_view bytes);

}  // namespace quorlin::common
