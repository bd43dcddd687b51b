// The plug-in threads: a queue of jobs served by kPluginThreads threads.  A caller that gives
// up on a job (its plug-in never returned) leaves the thread to it and starts a replacement,
// so a stuck plug-in costs one thread and never the pool; the stuck thread ends once its job
// does.  Replacements are capped so that endless plug-ins can't multiply threads without bound.
#include "backend/plugins/plugin_pool.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace quorlin::backend {

namespace {

// Threads given up on that may still be running before no more replacements are started.
constexpr int kMaxAbandonedThreads = 16;

struct Job {
  PluginJob work;
  bool begun = false;      // the job called begin while the caller still waited
  bool cancelled = false;  // the caller gave up before the job began
  bool done = false;
  bool abandoned = false;
  std::exception_ptr error;
};

class PluginPool {
 public:
  void run(const PluginJob& work, std::chrono::milliseconds start_limit,
           std::chrono::milliseconds run_limit) {
    auto job = std::make_shared<Job>();
    job->work = work;
    std::unique_lock<std::mutex> lock(mutex_);
    if (waiting_calls_ >= kPluginCallsWaiting) throw PluginPoolBusy{};
    ++waiting_calls_;
    struct Leave {
      int& count;
      ~Leave() { --count; }
    } leave{waiting_calls_};
    while (threads_ < kPluginThreads) start_thread();
    queue_.push_back(job);
    work_ready_.notify_one();

    if (!changed_.wait_for(lock, start_limit, [&] { return job->begun || job->done; })) {
      std::erase(queue_, job);
      job->cancelled = true;
      throw PluginPoolBusy{};
    }
    if (!changed_.wait_for(lock, run_limit, [&] { return job->done; })) {
      // The thread stays with the job; another takes its place in the pool.
      if (abandoned_running_ < kMaxAbandonedThreads) {
        job->abandoned = true;
        ++abandoned_running_;
        --threads_;
        start_thread();
      }
      throw PluginPoolOverdue{};
    }
    if (job->error) std::rethrow_exception(job->error);
  }

 private:
  // Call with mutex_ held.
  void start_thread() {
    ++threads_;
    std::thread([this] { serve(); }).detach();
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [this] { return !queue_.empty(); });
      auto job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      const PluginJobBegin begin = [this, job] {
        std::lock_guard<std::mutex> guard(mutex_);
        if (job->cancelled) return false;
        job->begun = true;
        changed_.notify_all();
        return true;
      };
      try {
        job->work(begin);
      } catch (...) {
        job->error = std::current_exception();
      }
      lock.lock();
      job->done = true;
      changed_.notify_all();
      if (job->abandoned) {
        // Replaced while it ran: this thread is no longer one of the pool's.
        --abandoned_running_;
        return;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Job>> queue_;
  int threads_ = 0;
  int waiting_calls_ = 0;
  int abandoned_running_ = 0;
};

PluginPool& pool() {
  // Lives as long as the process: its threads may outlive every caller.
  static PluginPool* instance = new PluginPool();
  return *instance;
}

}  // namespace

void run_on_plugin_thread(const PluginJob& job, std::chrono::milliseconds start_limit,
                          std::chrono::milliseconds run_limit) {
  pool().run(job, start_limit, run_limit);
}

}  // namespace quorlin::backend
