// The reader of SVG path data: a scanner over the text (no token list, no backtracking except
// the count of what is left when a step is cut short) and the command state that turns steps
// into absolute segments.
#include "common/svg_path_data.h"

#include "common/ascii_case.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace quorlin::common {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum CharClass : unsigned char { kOther, kSeparator, kCommand, kNumberStart };

// A table, not comparisons: every character of the data is classified once or twice.
constexpr std::array<CharClass, 256> kCharClass = [] {
  std::array<CharClass, 256> table{};
  const auto mark = [&](std::string_view chars, CharClass kind) {
    for (const char c : chars) table[static_cast<unsigned char>(c)] = kind;
  };
  mark(" \t\n\r\f,", kSeparator);
  mark("MmLlHhVvCcSsQqTtAaZz", kCommand);
  mark("0123456789.-+", kNumberStart);
  return table;
}();

CharClass char_class(char c) { return kCharClass[static_cast<unsigned char>(c)]; }

bool is_separator(char c) { return char_class(c) == kSeparator; }

bool is_command_letter(char c) { return char_class(c) == kCommand; }

// A number found at the start of a text.
struct NumberMatch {
  std::size_t length = 0;  // 0 when no number starts there
  bool exact = false;      // value holds the number's nearest double
  double value = 0.0;
};

// Numbers one step of the command takes; numbers before any letter come in pairs.
int numbers_per_step(char upper) {
  switch (upper) {
    case 'H':
    case 'V':
      return 1;
    case 'S':
    case 'Q':
      return 4;
    case 'C':
      return 6;
    case 'A':
      return 7;
    default:
      return 2;
  }
}

// Matches the number at the start of s: [-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)? when a trailing
// point is allowed, [-+]?(\d*\.\d+|\d+)([eE][-+]?\d+)? otherwise; an exponent without digits
// is not part of the number.  The same pass computes the value when that is exact: at most
// 15 digits (a mantissa below 2^53) and a power of ten up to 10^22, both exact doubles, so
// one multiplication or division rounds to the nearest double as a full decimal reader would.
NumberMatch match_number(std::string_view s, bool trailing_point) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  NumberMatch match;
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  const char* p = begin;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int exponent = 0;
  const auto take_digit = [&] {
    // Past 15 digits the value is left to the decimal reader; the mantissa may wrap.
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    ++digits;
  };
  for (; p < end && is_digit(*p); ++p) take_digit();
  const bool has_int = digits > 0;
  if (p + 1 < end && *p == '.' && is_digit(p[1])) {
    for (++p; p < end && is_digit(*p); ++p, --exponent) take_digit();
  } else if (!has_int) {
    return match;
  } else if (trailing_point && p < end && *p == '.') {
    ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* k = p + 1;
    const bool exponent_negative = k < end && *k == '-';
    if (k < end && (*k == '+' || *k == '-')) ++k;
    const char* const exponent_digits = k;
    int written = 0;
    for (; k < end && is_digit(*k); ++k)
      if (written < 10000) written = written * 10 + (*k - '0');
    if (k > exponent_digits) {
      p = k;
      exponent += exponent_negative ? -written : written;
    }
  }
  match.length = static_cast<std::size_t>(p - begin);
  if (digits <= 15 && exponent >= -22 && exponent <= 22) {
    const double value = exponent < 0 ? static_cast<double>(mantissa) / kPow10[-exponent]
                                      : static_cast<double>(mantissa) * kPow10[exponent];
    match.exact = true;
    match.value = negative ? -value : value;
  }
  return match;
}

// The nearest double; false when the text is past double's range.
bool strict_value(std::string_view text, double& out) {
  if (text.front() == '+') text.remove_prefix(1);
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(text.data(), last, out, std::chars_format::general);
  return ec == std::errc() && end == last && std::isfinite(out);
}

// The nearest double, overflow as infinity and underflow as strtod gives it.
double lenient_value(std::string_view text) {
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  double value = 0.0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) value = std::strtod(std::string(text).c_str(), nullptr);
  return negative ? -value : value;
}

Vec2 reflect(Vec2 point, Vec2 centre) { return {2 * centre.x - point.x, 2 * centre.y - point.y}; }

}  // namespace

