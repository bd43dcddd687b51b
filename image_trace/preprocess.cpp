// Preprocessing before the threshold: the option record, background flattening and Otsu's
// threshold.
#include "image_trace/preprocess.h"

#include "common/json_text.h"
#include "common/number_text.h"
#include "image_trace/denoise.h"
#include "image_trace/settings.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlin::image_trace {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const std::string& message) { throw std::invalid_argument(message); }

[[noreturn]] void wrong_type(const char* name, const char* expected, const Json& value) {
  fail(std::string(name) + " must be " + expected + ": " + common::dump_json_compact(value));
}

void read_field(const Json& value, const char* name, int& field) {
  if (value.is_number_integer() || value.is_number_unsigned()) {
    if (value.is_number_unsigned()
            ? value.get<unsigned long long>() > 2147483647ULL
            : (value.get<long long>() > 2147483647LL || value.get<long long>() < -2147483647LL))
      wrong_type(name, "an integer", value);
    field = static_cast<int>(value.get<long long>());
    return;
  }
  if (value.is_number_float()) {
    const double v = value.get<double>();
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 2147483647.0) {
      field = static_cast<int>(v);
      return;
    }
  }
  wrong_type(name, "an integer", value);
}

// A known word sets the field; any other text is kept for validation to report in its place
// among the rules.
void read_field(const Json& value, const char* name, AutoThreshold& field,
                std::optional<std::string>& unknown) {
  if (!value.is_string()) wrong_type(name, "a string", value);
  std::string text = value.get<std::string>();
  if (const auto choice = parse_auto_threshold(text)) {
    field = *choice;
  } else {
    unknown = std::move(text);
  }
}

void read_field(const Json& value, const char* name, int& field, std::optional<std::string>&) {
  read_field(value, name, field);
}

void read_field(const Json& value, const char* name, bool& field, std::optional<std::string>&) {
  if (!value.is_boolean()) wrong_type(name, "true or false", value);
  field = value.get<bool>();
}

void read_field(const Json& value, const char* name, double& field, std::optional<std::string>&) {
  if (!value.is_number()) wrong_type(name, "a number", value);
  field = value.get<double>();
}

// Calls f(name, member pointer) for every field, in field order.
template <typename F>
void for_each_field(F&& f) {
  f("flatten_radius_px", &PreprocessSettings::flatten_radius_px);
  f("auto_threshold", &PreprocessSettings::auto_threshold);
  f("photo", &PreprocessSettings::photo);
  f("speck_area_mm2", &PreprocessSettings::speck_area_mm2);
}

bool is_known_field(const std::string& key) {
  bool known = false;
  for_each_field([&](const char* name, auto) { known = known || key == name; });
  return known;
}

// ---- van Herk / Gil-Werman running maximum and minimum over one line -------------------

// out[i] = op over in[i - r .. i + r], the line extended by `before` and `after`.  g and h
// are scratch of at least n + 2r values.
template <typename Op>
void running_extreme(const std::uint8_t* in, std::uint8_t* out, int n, int r, std::uint8_t before,
                     std::uint8_t after, Op op, std::vector<std::uint8_t>& g,
                     std::vector<std::uint8_t>& h) {
  const int k = 2 * r + 1;
  const int padded = n + 2 * r;
  g.resize(padded);
  h.resize(padded);
  auto at = [&](int i) { return i < r ? before : i >= r + n ? after : in[i - r]; };
  for (int start = 0; start < padded; start += k) {
    const int end = std::min(start + k, padded);
    g[start] = at(start);
    for (int i = start + 1; i < end; ++i) g[i] = op(g[i - 1], at(i));
    h[end - 1] = at(end - 1);
    for (int i = end - 2; i >= start; --i) h[i] = op(h[i + 1], at(i));
  }
  // Window of out[i] is padded [i, i + k - 1]: suffix of its first block, prefix of its last.
  for (int i = 0; i < n; ++i) out[i] = op(h[i], g[i + k - 1]);
}

