// JSON text form of the service: how every JSON file and reply is written.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorlin::common {

using Json = nlohmann::ordered_json;

// An empty object with room for `members` members.  An object keeps its members in a vector
// of (const key, value) pairs, which copies rather than moves every member each time it
// grows; objects that hold big texts or point lists are made with room for all of them.
inline Json object_with_room(std::size_t members) {
  Json object = Json::object();
  object.get_ref<Json::object_t&>().reserve(members);
  return object;
}

// File form: members in held order, two-space indent, ": " after keys, non-ASCII written as
// is (only quote, backslash and control characters escaped), integers as digits, doubles in
// shortest round-trip form with a point or exponent, no final line break.
std::string dump_json_file_text(const Json& value);

// The same number and string rules on one line with "," and ":" only (HTTP replies).
std::string dump_json_compact(const Json& value);

// The same compact text handed to write in pieces (replies streamed to a socket without
// building the whole text); long strings are passed on without being copied, in pieces of
// 64 KiB, so no piece is much bigger than 128 KiB.  Stops handing
// on text once write returns false; returns false then.
using JsonWriteFn = std::function<bool(const char* data, std::size_t size)>;
bool write_json_compact(const Json& value, const JsonWriteFn& write);

// A value written elsewhere as compact JSON text (a big array written straight from records
// instead of through a tree of small objects): the writers splice the text in as it is.  It
// is held as a binary value of subtype kRawJsonSubtype, so a tree holding one is only fit for
// writing; text must be one complete value written by the rules above.
inline constexpr std::uint8_t kRawJsonSubtype = 0x4a;
Json raw_json(std::string_view text);

// "data:{mime};base64,{b64}" as a JSON string already written: the Base64 text needs no
// escapes, so writers need not scan the megabytes of an image for them.  mime must need none.
Json data_url_json(std::string_view mime, std::string_view bytes);

// Appends s as a JSON string (quotes and escapes) and d as a JSON number, by the rules above:
// for writing JSON text straight from records.
void append_json_string(std::string& out, std::string_view s);
void append_json_double(std::string& out, double d);

// Deepest nesting of arrays and objects accepted from outside (request bodies, documents,
// settings, plug-in replies): drawings need a handful of levels, and a bound keeps every
// recursive walk of a tree (copies, comparisons, writers) far from the end of the stack.
inline constexpr int kMaxJsonDepth = 512;

// Deepest nesting the writers accept: room for a few levels of reply around a value read
// with kMaxJsonDepth; deeper trees throw std::runtime_error instead of exhausting the stack.
inline constexpr int kMaxJsonWriteDepth = 2 * kMaxJsonDepth;

// Throws std::runtime_error when text nests arrays and objects deeper than kMaxJsonDepth
// (brackets inside strings don't count).  A linear scan, run before any tree is built.
void check_json_depth(std::string_view text);

// Parses JSON text; invalid UTF-8, syntax errors and nesting deeper than kMaxJsonDepth throw
// std::runtime_error with the parser's message.  Integers stay integers, other numbers
// become doubles.  Every parse of text from outside goes through here.
Json parse_json_text(std::string_view text);

// Parses JSON text like parse_json_text, except that the value of the top-level object's
// member named member is checked but not built: the tree holds an empty object or array
// in its place (a scalar as it is), so callers still see its kind.  member_text is set to
// that value's text when a later writer can take it as it stands: the member occurs once,
// its key is written without escapes, and no object inside it repeats a key; otherwise it is
// left empty (the caller then parses the text whole).
Json parse_json_text_leaving_member(std::string_view text, std::string_view member,
                                    std::optional<std::string_view>& member_text);

// Writes object_text, one JSON object, in the file form of dump_json_file_text, with the
// members of appended (an object) that it lacks added at its end, handing the text to write
// in pieces as write_json_compact does: no tree and no whole text is built.  The text must
// not repeat a key in any object (parse_json_text_leaving_member tells); the result is then
// byte for byte that of the tree.  Returns false once write returns false.
bool write_json_text_in_file_form(std::string_view object_text, const Json& appended,
                                  const JsonWriteFn& write);

// The object stored at path, or a copy of fallback when the file is missing, unreadable,
// not JSON, nested deeper than kMaxJsonDepth or not an object.  Never throws.
Json read_json_file(const std::filesystem::path& path, const Json& fallback);

// Writes data in file form, creating missing parent folders; the file is replaced whole.
void write_json_file(const std::filesystem::path& path, const Json& data);

}  // namespace quorlin::common
