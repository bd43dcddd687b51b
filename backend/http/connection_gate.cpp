// Connection handling: header gathering on one watching thread, workers for complete
// requests, deadlines for headers and bodies, and the body limit for every framing.
#include "backend/http/connection_gate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorlin::backend {

namespace {

using Clock = std::chrono::steady_clock;

// Longest header block gathered; the HTTP library refuses far shorter header lines anyway.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr std::chrono::seconds kWriteTimeout{5};

// Milliseconds from now to deadline for poll, at least 0 and at most cap.
int poll_wait_ms(Clock::time_point deadline, int cap = 1000) {
  // The cast drops fractions of a millisecond, so 0.7 ms left gives 0, and a deadline already
  // passed is raised to 0; a negative timeout would make poll wait without end.
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, cap));
}

// True means poll reported something on the socket, which may also be an error or hang-up; the
// recv or send that follows finds out which. A zero wait still reports data that has already
// arrived.
bool wait_for(int sock, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{sock, events, 0};
    int n = ::poll(&p, 1, poll_wait_ms(deadline, 1 << 30));
    if (n > 0) return true;
    if (n == 0) return false;
    // After a signal the loop works out the remaining time again from the same deadline, so
    // interruptions do not lengthen the wait.
    if (errno != EINTR) return false;
  }
}

// Just the text in s is lowered, so the pattern has to be lower case already. A string that ends
// before the pattern does is no match.
bool ieq_prefix(const std::string& s, std::size_t at, const char* lower) {
  for (std::size_t i = 0; lower[i] != '\0'; ++i)
    if (at + i >= s.size() || std::tolower(static_cast<unsigned char>(s[at + i])) != lower[i])
      return false;
  return true;
}

// Whether the header block (request line and headers, up to the empty line) asks for a
// chunked body.
bool asks_chunked(const std::string& block, std::size_t end) {
  std::size_t line = block.find("\r\n");
  // At the last header, line is the first CRLF of the closing pair, so line + 2 is end - 2 and the
  // empty line is still looked at; then line + 2 equals end and the loop stops before any body
  // bytes.
  while (line != std::string::npos && line + 2 < end) {
    std::size_t start = line + 2;
    line = block.find("\r\n", start);
    if (!ieq_prefix(block, start, "transfer-encoding:")) continue;
    std::string value = block.substr(start, (line == std::string::npos ? end : line) - start);
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value.find("chunked") != std::string::npos) return true;
  }
  return false;
}

// An address of another family gives an empty text and leaves port as the caller set it.
std::string address_text(const sockaddr_storage& addr, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    port = ntohs(in.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
    ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    port = ntohs(in6.sin6_port);
  }
  return text;
}

