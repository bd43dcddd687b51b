// Preprocessing before the threshold: the option record, background flattening and Otsu's
// threshold.
#include "image_trace/preprocess.h"

#include "common/json_text.h"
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

// Calls f(name, member pointer) for every field, in field order.
template <typename F>
void for_each_field(F&& f) {
  f("flatten_radius_px", &PreprocessSettings::flatten_radius_px);
  f("auto_threshold", &PreprocessSettings::auto_threshold);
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
}

Json field_json(int value) { return Json(value); }
Json field_json(AutoThreshold value) { return Json(std::string(to_text(value))); }

// Reduction factor of the background estimate: about four reduced pixels per radius.
int reduction_factor(int radius_px) { return std::clamp(radius_px / 4, 1, 64); }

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
  for_each_field([&](const char* name, auto member) { out[name] = field_json(this->*member); });
  return out;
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
  flatten_background(grey, preprocess.flatten_radius_px);
  TraceSettings cut = settings;
  if (preprocess.auto_threshold == AutoThreshold::otsu) cut.threshold = otsu_threshold(grey);
  PreprocessedMask out;
  out.mask = binarize(grey, cut);
  out.report = PreprocessReport{preprocess, cut.threshold};
  return out;
}

PreprocessedMask binarize_preprocessed_file(const std::filesystem::path& path,
                                            const TraceSettings& settings,
                                            const PreprocessSettings& preprocess) {
  preprocess.validate();
  return binarize_preprocessed(load_grayscale(path), settings, preprocess);
}

}  // namespace quorlin::image_trace
