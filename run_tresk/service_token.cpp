// Making the launch's token from the system's random source.
#include "run_tresk/service_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace quorlin::shell {

namespace {

// Must not exceed the 64 bytes of the buffer in random_hex, which does no check of its own.
constexpr std::size_t kTokenBytes = 32;

std::string random_hex(std::size_t bytes) {
  unsigned char buffer[64];
  std::size_t got = 0;
  while (got < bytes) {
    // The call may deliver fewer bytes than asked, so each round asks only for the rest and writes
    // behind what has already arrived.
    ssize_t n = ::getrandom(buffer + got, bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the system gave no random bytes for the service token");
    got += static_cast<std::size_t>(n);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes; ++i) {
    // The high half comes first, so the byte 0x3f becomes "3f".
    text.push_back(kDigits[buffer[i] >> 4]);
    text.push_back(kDigits[buffer[i] & 0xf]);
  }
  return text;
}

}  // namespace

std::string service_token_for_launch() {
  std::string token;
  // The text is copied before unsetenv, because getenv's pointer refers to the environment itself.
  if (const char* given = std::getenv("TRESK_TOKEN")) token = given;
  ::unsetenv("TRESK_TOKEN");
  return token.empty() ? random_hex(kTokenBytes) : token;
}

std::string editor_url_with_token(const std::string& base_url, const std::string& token) {
  std::string url = base_url;
  if (url.empty() || url.back() != '/') url.push_back('/');
  std::string encoded;
  // A token of scripts may hold any character; the query keeps only unreserved ones as they are.
  static const char kDigits[] = "0123456789ABCDEF";
  // Unsigned, so that a byte such as 0xE6 gives the indexes 14 and 6 ("%E6") and not a negative
  // one.
  for (unsigned char c : token) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded.push_back('%');
      encoded.push_back(kDigits[c >> 4]);
      encoded.push_back(kDigits[c & 0xf]);
    }
  }
  return url + "?token=" + encoded;
}

}  // namespace quorlin::shell
