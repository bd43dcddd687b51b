/*
 * Counts the distinct colours of an image in a hash map, divides the counted colours into boxes by
 * median cut, and gives each pixel the number of its box. Boxes are index ranges over one shared
 * colour vector, so a split reorders only its own range and the other boxes stay valid. The map
 * serves twice: while counting it holds a colour's position in the vector, and after the last
 * split it is overwritten with box numbers, which the second pass over the pixels reads.
 */
#include "image_trace/color_quantize.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace quorlin::image_trace {

namespace {

// Packed colours use only 24 bits, so this value can mark a free slot, or "no previous pixel",
// without matching a colour.
constexpr std::uint32_t kEmptyKey = 0xFFFFFFFFu;

std::uint32_t pack(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}

int channel_of(std::uint32_t key, int channel) { return (key >> (16 - 8 * channel)) & 0xFF; }

// Open-addressing map from a packed colour to a small value; the images it serves have from
// a handful to millions of distinct colours, so it grows by doubling.
class ColorMap {
 public:
  ColorMap() { reset(1u << 10); }

  // The slot of key, inserting it with value `fresh` when missing; returns the value slot.
  std::uint32_t& find_or_insert(std::uint32_t key, std::uint32_t fresh, bool& inserted) {
    // Keeps the table at most half full, so a probe always reaches a free slot and ends. Growing
    // moves the entries, so it has to come before the probe, and it invalidates references
    // returned earlier.
    if ((size_ + 1) * 2 > keys_.size()) grow();
    std::size_t slot = probe(key);
    inserted = keys_[slot] == kEmptyKey;
    if (inserted) {
      keys_[slot] = key;
      values_[slot] = fresh;
      ++size_;
    }
    return values_[slot];
  }

  // The key must have been inserted before; a missing one would yield the value of a free slot.
  std::uint32_t& at(std::uint32_t key) { return values_[probe(key)]; }

 private:
  std::size_t probe(std::uint32_t key) const {
    // The top bits of the wrapped 32-bit product choose the first slot; collisions move on
    // linearly and wrap around through the mask.
    std::size_t slot = (key * 0x9E3779B1u) >> shift_;
    while (keys_[slot] != kEmptyKey && keys_[slot] != key) slot = (slot + 1) & mask_;
    return slot;
  }

  // Capacity must be a power of two for the mask and shift to work: 1024 gives mask 1023 and shift
  // 22, so the hash falls in 0-1023.
  void reset(std::size_t capacity) {
    keys_.assign(capacity, kEmptyKey);
    values_.assign(capacity, 0);
    mask_ = capacity - 1;
    shift_ = 32 - std::countr_zero(capacity);
    size_ = 0;
  }

  void grow() {
    std::vector<std::uint32_t> old_keys = std::move(keys_);
    std::vector<std::uint32_t> old_values = std::move(values_);
    reset(old_keys.size() * 2);
    for (std::size_t i = 0; i < old_keys.size(); ++i) {
      if (old_keys[i] == kEmptyKey) continue;
      // Slots depend on the capacity, so each key is probed again in the larger table.
      std::size_t slot = probe(old_keys[i]);
      keys_[slot] = old_keys[i];
      values_[slot] = old_values[i];
      ++size_;
    }
  }

  std::vector<std::uint32_t> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t mask_ = 0;
  int shift_ = 0;
  std::size_t size_ = 0;
};

struct ColorCount {
  std::uint32_t key;
  std::uint64_t count;
};

struct Box {
  std::size_t begin;
  std::size_t end;
  std::uint64_t pixels;
  int channel;  // longest channel
  int range;    // its range
};

Box make_box(const std::vector<ColorCount>& colors, std::size_t begin, std::size_t end) {
  int lo[3] = {255, 255, 255};
  int hi[3] = {0, 0, 0};
  std::uint64_t pixels = 0;
  for (std::size_t i = begin; i < end; ++i) {
    pixels += colors[i].count;
    for (int c = 0; c < 3; ++c) {
      int v = channel_of(colors[i].key, c);
      lo[c] = std::min(lo[c], v);
      hi[c] = std::max(hi[c], v);
    }
  }
  Box box{begin, end, pixels, 0, hi[0] - lo[0]};
  for (int c = 1; c < 3; ++c) {
    if (hi[c] - lo[c] > box.range) {
      box.channel = c;
      box.range = hi[c] - lo[c];
    }
  }
  return box;
}

// Index of the box to split next, or -1 when no box holds two colours.
int pick_box(const std::vector<Box>& boxes) {
  int best = -1;
  std::uint64_t best_score = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // Two distinct colours differ in at least one channel, so a box that can be split always
    // scores above 0.
    std::uint64_t score = boxes[i].pixels * static_cast<std::uint64_t>(boxes[i].range);
    if (boxes[i].end - boxes[i].begin >= 2 && score > best_score) {
      best = static_cast<int>(i);
      best_score = score;
    }
  }
  return best;
}

