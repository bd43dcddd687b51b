// Which connections the service serves and how long they may take: a request's headers are
// gathered by one watching thread, so silent or slow clients hold no worker; a request goes to
// a worker only once its headers are complete, its body must keep a minimum rate and stay
// within the body limit (chunked bodies included), and connections past a small number are
// closed at once instead of waiting in a queue.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>

namespace quorlin::backend {

struct ConnectionLimits {
  // Connections open at once; one more is closed as soon as it is accepted.
  std::size_t max_connections = 128;
  // Requests served at once (the workers).
  std::size_t workers = 8;
  // A request's headers must be complete this long after their first byte, and the first
  // byte must come this long after the connection opens or the previous reply was sent.
  std::chrono::milliseconds header_timeout{5000};
  // A body may start slowly for body_grace, then must average min_body_rate bytes a second.
  std::chrono::milliseconds body_grace{5000};
  std::size_t min_body_rate = 64 * 1024;
  // Largest body, counted as sent for Content-Length and as decoded for chunked bodies.
  std::size_t max_body_bytes = 512u * 1024u * 1024u;
  // Requests on one connection before it is closed.
  std::size_t max_requests_per_connection = 100;
};

class ConnectionGate;

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits);
  ~GuardedServer() override;

  // Whether the request being served on the calling thread was cut off at the body limit
  // (its reply is then 413).
  static bool body_limit_passed();

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
  std::shared_ptr<ConnectionGate> gate_;
};

}  // namespace quorlin::backend
