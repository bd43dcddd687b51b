#include "image_trace/skeletonize.h"

#include <cstddef>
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

// The mask with a one-pixel background frame, so neighbour reads need no bounds checks.
class PaddedMask {
 public:
  explicit PaddedMask(const BinaryImage& image)
      : stride_(static_cast<std::ptrdiff_t>(image.width) + 2),
        cells_(static_cast<std::size_t>(stride_) * (image.height + 2), 0),
        offsets_{-stride_, -stride_ + 1, 1, stride_ + 1, stride_, stride_ - 1, -1, -stride_ - 1} {
    for (int y = 0; y < image.height; ++y) {
      const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
      std::uint8_t* out = cells_.data() + index(0, y);
      for (int x = 0; x < image.width; ++x) out[x] = row[x] != 0;
    }
  }

  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y + 1) * stride_ + static_cast<std::size_t>(x + 1);
  }

  unsigned pattern(std::size_t i) const {
    const std::uint8_t* c = cells_.data() + i;
    unsigned bits = 0;
    for (int k = 0; k < 8; ++k) bits |= static_cast<unsigned>(c[offsets_[k]]) << k;
    return bits;
  }

  std::ptrdiff_t offset(int k) const { return offsets_[k]; }
  std::uint8_t& operator[](std::size_t i) { return cells_[i]; }
  std::uint8_t operator[](std::size_t i) const { return cells_[i]; }

 private:
  std::ptrdiff_t stride_;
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
BinaryImage skeletonize(const BinaryImage& image) {
  PaddedMask mask(image);
  std::vector<std::uint8_t> pending_flags(static_cast<std::size_t>(image.width + 2) *
                                              (image.height + 2),
                                          0);
  std::vector<std::size_t> pending[2];
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::size_t i = mask.index(x, y);
      if (mask[i] && mask.pattern(i) != 0xFF) {
        pending[0].push_back(i);
        pending[1].push_back(i);
        pending_flags[i] = 3;
      }
    }
  }

  std::vector<std::size_t> marked;
  std::vector<std::size_t> examined;
  bool removed_in_pass = true;
  while (removed_in_pass) {
    removed_in_pass = false;
    for (int step = 0; step < 2; ++step) {
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << step);
      examined.swap(pending[step]);
      pending[step].clear();
      marked.clear();
      for (std::size_t i : examined) {
        pending_flags[i] &= static_cast<std::uint8_t>(~bit);
        if (mask[i] && kRemoval.removable[step][mask.pattern(i)]) marked.push_back(i);
      }
      examined.clear();
      for (std::size_t i : marked) mask[i] = 0;
      for (std::size_t i : marked) {
        for (int k = 0; k < 8; ++k) {
          std::size_t j = i + mask.offset(k);
          if (!mask[j]) continue;
          for (int s = 0; s < 2; ++s) {
            if (!(pending_flags[j] & (1u << s))) {
              pending_flags[j] |= static_cast<std::uint8_t>(1u << s);
              pending[s].push_back(j);
            }
          }
        }
      }
      if (!marked.empty()) removed_in_pass = true;
    }
  }

  BinaryImage skeleton = image;
  for (int y = 0; y < image.height; ++y) {
    std::uint8_t* row = skeleton.pixels.data() + static_cast<std::size_t>(y) * image.width;
    for (int x = 0; x < image.width; ++x) {
      if (!mask[mask.index(x, y)]) row[x] = 0;
    }
  }
  return skeleton;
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
