// What every route needs: the folders and the window shell's dialog host.
#pragma once

#include "backend/folders.h"
#include "backend/save_dialog.h"

#include <memory>

namespace quorlin::backend {

struct ServiceContext {
  ServicePaths paths;
  // Null when the window shell can't be reached at all.
  std::shared_ptr<DialogHost> dialogs;
};

}  // namespace quorlin::backend
