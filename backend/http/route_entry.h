// One entry of the service's route table, as the router registered it.
#pragma once

#include <string>

namespace quorlin::backend {

struct RouteEntry {
  std::string method;   // "GET" or "POST"
  std::string pattern;  // the path as a regular expression ("/api/open/([^/]+)")
};

}  // namespace quorlin::backend