// A separable square max (dilate) or min (erode) of radius r on a w x h plane, in place.
// Beyond the plane's edges each row and column continues with `neutral`, or, when `edges` is
// given, with that plane's end values of the same row or column.
template <typename Op>
void square_extreme(std::vector<std::uint8_t>& plane, int w, int h, int r, std::uint8_t neutral,
                    Op op, const std::vector<std::uint8_t>* edges = nullptr) {
  std::vector<std::uint8_t> g, hh, line(std::max(w, h)), out(std::max(w, h));
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = plane.data() + static_cast<std::size_t>(y) * w;
    const std::uint8_t* edge = edges ? edges->data() + static_cast<std::size_t>(y) * w : nullptr;
    running_extreme(row, out.data(), w, r, edge ? edge[0] : neutral, edge ? edge[w - 1] : neutral,
                    op, g, hh);
    std::copy_n(out.data(), w, row);
  }
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) line[y] = plane[static_cast<std::size_t>(y) * w + x];
    const std::uint8_t first = edges ? (*edges)[x] : neutral;
    const std::uint8_t last = edges ? (*edges)[static_cast<std::size_t>(h - 1) * w + x] : neutral;
    running_extreme(line.data(), out.data(), h, r, first, last, op, g, hh);
    for (int y = 0; y < h; ++y) plane[static_cast<std::size_t>(y) * w + x] = out[y];
  }
}

// Mean over the (2r+1) square clipped to the plane, by running sums along rows then columns.
std::vector<float> box_mean(const std::vector<std::uint8_t>& plane, int w, int h, int r) {
  std::vector<float> rows(plane.size());
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = plane.data() + static_cast<std::size_t>(y) * w;
    float* out = rows.data() + static_cast<std::size_t>(y) * w;
    long sum = 0;
    for (int x = 0; x <= std::min(r, w - 1); ++x) sum += in[x];
    for (int x = 0; x < w; ++x) {
      const int lo = std::max(0, x - r);
      const int hi = std::min(w - 1, x + r);
      out[x] = static_cast<float>(sum) / static_cast<float>(hi - lo + 1);
      if (x + r + 1 < w) sum += in[x + r + 1];
      if (x - r >= 0) sum -= in[x - r];
    }
  }
  std::vector<float> result(plane.size());
  for (int x = 0; x < w; ++x) {
    double sum = 0.0;
    for (int y = 0; y <= std::min(r, h - 1); ++y) sum += rows[static_cast<std::size_t>(y) * w + x];
    for (int y = 0; y < h; ++y) {
      const int lo = std::max(0, y - r);
      const int hi = std::min(h - 1, y + r);
      result[static_cast<std::size_t>(y) * w + x] = static_cast<float>(sum / (hi - lo + 1));
      if (y + r + 1 < h) sum += rows[static_cast<std::size_t>(y + r + 1) * w + x];
      if (y - r >= 0) sum -= rows[static_cast<std::size_t>(y - r) * w + x];
    }
  }
  return result;
}

// The rules in the order they are checked; unknown_auto_threshold is a text that named no
// choice.
void check_rules(const PreprocessSettings& s,
                 const std::optional<std::string>& unknown_auto_threshold) {
  if (s.flatten_radius_px < 0 || s.flatten_radius_px > kMaxFlattenRadiusPx)
    fail("flatten_radius_px must be within 0-" + std::to_string(kMaxFlattenRadiusPx) + ": " +
         std::to_string(s.flatten_radius_px));
  if (unknown_auto_threshold)
    fail("auto_threshold must be 'none' or 'otsu': " + *unknown_auto_threshold);
  if (!(s.speck_area_mm2 >= 0.0 && s.speck_area_mm2 <= kMaxSpeckAreaMm2))
    fail("speck_area_mm2 must be within 0-" + std::to_string(static_cast<int>(kMaxSpeckAreaMm2)) +
         ": " + common::format_shortest(s.speck_area_mm2));
}

Json field_json(int value) { return Json(value); }
Json field_json(bool value) { return Json(value); }
Json field_json(double value) { return Json(value); }

// Whether a field shows in the map form: the newer ones only when set.
bool shown(int) { return true; }
bool shown(AutoThreshold) { return true; }
bool shown(bool value) { return value; }
bool shown(double value) { return value != 0.0; }
Json field_json(AutoThreshold value) { return Json(std::string(to_text(value))); }

// Reduction factor of the background estimate: about four reduced pixels per radius.
int reduction_factor(int radius_px) { return std::clamp(radius_px / 4, 1, 64); }

// Paper this close to ink is left out of the paper estimate.
constexpr int kInkMarginPx = 2;

// Where between the ink's and the paper's mean ratio the paper estimate's cut lies.
constexpr double kInkShare = 0.35;

