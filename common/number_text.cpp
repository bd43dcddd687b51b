// Number text: rounding and formatting of doubles, shared by every writer of numbers.
#include "common/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace quorlin::common {

namespace {

// glibc's printf converts the exact binary value and rounds ties to even, which is
// exactly the rounding rule we want for fixed text and for round_half_even.
int print_fixed(char* buf, std::size_t size, double x, int ndigits) {
  return std::snprintf(buf, size, "%.*f", ndigits, x);
}

constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The whole number nearest to |x| * 10^ndigits, computed on the exact binary value with
// ties to even, without going through text.  fma gives the exact product as p + e; the
// fraction of p is exact, so the sign of (fraction - 0.5) + e decides the rounding exactly.
// Returns false (caller falls back to printf) outside the range where this is exact.
bool scaled_magnitude(double x, int ndigits, std::uint64_t& n) {
  if (ndigits < 0 || ndigits > 15 || !std::isfinite(x)) return false;
  double a = std::fabs(x);
  double s = kPow10[ndigits];
  double p = a * s;
  if (!(p < 0x1p52)) return false;
  double e = std::fma(a, s, -p);
  double f = std::floor(p);
  double t = ((p - f) - 0.5) + e;
  auto whole = static_cast<std::uint64_t>(f);
  if (t > 0 || (t == 0 && (whole & 1u))) ++whole;
  n = whole;
  return true;
}

}  // namespace

double round_half_even(double x, int ndigits) {
  if (!std::isfinite(x)) return x;
  std::uint64_t n = 0;
  if (scaled_magnitude(x, ndigits, n))
    return std::copysign(static_cast<double>(n) / kPow10[ndigits], x);
  if (ndigits < 0) {
    double scale = std::pow(10.0, -ndigits);
    return round_half_even(x / scale, 0) * scale;
  }
  // Values whose magnitude exceeds 1e22 are already integral at any positive precision.
  if (std::fabs(x) >= 1e22) return x;
  char buf[400];
  print_fixed(buf, sizeof buf, x, ndigits);
  return std::strtod(buf, nullptr);
}

std::string format_shortest(double x) {
  std::string out;
  append_shortest(out, x);
  return out;
}

void append_shortest(std::string& out, double x) {
  if (std::isnan(x)) { out += "nan"; return; }
  if (std::isinf(x)) { out += x > 0 ? "inf" : "-inf"; return; }
  if (x == 0.0) { out += std::signbit(x) ? "-0.0" : "0.0"; return; }

  // Shortest round-trip digits in scientific form: "-d.ddde+XX".
  char sci[64];
  auto res = std::to_chars(sci, sci + sizeof sci - 1, x, std::chars_format::scientific);
  *res.ptr = '\0';
  const char* p = sci;
  const char* end = res.ptr;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[32] = {};
  int ndigits = 0;
  while (p < end && *p != 'e')
    if (*p++ != '.') digits[ndigits++] = p[-1];
  const int exponent = std::atoi(p + 1);

  char buf[64];
  int len = 0;
  if (negative) buf[len++] = '-';
  if (exponent < -4 || exponent >= 16) {
    buf[len++] = digits[0];
    if (ndigits > 1) {
      buf[len++] = '.';
      for (int i = 1; i < ndigits; ++i) buf[len++] = digits[i];
    }
    buf[len++] = 'e';
    buf[len++] = exponent < 0 ? '-' : '+';
    int mag = exponent < 0 ? -exponent : exponent;
    if (mag < 10) buf[len++] = '0';
    len += std::snprintf(buf + len, sizeof buf - static_cast<std::size_t>(len), "%d", mag);
  } else if (exponent < 0) {
    buf[len++] = '0';
    buf[len++] = '.';
    for (int i = 0; i < -exponent - 1; ++i) buf[len++] = '0';
    for (int i = 0; i < ndigits; ++i) buf[len++] = digits[i];
  } else {
    const int int_len = exponent + 1;
    if (ndigits <= int_len) {
      for (int i = 0; i < ndigits; ++i) buf[len++] = digits[i];
      for (int i = ndigits; i < int_len; ++i) buf[len++] = '0';
      buf[len++] = '.';
      buf[len++] = '0';
    } else {
      for (int i = 0; i < int_len; ++i) buf[len++] = digits[i];
      buf[len++] = '.';
      for (int i = int_len; i < ndigits; ++i) buf[len++] = digits[i];
    }
  }
  out.append(buf, static_cast<std::size_t>(len));
}

std::string format_fixed(double x, int ndigits) {
  std::string out;
  append_fixed(out, x, ndigits);
  return out;
}

void append_fixed(std::string& out, double x, int ndigits) {
  std::uint64_t scaled = 0;
  if (scaled_magnitude(x, ndigits, scaled)) {
    // Digits of n with the point ndigits from the right; the sign follows x, as printf's
    // does ("-0.00" for -0.001).
    char digits[32];
    int len = 0;
    do {
      digits[len++] = static_cast<char>('0' + scaled % 10);
      scaled /= 10;
    } while (scaled != 0 || len <= ndigits);
    if (std::signbit(x)) out.push_back('-');
    for (int i = len - 1; i >= 0; --i) {
      out.push_back(digits[i]);
      if (i == ndigits && ndigits > 0) out.push_back('.');
    }
    return;
  }
  char buf[400];
  int n = print_fixed(buf, sizeof buf, x, ndigits);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  print_fixed(big.data(), big.size(), x, ndigits);
  big.resize(static_cast<std::size_t>(n));
  out += big;
}

std::string format_general6(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", x);
  return buf;
}

}  // namespace quorlin::common
