// Turns any name sent by the editor into a file stem safe inside the service's own folders.
#pragma once

#include <string>

namespace quorlin::backend {

// Position of a file name's last extension dot, the way a path library sees it: a dot that is
// neither the name's first nor its last character; npos when there is none.
std::string::size_type extension_dot(const std::string& name);

// The name's last extension with its dot ("plan.SVG" -> ".SVG"), or "" when there is none.
std::string file_suffix(const std::string& name);

// ASCII letters, digits, "_", "." and "-" only, no path, last extension removed, "." and "_"
// stripped from both ends; fallback when nothing is left.
std::string safe_stem(const std::string& name, const std::string& fallback = "untitled");

}  // namespace quorlin::backend
