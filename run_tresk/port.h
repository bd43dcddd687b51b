// Choosing the service's port on the loopback interface, and saying why a named one can't be had.
#pragma once

#include <string>

namespace quorlin::shell {

constexpr const char* HOST = "127.0.0.1";
constexpr int kPreferredPort = 58731;

// preferred when it can be bound on 127.0.0.1, otherwise a port the system hands out; throws
// std::runtime_error("No free port available") when neither works.
int find_free_port(int preferred = kPreferredPort);

// The error a bind of 127.0.0.1:port gives this process now (errno), 0 when it would succeed.
int port_bind_error(int port);

// The message for a port named with --port that could not be bound, from the bind's error:
// privileged (EACCES, EPERM: below unprivileged_start only root may listen), in use, or the
// system's reason.
std::string port_unavailable_text(int port, int bind_error, int unprivileged_start);

// The first port a user without privileges may listen on (the kernel's
// ip_unprivileged_port_start, 1024 when it can't be read).
int unprivileged_port_start();

}  // namespace quorlin::shell
