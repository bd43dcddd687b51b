// The drawing document: building new documents and completing opened ones.
#pragma once

#include "common/json_text.h"

#include <string>

namespace quorlin::backend {

using common::Json;

// A new document for an import of the file called name (key order as stored in files).
Json make_import_doc(const std::string& name);

// Adds missing top-level keys with their defaults, the default layers when "layers" is not a
// non-empty list, and an empty list when "entities" is not a list.  Nothing else is touched.
void normalize_imported_doc(Json& document);

// The twelve default import layers, new on every call.
Json default_import_layers();

// prefix + "_" + number with at least five digits ("svg_00007").
std::string import_entity_id(const std::string& prefix, long long number);

}  // namespace quorlin::backend
