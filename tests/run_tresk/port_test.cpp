/*
 * Checks the choice of a port, the reason a port can't be bound and the message made from that
 * reason. HeldPort occupies a real loopback port, so "taken" means alive and "free" means its
 * scope has ended. The message test needs no sockets, as it passes the error numbers in directly.
 */
#include "run_tresk/port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quorlin::shell {
namespace {

// A listening socket on 127.0.0.1 at a system-assigned port, held for the test's lifetime.
class HeldPort {
 public:
  // Binding with port 0 makes the system pick the port, so the number is known only after
  // getsockname. Listening makes the port a served one, not merely a bound one.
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
  // Closing frees the port at once, as no connection was ever accepted on it.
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
    // The inner scope ends before the port is asked for, so the number is one the system just had
    // free.
    HeldPort probe;
    free_port = probe.port();
  }
  EXPECT_EQ(find_free_port(free_port), free_port);
}

TEST(PortBindError, AHeldPortIsInUseAndAFreeOneBinds) {
  HeldPort taken;
  // The result is the errno value itself, with 0 for a successful bind.
  EXPECT_EQ(port_bind_error(taken.port()), EADDRINUSE);
  int free_port = 0;
  {
    HeldPort probe;
    free_port = probe.port();
  }
  EXPECT_EQ(port_bind_error(free_port), 0);
}

TEST(PortUnavailableText, SaysWhyThePortCantBeHad) {
  struct Case {
    int port;
    int error;
    // First port open to ordinary users. The message takes its limit from here: port 80 with a
    // start of 100 reads "below 100", not 1024.
    int unprivileged_start;
    std::string text;
  };
  // EACCES and EPERM lead to the same privileged text, error 0 reads as in use, and other errors
  // are quoted in the system's words.
  const Case cases[] = {
      {1, EACCES, 1024,
       "Port 1 on 127.0.0.1 is privileged: only root may serve on ports below 1024; choose "
       "another with --port (1024 or above)"},
      {80, EPERM, 100,
       "Port 80 on 127.0.0.1 is privileged: only root may serve on ports below 100; choose "
       "another with --port (100 or above)"},
      {8080, EADDRINUSE, 1024,
       "Port 8080 on 127.0.0.1 is already in use; choose another with --port"},
      // Taken between the service's bind and the probe that asks why, then freed again.
      {8080, 0, 1024, "Port 8080 on 127.0.0.1 is already in use; choose another with --port"},
      {8080, EADDRNOTAVAIL, 1024,
       "Port 8080 on 127.0.0.1 can't be used (Cannot assign requested address); choose another "
       "with --port"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(port_unavailable_text(c.port, c.error, c.unprivileged_start), c.text) << c.error;
}

TEST(UnprivilegedPortStart, IsAPortNumber) {
  const int start = unprivileged_port_start();
  EXPECT_GE(start, 0);
  // One past the highest port, 65535, is allowed because the value is a start: at 65536 every port
  // would lie below it.
  EXPECT_LE(start, 65536);
}

}  // namespace
}  // namespace quorlin::shell
