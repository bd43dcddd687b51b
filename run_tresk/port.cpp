// Port choice: probe the preferred port, else ask the system for any free one.
#include "run_tresk/port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>

namespace quorlin::shell {

namespace {

// Binds a probe socket to 127.0.0.1:port with address reuse on (as the server's own socket
// has it) and gives the bound port, or 0 when binding fails.  The socket is closed again.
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
  ::close(fd);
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

}  // namespace quorlin::shell
