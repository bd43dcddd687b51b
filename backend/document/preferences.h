// The editor's preferences (language, recent files, trace presets, export choices), kept by
// the service in the data folder's settings so that every window, on whichever port, sees the
// same ones.
#pragma once

#include "backend/document/folders.h"
#include "common/json_text.h"

namespace quorlin::backend {

using common::Json;

// The stored preferences as an object; {} when none are stored or the file can't be read.
Json read_preferences(const ServicePaths& paths);

// Applies changes (an object naming some preferences; a null value removes one) to the
// stored preferences, writes them whole and gives the result.  Each preference has its kind:
//   "language"       "ja" or "en"
//   "recent_files"   array of up to 50 strings
//   "trace_presets"  array of up to 200 objects
//   "export"         object
// Any other name, or a value of another kind, is an invalid_field DomainError naming it and
// nothing is written.  Changes from several windows at once are applied one after another.
Json update_preferences(const ServicePaths& paths, const Json& changes);

}  // namespace quorlin::backend
