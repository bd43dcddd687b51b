// JSON text form: a small writer of our own so number and escape rules are exact.
#include "common/json_text.h"

#include "common/base64.h"
#include "common/file_io.h"
#include "common/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace quorlin::common {

namespace {

// Bytes that need an escape in a JSON string: control characters, '"' and '\\'.
struct EscapeTable {
  bool needs[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) needs[c] = true;
    needs[static_cast<unsigned char>('"')] = true;
    needs[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr EscapeTable kEscape;

bool needs_escape(unsigned char c) { return kEscape.needs[c]; }

// The first byte at or after p that needs an escape, or end.  Eight bytes are tested at a
// time (a byte below 0x20, '"' or '\\' in the word) because replies carry megabytes of SVG
// and Base64 text that need none.
const char* next_escape(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    // Bytes below 0x20 have no bit of 0xE0; bytes of 0x80 and above are never below 0x20.
    const std::uint64_t control = has_zero(w & (0xE0 * kOnes));
    const std::uint64_t quote = has_zero(w ^ (static_cast<std::uint64_t>('"') * kOnes));
    const std::uint64_t backslash = has_zero(w ^ (static_cast<std::uint64_t>('\\') * kOnes));
    if (control | quote | backslash) break;
    p += 8;
  }
  while (p < end && !needs_escape(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// Where the writer puts its text: small pieces go into text(), long runs of string bytes
// through bulk(), and settle() is called between values.
class StringOut {
 public:
  explicit StringOut(std::string& text) : text_(text) {}
  std::string& text() { return text_; }
  void bulk(const char* data, std::size_t size) { text_.append(data, size); }
  void settle() {}

 private:
  std::string& text_;
};

// Hands the text on in pieces of at most about 2 * kPiece bytes; long string runs go
// straight through without being copied here, cut into pieces of kPiece: a sink that copies
// what it is given (an HTTP chunk writer) then copies small pieces that stay in the cache
// instead of megabytes at once.  After write returns false nothing more is handed on.
class StreamOut {
 public:
  static constexpr std::size_t kPiece = 64 * 1024;
  explicit StreamOut(const JsonWriteFn& write) : write_(write) { buffer_.reserve(2 * kPiece); }
  std::string& text() { return buffer_; }
  void bulk(const char* data, std::size_t size) {
    if (size < kPiece) {
      buffer_.append(data, size);
      settle();
      return;
    }
    flush();
    for (std::size_t at = 0; at < size; at += kPiece) emit(data + at, std::min(kPiece, size - at));
  }
  void settle() {
    if (buffer_.size() >= kPiece) flush();
  }
  void flush() {
    emit(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  void emit(const char* data, std::size_t size) {
    if (ok_ && size > 0) ok_ = write_(data, size);
  }
  const JsonWriteFn& write_;
  std::string buffer_;
  bool ok_ = true;
};

template <typename Out>
void append_string(Out& out, std::string_view s) {
  out.text().push_back('"');
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    // Copy the run of bytes that need no escape in one go (long SVG and data-URL texts).
    const char* run = p;
    p = next_escape(p, end);
    out.bulk(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    unsigned char c = static_cast<unsigned char>(*p++);
    std::string& text = out.text();
    switch (c) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\b':
        text += "\\b";
        break;
      case '\f':
        text += "\\f";
        break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        text += buf;
      }
    }
  }
  out.text().push_back('"');
}

void append_double(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "Infinity" : "-Infinity";
    return;
  }
  append_shortest(out, d);
}

template <typename Integer>
void append_integer(std::string& out, Integer n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

[[noreturn]] void too_deep(int limit) {
  throw std::runtime_error("JSON nesting is deeper than " + std::to_string(limit) + " levels");
}

// A little more than the text's length for most values: strings dominate big documents
// (SVG texts, data URLs), so the output is sized once instead of doubling and copying.
std::size_t estimated_size(const Json& v, int depth) {
  switch (v.type()) {
    case Json::value_t::string:
      return v.get_ref<const std::string&>().size() + 2;
    case Json::value_t::binary:
      return v.get_binary().size() + 4;
    case Json::value_t::array: {
      if (depth >= kMaxJsonWriteDepth) too_deep(kMaxJsonWriteDepth);
      std::size_t n = 2;
      for (const auto& item : v) n += estimated_size(item, depth + 1) + 1;
      return n;
    }
    case Json::value_t::object: {
      if (depth >= kMaxJsonWriteDepth) too_deep(kMaxJsonWriteDepth);
      std::size_t n = 2;
      for (auto it = v.begin(); it != v.end(); ++it)
        n += it.key().size() + 4 + estimated_size(it.value(), depth + 1);
      return n;
    }
    default:
      return 24;  // the longest number text
  }
}

// depth counts the arrays and objects around v; it also sets the indent of pretty text.
template <typename Out>
void append_value(Out& out, const Json& v, int indent, int depth) {
  const bool pretty = indent > 0;
  if ((v.is_array() || v.is_object()) && depth >= kMaxJsonWriteDepth) too_deep(kMaxJsonWriteDepth);
  std::string& text = out.text();
  auto newline = [&](int level) {
    if (!pretty) return;
    out.text().push_back('\n');
    out.text().append(static_cast<std::size_t>(level * indent), ' ');
  };
  switch (v.type()) {
    case Json::value_t::null:
      text += "null";
      break;
    case Json::value_t::boolean:
      text += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      append_integer(text, v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      append_integer(text, v.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      append_double(text, v.get<double>());
      break;
    case Json::value_t::string:
      append_string(out, v.get_ref<const std::string&>());
      break;
    case Json::value_t::array: {
      if (v.empty()) {
        text += "[]";
        break;
      }
      text.push_back('[');
      bool first = true;
      for (const auto& item : v) {
        if (!first) out.text().push_back(',');
        first = false;
        newline(depth + 1);
        append_value(out, item, indent, depth + 1);
        out.settle();
      }
      newline(depth);
      out.text().push_back(']');
      break;
    }
    case Json::value_t::object: {
      if (v.empty()) {
        text += "{}";
        break;
      }
      text.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out.text().push_back(',');
        first = false;
        newline(depth + 1);
        append_string(out, it.key());
        out.text() += pretty ? ": " : ":";
        append_value(out, it.value(), indent, depth + 1);
        out.settle();
      }
      newline(depth);
      out.text().push_back('}');
      break;
    }
    case Json::value_t::binary: {
      const auto& bytes = v.get_binary();
      if (bytes.has_subtype() && bytes.subtype() == kRawJsonSubtype)
        out.bulk(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      else
        text += "null";
      break;
    }
    case Json::value_t::discarded:
      text += "null";
      break;
  }
}

}  // namespace

Json raw_json(std::string_view text) {
  return Json::binary(Json::binary_t::container_type(text.begin(), text.end()), kRawJsonSubtype);
}

Json data_url_json(std::string_view mime, std::string_view bytes) {
  Json::binary_t::container_type text(data_url_size(mime, bytes.size()) + 2);
  text.front() = '"';
  write_data_url(mime, bytes, reinterpret_cast<char*>(text.data() + 1));
  text.back() = '"';
  return Json::binary(std::move(text), kRawJsonSubtype);
}

void append_json_string(std::string& out, std::string_view s) {
  StringOut o(out);
  append_string(o, s);
}

void append_json_double(std::string& out, double d) { append_double(out, d); }

std::string dump_json_file_text(const Json& value) {
  std::string text;
  StringOut out(text);
  append_value(out, value, 2, 0);
  return text;
}

std::string dump_json_compact(const Json& value) {
  std::string text;
  text.reserve(estimated_size(value, 0));
  StringOut out(text);
  append_value(out, value, 0, 0);
  return text;
}

bool write_json_compact(const Json& value, const JsonWriteFn& write) {
  bool ok = true;
  JsonWriteFn guarded = [&](const char* data, std::size_t size) { return ok = write(data, size); };
  StreamOut out(guarded);
  append_value(out, value, 0, 0);
  out.flush();
  return ok;
}

void check_json_depth(std::string_view text) {
  int depth = 0;
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const char c = text[i++];
    if (c == '"') {
      // Skip the string: it ends at the first quote after an even run of backslashes.
      const std::size_t start = i;
      for (;;) {
        const void* quote = std::memchr(text.data() + i, '"', size - i);
        if (quote == nullptr) return;
        const std::size_t at =
            static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
        std::size_t run = at;
        while (run > start && text[run - 1] == '\\') --run;
        i = at + 1;
        if ((at - run) % 2 == 0) break;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) too_deep(kMaxJsonDepth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

namespace {

// Builds the tree as the library's own reader does (a key met twice keeps its first place
// and takes its last value; numbers keep their kind), but appends members instead of
// looking each new key up in the ordered object, which costs time growing with the square
// of its size.  Objects of more than kLinearKeys members find their keys through a hash set
// of member positions; smaller ones are searched in place.
class TreeBuilder : public nlohmann::json_sax<Json> {
 public:
  explicit TreeBuilder(Json& root) : root_(root) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) override {
    Json* object = open(Json::object());
    frames_.push_back(Frame{object, &object->get_ref<Json::object_t&>(), nullptr});
    return true;
  }
  bool key(string_t& key) override {
    Frame& frame = frames_.back();
    Json::object_t& members = *frame.members;
    if (!frame.index && members.size() < kLinearKeys) {
      for (auto& member : members)
        if (member.first == key) {
          member_ = &member.second;
          return true;
        }
      members.emplace_back(std::move(key), Json());
      member_ = &members.back().second;
      return true;
    }
    if (!frame.index) {
      frame.index = std::make_unique<PositionSet>(members.size() * 2, PositionHash{&members},
                                                  PositionEqual{&members});
      for (std::size_t i = 0; i < members.size(); ++i) frame.index->insert(i);
    }
    members.emplace_back(std::move(key), Json());
    auto [found, inserted] = frame.index->insert(members.size() - 1);
    if (!inserted) members.pop_back();
    member_ = &(members.begin() + static_cast<std::ptrdiff_t>(*found))->second;
    return true;
  }
  bool end_object() override {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    Json* array = open(Json::array());
    frames_.push_back(Frame{array, nullptr, nullptr});
    return true;
  }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    throw std::runtime_error(e.what());
  }

 private:
  static constexpr std::size_t kLinearKeys = 16;

  // Positions of an object's members, hashed and compared by their keys.
  struct PositionHash {
    const Json::object_t* members;
    std::size_t operator()(std::size_t i) const {
      return std::hash<std::string>{}((members->begin() + static_cast<std::ptrdiff_t>(i))->first);
    }
  };
  struct PositionEqual {
    const Json::object_t* members;
    bool operator()(std::size_t a, std::size_t b) const {
      return (members->begin() + static_cast<std::ptrdiff_t>(a))->first ==
             (members->begin() + static_cast<std::ptrdiff_t>(b))->first;
    }
  };
  using PositionSet = std::unordered_set<std::size_t, PositionHash, PositionEqual>;

  struct Frame {
    Json* value;
    Json::object_t* members;  // null for arrays
    std::unique_ptr<PositionSet> index;
  };

  // Stores a scalar where the reader stands: the root, the array's end or the member.
  bool put(Json&& v) {
    open(std::move(v));
    return true;
  }
  Json* open(Json&& v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.members == nullptr) {
      auto& items = frame.value->get_ref<Json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    *member_ = std::move(v);
    return member_;
  }

  Json& root_;
  std::vector<Frame> frames_;
  Json* member_ = nullptr;
};

}  // namespace

Json parse_json_text(std::string_view text) {
  check_json_depth(text);
  Json root;
  TreeBuilder builder(root);
  try {
    Json::sax_parse(text, &builder);
  } catch (const Json::exception& e) {
    throw std::runtime_error(e.what());
  }
  return root;
}

namespace {

// The keys met so far in one open object, to tell a repeated key: small objects are searched
// in place, bigger ones through a hash set, so the check stays linear.
class KeySet {
 public:
  // False when key was met before.
  bool insert(const std::string& key) {
    if (!many_) {
      if (std::find(few_.begin(), few_.end(), key) != few_.end()) return false;
      few_.push_back(key);
      if (few_.size() <= kFewKeys) return true;
      many_ = std::make_unique<std::unordered_set<std::string>>(few_.begin(), few_.end());
      few_.clear();
      return true;
    }
    return many_->insert(key).second;
  }

 private:
  static constexpr std::size_t kFewKeys = 16;
  std::vector<std::string> few_;
  std::unique_ptr<std::unordered_set<std::string>> many_;
};

// Hands every event to a TreeBuilder except those inside the value of the top-level member
// named member, where it only looks for repeated keys; that value's place gets an empty
// object or array (scalars are passed on, being small).
class LeavingBuilder : public nlohmann::json_sax<Json> {
 public:
  LeavingBuilder(Json& root, std::string_view member) : tree_(root), member_(member) {}

  bool null() override { return left() || tree_.null(); }
  bool boolean(bool v) override { return left() || tree_.boolean(v); }
  bool number_integer(number_integer_t v) override { return left() || tree_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) override { return left() || tree_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) override {
    return left() || tree_.number_float(v, s);
  }
  bool string(string_t& v) override { return left() || tree_.string(v); }
  bool binary(binary_t& v) override { return left() || tree_.binary(v); }

  bool start_object(std::size_t n) override {
    if (open_left()) {
      keys_.emplace_back();
      return true;
    }
    if (leaving_) keys_.emplace_back();
    ++depth_;
    return tree_.start_object(n);
  }
  bool key(string_t& key) override {
    if (left_depth_ > 0) {
      if (!keys_.back().insert(key)) repeated_ = true;
      return true;
    }
    if (depth_ == 1 && key == member_) {
      if (seen_) repeated_ = true;
      seen_ = leaving_ = true;
    }
    return tree_.key(key);
  }
  bool end_object() override {
    if (left_depth_ > 0) keys_.pop_back();
    if (close_left()) return true;
    --depth_;
    return tree_.end_object();
  }
  bool start_array(std::size_t n) override {
    if (open_left()) return true;
    ++depth_;
    return tree_.start_array(n);
  }
  bool end_array() override {
    if (close_left()) return true;
    --depth_;
    return tree_.end_array();
  }
  bool parse_error(std::size_t at, const std::string& token,
                   const nlohmann::detail::exception& e) override {
    return tree_.parse_error(at, token, e);
  }

  // The member's value repeated a key, or the member came more than once.
  bool repeated() const { return repeated_; }

 private:
  // True for a scalar inside the left value (dropped); a scalar that is the whole value
  // ends the leaving and is passed on.
  bool left() {
    leaving_ = false;
    return left_depth_ > 0;
  }
  // True when an array or object opens inside the left value; one that starts it is counted
  // and passed on as the placeholder.
  bool open_left() {
    if (left_depth_ > 0) {
      ++left_depth_;
      return true;
    }
    if (leaving_) left_depth_ = 1;
    return false;
  }
  // True when an array or object inside the left value closes; the one that started it is
  // passed on to close the placeholder.
  bool close_left() {
    if (left_depth_ == 0) return false;
    if (--left_depth_ > 0) return true;
    leaving_ = false;
    return false;
  }

  TreeBuilder tree_;
  std::string_view member_;
  int depth_ = 0;       // arrays and objects open in the tree
  int left_depth_ = 0;  // arrays and objects open in the left value, itself included
  bool leaving_ = false;
  bool seen_ = false;
  bool repeated_ = false;
  std::vector<KeySet> keys_;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the string whose opening quote is at i: the position after its closing quote.
std::size_t string_end(std::string_view text, std::size_t i) {
  ++i;
  while (text[i] != '"') i += text[i] == '\\' ? 2 : 1;
  return i + 1;
}

// The end of the value starting at i in text already known to be valid JSON.
std::size_t value_end(std::string_view text, std::size_t i) {
  if (text[i] == '"') return string_end(text, i);
  if (text[i] != '[' && text[i] != '{') {
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' &&
           !is_json_space(text[i]))
      ++i;
    return i;
  }
  int depth = 0;
  for (;;) {
    const char c = text[i];
    if (c == '"') {
      i = string_end(text, i);
      continue;
    }
    if (c == '[' || c == '{') ++depth;
    if ((c == ']' || c == '}') && --depth == 0) return i + 1;
    ++i;
  }
}

// The text of the value of the last member whose key is written as member (no escapes) in the
// top-level object of valid JSON text; nothing when there is none.
std::optional<std::string_view> member_value_text(std::string_view text, std::string_view member) {
  // The reader skips a byte-order mark before the value.
  std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  auto skip_space = [&] {
    while (i < text.size() && is_json_space(text[i])) ++i;
  };
  skip_space();
  ++i;  // the object's '{'
  std::optional<std::string_view> found;
  for (;;) {
    skip_space();
    if (text[i] == '}') return found;
    const std::size_t key_end = string_end(text, i);
    const std::string_view key = text.substr(i + 1, key_end - i - 2);
    i = key_end;
    skip_space();
    ++i;  // ':'
    skip_space();
    const std::size_t end = value_end(text, i);
    if (key == member) found = text.substr(i, end - i);
    i = end;
    skip_space();
    if (text[i] == ',') ++i;
  }
}

// Writes SAX events in file form, as append_value writes a tree: a separator and line break
// go before each member or item, and a closing bracket takes its own line unless the
// container stayed empty.
class FileFormWriter : public nlohmann::json_sax<Json> {
 public:
  FileFormWriter(StreamOut& out, const Json& appended)
      : out_(out), appended_(appended), appended_seen_(appended.size(), false) {}

  bool null() override { return scalar("null"); }
  bool boolean(bool v) override { return scalar(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override {
    item();
    append_integer(out_.text(), v);
    return done();
  }
  bool number_unsigned(number_unsigned_t v) override {
    item();
    append_integer(out_.text(), v);
    return done();
  }
  bool number_float(number_float_t v, const string_t&) override {
    item();
    append_double(out_.text(), v);
    return done();
  }
  bool string(string_t& v) override {
    item();
    append_string(out_, v);
    return done();
  }
  bool binary(binary_t&) override { return scalar("null"); }

  bool start_object(std::size_t) override { return open('{', true); }
  bool key(string_t& key) override {
    if (frames_.size() == 1) {
      std::size_t at = 0;
      for (auto it = appended_.begin(); it != appended_.end(); ++it, ++at)
        if (it.key() == key) appended_seen_[at] = true;
    }
    member(key);
    return true;
  }
  bool end_object() override {
    if (frames_.size() == 1) {
      std::size_t at = 0;
      for (auto it = appended_.begin(); it != appended_.end(); ++it, ++at) {
        if (appended_seen_[at]) continue;
        member(it.key());
        append_value(out_, it.value(), kIndent, 1);
        out_.settle();
      }
    }
    return close('}');
  }
  bool start_array(std::size_t) override { return open('[', false); }
  bool end_array() override { return close(']'); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    throw std::runtime_error(e.what());
  }

 private:
  static constexpr int kIndent = 2;
  struct Frame {
    bool object;
    std::size_t count;
  };

  void newline(std::size_t level) {
    out_.text().push_back('\n');
    out_.text().append(level * kIndent, ' ');
  }
  // Opens the next member of the innermost object: separator, line break, key.
  void member(const std::string& key) {
    Frame& frame = frames_.back();
    if (frame.count++ > 0) out_.text().push_back(',');
    newline(frames_.size());
    append_string(out_, key);
    out_.text() += ": ";
  }
  // Places a value: inside an array after a separator and line break; after its key in an
  // object.
  void item() {
    if (frames_.empty() || frames_.back().object) return;
    Frame& frame = frames_.back();
    if (frame.count++ > 0) out_.text().push_back(',');
    newline(frames_.size());
  }
  bool done() {
    out_.settle();
    return true;
  }
  bool scalar(const char* text) {
    item();
    out_.text() += text;
    return done();
  }
  bool open(char bracket, bool object) {
    item();
    out_.text().push_back(bracket);
    frames_.push_back(Frame{object, 0});
    return true;
  }
  bool close(char bracket) {
    const bool empty = frames_.back().count == 0;
    frames_.pop_back();
    if (!empty) newline(frames_.size());
    out_.text().push_back(bracket);
    return done();
  }

  StreamOut& out_;
  const Json& appended_;
  std::vector<bool> appended_seen_;
  std::vector<Frame> frames_;
};

}  // namespace

Json parse_json_text_leaving_member(std::string_view text, std::string_view member,
                                    std::optional<std::string_view>& member_text) {
  check_json_depth(text);
  member_text.reset();
  Json root;
  LeavingBuilder builder(root, member);
  try {
    Json::sax_parse(text, &builder);
  } catch (const Json::exception& e) {
    throw std::runtime_error(e.what());
  }
  if (root.is_object() && !builder.repeated()) member_text = member_value_text(text, member);
  return root;
}

bool write_json_text_in_file_form(std::string_view object_text, const Json& appended,
                                  const JsonWriteFn& write) {
  bool ok = true;
  JsonWriteFn guarded = [&](const char* data, std::size_t size) { return ok = write(data, size); };
  StreamOut out(guarded);
  FileFormWriter writer(out, appended);
  try {
    Json::sax_parse(object_text, &writer);
  } catch (const Json::exception& e) {
    throw std::runtime_error(e.what());
  }
  out.flush();
  return ok;
}

Json read_json_file(const std::filesystem::path& path, const Json& fallback) {
  try {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return fallback;
    Json parsed = parse_json_text(read_file_bytes(path));
    if (parsed.is_object()) return parsed;
  } catch (...) {
  }
  return fallback;
}

void write_json_file(const std::filesystem::path& path, const Json& data) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  write_file_atomic(path, dump_json_file_text(data));
}

}  // namespace quorlin::common
