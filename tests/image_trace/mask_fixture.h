// Tiny inline masks for engine tests: rows of '#' (foreground) and '.' (background).
#pragma once

#include "image_trace/binarize.h"
#include "image_trace/contours.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace quorlin::image_trace::testing {

// Only '#' becomes 1; other characters become 0. The width comes from the first row, so rows must
// be equally long or the pixel count stops matching width times height. An empty list gives a 0 x
// 0 image.
inline BinaryImage mask(std::initializer_list<std::string> rows) {
  BinaryImage out;
  out.height = static_cast<int>(rows.size());
  out.width = rows.size() == 0 ? 0 : static_cast<int>(rows.begin()->size());
  for (const std::string& row : rows)
    for (char c : row) out.pixels.push_back(c == '#' ? 1 : 0);
  return out;
}

// Undoes mask, so a test can compare a result with expected rows as text.
inline std::vector<std::string> rows_of(const BinaryImage& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.height; ++y) {
    std::string row;
    for (int x = 0; x < image.width; ++x) row.push_back(image.get(x, y) ? '#' : '.');
    rows.push_back(row);
  }
  return rows;
}

inline Points pts(std::initializer_list<std::pair<double, double>> list) {
  Points out;
  for (auto [x, y] : list) out.push_back({x, y});
  return out;
}

}  // namespace quorlin::image_trace::testing
