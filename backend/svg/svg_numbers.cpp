// Numbers in SVG attribute text: the pattern of number lists, read without a regular
// expression.  Path data has its own reader (common/svg_path_data).
#include "backend/svg/svg_numbers.h"

#include "backend/import_text.h"

namespace quorlin::backend {

namespace detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::size_t svg_number_length(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t int_start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  const std::size_t int_end = i;
  // A point counts only with a digit after it: ".5" matches whole, "5." matches just the "5", and
  // "." alone gives 0.
  if (i < s.size() && s[i] == '.' && i + 1 < s.size() && is_digit(s[i + 1])) {
    i += 1;
    while (i < s.size() && is_digit(s[i])) ++i;
  } else if (int_end == int_start) {
    return 0;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t k = i + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    const std::size_t digits = k;
    while (k < s.size() && is_digit(s[k])) ++k;
    // The exponent is taken only when it has digits, so "1e3" has length 3 while "2em" gives 1 and
    // leaves "em" to the caller.
    if (k > digits) i = k;
  }
  return i;
}

double svg_number_value(std::string_view match) { return parse_decimal(match).value_or(0.0); }

}  // namespace detail

// Numbers may touch: "10-5" gives 10 and -5, and "1.2.3" gives 1.2 and 0.3.
std::vector<double> svg_num_list(std::string_view text) {
  std::vector<double> numbers;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t len = detail::svg_number_length(text.substr(i));
    if (len > 0) {
      numbers.push_back(detail::svg_number_value(text.substr(i, len)));
      i += len;
    } else {
      // Each pass moves on by at least one character, so the loop ends on text without numbers
      // too.
      ++i;
    }
  }
  return numbers;
}

}  // namespace quorlin::backend
