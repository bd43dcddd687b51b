// SVG lengths: the unit factors of CSS (96 px to the inch, 1 em taken as 16 px as in a
// browser's default style, 1 ex as half of that).
#include "backend/svg/svg_units.h"

#include "common/ascii_case.h"

#include <charconv>
#include <cmath>
#include <string>

namespace quorlin::backend {

namespace {

struct Length {
  double value;
  std::string unit;  // lower case, "" for a plain number
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::optional<Length> read_length(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars also reads "inf" and "nan"; a length starts with a digit or a point.
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
    return std::nullopt;
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  const std::string unit = common::ascii_lower(std::string_view(end, text.data() + text.size()));
  return Length{negative ? -value : value, unit};
}

// Millimetres per unit; nothing for an unknown unit.  "%" is handled by the callers.
std::optional<double> mm_per_unit(const std::string& unit) {
  if (unit.empty() || unit == "px") return 25.4 / 96.0;
  if (unit == "mm") return 1.0;
  if (unit == "cm") return 10.0;
  if (unit == "in") return 25.4;
  if (unit == "pt") return 25.4 / 72.0;
  if (unit == "pc") return 25.4 / 6.0;
  if (unit == "em") return 16.0 * 25.4 / 96.0;
  if (unit == "ex") return 8.0 * 25.4 / 96.0;
  return std::nullopt;
}

std::optional<double> px_per_unit(const std::string& unit) {
  if (unit.empty() || unit == "px") return 1.0;
  if (unit == "mm") return 96.0 / 25.4;
  if (unit == "cm") return 96.0 / 2.54;
  if (unit == "in") return 96.0;
  if (unit == "pt") return 96.0 / 72.0;
  if (unit == "pc") return 16.0;
  if (unit == "em") return 16.0;
  if (unit == "ex") return 8.0;
  return std::nullopt;
}

std::optional<double> finite_or_nothing(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> svg_length_px(std::string_view text, double percent_base_px) {
  const std::optional<Length> length = read_length(text);
  if (!length) return std::nullopt;
  if (length->unit == "%") return finite_or_nothing(length->value / 100.0 * percent_base_px);
  const std::optional<double> factor = px_per_unit(length->unit);
  if (!factor) return std::nullopt;
  return finite_or_nothing(length->value * *factor);
}

std::optional<double> svg_length_mm(std::string_view text, double percent_base_mm) {
  const std::optional<Length> length = read_length(text);
  if (!length) return std::nullopt;
  if (length->unit == "%") return finite_or_nothing(length->value / 100.0 * percent_base_mm);
  const std::optional<double> factor = mm_per_unit(length->unit);
  if (!factor) return std::nullopt;
  return finite_or_nothing(length->value * *factor);
}

}  // namespace quorlin::backend
