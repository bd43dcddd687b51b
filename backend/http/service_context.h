// What every route needs: the document context (folders, the window shell's dialog host) and
// the service's own limits.
#pragma once

#include "backend/document/document_context.h"
#include "backend/trace/trace_runs.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace quorlin::backend {

struct ServiceContext : DocumentContext {
  // Largest request body accepted (uploads of big scans included); larger ones get 413.
  std::size_t max_request_bytes = 512u * 1024u * 1024u;
  // A request's headers must arrive within this time; connections past max_connections are
  // closed at once.
  std::chrono::milliseconds header_timeout{5000};
  std::size_t max_connections = 128;
  // A file named on the command line, absolute, offered to the editor at start; empty for none.
  std::filesystem::path startup_file;
  // The long runs in flight (traces, nests) by run id, shared so that one cancel route stops any.
  std::shared_ptr<TraceRuns> runs = std::make_shared<TraceRuns>();
  // This launch's secret: every "/api/" request must carry it (X-Quorlin-Token); when empty,
  // no "/api/" request is served.
  std::string access_token;
};

}  // namespace quorlin::backend
