// The traces in flight, by the run id the editor gives each of them, so that a run the editor
// no longer wants (a newer run replaced it) can be stopped between its stages and does not
// hold up the next one.  A cancel may come before its run has started (the run still waits
// for the upload or for the trace before it): the run then stops as soon as it starts.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quorlin::backend {

class TraceRuns {
 public:
  // How many cancels of runs not (yet) in flight are kept; older ones are forgotten.
  static constexpr std::size_t kEarlyCancelsKept = 64;

  // The flag of a run that starts now; set already when the run was cancelled before.
  // Ids are the editor's: an empty id gives a flag nobody can set.
  std::shared_ptr<std::atomic<bool>> start(const std::string& run_id);
  // The run is over; its id is forgotten.
  void finish(const std::string& run_id);
  // Stops the run with this id, now if it is in flight or as soon as it starts.  True when
  // it was in flight.
  bool cancel(const std::string& run_id);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> running_;
  std::deque<std::string> cancelled_early_;
};

// A run's place in TraceRuns for one request: started on construction, finished on return
// or on any failure.
class TraceRunScope {
 public:
  TraceRunScope(TraceRuns& runs, std::string run_id)
      : runs_(runs), run_id_(std::move(run_id)), flag_(runs_.start(run_id_)) {}
  ~TraceRunScope() { runs_.finish(run_id_); }
  TraceRunScope(const TraceRunScope&) = delete;
  TraceRunScope& operator=(const TraceRunScope&) = delete;
  const std::atomic<bool>& flag() const { return *flag_; }

 private:
  TraceRuns& runs_;
  std::string run_id_;
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace quorlin::backend
