#include "image_trace/skeletonize.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace quorlin::image_trace {

namespace {

// removable[s][pattern]: whether a foreground pixel whose neighbours P2..P9 form `pattern`
// (bit k = P(k+2)) is removed in sub-iteration s.
struct RemovalTable {
  bool removable[2][256];

  constexpr RemovalTable() : removable{} {
    for (int pattern = 0; pattern < 256; ++pattern) {
      int p[8];
      for (int k = 0; k < 8; ++k) p[k] = (pattern >> k) & 1;
      int b = 0;
      int a = 0;
      for (int k = 0; k < 8; ++k) {
        b += p[k];
        if (p[k] == 0 && p[(k + 1) % 8] == 1) ++a;
      }
      const int p2 = p[0], p4 = p[2], p6 = p[4], p8 = p[6];
      const bool shape_ok = b >= 2 && b <= 6 && a == 1;
      removable[0][pattern] = shape_ok && p2 * p4 * p6 == 0 && p4 * p6 * p8 == 0;
      removable[1][pattern] = shape_ok && p2 * p4 * p8 == 0 && p2 * p6 * p8 == 0;
    }
  }
};

constexpr RemovalTable kRemoval;

// Cell bits of the working copy: the pixel itself, whether it waits for each sub-iteration,
// and whether it lies on the image border (where neighbour reads need bounds checks).
constexpr std::uint8_t kOn = 1;
constexpr std::uint8_t kPending[2] = {2, 4};
constexpr std::uint8_t kBorder = 8;

class ThinningGrid {
 public:
  // Takes over the mask's pixels.
  ThinningGrid(int width, int height, std::vector<std::uint8_t> pixels)
      : width_(width), height_(height), cells_(std::move(pixels)), offsets_{-width_, -width_ + 1,
                                                                            1,       width_ + 1,
                                                                            width_,  width_ - 1,
                                                                            -1,      -width_ - 1} {
    for (std::uint8_t& c : cells_) c = c != 0 ? kOn : 0;
    if (width_ == 0 || height_ == 0) return;
    for (int x = 0; x < width_; ++x) {
      cells_[x] |= kBorder;
      cells_[static_cast<std::size_t>(height_ - 1) * width_ + x] |= kBorder;
    }
    for (int y = 0; y < height_; ++y) {
      cells_[static_cast<std::size_t>(y) * width_] |= kBorder;
      cells_[static_cast<std::size_t>(y) * width_ + width_ - 1] |= kBorder;
    }
  }

  // P2..P9 of cell i as bits 0..7.
  unsigned pattern(std::size_t i) const {
    unsigned bits = 0;
    if (!(cells_[i] & kBorder)) {
      const std::uint8_t* c = cells_.data() + i;
      for (int k = 0; k < 8; ++k) bits |= static_cast<unsigned>(c[offsets_[k]] & kOn) << k;
      return bits;
    }
    const int x = static_cast<int>(i % width_);
    const int y = static_cast<int>(i / width_);
    for (int k = 0; k < 8; ++k) bits |= static_cast<unsigned>(on(x + kDx[k], y + kDy[k])) << k;
    return bits;
  }

  // Calls f(j) for every foreground 8-neighbour j of cell i.
  template <class F>
  void for_each_neighbor(std::size_t i, F f) const {
    const int x = static_cast<int>(i % width_);
    const int y = static_cast<int>(i / width_);
    for (int k = 0; k < 8; ++k) {
      if (on(x + kDx[k], y + kDy[k])) f(i + offsets_[k]);
    }
  }

  std::size_t size() const { return cells_.size(); }
  bool word_is_zero(std::size_t i) const {
    std::uint64_t word;
    std::memcpy(&word, cells_.data() + i, sizeof word);
    return word == 0;
  }
  std::vector<std::uint8_t> release() && { return std::move(cells_); }
  std::uint8_t& operator[](std::size_t i) { return cells_[i]; }
  std::uint8_t operator[](std::size_t i) const { return cells_[i]; }

 private:
  static constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  static constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

  bool on(int x, int y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ &&
           (cells_[static_cast<std::size_t>(y) * width_ + x] & kOn);
  }

  std::ptrdiff_t width_;
  std::ptrdiff_t height_;
  std::vector<std::uint8_t> cells_;
  std::ptrdiff_t offsets_[8];
};

}  // namespace

// A pixel's removal test depends only on its own 3x3 neighbourhood, and a pixel that was not
// removed stays so until a neighbour changes.  So instead of whole-image passes, each
// sub-iteration re-examines only the pixels whose neighbourhood changed since that
// sub-iteration last looked at them (at first: every foreground pixel with a background
// neighbour, since a pixel with eight foreground neighbours is never removed).  Every
// sub-iteration still removes exactly the pixels a full scan would, all together.
BinaryImage skeletonize(BinaryImage image) {
  // The mask's own buffer becomes the working grid and then the skeleton; only a mask with
  // values other than 0 and 1 needs its values kept aside.
  std::vector<std::uint8_t> values;
  if (std::any_of(image.pixels.begin(), image.pixels.end(), [](std::uint8_t v) { return v > 1; })) {
    values = image.pixels;
  }
  ThinningGrid grid(image.width, image.height, std::move(image.pixels));
  std::vector<std::size_t> pending[2];
  for (std::size_t i = 0; i < grid.size(); ++i) {
    // Drawings are mostly background: skip eight empty cells at a time.
    if (i + 8 <= grid.size() && grid.word_is_zero(i)) {
      i += 7;
      continue;
    }
    if ((grid[i] & kOn) && grid.pattern(i) != 0xFF) {
      pending[0].push_back(i);
      pending[1].push_back(i);
      grid[i] |= kPending[0] | kPending[1];
    }
  }

  std::vector<std::size_t> marked;
  std::vector<std::size_t> examined;
  bool removed_in_pass = true;
  while (removed_in_pass) {
    removed_in_pass = false;
    for (int step = 0; step < 2; ++step) {
      examined.swap(pending[step]);
      pending[step].clear();
      marked.clear();
      for (std::size_t i : examined) {
        grid[i] &= static_cast<std::uint8_t>(~kPending[step]);
        if ((grid[i] & kOn) && kRemoval.removable[step][grid.pattern(i)]) marked.push_back(i);
      }
      examined.clear();
      for (std::size_t i : marked) grid[i] &= static_cast<std::uint8_t>(~kOn);
      for (std::size_t i : marked) {
        grid.for_each_neighbor(i, [&](std::size_t j) {
          for (int s = 0; s < 2; ++s) {
            if (!(grid[j] & kPending[s])) {
              grid[j] |= kPending[s];
              pending[s].push_back(j);
            }
          }
        });
      }
      if (!marked.empty()) removed_in_pass = true;
    }
  }

  image.pixels = std::move(grid).release();
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const bool kept = image.pixels[i] & kOn;
    image.pixels[i] = !kept ? 0 : values.empty() ? 1 : values[i];
  }
  return image;
}

namespace detail {

std::array<std::uint8_t, 8> neighbors(const BinaryImage& image, int x, int y) {
  static constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  static constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  std::array<std::uint8_t, 8> result{};
  for (int k = 0; k < 8; ++k) result[k] = image.get(x + kDx[k], y + kDy[k]) != 0;
  return result;
}

}  // namespace detail

}  // namespace quorlin::image_trace
