// Standard Base64 (RFC 4648 alphabet, '=' padding) and data URLs.
#include "common/base64.h"

#include <cstring>

namespace quorlin::common {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::size_t encoded_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes the Base64 text of bytes at out, which has room for encoded_size(bytes.size()).
// Images of many megabytes go through here, so it writes through a pointer into a buffer
// sized once instead of growing a string.
void encode_into(std::string_view bytes, char* out) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 2 < n; i += 3) {
    const unsigned v = (unsigned{b[i]} << 16) | (unsigned{b[i + 1]} << 8) | b[i + 2];
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = kAlphabet[v & 63];
    out += 4;
  }
  const std::size_t rest = n - i;
  if (rest == 0) return;
  const unsigned v = (unsigned{b[i]} << 16) | (rest == 2 ? unsigned{b[i + 1]} << 8 : 0u);
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out(encoded_size(bytes.size()), '\0');
  encode_into(bytes, out.data());
  return out;
}

std::size_t data_url_size(std::string_view mime, std::size_t bytes) {
  return 5 + mime.size() + 8 + encoded_size(bytes);
}

void write_data_url(std::string_view mime, std::string_view bytes, char* out) {
  std::memcpy(out, "data:", 5);
  std::memcpy(out + 5, mime.data(), mime.size());
  std::memcpy(out + 5 + mime.size(), ";base64,", 8);
  encode_into(bytes, out + 5 + mime.size() + 8);
}

std::string data_url(std::string_view mime, std::string_view bytes) {
  std::string out(data_url_size(mime, bytes.size()), '\0');
  write_data_url(mime, bytes, out.data());
  return out;
}

}  // namespace quorlin::common
