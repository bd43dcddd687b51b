/*
 * Checks that the regions of a label image become simplified outlines that still fit together.
 * Small images are written as rows of digits, extract_shared_shapes gives the shapes for the
 * wanted labels, and a fine grid of samples counts the places painted by no layer or more than
 * once. Running extract_shapes on one label at a time gives the yardstick for fit and for the
 * number of points. Absorbing small regions is tested on the labels alone.
 */
#include "image_trace/shared_borders.h"
#include "image_trace/binarize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlin::image_trace {
namespace {

// Rows of digits, one label per pixel.
LabelImage labels(std::initializer_list<std::string> rows) {
  // The width comes from the first row, so there must be at least one row and the others must be
  // as long. Pixel (x, y) ends up at index y * width + x.
  LabelImage image;
  image.height = static_cast<int>(rows.size());
  image.width = static_cast<int>(rows.begin()->size());
  for (const std::string& row : rows)
    for (char c : row) image.labels.push_back(static_cast<std::uint8_t>(c - '0'));
  return image;
}

bool inside(const Shape& shape, const Point& p) {
  if (!point_in_polygon(p, shape.outer.points)) return false;
  for (const Loop& hole : shape.holes)
    if (point_in_polygon(p, hole.points)) return false;
  return true;
}

// Samples of a 5 x 5 grid per pixel covered by no layer and by more than one.
std::pair<int, int> miscover(const LabelImage& image,
                             const std::vector<std::vector<Shape>>& layers) {
  int uncovered = 0, twice = 0;
  for (int y = 0; y < image.height * 5; ++y)
    for (int x = 0; x < image.width * 5; ++x) {
      // Within pixel 0 the samples lie at 0.1, 0.3, 0.5, 0.7 and 0.9, so none falls on a pixel's
      // edge.
      const Point sample{(x + 0.5) / 5.0, (y + 0.5) / 5.0};
      int count = 0;
      // Shapes of the same layer are counted like those of different layers, so an overlap within
      // one layer shows up as well.
      for (const auto& shapes : layers)
        for (const Shape& shape : shapes) count += inside(shape, sample);
      uncovered += count == 0;
      twice += count > 1;
    }
  return {uncovered, twice};
}

struct Case {
  const char* name;
  LabelImage image;
  // Lists each label that occurs in the image, so the layers together should leave nothing bare.
  std::vector<std::uint8_t> wanted;
};

// The order matters: meets_alone is matched to these cases by position, and
// BordersAreSimplifiedNotCopied takes the first.
std::vector<Case> cases() {
  return {
      {"two regions, a staircase border",
       labels({"0000000000", "1000000000", "1110000000", "1111100000", "1111111000", "1111111110",
               "1111111111"}),
       {0, 1}},
      {"two regions, an island",
       labels({"00000000", "00111100", "01111110", "01111100", "00111000", "00000000"}),
       {0, 1}},
      {"three regions meeting",
       labels({"0000011111", "0000111111", "0001111111", "0022211111", "0222222111", "2222222221",
               "2222222222"}),
       {0, 1, 2}},
      {"three regions, one inside another's hole",
       labels({"111111111", "100000001", "102222001", "102222201", "100222001", "100000001",
               "111111111"}),
       {0, 1, 2}},
  };
}

TEST(SharedBorders, LayersCoverTheImageExactlyOnce) {
  TraceSettings settings;  // the defaults: 1.5 px tolerance
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<Shape>> layers;
    for (ExtractedShapes& e : extract_shared_shapes(c.image, c.wanted, settings))
      layers.push_back(std::move(e.shapes));
    const auto [uncovered, twice] = miscover(c.image, layers);
    EXPECT_EQ(uncovered, 0);
    EXPECT_EQ(twice, 0);
  }
}