// Paper of a plane measured against a reference brightness: not ink (ink lies below the cut of
// the ratio to the reference, kInkShare of the way from the ink's mean to the paper's in the
// classes of Otsu's cut) and, with from_border, reached from the image's border without
// crossing ink (when the border is all ink, every pixel that is not ink).
std::vector<std::uint8_t> paper_pixels(const std::vector<std::uint8_t>& plane,
                                       const std::vector<float>& reference, int width, int height,
                                       bool from_border) {
  const std::size_t n = plane.size();
  GrayImage ratio{width, height, std::vector<std::uint8_t>(n)};
  for (std::size_t i = 0; i < n; ++i)
    ratio.pixels[i] = static_cast<std::uint8_t>(
        std::min(255.0f, plane[i] * 255.0f / std::max(1.0f, reference[i])));
  // A third of the way from the ink's mean ratio to the paper's (the classes of Otsu's cut):
  // a shadow's edge where the reference runs past it into the shadow stays above it.
  const int otsu = otsu_threshold(ratio);
  double low = 0, high = 0, low_n = 0, high_n = 0;
  for (std::uint8_t v : ratio.pixels) {
    (v <= otsu ? low : high) += v;
    (v <= otsu ? low_n : high_n) += 1;
  }
  const double ink = low_n > 0 ? low / low_n : 0.0;
  const double white = high_n > 0 ? high / high_n : 255.0;
  const int cut =
      std::clamp(static_cast<int>(std::lround(ink + kInkShare * (white - ink))), 64, 230);
  std::vector<std::uint8_t> paper(n, 0);
  if (!from_border) {
    for (std::size_t i = 0; i < n; ++i) paper[i] = ratio.pixels[i] > cut;
    return paper;
  }
  // Pixels to spread from; the order of the spread does not change what it reaches.
  std::vector<std::uint32_t> queue;
  auto reach = [&](std::size_t i) {
    if (!paper[i] && ratio.pixels[i] > cut) {
      paper[i] = 1;
      queue.push_back(static_cast<std::uint32_t>(i));
    }
  };
  for (int x = 0; x < width; ++x) {
    reach(static_cast<std::size_t>(x));
    reach(static_cast<std::size_t>(height - 1) * width + x);
  }
  for (int y = 0; y < height; ++y) {
    reach(static_cast<std::size_t>(y) * width);
    reach(static_cast<std::size_t>(y) * width + width - 1);
  }
  std::size_t reached = 0;
  while (!queue.empty()) {
    const std::size_t i = queue.back();
    queue.pop_back();
    ++reached;
    const int x = static_cast<int>(i % width);
    const int y = static_cast<int>(i / width);
    if (x > 0) reach(i - 1);
    if (x + 1 < width) reach(i + 1);
    if (y > 0) reach(i - width);
    if (y + 1 < height) reach(i + width);
  }
  if (reached * 20 < n)
    for (std::size_t i = 0; i < n; ++i) paper[i] = ratio.pixels[i] > cut;
  return paper;
}

// Mean of the paper around each pixel: paper sums over paper counts in the square of the
// radius, widened (twice, four times, ...) where it holds less than a tenth paper (inside a
// large filled shape); white where no window finds any.
// Mean over the (2r+1) square clipped to a float plane, by running sums.
std::vector<float> box_mean_of(const std::vector<float>& plane, int w, int h, int r) {
  std::vector<double> rows(plane.size());
  for (int y = 0; y < h; ++y) {
    const float* in = plane.data() + static_cast<std::size_t>(y) * w;
    double* out = rows.data() + static_cast<std::size_t>(y) * w;
    double sum = 0.0;
    for (int x = 0; x <= std::min(r, w - 1); ++x) sum += in[x];
    for (int x = 0; x < w; ++x) {
      out[x] = sum / (std::min(w - 1, x + r) - std::max(0, x - r) + 1);
      if (x + r + 1 < w) sum += in[x + r + 1];
      if (x - r >= 0) sum -= in[x - r];
    }
  }
  std::vector<float> result(plane.size());
  for (int x = 0; x < w; ++x) {
    double sum = 0.0;
    for (int y = 0; y <= std::min(r, h - 1); ++y) sum += rows[static_cast<std::size_t>(y) * w + x];
    for (int y = 0; y < h; ++y) {
      result[static_cast<std::size_t>(y) * w + x] =
          static_cast<float>(sum / (std::min(h - 1, y + r) - std::max(0, y - r) + 1));
      if (y + r + 1 < h) sum += rows[static_cast<std::size_t>(y + r + 1) * w + x];
      if (y - r >= 0) sum -= rows[static_cast<std::size_t>(y - r) * w + x];
    }
  }
  return result;
}

