// Turns any name sent by the editor into a file stem safe inside the service's own folders.
#pragma once

#include <cstddef>
#include <string>

namespace quorlin::backend {

// Longest stem safe_stem returns, in UTF-8 bytes: with any extension it stays far inside the
// 255 bytes every file system allows a name.
inline constexpr std::size_t kMaxStemBytes = 200;

// Position of a file name's last extension dot, the way a path library sees it: a dot that is
// neither the name's first nor its last character; npos when there is none.
std::string::size_type extension_dot(const std::string& name);

// The name's last extension with its dot ("plan.SVG" -> ".SVG"), or "" when there is none.
std::string file_suffix(const std::string& name);

// The user's words as a stem: no path, last extension removed, NFC; Unicode letters, digits and
// marks kept with ASCII "_", "." and "-", every run of anything else (separators, controls,
// spaces, punctuation, direction overrides, ill-formed bytes) one "_"; "." and "_" stripped from
// both ends; at most kMaxStemBytes, cut before a character and its marks.  A reserved device name
// ("CON", "nul.txt", "COM1"), or nothing left, gives fallback.
std::string safe_stem(const std::string& name, const std::string& fallback = "untitled");

}  // namespace quorlin::backend
