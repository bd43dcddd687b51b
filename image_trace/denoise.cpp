// Denoising by whole 4-connected (or, for speck removal that keeps thin strokes, 8-connected)
// components.  Components are grown breadth-first from
// row-major seeds with an explicit queue (no recursion); the queue segment of one growth is
// exactly that component's pixel list, so no per-component storage is allocated.
#include "image_trace/denoise.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace quorlin::image_trace {

namespace {

struct FreeBytes {
  void operator()(void* p) const { std::free(p); }
};

// Scratch the size of the image, left untouched until used: fresh pages from the kernel are
// zero already, and filling them would cost the whole image's page faults on every call
// while a growth only ever touches its own component's part of the queue.
struct Scratch {
  std::unique_ptr<std::uint8_t[], FreeBytes> seen;  // zeroed
  std::unique_ptr<std::int32_t[]> queue;            // uninitialised
  explicit Scratch(std::size_t n)
      : seen(static_cast<std::uint8_t*>(std::calloc(n == 0 ? 1 : n, 1))),
        queue(new std::int32_t[n == 0 ? 1 : n]) {
    if (!seen) throw std::bad_alloc();
  }
};

// Grows the component of pixels equal to value that contains seed, marking them in seen,
// appending them to queue from position start; returns the end of the component's segment.
std::size_t grow(const BinaryImage& mask, std::uint8_t value, int seed, std::uint8_t* seen,
                 std::int32_t* queue, std::size_t start, bool diagonal = false) {
  const int w = mask.width;
  const int h = mask.height;
  const std::uint8_t* px = mask.pixels.data();
  std::size_t tail = start;
  queue[tail++] = seed;
  seen[seed] = 1;
  for (std::size_t head = start; head < tail; ++head) {
    int i = queue[head];
    int x = i % w;
    int y = i / w;
    // Neighbours in the order right, left, down, up.
    if (x + 1 < w && !seen[i + 1] && px[i + 1] == value) seen[i + 1] = 1, queue[tail++] = i + 1;
    if (x > 0 && !seen[i - 1] && px[i - 1] == value) seen[i - 1] = 1, queue[tail++] = i - 1;
    if (y + 1 < h && !seen[i + w] && px[i + w] == value) seen[i + w] = 1, queue[tail++] = i + w;
    if (y > 0 && !seen[i - w] && px[i - w] == value) seen[i - w] = 1, queue[tail++] = i - w;
    if (!diagonal) continue;
    // Then the corners: down-right, down-left, up-right, up-left.
    for (int dy : {1, -1}) {
      if (y + dy < 0 || y + dy >= h) continue;
      for (int dx : {1, -1}) {
        if (x + dx < 0 || x + dx >= w) continue;
        int j = i + dy * w + dx;
        if (!seen[j] && px[j] == value) seen[j] = 1, queue[tail++] = j;
      }
    }
  }
  return tail;
}

}  // namespace

BinaryImage remove_small_components(BinaryImage binary, int min_pixels, bool count_diagonal) {
  if (min_pixels <= 0) return binary;
  const std::size_t n = binary.pixels.size();
  Scratch scratch(n);
  std::uint8_t* seen = scratch.seen.get();
  std::int32_t* queue = scratch.queue.get();
  std::vector<std::int32_t> erase;
  for (std::size_t i = 0; i < n; ++i) {
    if (seen[i] || binary.pixels[i] != 1) continue;
    std::size_t end = grow(binary, 1, static_cast<int>(i), seen, queue, 0, count_diagonal);
    if (end < static_cast<std::size_t>(min_pixels)) erase.insert(erase.end(), queue, queue + end);
  }
  for (std::int32_t i : erase) binary.pixels[i] = 0;
  return binary;
}

BinaryImage fill_small_holes(BinaryImage binary, int max_pixels) {
  if (max_pixels <= 0) return binary;
  const int w = binary.width;
  const int h = binary.height;
  const std::size_t n = binary.pixels.size();
  Scratch scratch(n);
  std::uint8_t* seen = scratch.seen.get();
  std::int32_t* queue = scratch.queue.get();
  // Everything reachable from background on the border is outside.
  auto flood_outside = [&](int x, int y) {
    int i = y * w + x;
    if (!seen[i] && binary.pixels[i] == 0) grow(binary, 0, i, seen, queue, 0);
  };
  for (int x = 0; x < w; ++x) {
    flood_outside(x, 0);
    flood_outside(x, h - 1);
  }
  for (int y = 0; y < h; ++y) {
    flood_outside(0, y);
    flood_outside(w - 1, y);
  }
  std::vector<std::int32_t> fill;
  for (std::size_t i = 0; i < n; ++i) {
    if (seen[i] || binary.pixels[i] != 0) continue;
    std::size_t end = grow(binary, 0, static_cast<int>(i), seen, queue, 0);
    if (end <= static_cast<std::size_t>(max_pixels)) fill.insert(fill.end(), queue, queue + end);
  }
  for (std::int32_t i : fill) binary.pixels[i] = 1;
  return binary;
}

}  // namespace quorlin::image_trace
