// Who may use the service's "/api/" routes: requests carrying this launch's token, sent by
// the service's own pages, never a request another site's page makes the browser send.
#pragma once

#include <string>

namespace quorlin::backend {

// The request header that carries the launch's token.
constexpr const char* kTokenHeader = "X-Quorlin-Token";

// True when given equals expected; the time taken depends only on the lengths, so a caller
// can't find the token one character at a time.  An empty expected token matches nothing.
bool token_matches(const std::string& given, const std::string& expected);

// True when a Sec-Fetch-Site value says another site's page made the request ("cross-site",
// "same-site": another port or name of this machine counts as another site of its own).
bool from_another_site(const std::string& sec_fetch_site);

// True for the paths of the service's data routes ("/api" and below).
bool is_api_path(const std::string& path);

}  // namespace quorlin::backend
