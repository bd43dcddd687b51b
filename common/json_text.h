// JSON text form of the service: how every JSON file and reply is written.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace quorlin::common {

using Json = nlohmann::ordered_json;

// File form: members in held order, two-space indent, ": " after keys, non-ASCII written as
// is (only quote, backslash and control characters escaped), integers as digits, doubles in
// shortest round-trip form with a point or exponent, no final line break.
std::string dump_json_file_text(const Json& value);

// The same number and string rules on one line with "," and ":" only (HTTP replies).
std::string dump_json_compact(const Json& value);

// Parses JSON text; invalid UTF-8 and syntax errors throw std::runtime_error with the
// parser's message.  Integers stay integers, other numbers become doubles.
Json parse_json_text(const std::string& text);

// The object stored at path, or a copy of fallback when the file is missing, unreadable,
// not JSON or not an object.  Never throws.
Json read_json_file(const std::filesystem::path& path, const Json& fallback);

// Writes data in file form, creating missing parent folders; the file is replaced whole.
void write_json_file(const std::filesystem::path& path, const Json& data);

}  // namespace quorlin::common