TEST(SharedBorders, LayersSimplifiedOnTheirOwnDoNotMeet) {
  TraceSettings settings;
  // Today's per-layer simplification: the staircase and the three-way junction leave gaps or
  // overlaps; the island and the nested rings happen to meet.
  const bool meets_alone[] = {false, true, false, true};
  std::size_t i = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<Shape>> layers;
    for (std::uint8_t label : c.wanted) {
      // The mask is 1 where the pixel has this label and 0 elsewhere, so each layer is simplified
      // without regard to its neighbours.
      BinaryImage mask{c.image.width, c.image.height, {}};
      for (std::uint8_t l : c.image.labels) mask.pixels.push_back(l == label);
      layers.push_back(extract_shapes(mask, settings).shapes);
    }
    const auto [uncovered, twice] = miscover(c.image, layers);
    // A misfit is expected where meets_alone is false: the test also fails if such a case starts
    // to fit.
    EXPECT_EQ(uncovered == 0 && twice == 0, meets_alone[i++]);
  }
}

TEST(SharedBorders, BordersAreSimplifiedNotCopied) {
  TraceSettings settings;
  // A copy, because the vector returned by cases() is gone after this statement.
  const Case c = cases()[0];
  const auto shapes = extract_shared_shapes(c.image, c.wanted, settings);
  // Entry 1 belongs to label 1, the second wanted one. A different count must stop the test, since
  // the next check reads the first shape.
  ASSERT_EQ(shapes[1].shapes.size(), 1u);
  // The staircase of 17 corners, the image's corners and the border's ends.
  EXPECT_LE(shapes[1].shapes[0].outer.points.size(), 6u);
}

TEST(SharedBorders, SmallRegionsAreAbsorbedByTheirNeighbours) {
  // The lone 1 sits at row 1, column 3, which is index 1 * 7 + 3 = 10. The regions of 0 and 2 have
  // 20 and 14 pixels, well above the limit of 4.
  const LabelImage image = labels({"0000000", "0001000", "0000000", "2222222", "2222222"});
  const LabelImage absorbed = absorb_small_regions(image, {0, 1, 2}, 4.0);
  std::vector<std::uint8_t> expected = image.labels;
  expected[10] = 0;
  EXPECT_EQ(absorbed.labels, expected);
  // One pixel survives a limit of 1.0: a region must be smaller than the limit to be absorbed.
  EXPECT_EQ(absorb_small_regions(image, {0, 1, 2}, 1.0).labels, image.labels);
  // A speck of an unwanted label stays.
  EXPECT_EQ(absorb_small_regions(image, {0, 2}, 4.0).labels, image.labels);
}

}  // namespace
}  // namespace quorlin::image_trace

namespace quorlin::image_trace {
namespace {

std::size_t node_count(const std::vector<Shape>& shapes) {
  std::size_t n = 0;
  for (const Shape& shape : shapes) {
    n += shape.outer.points.size();
    for (const Loop& hole : shape.holes) n += hole.points.size();
  }
  return n;
}

TEST(SharedBorders, NoMoreNodesThanLayersSimplifiedOnTheirOwn) {
  struct NodeCase {
    const char* name;
    LabelImage image;
    std::vector<std::uint8_t> wanted;  // 0 is the unpainted background where it is left out
  };
  const NodeCase cases[] = {
      {"a region on the image's edge, the rest background",
       labels({"1111100000", "1111110000", "1111111000", "1111111100", "1111111000", "1111110000",
               "1111100000"}),
       {1}},
      {"two regions side by side on the background",
       labels({"0000000000", "0111122220", "0111122220", "0111112220", "0111112220", "0111111220",
               "0000000000"}),
       {1, 2}},
  };
  TraceSettings settings;
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A border between two painted regions counts once for each side in both totals, so they can
    // be compared.
    std::size_t alone = 0, shared = 0;
    std::vector<std::vector<Shape>> layers;
    for (std::uint8_t label : c.wanted) {
      BinaryImage mask{c.image.width, c.image.height, {}};
      for (std::uint8_t l : c.image.labels) mask.pixels.push_back(l == label);
      alone += node_count(extract_shapes(mask, settings).shapes);
    }
    for (ExtractedShapes& e : extract_shared_shapes(c.image, c.wanted, settings)) {
      // Counted before the move below, which takes the shapes out of e.
      shared += node_count(e.shapes);
      layers.push_back(std::move(e.shapes));
    }
    EXPECT_LE(shared, alone);
    // Where two painted regions meet, they still meet exactly: nothing is painted twice.
    EXPECT_EQ(miscover(c.image, layers).second, 0);
  }
}

}  // namespace
}  // namespace quorlin::image_trace
