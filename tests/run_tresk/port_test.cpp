#include "run_tresk/port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorlin::shell {
namespace {

// A listening socket on 127.0.0.1 at a system-assigned port, held for the test's lifetime.
class HeldPort {
 public:
  HeldPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~HeldPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(FindFreePort, TakenPreferredPortGivesAnotherBindablePort) {
  HeldPort taken;
  int port = find_free_port(taken.port());
  EXPECT_NE(port, taken.port());
  EXPECT_GT(port, 0);
  // The chosen port really is free: asking for it again gives it back.
  EXPECT_EQ(find_free_port(port), port);
}

TEST(FindFreePort, FreePreferredPortIsKept) {
  int free_port = 0;
  {
    HeldPort probe;
    free_port = probe.port();
  }
  EXPECT_EQ(find_free_port(free_port), free_port);
}

}  // namespace
}  // namespace quorlin::shell