void split_box(std::vector<ColorCount>& colors, std::vector<Box>& boxes, int index) {
  // A copy, because the entry is overwritten below and push_back may move the vector.
  const Box box = boxes[index];
  const int channel = box.channel;
  // Ties fall back to the whole key, which is unique per colour, so the order is fully determined
  // although std::sort isn't stable.
  std::sort(colors.begin() + box.begin, colors.begin() + box.end,
            [channel](const ColorCount& a, const ColorCount& b) {
              int va = channel_of(a.key, channel);
              int vb = channel_of(b.key, channel);
              return va != vb ? va < vb : a.key < b.key;
            });
  std::size_t cut = box.begin;
  std::uint64_t seen = 0;
  while (cut < box.end && seen * 2 < box.pixels) seen += colors[cut++].count;
  // Counts 1, 2, 5 reach half of 8 pixels only at the third colour, which puts the cut at the end;
  // clamping moves it back so the upper box keeps that colour. The bounds are valid only for a box
  // of two or more colours, which pick_box ensures.
  cut = std::clamp(cut, box.begin + 1, box.end - 1);
  boxes[index] = make_box(colors, box.begin, cut);
  boxes.push_back(make_box(colors, cut, box.end));
}

Rgb box_mean(const std::vector<ColorCount>& colors, const Box& box) {
  std::uint64_t sum[3] = {0, 0, 0};
  for (std::size_t i = box.begin; i < box.end; ++i) {
    for (int c = 0; c < 3; ++c) sum[c] += channel_of(colors[i].key, c) * colors[i].count;
  }
  Rgb mean{};
  for (int c = 0; c < 3; ++c) {
    // Integer rounding with halves up: a sum of 5 over 2 pixels gives (10 + 2) / 4 = 3.
    mean[c] = static_cast<std::uint8_t>((2 * sum[c] + box.pixels) / (2 * box.pixels));
  }
  return mean;
}

}  // namespace

MedianCutPalette median_cut_quantize(const std::uint8_t* rgb, std::size_t pixel_count,
                                     int max_colors) {
  if (max_colors < 1 || max_colors > 256) {
    throw std::invalid_argument("max_colors must be within 1-256: " + std::to_string(max_colors));
  }
  MedianCutPalette result;
  if (pixel_count == 0) return result;

  // Distinct colours in order of first appearance, with their pixel counts.  Runs of one
  // colour are common in drawings, so the previous pixel's entry is tried first.
  ColorMap map;
  std::vector<ColorCount> colors;
  std::uint32_t last_key = kEmptyKey;
  std::uint32_t last_index = 0;
  for (std::size_t i = 0; i < pixel_count; ++i) {
    std::uint32_t key = pack(rgb + 3 * i);
    if (key != last_key) {
      bool inserted = false;
      // The current size is the position a new colour gets from the push_back that follows.
      last_index = map.find_or_insert(key, static_cast<std::uint32_t>(colors.size()), inserted);
      if (inserted) colors.push_back({key, 0});
      last_key = key;
    }
    ++colors[last_index].count;
  }

  std::vector<Box> boxes{make_box(colors, 0, colors.size())};
  while (boxes.size() < static_cast<std::size_t>(max_colors)) {
    int index = pick_box(boxes);
    if (index < 0) break;
    split_box(colors, boxes, index);
  }

  result.palette.reserve(boxes.size());
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    result.palette.push_back(box_mean(colors, boxes[b]));
    for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
      // Sorting has made the stored positions stale; from here on the map holds box numbers.
      map.at(colors[i].key) = static_cast<std::uint32_t>(b);
    }
  }

  result.indices.resize(pixel_count);
  last_key = kEmptyKey;
  std::uint8_t last_box = 0;
  for (std::size_t i = 0; i < pixel_count; ++i) {
    std::uint32_t key = pack(rgb + 3 * i);
    if (key != last_key) {
      // At most 256 boxes exist, so the number fits in a byte.
      last_box = static_cast<std::uint8_t>(map.at(key));
      last_key = key;
    }
    result.indices[i] = last_box;
  }
  return result;
}

}  // namespace quorlin::image_trace
