// DXF text as group-code pairs: lines split as Python's str.splitlines splits them, pairs of
// trimmed code and value, group-code recognition and number values.
#pragma once

#include "backend/import_text.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorlin::backend {

// The value as a decimal number (text trimmed), or def.
double dxf_float(const std::string& value, double def);

// A group code or a value as a whole number: an optional sign and digits, at most 18
// characters in all (already trimmed); nothing otherwise.
std::optional<long long> dxf_integer(std::string_view text);

namespace detail {

// Splits decoded text into lines at every line boundary that Python's str.splitlines knows.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const std::size_t begin = pos_;
    std::size_t i = pos_;
    while (i < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[i]);
      std::size_t br = 0;
      if (c == '\n' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E) {
        br = 1;
      } else if (c == '\r') {
        br = (i + 1 < text_.size() && text_[i + 1] == '\n') ? 2 : 1;
      } else if (c == 0xC2 && i + 1 < text_.size() &&
                 static_cast<unsigned char>(text_[i + 1]) == 0x85) {
        br = 2;
      } else if (c == 0xE2 && i + 2 < text_.size() &&
                 static_cast<unsigned char>(text_[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text_[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(text_[i + 2]) == 0xA9)) {
        br = 3;
      }
      if (br > 0) {
        line = text_.substr(begin, i - begin);
        pos_ = i + br;
        return true;
      }
      ++i;
    }
    line = text_.substr(begin);
    pos_ = text_.size();
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct Pair {
  std::string_view code;
  std::string_view value;
};

// Group-code pairs of the text, both members trimmed; a last line without partner is dropped.
class PairCursor {
 public:
  explicit PairCursor(std::string_view text) : lines_(text) {}

  bool next(Pair& pair) {
    if (has_peek_) {
      has_peek_ = false;
      pair = peek_;
      return true;
    }
    std::string_view code, value;
    if (!lines_.next(code) || !lines_.next(value)) return false;
    pair = {trim_space(code), trim_space(value)};
    return true;
  }
  void push_back(const Pair& pair) {
    peek_ = pair;
    has_peek_ = true;
  }

 private:
  LineCursor lines_;
  Pair peek_;
  bool has_peek_ = false;
};

// A group code: an optional minus and at most six digits (trimmed already).
bool is_group_code(std::string_view code);

}  // namespace detail

}  // namespace quorlin::backend
