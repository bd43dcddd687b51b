// The layer record of a drawing document.
#include "backend/document/layer_record.h"

namespace quorlin::backend {

// Fills one layer object member by member, so the order of the assignments is the order documents
// are written in where Json keeps insertion order; printable, locked and order come from the
// caller.
Json layer_record(const std::string& id, const std::string& name, const std::string& group,
                  long long order, bool printable, bool locked) {
  Json layer = Json::object();
  layer["id"] = id;
  layer["name"] = name;
  layer["visible"] = true;
  layer["printable"] = printable;
  layer["locked"] = locked;
  layer["group"] = group;
  layer["order"] = order;
  layer["scale"] = 1;
  layer["scaleDrawing"] = 1;
  layer["scaleReal"] = 1;
  return layer;
}

}  // namespace quorlin::backend
