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

// Runs job on a plug-in thread and waits for it.  The job's own time limit counts from its
// start there; the caller waits for the start at most start_limit and then for the end at most
// run_limit more.  Exceptions of the job reach the caller.
// Throws PluginPoolBusy when kPluginCallsWaiting calls are waiting already or the job did not
// start within start_limit, and PluginPoolOverdue when it did not end in time (its thread is
// then given up and replaced, and whatever it gives later is dropped).  job may outlive the
// call: it must own everything it uses.
void run_on_plugin_thread(const std::function<void()>& job, std::chrono::milliseconds start_limit,
                          std::chrono::milliseconds run_limit);

struct PluginPoolBusy {};
struct PluginPoolOverdue {};

}  // namespace quorlin::backend
