// Turns any name sent by the editor into a file stem safe inside the service's own folders.
#pragma once

#include <string>

namespace quorlin::backend {

// ASCII letters, digits, "_", "." and "-" only, no path, last extension removed, "." and "_"
// stripped from both ends; fallback when nothing is left.
std::string safe_stem(const std::string& name, const std::string& fallback = "untitled");

}  // namespace quorlin::backend
