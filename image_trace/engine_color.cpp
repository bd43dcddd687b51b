/*
 * Splits an image into a few flat colours and turns each one except the background into a layer of
 * filled shapes, written together as one SVG. Quantisation yields one palette index per pixel plus
 * a list of kept colours sorted by size, and the later steps rebuild masks or labels from that
 * shared index array instead of storing a mask per colour. Region counts are checked against the
 * limits before tracing. Tracing then goes one of two ways, layer by layer or from a single label
 * image with shared borders, and both append layers in the same order. Scaling and SVG output come
 * after either route.
 */
#include "image_trace/engine_color.h"

#include "image_trace/cleanup.h"
#include "image_trace/denoise.h"
#include "image_trace/engine.h"
#include "image_trace/shared_borders.h"
#include "image_trace/svg_build.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace quorlin::image_trace {

namespace {

// Returns -1 for a character that is no hexadecimal digit, which callers must test before using
// the value. Both letter cases are accepted.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The channels are bytes promoted to int before subtracting, so a negative difference is fine. The
// largest result is 3 * 255 * 255 = 195075, well inside int. No square root is needed because the
// distances are only compared with each other.
int squared_distance(const Rgb& a, const Rgb& b) {
  int sum = 0;
  for (int c = 0; c < 3; ++c) sum += (a[c] - b[c]) * (a[c] - b[c]);
  return sum;
}

nlohmann::ordered_json shapes_json(const std::vector<Shape>& shapes) {
  auto list = nlohmann::ordered_json::array();
  for (const Shape& shape : shapes) list.push_back(to_dict(shape));
  return list;
}

}  // namespace

std::string rgb_to_hex(const Rgb& rgb) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "#";
  // High four bits first, then the low four: 31 is 0x1f and gives "1f". Each channel therefore
  // always takes two characters, leading zero included.
  for (std::uint8_t v : rgb) {
    text += kDigits[v >> 4];
    text += kDigits[v & 0xF];
  }
  return text;
}

Rgb hex_to_rgb(std::string_view text) {
  // Kept so that the error message shows the text as the caller gave it, with its "#".
  const std::string_view original = text;
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  Rgb rgb{};
  // Reads channel c from offset 2 * c. For "#1f00a0" the pairs "1f", "00" and "a0" give 31, 0 and
  // 160. Characters after the sixth are not looked at.
  for (int c = 0; c < 3; ++c) {
    const std::size_t at = 2 * static_cast<std::size_t>(c);
    const std::string_view pair = at < text.size() ? text.substr(at, 2) : std::string_view{};
    // Here -1 marks a bad channel. It is set at once when no characters are left for the pair,
    // since the loop below would then not run and could not notice.
    int value = pair.empty() ? -1 : 0;
    for (char ch : pair) {
      const int digit = hex_digit(ch);
      if (digit < 0 || value < 0) {
        value = -1;
        break;
      }
      value = value * 16 + digit;
    }
    if (value < 0) {
      throw std::invalid_argument("not a '#rrggbb' colour: '" + std::string(original) + "'");
    }
    rgb[c] = static_cast<std::uint8_t>(value);
  }
  return rgb;
}

std::string detect_background_color(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0) {
    throw std::invalid_argument("image has no pixels");
  }
  // The row offset is computed in std::size_t, so y * width cannot overflow int on a large image.
  // Pixels are three bytes each, row after row without padding.
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p =
        image.pixels.data() + 3 * (static_cast<std::size_t>(y) * image.width + x);
    return Rgb{p[0], p[1], p[2]};
  };
  const int w = image.width - 1;
  const int h = image.height - 1;
  // In an image one pixel wide or high some of these are the same pixel read twice, which does no
  // harm to the vote.
  const std::array<Rgb, 4> corners{pixel(0, 0), pixel(w, 0), pixel(0, h), pixel(w, h)};
  int best = 0;
  int best_count = 0;
  for (int i = 0; i < 4; ++i) {
    const int count = static_cast<int>(std::count(corners.begin(), corners.end(), corners[i]));
    // The strict comparison is what makes the earlier corner win a tie. With corners A, B, B, A
    // both colours count 2, A is seen first and B cannot replace it.
    if (count > best_count) {
      best = i;
      best_count = count;
    }
  }
  return rgb_to_hex(corners[best]);
}

