// What every route needs: the folders and the window shell's dialog host.
#pragma once

#include "backend/folders.h"
#include "backend/save_dialog.h"

#include <cstddef>
#include <memory>

namespace quorlin::backend {

struct ServiceContext {
  ServicePaths paths;
  // Null when the window shell can't be reached at all.
  std::shared_ptr<DialogHost> dialogs;
  // Largest request body accepted (uploads of big scans included); larger ones get 413.
  std::size_t max_request_bytes = 512u * 1024u * 1024u;
  // A file named on the command line, absolute, offered to the editor at start; empty for none.
  std::filesystem::path startup_file;
};

}  // namespace quorlin::backend