PathDataReader::PathDataReader(std::string_view d, const PathDataRules& rules)
    : d_(d), rules_(rules) {}

PathDataReader::Token PathDataReader::peek() {
  while (pos_ < d_.size()) {
    switch (char_class(d_[pos_])) {
      case kSeparator:
        break;
      case kCommand:
        return Token::command;
      case kNumberStart:
        if (const NumberMatch match = match_number(d_.substr(pos_), rules_.trailing_point);
            match.length > 0) {
          number_length_ = match.length;
          number_exact_ = match.exact;
          number_value_ = match.value;
          return Token::number;
        }
        [[fallthrough]];
      case kOther:
        if (!rules_.skip_unknown_characters) return Token::unknown;
        break;
    }
    ++pos_;
  }
  return Token::end;
}

// Reads the number peek() has just found.
bool PathDataReader::read_number(double& out) {
  const std::string_view text(d_.data() + pos_, number_length_);
  // Most numbers are short enough to need no decimal reader.
  if (number_exact_)
    out = number_value_;
  else if (!rules_.stop_at_out_of_range)
    out = lenient_value(text);
  else if (!strict_value(text, out))
    return stop(PathDataEnd::bad_number);
  pos_ += number_length_;
  return true;
}

// Reads a flag at the next token (one character, or a whole number where the rules allow it);
// numbers_missing counts it and the rest of the step.
bool PathDataReader::read_flag(bool& out, int numbers_missing) {
  while (pos_ < d_.size()) {
    const char c = d_[pos_];
    const bool skipped =
        is_separator(c) || (rules_.skip_unknown_characters && !is_command_letter(c) &&
                            match_number(d_.substr(pos_), rules_.trailing_point).length == 0);
    if (!skipped) break;
    ++pos_;
  }
  if (pos_ >= d_.size()) return stop(PathDataEnd::truncated);
  if (is_command_letter(d_[pos_])) return stop_inside_step(numbers_missing);
  if (d_[pos_] == '0' || d_[pos_] == '1') {
    out = d_[pos_++] == '1';
    return true;
  }
  double value = 0.0;
  if (!rules_.number_flags || peek() != Token::number || !read_number(value))
    return end_ == PathDataEnd::reading ? stop(PathDataEnd::bad_number) : false;
  out = value != 0.0;
  return true;
}

bool PathDataReader::stop(PathDataEnd why) {
  end_ = why;
  end_offset_ = pos_;
  return false;
}

// At a command letter inside a step: malformed when the tokens left could have completed the
// step, merely cut off when they could not.
bool PathDataReader::stop_inside_step(int numbers_missing) {
  const std::size_t at = pos_;
  int tokens = 0;
  while (tokens < numbers_missing) {
    const Token token = peek();
    if (token == Token::end || token == Token::unknown) break;
    pos_ += token == Token::command ? 1 : number_length_;
    ++tokens;
  }
  pos_ = at;
  if (tokens < numbers_missing) return stop(PathDataEnd::truncated);
  end_letter_ = d_[at];
  return stop(PathDataEnd::command_in_step);
}