namespace detail {

// Quantises first, then picks the background among the palette colours actually used, and lists
// the rest as layers. The reference colour itself need not occur in the image: it only serves to
// find the nearest palette entry, and that entry's colour is what gets reported.
QuantizedPixels quantize_pixels(const RgbImage& image, int color_count,
                                const std::optional<std::string>& background_color,
                                int merge_min_pixels) {
  const std::size_t pixel_count = static_cast<std::size_t>(image.width) * image.height;
  MedianCutPalette quantized = median_cut_quantize(image.pixels.data(), pixel_count, color_count);
  const Rgb reference =
      hex_to_rgb(background_color && !background_color->empty() ? *background_color
                                                                : detect_background_color(image));

  QuantizedPixels result;
  result.width = image.width;
  result.height = image.height;

  // Counted here from the indices, so an entry with a count of zero is one that no pixel took.
  // Both loops below skip such entries, otherwise an unused colour could be chosen as background
  // and the real one would be traced as a layer.
  std::vector<std::size_t> counts(quantized.palette.size(), 0);
  for (std::uint8_t index : quantized.indices) ++counts[index];

  int background = -1;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 0) continue;
    // On equal distance the lower palette index stays, because only a strictly smaller distance
    // replaces it.
    if (background < 0 || squared_distance(quantized.palette[i], reference) <
                              squared_distance(quantized.palette[background], reference)) {
      background = static_cast<int>(i);
    }
  }
  if (background >= 0) {
    result.background_color = rgb_to_hex(quantized.palette[background]);
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (counts[i] == 0 || static_cast<int>(i) == background) continue;
      // Small colours are dropped after the background is chosen, so the background may itself be
      // below the minimum. A dropped colour's pixels keep their index and are not handed to
      // another colour; they just belong to no layer. With a minimum of 50, a colour of 49 pixels
      // goes and one of 50 stays.
      if (merge_min_pixels > 0 && counts[i] < static_cast<std::size_t>(merge_min_pixels)) continue;
      result.layers.push_back({rgb_to_hex(quantized.palette[i]), static_cast<int>(counts[i]),
                               static_cast<std::uint8_t>(i)});
    }
    // Larger layers come first and are painted first, so smaller ones end up on top of them. The
    // stable sort keeps palette order between equal counts, which makes the output repeatable.
    std::stable_sort(result.layers.begin(), result.layers.end(),
                     [](const QuantizedPixels::Kept& a, const QuantizedPixels::Kept& b) {
                       return a.pixel_count > b.pixel_count;
                     });
  }
  // Moved last, since the counting above still reads the array.
  result.indices = std::move(quantized.indices);
  return result;
}

// Every element is overwritten, so a buffer left over from another layer can be passed in without
// clearing. Only the pixels are set; the caller's image must already have the right width and
// height.
void fill_layer_mask(const QuantizedPixels& quantized, std::uint8_t index,
                     std::vector<std::uint8_t>& mask) {
  mask.resize(quantized.indices.size());
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = quantized.indices[i] == index;
}

}  // namespace detail

QuantizeResult quantize_image(const RgbImage& image, int color_count,
                              const std::optional<std::string>& background_color,
                              int merge_min_pixels) {
  const detail::QuantizedPixels quantized =
      detail::quantize_pixels(image, color_count, background_color, merge_min_pixels);
  QuantizeResult result{quantized.width, quantized.height, quantized.background_color, {}};
  for (const detail::QuantizedPixels::Kept& kept : quantized.layers) {
    // The mask starts with its size but no pixels, and the next line allocates and fills them.
    ColorLayer layer{kept.color, kept.pixel_count, {quantized.width, quantized.height, {}}};
    detail::fill_layer_mask(quantized, kept.index, layer.binary.pixels);
    result.layers.push_back(std::move(layer));
  }
  return result;
}