// Mean of the paper around each pixel: paper sums over paper counts in the square of the
// radius; where that holds less than a tenth paper (inside a large filled shape) the window
// is widened (twice, four times, ...) on blocks of the radius, whose sums stand for their
// pixels, so that widening costs little however far it goes; white where no window finds any.
std::vector<float> paper_mean(const std::vector<std::uint8_t>& plane,
                              const std::vector<std::uint8_t>& paper, int width, int height,
                              int radius_px) {
  const std::size_t n = plane.size();
  std::vector<std::uint8_t> values(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = paper[i] ? plane[i] : 0;
  std::vector<float> estimate(n, -1.0f);
  std::size_t missing = 0;
  {
    const std::vector<float> sums = box_mean(values, width, height, radius_px);
    const std::vector<float> counts = box_mean(paper, width, height, radius_px);
    for (std::size_t i = 0; i < n; ++i) {
      if (counts[i] >= 0.1f)
        estimate[i] = sums[i] / counts[i];
      else
        ++missing;
    }
  }
  if (missing == 0) return estimate;

  const int f = std::max(1, radius_px);
  const int sw = (width + f - 1) / f;
  const int sh = (height + f - 1) / f;
  std::vector<float> block_sums(static_cast<std::size_t>(sw) * sh, 0.0f);
  std::vector<float> block_counts(block_sums.size(), 0.0f);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      const std::size_t b = static_cast<std::size_t>(y / f) * sw + x / f;
      block_sums[b] += values[i];
      block_counts[b] += paper[i];
    }
  const float block_area = static_cast<float>(f) * static_cast<float>(f);
  std::vector<float> coarse(block_sums.size(), -1.0f);
  std::size_t coarse_missing = coarse.size();
  for (int r = 2; coarse_missing > 0; r *= 2) {
    const bool last = r >= std::max(sw, sh);
    const std::vector<float> sums = box_mean_of(block_sums, sw, sh, r);
    const std::vector<float> counts = box_mean_of(block_counts, sw, sh, r);
    for (std::size_t b = 0; b < coarse.size(); ++b) {
      if (coarse[b] >= 0.0f) continue;
      if (counts[b] >= 0.1f * block_area || (last && counts[b] > 0.0f)) {
        coarse[b] = sums[b] / counts[b];
        --coarse_missing;
      } else if (last) {
        coarse[b] = 255.0f;
        --coarse_missing;
      }
    }
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float& e = estimate[static_cast<std::size_t>(y) * width + x];
      if (e < 0.0f) e = coarse[static_cast<std::size_t>(y / f) * sw + x / f];
    }
  return estimate;
}

struct Specks {
  int count = 0;           // components erased
  std::size_t pixels = 0;  // their pixels
};

// Erases the components (8-connected, as grain clumps) of fewer than min_pixels pixels from
// the mask, of the foreground and then of the background: grain shows as specks on the paper
// and as pinholes inside filled shapes.
Specks remove_specks(BinaryImage& mask, int min_pixels) {
  Specks specks;
  for (std::uint8_t side : {std::uint8_t{1}, std::uint8_t{0}}) {
    BinaryImage flipped = mask;
    if (side == 0)
      for (std::uint8_t& v : flipped.pixels) v = 1 - v;
    const BinaryImage kept = remove_small_components(flipped, min_pixels, true);
    // Each erased speck was a whole component, so the erased pixels' components are the specks.
    BinaryImage erased{mask.width, mask.height, std::vector<std::uint8_t>(mask.pixels.size(), 0)};
    for (std::size_t i = 0; i < kept.pixels.size(); ++i) {
      erased.pixels[i] = flipped.pixels[i] && !kept.pixels[i];
      specks.pixels += erased.pixels[i];
      if (erased.pixels[i]) mask.pixels[i] = 1 - side;
    }
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < erased.pixels.size(); ++start) {
      if (!erased.pixels[start]) continue;
      ++specks.count;
      erased.pixels[start] = 0;
      stack.push_back(start);
      while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        const int x = static_cast<int>(i % mask.width);
        const int y = static_cast<int>(i / mask.width);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            if (erased.get(x + dx, y + dy) == 0) continue;
            const std::size_t j = static_cast<std::size_t>(y + dy) * mask.width + (x + dx);
            erased.pixels[j] = 0;
            stack.push_back(j);
          }
      }
    }
  }
  return specks;
}

}  // namespace