// One request's reading and writing over a connection whose header block was gathered
// already.  Reads wait no longer than the current deadline; the body is counted (decoded
// for chunked framing) and a read past the body limit fails.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int sock, std::string gathered, std::size_t header_end,
                   const ConnectionLimits& limits)
      : sock_(sock),
        buffer_(std::move(gathered)),
        header_end_(header_end),
        limits_(limits),
        chunked_(asks_chunked(buffer_, header_end)),
        body_start_(Clock::now()) {}

  bool is_readable() const override {
    // Bytes already in the buffer count as readable without asking the socket, since poll knows
    // nothing of what was gathered earlier.
    return pos_ < buffer_.size() || wait_for(sock_, POLLIN, deadline());
  }
  bool is_writable() const override {
    return wait_for(sock_, POLLOUT, Clock::now() + kWriteTimeout);
  }

  ssize_t read(char* ptr, std::size_t size) override {
    // Both flags stay set for the rest of the request, so once a read has failed or passed the
    // limit, later reads fail at once.
    if (over_limit_ || failed_) return -1;
    if (pos_ >= buffer_.size()) {
      buffer_.clear();
      pos_ = 0;
      // The base moves on before the count is cleared, which keeps stream offsets continuous:
      // after 300 gathered bytes are read, byte 0 of the next piece has offset 300.
      delivered_base_ += consumed_;
      consumed_ = 0;
      if (!wait_for(sock_, POLLIN, deadline())) {
        failed_ = true;
        return -1;
      }
      buffer_.resize(kReadPiece);
      ssize_t n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
      if (n <= 0) {
        buffer_.clear();
        // An orderly close by the client also sets failed_, though it is returned as 0, so serve
        // closes the connection instead of keeping it for another request.
        failed_ = true;
        return n < 0 ? -1 : 0;
      }
      buffer_.resize(static_cast<std::size_t>(n));
    }
    std::size_t n = std::min(size, buffer_.size() - pos_);
    // Counting comes before copying, so a piece that takes the body past the limit is refused
    // whole and none of it reaches the caller.
    if (!count_body(pos_, n)) {
      over_limit_ = true;
      return -1;
    }
    std::memcpy(ptr, buffer_.data() + pos_, n);
    pos_ += n;
    consumed_ = pos_;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    std::size_t sent = 0;
    while (sent < size) {
      // The five seconds start again for each send, so they limit how long the client may take no
      // data, not how long the whole reply may last.
      if (!wait_for(sock_, POLLOUT, Clock::now() + kWriteTimeout)) return -1;
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
      // could end the process.
      ssize_t n = ::send(sock_, ptr + sent, size - sent, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return -1;
      }
      sent += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      ip = address_text(addr, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      ip = address_text(addr, port);
  }
  socket_t socket() const override { return sock_; }

  bool over_limit() const { return over_limit_; }
  bool failed() const { return failed_; }
  // Bytes received but not read by this request (the start of a pipelined next one).
  std::string leftover() const { return buffer_.substr(pos_); }

 private:
  // Bytes delivered before this buffer's start, in the whole stream (header block included).
  std::size_t stream_offset(std::size_t buffer_pos) const { return delivered_base_ + buffer_pos; }

  // Counts the n bytes at buffer_pos that are body; false once the body passes the limit.
  bool count_body(std::size_t buffer_pos, std::size_t n) {
    std::size_t start = stream_offset(buffer_pos);
    std::size_t end = start + n;
    if (end <= header_end_) return true;
    // A read may straddle the end of the headers: with header_end_ at 200, a read of offsets 190
    // to 210 counts 10 body bytes.
    std::size_t from = std::max(start, header_end_);
    // This counts body bytes as sent, chunk framing included, and also feeds deadline(); the limit
    // for chunked bodies is checked against decoded_ instead.
    body_read_ += end - from;
    if (!chunked_) return body_read_ <= limits_.max_body_bytes;
    for (std::size_t i = from; i < end; ++i) {
      if (!chunk_byte(buffer_[buffer_pos + (i - start)])) return false;
    }
    return true;
  }

  // Follows chunked framing one byte at a time, adding each chunk's announced size to the
  // body as soon as its size line ends.
  bool chunk_byte(char c) {
    switch (chunk_state_) {
      case ChunkState::kSize:
        if (!size_ended_ && std::isxdigit(static_cast<unsigned char>(c))) {
          // Fifteen hex digits keep the size below 2^60, so the multiplication cannot overflow a
          // 64-bit size. Leading zeros count as digits too.
          if (++size_digits_ > 15) return false;
          // For the size line "1a", the first digit gives 1 and the second 1 * 16 + 10 = 26.
          chunk_size_ = chunk_size_ * 16 +
                        static_cast<std::size_t>(std::isdigit(static_cast<unsigned char>(c))
                                                     ? c - '0'
                                                     : std::tolower(c) - 'a' + 10);
        } else if (c == '\n') {
          // The whole chunk is charged before its data arrives, so an announced size that passes
          // the limit is refused without reading the chunk.
          decoded_ += chunk_size_;
          if (decoded_ > limits_.max_body_bytes) return false;
          // A chunk of size zero ends the body; whatever is read after it, such as trailers, is
          // not counted towards the decoded size.
          chunk_state_ = chunk_size_ == 0 ? ChunkState::kDone : ChunkState::kData;
          chunk_left_ = chunk_size_;
          chunk_size_ = 0;
          size_digits_ = 0;
          size_ended_ = false;
          if (chunk_state_ == ChunkState::kData && chunk_left_ == 0)
            chunk_state_ = ChunkState::kDataEnd;
        } else {
          size_ended_ = true;  // extensions and the line's CR follow the size
        }
        return true;
      case ChunkState::kData:
        if (--chunk_left_ == 0) chunk_state_ = ChunkState::kDataEnd;
        return true;
      case ChunkState::kDataEnd:
        // The line end after the chunk's data is skipped up to its LF, and the next byte starts a
        // new size line.
        if (c == '\n') chunk_state_ = ChunkState::kSize;
        return true;
      case ChunkState::kDone:
        return true;
    }
    return true;
  }

  // Headers are complete: the body may start slowly, then must keep the minimum rate.
  Clock::time_point deadline() const {
    // Each body byte read earns more time. At 64 KiB a second, 640 KiB read allows 10 seconds, so
    // with a grace of 5 seconds the deadline is 15 seconds after body_start_. The rate is a
    // divisor and must be above zero.
    auto allowed = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        static_cast<double>(body_read_) / static_cast<double>(limits_.min_body_rate)));
    return body_start_ + limits_.body_grace + allowed;
  }

  enum class ChunkState { kSize, kData, kDataEnd, kDone };

  int sock_;
  // Must stay declared before chunked_: members are initialised in declaration order, and chunked_
  // is worked out by searching this buffer.
  std::string buffer_;
  std::size_t pos_ = 0;
  std::size_t consumed_ = 0;
  std::size_t delivered_base_ = 0;
  std::size_t header_end_;
  const ConnectionLimits& limits_;
  bool chunked_;
  Clock::time_point body_start_;
  std::size_t body_read_ = 0;
  bool over_limit_ = false;
  bool failed_ = false;
  ChunkState chunk_state_ = ChunkState::kSize;
  std::size_t chunk_size_ = 0;
  std::size_t size_digits_ = 0;
  bool size_ended_ = false;
  std::size_t chunk_left_ = 0;
  std::size_t decoded_ = 0;
};