namespace {

// Every colour that gets a layer, as one mask: what the colour trace outlines.
BinaryImage kept_colour_mask(const detail::QuantizedPixels& quantized) {
  // A lookup table over all 256 values a byte can hold, so any index is in bounds and each pixel
  // costs one read however many layers there are.
  std::array<std::uint8_t, 256> kept{};
  for (const detail::QuantizedPixels::Kept& layer : quantized.layers) kept[layer.index] = 1;
  BinaryImage mask{quantized.width, quantized.height, {}};
  mask.pixels.resize(quantized.indices.size());
  for (std::size_t i = 0; i < mask.pixels.size(); ++i) mask.pixels[i] = kept[quantized.indices[i]];
  return mask;
}

// The label image the shared borders are traced from: each kept colour's palette index after
// its own speck removal and hole filling, everything else one background label, and regions
// too small to keep absorbed by their neighbours.
LabelImage cleaned_labels(const detail::QuantizedPixels& quantized, const TraceSettings& s,
                          const FitOptions& fit, std::vector<std::uint8_t>& wanted) {
  // Palettes have at most 8 colours, so this index is never a colour's.
  constexpr std::uint8_t kBackgroundLabel = 255;
  std::array<bool, 256> kept{};
  for (const detail::QuantizedPixels::Kept& layer : quantized.layers) kept[layer.index] = true;
  // Starts from a copy of the raw indices; the loop below then gives one common label to the
  // background and to colours dropped for being small.
  LabelImage image{quantized.width, quantized.height, quantized.indices};
  for (std::uint8_t& label : image.labels)
    if (!kept[label]) label = kBackgroundLabel;
  BinaryImage mask{quantized.width, quantized.height, {}};
  for (const detail::QuantizedPixels::Kept& layer : quantized.layers) {
    // Pushed before the early continue so that every layer is listed, in layer order. The caller
    // matches the extracted shapes to layers by position and relies on this.
    wanted.push_back(layer.index);
    if (s.denoise_min_pixels <= 0 && s.fill_holes_max_pixels <= 0) continue;
    // The mask is built from the untouched indices and not from the edited labels, so what one
    // layer cleans up does not alter the input of the next layer's cleanup.
    detail::fill_layer_mask(quantized, layer.index, mask.pixels);
    BinaryImage cleaned =
        remove_small_components(mask, s.denoise_min_pixels, fit.keep_thin_strokes);
    cleaned = fill_small_holes(std::move(cleaned), s.fill_holes_max_pixels);
    for (std::size_t i = 0; i < cleaned.pixels.size(); ++i) {
      // Only pixels that the cleanup changed are written: a filled hole pixel takes this layer's
      // label, and a removed speck pixel goes to the background label. Pixels the layer never had
      // and did not gain keep whatever label they carry.
      if (cleaned.pixels[i] && !mask.pixels[i]) image.labels[i] = layer.index;
      if (!cleaned.pixels[i] && mask.pixels[i]) image.labels[i] = kBackgroundLabel;
    }
  }
  return absorb_small_regions(std::move(image), wanted, s.min_area_px);
}

// Every layer traced from one label image, each border between two layers simplified once.
void trace_layers_sharing_borders(const detail::QuantizedPixels& quantized, const TraceSettings& s,
                                  const FitOptions& fit, ColorTraceResult& result) {
  std::vector<std::uint8_t> wanted;
  const LabelImage labels = cleaned_labels(quantized, s, fit, wanted);
  std::vector<ExtractedShapes> extracted = extract_shared_shapes(labels, wanted, s, fit);
  for (std::size_t k = 0; k < quantized.layers.size(); ++k) {
    const detail::QuantizedPixels::Kept& layer = quantized.layers[k];
    // Removal happens in two stages, during extraction and in this filter. The records of both are
    // joined below, extraction's first, so the caller sees everything that was dropped from the
    // layer.
    auto [kept, cleanup_removed] = filter_shapes(std::move(extracted[k].shapes), s, fit);
    ColorLayerResult layer_result{
        layer.color, {}, std::move(extracted[k].removed), layer.pixel_count};
    layer_result.removed.insert(layer_result.removed.end(),
                                std::make_move_iterator(cleanup_removed.begin()),
                                std::make_move_iterator(cleanup_removed.end()));
    layer_result.shapes.reserve(kept.size());
    for (Shape& shape : kept) {
      // Holes are dropped before the shape is optimised, so no work goes into outlines that will
      // not be drawn.
      if (!s.keep_holes) shape.holes.clear();
      layer_result.shapes.push_back(optimize_shape(shape, s, fit));
    }
    result.layers.push_back(std::move(layer_result));
  }
}

}  // namespace