std::string_view to_text(AutoThreshold choice) {
  switch (choice) {
    case AutoThreshold::none:
      return "none";
    case AutoThreshold::otsu:
      return "otsu";
  }
  return {};
}

std::optional<AutoThreshold> parse_auto_threshold(std::string_view text) {
  for (AutoThreshold choice : {AutoThreshold::none, AutoThreshold::otsu})
    if (to_text(choice) == text) return choice;
  return std::nullopt;
}

void PreprocessSettings::validate() const { check_rules(*this, std::nullopt); }

nlohmann::ordered_json PreprocessSettings::to_dict() const {
  Json out = Json::object();
  for_each_field([&](const char* name, auto member) {
    if (shown(this->*member)) out[name] = field_json(this->*member);
  });
  return out;
}

int PreprocessSettings::flatten_radius_for(int width, int height) const {
  if (flatten_radius_px > 0 || !photo) return flatten_radius_px;
  const double side = std::max(0, std::min(width, height));
  return std::max(4, static_cast<int>(std::lround(side * kPhotoRadiusShare)));
}

int PreprocessSettings::speck_min_pixels(double scale_mm_per_px) const {
  if (speck_area_mm2 <= 0.0 || !(scale_mm_per_px > 0.0)) return 0;
  const double pixels = std::ceil(speck_area_mm2 / (scale_mm_per_px * scale_mm_per_px) - 1e-9);
  return static_cast<int>(std::min(pixels, 2147483647.0));
}

PreprocessSettings PreprocessSettings::from_dict(const nlohmann::ordered_json& map) {
  if (!map.is_object()) fail("preprocess must be a JSON object: " + common::dump_json_compact(map));
  for (auto it = map.begin(); it != map.end(); ++it)
    if (!is_known_field(it.key())) fail("unknown option '" + it.key() + "'");
  PreprocessSettings settings;
  std::optional<std::string> unknown_auto_threshold;
  for_each_field([&](const char* name, auto member) {
    auto it = map.find(name);
    if (it != map.end()) read_field(*it, name, settings.*member, unknown_auto_threshold);
  });
  check_rules(settings, unknown_auto_threshold);
  return settings;
}

nlohmann::ordered_json PreprocessReport::to_dict() const {
  Json out = applied.to_dict();
  out["threshold"] = threshold ? Json(*threshold) : Json(nullptr);
  if (flatten_radius_px) out["flatten_radius_used_px"] = *flatten_radius_px;
  if (specks_removed) out["specks_removed"] = *specks_removed;
  if (speck_area_removed_mm2)
    out["speck_area_removed_mm2"] = common::round_half_even(*speck_area_removed_mm2, 3);
  return out;
}