// The stream being served on this thread, set by serve just around the handler call and null
// otherwise. It lets code called from a handler ask about the limit without being passed the
// stream.
thread_local const ConnectionStream* t_current = nullptr;

}  // namespace

// The watching thread, the workers and the connections between them.
class ConnectionGate {
 public:
  using Serve =
      std::function<bool(httplib::Stream&, bool close_connection, bool& connection_closed)>;

  ConnectionGate(const ConnectionLimits& limits, Serve serve)
      : limits_(limits), serve_(std::move(serve)) {
    // The descriptor has to exist before the watcher starts, as the watcher polls it from its
    // first round. Non-blocking mode keeps reads and writes on it from stalling a thread.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    watcher_ = std::thread([this] { watch(); });
    for (std::size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { work(); });
  }

  // Stops the threads before closing what is left. Workers finish the request in hand and drain
  // ready_ before they return, so destruction can wait for running handlers.
  ~ConnectionGate() {
    {
      // Setting the flag under the mutex means a worker cannot test its wait condition, miss the
      // change and then sleep through the notification.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    signal_watcher();
    ready_cv_.notify_all();
    watcher_.join();
    for (auto& w : workers_) w.join();
    for (auto& c : incoming_) close_connection(c.sock);
    // A watcher pass under way when stopping_ was set can still queue a connection after the
    // workers have returned; such connections end here.
    for (auto& c : ready_) close_connection(c.sock);
    ::close(wake_);
  }

  void admit(int sock) {
    // The count is raised first and the old value compared: with a limit of 128, an old value of
    // 127 is admitted and 128 refused. The refused one goes through close_connection too, which
    // takes its count back.
    if (open_.fetch_add(1) >= limits_.max_connections) {
      close_connection(sock);
      return;
    }
    add(Connection{sock, {}, Clock::now(), {}, 0});
  }

 private:
  struct Connection {
    int sock;
    std::string gathered;
    Clock::time_point waiting_since;
    Clock::time_point first_byte;  // zero until the first byte of the request
    std::size_t served;
  };

  void close_connection(int sock) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    open_.fetch_sub(1);
  }

