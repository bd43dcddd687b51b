// The token comparison and the request origin rules of the "/api/" routes.
#include "backend/http/access_checks.h"

#include "common/ascii_case.h"

namespace quorlin::backend {

bool token_matches(const std::string& given, const std::string& expected) {
  if (expected.empty()) return false;
  unsigned char differ = given.size() == expected.size() ? 0 : 1;
  // Walks the whole expected token whatever the given one holds.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    differ |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
  }
  return differ == 0;
}

bool from_another_site(const std::string& sec_fetch_site) {
  std::string value;
  for (char c : sec_fetch_site)
    if (c != ' ' && c != '\t') value.push_back(common::ascii_lower(c));
  return value == "cross-site" || value == "same-site";
}

bool is_api_path(const std::string& path) { return path == "/api" || path.starts_with("/api/"); }

}  // namespace quorlin::backend
