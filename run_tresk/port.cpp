// Port choice: probe the preferred port, else ask the system for any free one.
#include "run_tresk/port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace quorlin::shell {

namespace {

// Binds a probe socket to 127.0.0.1:port with address reuse on (as the server's own socket
// has it) and gives the bound port, or 0 when binding fails (errno then says why).  The socket
// is closed again.
int probe(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int bound = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      bound = ntohs(addr.sin_port);
  }
  const int error = errno;
  ::close(fd);
  errno = error;
  return bound;
}

}  // namespace

int find_free_port(int preferred) {
  for (int candidate : {preferred, 0}) {
    int port = probe(candidate);
    if (port > 0) return port;
  }
  throw std::runtime_error("No free port available");
}

int port_bind_error(int port) {
  errno = 0;
  if (probe(port) > 0) return 0;
  return errno != 0 ? errno : EADDRINUSE;
}

std::string port_unavailable_text(int port, int bind_error, int unprivileged_start) {
  const std::string where = "Port " + std::to_string(port) + " on " + HOST;
  if (bind_error == EACCES || bind_error == EPERM)
    return where + " is privileged: only root may serve on ports below " +
           std::to_string(unprivileged_start) + "; choose another with --port (" +
           std::to_string(unprivileged_start) + " or above)";
  if (bind_error == 0 || bind_error == EADDRINUSE)
    return where + " is already in use; choose another with --port";
  return where + " can't be used (" + std::strerror(bind_error) + "); choose another with --port";
}

int unprivileged_port_start() {
  std::ifstream file("/proc/sys/net/ipv4/ip_unprivileged_port_start");
  int start = 1024;
  if (!(file >> start) || start < 0 || start > 65536) return 1024;
  return start;
}

}  // namespace quorlin::shell