void flatten_plane(std::uint8_t* pixels, int width, int height, int step, int radius_px) {
  if (radius_px <= 0 || width <= 0 || height <= 0) return;
  const int f = reduction_factor(radius_px);
  const int r = std::max(1, (radius_px + f / 2) / f);
  const int sw = (width + f - 1) / f;
  const int sh = (height + f - 1) / f;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * step;

  // Block maximum: the reduced plane, already closed over each block.
  std::vector<std::uint8_t> small(static_cast<std::size_t>(sw) * sh, 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * row_bytes;
    std::uint8_t* out = small.data() + static_cast<std::size_t>(y / f) * sw;
    for (int bx = 0; bx < sw; ++bx) {
      std::uint8_t m = out[bx];
      const int end = std::min(width, (bx + 1) * f);
      for (int x = bx * f; x < end; ++x) m = std::max(m, row[static_cast<std::size_t>(x) * step]);
      out[bx] = m;
    }
  }
  // The closing's minimum continues past the image with the image's own edge values rather
  // than ignoring what lies outside: near an edge the maximum saw only the inner side, and
  // on a page darkening towards that edge it would take the paper there for brighter than
  // it is.  For the same reason the estimate is the lower of the closing and its mean.
  const std::vector<std::uint8_t> blocks = small;
  square_extreme(small, sw, sh, r, 0,
                 [](std::uint8_t a, std::uint8_t b) { return std::max(a, b); });
  square_extreme(
      small, sw, sh, r, 255, [](std::uint8_t a, std::uint8_t b) { return std::min(a, b); },
      &blocks);
  std::vector<float> background = box_mean(small, sw, sh, r);
  for (std::size_t i = 0; i < background.size(); ++i)
    background[i] = std::min(background[i], static_cast<float>(small[i]));

  // The factor that takes the background to white, 255 / background as 12-bit fixed point,
  // widened to full width once per reduced row (reduced pixel centres sit at f/2) and then
  // blended between two such rows for every image row: the per-pixel work is one blend and
  // one multiply.
  constexpr float kOne = 4096.0f;
  std::vector<float> wide(static_cast<std::size_t>(sh) * width);
  {
    std::vector<int> x0(width);
    std::vector<float> wx(width);
    for (int x = 0; x < width; ++x) {
      const double s = std::clamp((x + 0.5) / f - 0.5, 0.0, static_cast<double>(sw - 1));
      x0[x] = std::min(static_cast<int>(s), std::max(0, sw - 2));
      wx[x] = static_cast<float>(s - x0[x]);
    }
    const int last = std::max(0, sw - 1);
    for (int j = 0; j < sh; ++j) {
      const float* bg = background.data() + static_cast<std::size_t>(j) * sw;
      float* out = wide.data() + static_cast<std::size_t>(j) * width;
      for (int x = 0; x < width; ++x) {
        const float l0 = bg[x0[x]];
        const float l1 = bg[std::min(x0[x] + 1, last)];
        out[x] = 255.0f * kOne / std::max(1.0f, l0 + (l1 - l0) * wx[x]);
      }
    }
  }
  std::vector<std::uint32_t> scale(width);
  for (int y = 0; y < height; ++y) {
    const double s = std::clamp((y + 0.5) / f - 0.5, 0.0, static_cast<double>(sh - 1));
    const int y0 = std::min(static_cast<int>(s), std::max(0, sh - 2));
    const int y1 = std::min(y0 + 1, sh - 1);
    const float wy = static_cast<float>(s - y0);
    const float* a = wide.data() + static_cast<std::size_t>(y0) * width;
    const float* b = wide.data() + static_cast<std::size_t>(y1) * width;
    for (int x = 0; x < width; ++x)
      scale[x] = static_cast<std::uint32_t>(a[x] + (b[x] - a[x]) * wy + 0.5f);
    std::uint8_t* row = pixels + static_cast<std::size_t>(y) * row_bytes;
    for (int x = 0; x < width; ++x) {
      std::uint8_t& v = row[static_cast<std::size_t>(x) * step];
      const std::uint32_t value = (v * scale[x] + 2048u) >> 12;
      v = static_cast<std::uint8_t>(std::min<std::uint32_t>(255u, value));
    }
  }
}

void flatten_paper_plane(std::uint8_t* pixels, int width, int height, int step, int radius_px) {
  if (radius_px <= 0 || width <= 0 || height <= 0) return;
  const std::size_t n = static_cast<std::size_t>(width) * height;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * step;
  std::vector<std::uint8_t> plane(n);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      plane[static_cast<std::size_t>(y) * width + x] =
          pixels[static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x) * step];

  // The brightest pixel around each: paper wherever paper lies within the radius.
  std::vector<std::uint8_t> brightest = plane;
  square_extreme(brightest, width, height, radius_px, 0,
                 [](std::uint8_t a, std::uint8_t b) { return std::max(a, b); });
  std::vector<float> estimate(brightest.begin(), brightest.end());
  // The second pass measures against the first estimate, which follows a shadow's edge where
  // the brightest pixel runs past it into the shadow (that strip passes for ink in the first
  // pass and can wall off shadowed paper between shapes), and which inside a filled shape is
  // the paper's brightness around it: the inside is ink then, so paper enclosed by ink (a ring's
  // hole) counts without being reached from the border.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::uint8_t> paper = paper_pixels(plane, estimate, width, height, pass == 0);
    // The blurred rim of the ink passes the cut but is darker than paper: left out, it cannot
    // pull the estimate down along the edges and so shrink the shapes.
    square_extreme(paper, width, height, kInkMarginPx, 1,
                   [](std::uint8_t a, std::uint8_t b) { return std::min(a, b); });
    // The final mean over half the radius: where a shadow's edge meets ink, a window
    // that wide mixes less of the lit side into the shadowed paper beside the ink.
    const int window = pass == 0 ? radius_px : std::max(2, radius_px / 2);
    estimate = paper_mean(plane, paper, width, height, window);
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      std::uint8_t& v =
          pixels[static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x) * step];
      const float value = v * 255.0f / std::max(1.0f, estimate[i]);
      v = static_cast<std::uint8_t>(std::min(255.0f, value + 0.5f));
    }
}

