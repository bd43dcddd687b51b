// DXF group-code pairs: group-code recognition and number values.
#include "backend/dxf/dxf_pairs.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace quorlin::backend {

double dxf_float(const std::string& value, double def) {
  const std::optional<double> number = detail::parse_decimal(detail::trim_space(value));
  // Infinities and NaN have no JSON form; they read as unreadable.
  if (!number || !std::isfinite(*number)) return def;
  return *number;
}

std::optional<long long> dxf_integer(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size() || text.size() > 18) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  return std::strtoll(std::string(text).c_str(), nullptr, 10);
}

namespace detail {

bool is_group_code(std::string_view code) {
  if (!code.empty() && code.front() == '-') code.remove_prefix(1);
  if (code.empty() || code.size() > 6) return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace detail

}  // namespace quorlin::backend
