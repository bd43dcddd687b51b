// Stopping a trace that is no longer wanted: the caller hands the pipeline a check, and the
// pipeline asks it between its stages and stops with TraceCancelled when it says so.
#pragma once

#include <atomic>
#include <functional>
#include <stdexcept>

namespace quorlin::image_trace {

// Asked between the stages of a trace; true stops the trace.  Called on the tracing thread,
// so another thread usually answers through an atomic flag (see cancel_check_of).
using CancelCheck = std::function<bool()>;

// The outcome of a trace whose check said stop: nothing was produced.
class TraceCancelled : public std::runtime_error {
 public:
  TraceCancelled() : std::runtime_error("trace cancelled") {}
};

// Throws TraceCancelled when there is a check and it says stop.
inline void stop_if_cancelled(const CancelCheck& cancelled) {
  if (cancelled && cancelled()) throw TraceCancelled();
}

// A check that reads flag, which another thread sets to stop the trace; flag must outlive it.
inline CancelCheck cancel_check_of(const std::atomic<bool>& flag) {
  return [&flag] { return flag.load(std::memory_order_relaxed); };
}

}  // namespace quorlin::image_trace