  // After a reply to a request cut off at the body limit: the rest of the body is read and
  // dropped for a moment, so closing does not reset the connection before the client has
  // read the reply.
  void close_after_refusal(int sock) {
    ::shutdown(sock, SHUT_WR);
    auto until = Clock::now() + std::chrono::seconds(1);
    char sink[16 * 1024];
    std::size_t dropped = 0;
    // Two bounds keep a worker from being held by an endless body: one second in total, and 64 MiB
    // dropped, whichever comes first.
    while (dropped < (64u << 20) && wait_for(sock, POLLIN, until)) {
      ssize_t n = ::recv(sock, sink, sizeof sink, 0);
      if (n <= 0) break;
      dropped += static_cast<std::size_t>(n);
    }
    close_connection(sock);
  }

  void signal_watcher() {
    std::uint64_t one = 1;
    // The result can be ignored: a non-blocking eventfd refuses a write when its counter is full,
    // and then it is readable anyway.
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  }

  void add(Connection c) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        close_connection(c.sock);
        return;
      }
      // Bytes left over from the previous request may already hold the next one's full headers.
      // Such a connection goes straight to the workers, as no further bytes might arrive to wake
      // the watcher for it.
      if (c.gathered.find("\r\n\r\n") != std::string::npos) {
        ready_.push_back(std::move(c));
        ready_cv_.notify_one();
        return;
      }
      incoming_.push_back(std::move(c));
    }
    // The connection is queued before the signal, so the watcher finds it when it wakes. Without
    // the signal it could go unwatched until the current poll times out, up to a second later.
    signal_watcher();
  }

  // The first byte seen by the watcher restarts the clock once; later bytes do not. With a timeout
  // of 5 seconds, a connection opened at 0 whose first byte comes at 4 has until 9.
  Clock::time_point header_deadline(const Connection& c) const {
    return (c.first_byte == Clock::time_point{} ? c.waiting_since : c.first_byte) +
           limits_.header_timeout;
  }

  void watch() {
    // Belongs to the watching thread alone, so polling and receiving need no lock; new connections
    // come in through incoming_ at the top of each round.
    std::vector<Connection> watched;
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        for (auto& c : incoming_) watched.push_back(std::move(c));
        incoming_.clear();
      }
      Clock::time_point next = Clock::now() + std::chrono::seconds(1);
      // The wake descriptor takes slot 0, so watched[i] is matched by fds[i + 1] below. Both lists
      // must keep the same order until the pass ends.
      fds.assign(1, pollfd{wake_, POLLIN, 0});
      for (const auto& c : watched) {
        fds.push_back(pollfd{c.sock, POLLIN, 0});
        next = std::min(next, header_deadline(c));
      }
      int n = ::poll(fds.data(), fds.size(), poll_wait_ms(next));
      if (n < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) {
        std::uint64_t count;
        // Reading resets the counter; left unread, it would make each following poll return at
        // once.
        [[maybe_unused]] ssize_t r = ::read(wake_, &count, sizeof count);
      }
      auto now = Clock::now();
      std::vector<Connection> still;
      still.reserve(watched.size());
      for (std::size_t i = 0; i < watched.size(); ++i) {
        Connection& c = watched[i];
        if (fds[i + 1].revents != 0) {
          char piece[4096];
          ssize_t got = ::recv(c.sock, piece, sizeof piece, MSG_DONTWAIT);
          // Zero means the client closed its side. EAGAIN and EINTR just mean nothing was read
          // this time, so the connection stays and its deadline is still checked.
          if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR))) {
            close_connection(c.sock);
            continue;
          }
          if (got > 0) {
            if (c.first_byte == Clock::time_point{}) c.first_byte = now;
            c.gathered.append(piece, static_cast<std::size_t>(got));
          }
          // The whole text is searched, not just the new piece, because the empty line may be
          // split between two reads. This comes before the size check, so body bytes that arrive
          // along with complete headers do not get the connection closed.
          if (c.gathered.find("\r\n\r\n") != std::string::npos) {
            std::lock_guard lock(mutex_);
            ready_.push_back(std::move(c));
            ready_cv_.notify_one();
            continue;
          }
          if (c.gathered.size() > kMaxHeaderBytes) {
            close_connection(c.sock);
            continue;
          }
        }
        if (now >= header_deadline(c)) {
          close_connection(c.sock);
          continue;
        }
        still.push_back(std::move(c));
      }
      watched.swap(still);
    }
    // These connections are in neither shared list, so the destructor could not find them.
    for (auto& c : watched) close_connection(c.sock);
  }

  void work() {
    for (;;) {
      Connection c;
      {
        std::unique_lock lock(mutex_);
        ready_cv_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
        // An empty queue here means the gate is stopping; while requests remain queued, workers
        // carry on even after the stop.
        if (ready_.empty()) return;
        c = std::move(ready_.front());
        ready_.pop_front();
      }
      serve(std::move(c));
    }
  }

  void serve(Connection c) {
    // Both places that fill ready_ have found the empty line first, so the search succeeds. For
    // "GET / HTTP/1.1" with no headers it is found at 14, and the body starts at 18.
    std::size_t header_end = c.gathered.find("\r\n\r\n") + 4;
    ConnectionStream stream(c.sock, std::move(c.gathered), header_end, limits_);
    // With a limit of 100, a connection that has served 99 requests gets its last one now.
    bool last = c.served + 1 >= limits_.max_requests_per_connection;
    {
      std::lock_guard lock(mutex_);
      last = last || stopping_;
    }
    bool closed = false;
    t_current = &stream;
    bool written = serve_(stream, last, closed);
    t_current = nullptr;
    // Checked before the ordinary close, because this case needs the slower closing that lets the
    // client read the refusal.
    if (stream.over_limit()) {
      close_after_refusal(c.sock);
      return;
    }
    if (!written || closed || last || stream.failed()) {
      close_connection(c.sock);
      return;
    }
    // The connection returns with its unread bytes, a fresh waiting time and one more request
    // counted; it keeps its place in open_ throughout.
    add(Connection{c.sock, stream.leftover(), Clock::now(), {}, c.served + 1});
  }

  const ConnectionLimits& limits_;
  Serve serve_;
  int wake_ = -1;
  // Atomic because the accepting thread raises it while the watcher and the workers lower it,
  // partly without holding mutex_.
  std::atomic<std::size_t> open_{0};
  // Guards stopping_, incoming_ and ready_. close_connection does not take it, which is why add
  // may call that while holding it.
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool stopping_ = false;
  std::vector<Connection> incoming_;
  std::deque<Connection> ready_;
  std::thread watcher_;
  std::vector<std::thread> workers_;
};

