// Choosing the service's port on the loopback interface.
#pragma once

namespace quorlin::shell {

constexpr const char* HOST = "127.0.0.1";
constexpr int kPreferredPort = 58731;

// preferred when it can be bound on 127.0.0.1, otherwise a port the system hands out; throws
// std::runtime_error("No free port available") when neither works.
int find_free_port(int preferred = kPreferredPort);

}  // namespace quorlin::shell
