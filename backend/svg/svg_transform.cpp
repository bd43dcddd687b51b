// Affine transforms: composition, the transform-list syntax and view box fitting.
#include "backend/svg/svg_transform.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace quorlin::backend {

// The matrix product written out, with the fixed row 0 0 1 left implicit. Order matters:
// compose(translation(10, 0), scaling(2, 2)) sends x = 1 to 12, the other way round to 22.
Affine compose(const Affine& m, const Affine& n) {
  return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

std::pair<double, double> apply_affine(const Affine& m, std::pair<double, double> p) {
  return {m.a * p.first + m.c * p.second + m.e, m.b * p.first + m.d * p.second + m.f};
}

Affine translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
Affine scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

// The determinant is the area scale. Its absolute value keeps mirroring transforms from putting a
// negative number under the root: scaling(-2, 8) gives 4.
double mean_scale(const Affine& m) { return std::sqrt(std::abs(m.a * m.d - m.b * m.c)); }

namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ',';
}

// Reads the numbers between "(" and ")"; nothing when a token is not a number.
std::optional<std::vector<double>> read_arguments(std::string_view text) {
  std::vector<double> numbers;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_separator(text[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    // from_chars accepts a leading minus but no plus, so the plus is stepped over.
    if (text[i] == '+') start = ++i;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value,
                                           std::chars_format::general);
    // from_chars also reads "inf" and "nan", which the finite test turns away.
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    numbers.push_back(value);
    // Goes on exactly where the number stopped, so no separator is required: "1-2" gives 1 and -2,
    // ".5.5" gives 0.5 twice.
    i = static_cast<std::size_t>(end - text.data());
  }
  return numbers;
}

// Names are case-sensitive and the count must fit the function exactly, so the indexing of v stays
// in range. Anything else gives nothing.
std::optional<Affine> one_transform(std::string_view name, const std::vector<double>& v) {
  const double deg = std::numbers::pi / 180.0;
  const std::size_t n = v.size();
  if (name == "matrix" && n == 6) return Affine{v[0], v[1], v[2], v[3], v[4], v[5]};
  if (name == "translate" && (n == 1 || n == 2)) return translation(v[0], n == 2 ? v[1] : 0);
  // A single factor scales both axes, while translate above takes a missing second value as 0.
  if (name == "scale" && (n == 1 || n == 2)) return scaling(v[0], n == 2 ? v[1] : v[0]);
  if (name == "rotate" && (n == 1 || n == 3)) {
    const double cs = std::cos(v[0] * deg), sn = std::sin(v[0] * deg);
    const Affine turn{cs, sn, -sn, cs, 0, 0};
    if (n == 1) return turn;
    // Moves the centre to the origin, turns, and moves it back. With rotate(90 10 0), the point
    // (11, 0) goes to (1, 0), then (0, 1), then (10, 1).
    return compose(translation(v[1], v[2]), compose(turn, translation(-v[1], -v[2])));
  }
  if (name == "skewX" && n == 1) return Affine{1, 0, std::tan(v[0] * deg), 1, 0, 0};
  if (name == "skewY" && n == 1) return Affine{1, std::tan(v[0] * deg), 0, 1, 0, 0};
  return std::nullopt;
}

}  // namespace

Affine parse_svg_transform(std::string_view text) {
  Affine result;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_separator(text[i])) {
      ++i;
      continue;
    }
    const std::size_t open = text.find('(', i);
    // Any failure discards the steps already composed: "scale(2) x" gives the identity, not the
    // scale.
    if (open == std::string_view::npos) return {};
    const std::size_t close = text.find(')', open);
    if (close == std::string_view::npos) return {};
    std::string_view name = text.substr(i, open - i);
    while (!name.empty() && is_separator(name.back())) name.remove_suffix(1);
    const auto args = read_arguments(text.substr(open + 1, close - open - 1));
    if (!args) return {};
    const std::optional<Affine> step = one_transform(name, *args);
    if (!step) return {};
    // The new step goes on the inside, so the function written last acts on a point first.
    result = compose(result, *step);
    i = close + 1;
  }
  return result;
}

Affine view_box_transform(const SvgBox& vb, const SvgBox& port, std::string_view par) {
  // Without an area there is nothing to scale by, and the divisions below would have a zero
  // divisor; only the viewport's origin is kept.
  if (vb.width <= 0 || vb.height <= 0) return translation(port.x, port.y);
  double sx = port.width / vb.width;
  double sy = port.height / vb.height;
  // Words of the value: an optional "defer", the alignment, an optional meet or slice.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < par.size()) {
    while (i < par.size() && is_separator(par[i])) ++i;
    const std::size_t start = i;
    while (i < par.size() && !is_separator(par[i])) ++i;
    if (i > start) words.push_back(par.substr(start, i - start));
  }
  if (!words.empty() && words.front() == "defer") words.erase(words.begin());
  std::string_view align = words.empty() ? "xMidYMid" : words[0];
  const bool slice = words.size() > 1 && words[1] == "slice";
  static constexpr std::string_view kAligns[] = {"xMinYMin", "xMidYMin", "xMaxYMin",
                                                 "xMinYMid", "xMidYMid", "xMaxYMid",
                                                 "xMinYMax", "xMidYMax", "xMaxYMax"};
  double fx = 0.5, fy = 0.5;
  if (align != "none") {
    bool known = false;
    for (int k = 0; k < 9; ++k)
      if (align == kAligns[k]) {
        // The table has three columns for x and three rows for y. "xMaxYMid" is k = 5, so fx = 2 /
        // 2 = 1 and fy = 1 / 2 = 0.5.
        fx = (k % 3) / 2.0;
        fy = (k / 3) / 2.0;
        known = true;
      }
    if (!known) fx = fy = 0.5;
    // The smaller scale fits the whole view box inside the viewport, the larger one covers the
    // viewport and overflows it.
    const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
    sx = sy = s;
  } else {
    fx = fy = 0;
  }
  // Places the view box's origin on the viewport's, then shifts by a share of the spare room. A
  // 100 by 50 box in a 200 by 200 port at the origin, centred, meets at scale 2 with ty = 0.5 ·
  // (200 - 100) = 50; sliced at scale 4, tx = 0.5 · (200 - 400) = -100.
  const double tx = port.x - vb.x * sx + fx * (port.width - vb.width * sx);
  const double ty = port.y - vb.y * sy + fy * (port.height - vb.height * sy);
  return {sx, 0, 0, sy, tx, ty};
}

}  // namespace quorlin::backend