namespace {

// The accepting loop hands each connection on at once; the gate decides what becomes of it.
class HandOnQueue : public httplib::TaskQueue {
 public:
  explicit HandOnQueue(std::function<void()> on_shutdown) : on_shutdown_(std::move(on_shutdown)) {}
  // Runs the task on the accepting thread itself. That is quick, since admitting a connection just
  // queues it for the watcher.
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { on_shutdown_(); }

 private:
  std::function<void()> on_shutdown_;
};

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
  // The library calls this when it starts listening, so the gate and its threads exist from then
  // until the queue's shutdown resets gate_. The library owns the returned queue.
  new_task_queue = [this] {
    gate_ = std::make_shared<ConnectionGate>(
        limits_, [this](httplib::Stream& strm, bool close_connection, bool& connection_closed) {
          return process_request(strm, close_connection, connection_closed, nullptr);
        });
    return new HandOnQueue([this] { gate_.reset(); });
  };
}

// The gate's threads use limits_ and call process_request on this object, so they must be joined
// before its members and base class are destroyed.
GuardedServer::~GuardedServer() { gate_.reset(); }

// Gives a meaningful answer just on the worker thread running the handler; on other threads
// t_current is null and the result is false.
bool GuardedServer::body_limit_passed() { return t_current != nullptr && t_current->over_limit(); }

// Takes over the socket: the gate closes it later, on whichever thread ends the connection, or it
// is closed here when no gate exists.
bool GuardedServer::process_and_close_socket(socket_t sock) {
  if (gate_) {
    gate_->admit(sock);
  } else {
    ::close(sock);
  }
  return true;
}

}  // namespace quorlin::backend
