// Choosing the service's port on the loopback interface.
#pragma once

namespace quorlin::shell {

constexpr int kPreferredPort = 58731;

// 58731 when it is free on 127.0.0.1, otherwise a port the system hands out; throws
// std::runtime_error("No free port available") when neither works.
int choose_port();

}  // namespace quorlin::shell
