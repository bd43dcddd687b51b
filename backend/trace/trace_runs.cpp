// The traces in flight by run id, and cancels that come before their run.
#include "backend/trace/trace_runs.h"

#include <algorithm>

namespace quorlin::backend {

// Keeps one shared stop flag per run id under a single mutex: start hands the flag out, cancel
// sets it through the map, and finish drops the map's entry while the caller's copy stays valid. A
// cancel that finds no such run waits in a bounded queue until start takes it out.
std::shared_ptr<std::atomic<bool>> TraceRuns::start(const std::string& run_id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  if (run_id.empty()) return flag;
  std::lock_guard<std::mutex> lock(mutex_);
  auto early = std::find(cancelled_early_.begin(), cancelled_early_.end(), run_id);
  if (early != cancelled_early_.end()) {
    cancelled_early_.erase(early);
    flag->store(true);
  }
  running_[run_id] = flag;
  return flag;
}

void TraceRuns::finish(const std::string& run_id) {
  if (run_id.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  running_.erase(run_id);
}

bool TraceRuns::cancel(const std::string& run_id) {
  if (run_id.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = running_.find(run_id);
  if (it != running_.end()) {
    it->second->store(true);
    return true;
  }
  if (std::find(cancelled_early_.begin(), cancelled_early_.end(), run_id) ==
      cancelled_early_.end()) {
    cancelled_early_.push_back(run_id);
    // With 64 ids waiting, a 65th pushes out the oldest, whose run would then start unflagged.
    if (cancelled_early_.size() > kEarlyCancelsKept) cancelled_early_.pop_front();
  }
  return false;
}

}  // namespace quorlin::backend
