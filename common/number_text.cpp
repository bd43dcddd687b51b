// Number text: rounding and formatting of doubles, shared by every writer of numbers.
#include "common/number_text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include <locale.h>

namespace quorlin::common {

namespace {

// to_chars converts the exact binary value and rounds ties to even, which is exactly the
// rounding rule we want for fixed text and for round_half_even; unlike printf it always
// writes a point, whatever locale the process has adopted (a window toolkit adopts the
// user's, and some write a decimal comma).
void print_fixed(std::string& out, double x, int ndigits) {
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, ndigits);
  if (res.ec == std::errc()) {
    out.append(buf, res.ptr);
    return;
  }
  std::string big(static_cast<std::size_t>(ndigits) + 400, '\0');
  res = std::to_chars(big.data(), big.data() + big.size(), x, std::chars_format::fixed, ndigits);
  out.append(big.data(), res.ptr);
}

// Reads the whole text as a double; the text comes from print_fixed.
double read_double(const std::string& text) {
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The C locale, for the text readers that must not follow the process locale.
locale_t c_locale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The whole number nearest to |x| * 10^ndigits, computed on the exact binary value with
// ties to even, without going through text.  fma gives the exact product as p + e; the
// fraction of p is exact, so the sign of (fraction - 0.5) + e decides the rounding exactly.
// Returns false (caller falls back to to_chars) outside the range where this is exact.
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
  std::string text;
  print_fixed(text, x, ndigits);
  return read_double(text);
}

std::string format_shortest(double x) {
  std::string out;
  append_shortest(out, x);
  return out;
}

void append_shortest(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "nan";
    return;
  }
  if (std::isinf(x)) {
    out += x > 0 ? "inf" : "-inf";
    return;
  }
  if (x == 0.0) {
    out += std::signbit(x) ? "-0.0" : "0.0";
    return;
  }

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
    len = static_cast<int>(std::to_chars(buf + len, buf + sizeof buf, mag).ptr - buf);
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
  print_fixed(out, x, ndigits);
}

std::string format_general6(double x) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
  return std::string(buf, res.ptr);
}

double parse_double(const char* text, char** end) { return ::strtod_l(text, end, c_locale()); }

}  // namespace quorlin::common
