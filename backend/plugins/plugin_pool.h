// The threads plug-ins run on: a small pool of their own, so that plug-ins that block (a long
// sleep, a loop that catches every exception) can never take the service's request threads.
#pragma once

#include <chrono>
#include <functional>

namespace quorlin::backend {

// Plug-in work running at the same time; more calls wait for a free thread.
inline constexpr int kPluginThreads = 3;
// Plug-in calls a request may wait on at once (running and waiting together); a call beyond
// them is refused at once, so most request threads always stay free for other routes.
inline constexpr int kPluginCallsWaiting = 4;

// Says the job's own clock starts now (it holds what it waited for, the interpreter lock);
// false when the caller has given up waiting, and the job must then return at once.
using PluginJobBegin = std::function<bool()>;
using PluginJob = std::function<void(const PluginJobBegin& begin)>;

// Runs job on a plug-in thread and waits for it.  The caller waits at most start_limit for
// the job to call begin (a free thread, then the interpreter), then at most run_limit from
// that call for its end.  Exceptions of the job reach the caller.
// Throws PluginPoolBusy when kPluginCallsWaiting calls are waiting already or the job did not
// begin within start_limit, and PluginPoolOverdue when it did not end in time (its thread is
// then given up and replaced, and whatever it gives later is dropped).  job may outlive the
// call: it must own everything it uses.
void run_on_plugin_thread(const PluginJob& job, std::chrono::milliseconds start_limit,
                          std::chrono::milliseconds run_limit);

struct PluginPoolBusy {};
struct PluginPoolOverdue {};

}  // namespace quorlin::backend