int flatten_as_asked(GrayImage& image, const PreprocessSettings& preprocess) {
  const int radius = preprocess.flatten_radius_for(image.width, image.height);
  if (preprocess.photo)
    flatten_paper_plane(image.pixels.data(), image.width, image.height, 1, radius);
  else
    flatten_background(image, radius);
  return radius;
}

int flatten_as_asked(RgbImage& image, const PreprocessSettings& preprocess) {
  const int radius = preprocess.flatten_radius_for(image.width, image.height);
  for (int c = 0; c < 3; ++c) {
    std::uint8_t* plane = image.pixels.data() + c;
    if (preprocess.photo)
      flatten_paper_plane(plane, image.width, image.height, 3, radius);
    else
      flatten_plane(plane, image.width, image.height, 3, radius);
  }
  return radius;
}

void flatten_background(GrayImage& image, int radius_px) {
  flatten_plane(image.pixels.data(), image.width, image.height, 1, radius_px);
}

void flatten_background(RgbImage& image, int radius_px) {
  for (int c = 0; c < 3; ++c)
    flatten_plane(image.pixels.data() + c, image.width, image.height, 3, radius_px);
}

GrayImage luminance(const RgbImage& image) {
  GrayImage out{image.width, image.height, {}};
  out.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  const std::uint8_t* p = image.pixels.data();
  for (std::size_t i = 0; i < out.pixels.size(); ++i, p += 3)
    out.pixels[i] = luma_601(p[0], p[1], p[2]);
  return out;
}

int otsu_threshold(const GrayImage& image) {
  std::vector<std::uint64_t> counts(256, 0);
  for (std::uint8_t v : image.pixels) ++counts[v];
  std::vector<double> histogram(counts.begin(), counts.end());
  const double total = static_cast<double>(image.pixels.size());
  double sum_all = 0.0;
  for (int v = 0; v < 256; ++v) sum_all += v * histogram[v];
  double weight_low = 0.0;
  double sum_low = 0.0;
  double best = -1.0;
  int best_t = 0;
  bool found = false;
  for (int t = 0; t < 255; ++t) {
    weight_low += histogram[t];
    sum_low += t * histogram[t];
    const double weight_high = total - weight_low;
    if (weight_low <= 0.0 || weight_high <= 0.0) continue;
    const double mean_low = sum_low / weight_low;
    const double mean_high = (sum_all - sum_low) / weight_high;
    const double between =
        weight_low * weight_high * (mean_low - mean_high) * (mean_low - mean_high);
    if (between > best) {
      best = between;
      best_t = t;
      found = true;
    }
  }
  if (!found) {
    // One value only: cut at it, so the image is all one class whatever invert says.
    for (int v = 0; v < 256; ++v)
      if (histogram[v] > 0) return v;
  }
  return best_t;
}

PreprocessedMask binarize_preprocessed(GrayImage grey, const TraceSettings& settings,
                                       const PreprocessSettings& preprocess) {
  preprocess.validate();
  const int radius = flatten_as_asked(grey, preprocess);
  TraceSettings cut = settings;
  if (preprocess.auto_threshold == AutoThreshold::otsu) cut.threshold = otsu_threshold(grey);
  PreprocessedMask out;
  out.mask = binarize(grey, cut);
  out.report = PreprocessReport{preprocess, cut.threshold};
  if (preprocess.photo && preprocess.flatten_radius_px == 0) out.report.flatten_radius_px = radius;
  if (const int min_pixels = preprocess.speck_min_pixels(settings.scale_mm_per_px)) {
    const Specks specks = remove_specks(out.mask, min_pixels);
    out.report.specks_removed = specks.count;
    out.report.speck_area_removed_mm2 =
        static_cast<double>(specks.pixels) * settings.scale_mm_per_px * settings.scale_mm_per_px;
  }
  return out;
}

PreprocessedMask binarize_preprocessed_file(const std::filesystem::path& path,
                                            const TraceSettings& settings,
                                            const PreprocessSettings& preprocess) {
  preprocess.validate();
  return binarize_preprocessed(load_grayscale(path), settings, preprocess);
}

}  // namespace quorlin::image_trace
