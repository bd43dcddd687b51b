// What the document functions need from the running program: its folders and the window
// shell's save dialog.
#pragma once

#include "backend/document/folders.h"
#include "backend/document/save_dialog.h"

#include <memory>

namespace quorlin::backend {

struct DocumentContext {
  ServicePaths paths;
  // Null when the window shell can't be reached at all.
  std::shared_ptr<DialogHost> dialogs;
};

}  // namespace quorlin::backend
