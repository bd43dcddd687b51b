// `tresk batch`: traces a folder of images with one settings file and writes per-image
// results, summaries and a comparison page.
#pragma once

#include "tools/commands.h"

namespace quorlin::tools {

int run_batch_command(const Arguments& args);

}  // namespace quorlin::tools