bool PathDataReader::read_step(char command, PathSegment& segment) {
  const char upper = ascii_upper(command);
  const bool relative = command >= 'a' && command <= 'z';
  const int needed = numbers_per_step(upper);
  double v[7];
  bool flags[2] = {false, false};
  // A one-character flag is read by itself: peek() would read "01" as one number.
  for (int k = 0; k < needed; ++k) {
    if (upper == 'A' && (k == 3 || k == 4)) {
      if (!read_flag(flags[k - 3], needed - k)) return false;
      continue;
    }
    // next() has found the step's first number already.
    if (k > 0) {
      switch (peek()) {
        case Token::end:
          return stop(PathDataEnd::truncated);
        case Token::unknown:
          return stop(PathDataEnd::unknown_character);
        case Token::command:
          return stop_inside_step(needed - k);
        case Token::number:
          break;
      }
    }
    if (!read_number(v[k])) return false;
  }

  // Adding -0 leaves every number as it is; adding +0 turns -0 into 0.
  const double zero = rules_.keep_negative_zero ? -0.0 : 0.0;
  const double ox = relative ? current_.x : zero;
  const double oy = relative ? current_.y : zero;
  segment = PathSegment{};
  segment.command = command;
  segment.from = current_;
  switch (upper) {
    case 'M':
      segment.kind = PathSegmentKind::move;
      segment.to = {v[0] + ox, v[1] + oy};
      start_ = segment.to;
      started_ = true;
      command_ = relative ? 'l' : 'L';
      break;
    case 'H':
      segment.kind = PathSegmentKind::line;
      segment.to = {v[0] + ox, current_.y};
      break;
    case 'V':
      segment.kind = PathSegmentKind::line;
      segment.to = {current_.x, v[0] + oy};
      break;
    case 'C':
      segment.kind = PathSegmentKind::cubic;
      segment.control1 = {v[0] + ox, v[1] + oy};
      segment.control2 = {v[2] + ox, v[3] + oy};
      segment.to = {v[4] + ox, v[5] + oy};
      break;
    case 'S':
      segment.kind = PathSegmentKind::cubic;
      segment.control1 =
          previous_ == 'C' || previous_ == 'S' ? reflect(last_cubic_control_, current_) : current_;
      segment.control2 = {v[0] + ox, v[1] + oy};
      segment.to = {v[2] + ox, v[3] + oy};
      break;
    case 'Q':
      segment.kind = PathSegmentKind::quadratic;
      segment.control1 = {v[0] + ox, v[1] + oy};
      segment.to = {v[2] + ox, v[3] + oy};
      break;
    case 'T':
      segment.kind = PathSegmentKind::quadratic;
      segment.control1 =
          previous_ == 'Q' || previous_ == 'T' ? reflect(last_quad_control_, current_) : current_;
      segment.to = {v[0] + ox, v[1] + oy};
      break;
    case 'A':
      segment.kind = PathSegmentKind::arc;
      segment.radius_x = v[0];
      segment.radius_y = v[1];
      segment.rotation_deg = v[2];
      segment.large_arc = flags[0];
      segment.sweep = flags[1];
      segment.to = {v[5] + ox, v[6] + oy};
      break;
    default:  // L, and numbers before any letter
      segment.kind = PathSegmentKind::line;
      segment.to = {v[0] + ox, v[1] + oy};
      break;
  }
  current_ = segment.to;
  if (upper == 'C' || upper == 'S') last_cubic_control_ = segment.control2;
  if (upper == 'Q' || upper == 'T') last_quad_control_ = segment.control1;
  previous_ = upper;
  return true;
}

bool PathDataReader::next(PathSegment& segment) {
  if (end_ != PathDataEnd::reading) return false;
  while (true) {
    switch (peek()) {
      case Token::end:
        return stop(awaiting_step_ ? PathDataEnd::truncated : PathDataEnd::complete);
      case Token::unknown:
        return stop(PathDataEnd::unknown_character);
      case Token::command: {
        if (awaiting_step_ && !rules_.pass_empty_commands) return stop(PathDataEnd::empty_command);
        const char letter = d_[pos_];
        const char upper = ascii_upper(letter);
        if (!started_ && rules_.require_initial_move && upper != 'M')
          return stop(PathDataEnd::no_initial_move);
        ++pos_;
        command_ = letter;
        awaiting_step_ = upper != 'Z';
        if (upper != 'Z') continue;
        segment = PathSegment{};
        segment.kind = PathSegmentKind::close;
        segment.command = letter;
        segment.from = current_;
        segment.to = start_;
        current_ = start_;
        previous_ = 'Z';
        return true;
      }
      case Token::number:
        if (command_ == 0 && !rules_.leading_numbers_as_lines)
          return stop(PathDataEnd::numbers_before_command);
        if (command_ == 'Z' || command_ == 'z') {
          if (!rules_.skip_numbers_after_close) return stop(PathDataEnd::numbers_after_close);
          pos_ += number_length_;
          continue;
        }
        if (!read_step(command_, segment)) return false;
        awaiting_step_ = false;
        return true;
    }
  }
}

PathData read_path_data(std::string_view d, const PathDataRules& rules) {
  PathData data;
  PathDataReader reader(d, rules);
  PathSegment segment;
  while (reader.next(segment)) data.segments.push_back(segment);
  data.end = reader.end();
  data.end_offset = reader.end_offset();
  data.end_letter = reader.end_letter();
  return data;
}

}  // namespace quorlin::common
