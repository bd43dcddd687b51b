// The layer record of a drawing document, as every producer of layers (new and imported
// documents, DXF layers, trace results) writes it: the same members in the same order.
#pragma once

#include "common/json_text.h"

#include <string>

namespace quorlin::backend {

using common::Json;

// A visible layer at scale 1:1: id, name, visible, printable, locked, group, order, scale,
// scaleDrawing and scaleReal.
Json layer_record(const std::string& id, const std::string& name, const std::string& group,
                  long long order, bool printable = true, bool locked = false);

}  // namespace quorlin::backend