ColorTraceResult trace_image_color(const std::filesystem::path& image_path,
                                   const std::optional<TraceSettings>& settings,
                                   const std::optional<PreprocessSettings>& preprocess,
                                   const ColorTraceLimits& limits, const FitOptions& fit) {
  ColorTraceResult result;
  result.settings = settings.value_or(TraceSettings{});
  const TraceSettings& s = result.settings;
  s.validate();
  // Checked together with the settings, before the clock starts and the file is opened, so bad
  // options fail without any image work.
  if (preprocess) preprocess->validate();
  const auto start = std::chrono::steady_clock::now();

  detail::QuantizedPixels quantized;
  {
    // The inner block frees the full-colour image as soon as the indices exist; tracing needs only
    // those, at one byte per pixel instead of three.
    RgbImage image = load_rgb_image(image_path);
    if (preprocess) {
      flatten_as_asked(image, *preprocess);
      result.preprocess = PreprocessReport{*preprocess, std::nullopt};
    }
    quantized =
        detail::quantize_pixels(image, s.color_count, s.background_color, s.color_merge_min_pixels);
  }
  result.background_color = quantized.background_color;
  result.image_width_px = quantized.width;
  result.image_height_px = quantized.height;
  // Taken from the raw indices, so it shows the kept colours before any speck removal or hole
  // filling.
  result.mask = kept_colour_mask(quantized);

  // One mask buffer serves every layer in turn: the mask comes back from the outline
  // machinery and is refilled for the next colour, so a large image is not paid for in fresh
  // memory once per colour.
  BinaryImage mask{quantized.width, quantized.height, {}};
  {
    // Every layer is counted before any is traced, so an image of noise is refused before
    // its outlines take time and memory.
    RegionTally tally;
    std::vector<std::int32_t> labels;
    for (const detail::QuantizedPixels::Kept& layer : quantized.layers) {
      detail::fill_layer_mask(quantized, layer.index, mask.pixels);
      // The tally runs across all layers, so many modest layers can pass a limit together. The
      // labels vector is handed in each time as reusable scratch space.
      tally_layer_regions(mask, s, limits, tally, labels);
    }
  }
  if (fit.shared_borders) trace_layers_sharing_borders(quantized, s, fit, result);
  // The loop condition is false at once when shared borders were traced above, so exactly one of
  // the two routes adds layers.
  for (std::size_t k = 0; !fit.shared_borders && k < quantized.layers.size(); ++k) {
    const detail::QuantizedPixels::Kept& layer = quantized.layers[k];
    detail::fill_layer_mask(quantized, layer.index, mask.pixels);
    // The mask is given away here and taken back on the next line, with its size, before the next
    // round refills it. Leaving out that step would lose the buffer and its dimensions.
    BinaryShapes traced = binary_to_shapes(std::move(mask), s, fit);
    mask = std::move(traced.binary);
    ColorLayerResult layer_result{layer.color, {}, std::move(traced.removed), layer.pixel_count};
    layer_result.shapes.reserve(traced.shapes.size());
    for (const Shape& shape : traced.shapes)
      layer_result.shapes.push_back(optimize_shape(shape, s, fit));
    result.layers.push_back(std::move(layer_result));
  }

  result.width = quantized.width;
  result.height = quantized.height;
  // Only shapes and the output size are scaled. Pixel counts, removed regions and image_width_px
  // stay in pixels, as do the thresholds already applied. With 0.5 mm per pixel a 300 pixel wide
  // image gives a width of 150.
  if (s.scale_mm_per_px > 0) {
    for (ColorLayerResult& layer : result.layers) {
      for (Shape& shape : layer.shapes) shape = scale_shape(shape, s.scale_mm_per_px);
    }
    result.width *= s.scale_mm_per_px;
    result.height *= s.scale_mm_per_px;
    result.unit = "mm";
  }
  result.calibrated = result.unit == "mm";

  // Copies the colours and shapes, already scaled, because the SVG writer wants plain pairs while
  // the result keeps its own layers.
  std::vector<std::pair<std::string, std::vector<Shape>>> paint;
  paint.reserve(result.layers.size());
  for (const ColorLayerResult& layer : result.layers) paint.emplace_back(layer.color, layer.shapes);
  result.svg = color_shapes_to_svg(paint, result.width, result.height, result.unit);

  result.elapsed_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

nlohmann::ordered_json ColorLayerResult::to_dict() const {
  nlohmann::ordered_json map;
  map["color"] = color;
  map["shapes"] = shapes_json(shapes);
  auto removed_list = nlohmann::ordered_json::array();
  // Qualified with the namespace because the member to_dict would otherwise hide the free
  // function. In shapes_json, which is no member, the plain name works.
  for (const RemovedRegion& region : removed) removed_list.push_back(image_trace::to_dict(region));
  map["removed"] = std::move(removed_list);
  map["pixel_count"] = pixel_count;
  return map;
}

nlohmann::ordered_json ColorTraceResult::to_dict() const {
  nlohmann::ordered_json map;
  map["svg"] = svg;
  auto layer_list = nlohmann::ordered_json::array();
  for (const ColorLayerResult& layer : layers) layer_list.push_back(layer.to_dict());
  map["layers"] = std::move(layer_list);
  map["background_color"] = background_color;
  map["width"] = width;
  map["height"] = height;
  map["elapsed_seconds"] = elapsed_seconds;
  map["settings"] = settings.to_dict();
  map["calibrated"] = calibrated;
  map["unit"] = unit;
  map["image_width_px"] = image_width_px;
  map["image_height_px"] = image_height_px;
  if (preprocess) map["preprocess"] = preprocess->to_dict();
  return map;
}

}  // namespace quorlin::image_trace
