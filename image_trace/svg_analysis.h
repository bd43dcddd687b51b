// SVG analysis: a tolerant path-data parser and a text analyser that counts elements,
// paths, sub-paths and anchor points of any SVG text, the engine's own or a user's file.
#pragma once

#include "image_trace/contours.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace quorlin::image_trace {

// One sub-path of a path element.
struct SubPath {
  Points points;        // end point of every drawing command, in order (no control points)
  bool closed = false;  // ended by a close command
  // Circular arcs (an A command with equal radii) as the bulge of the segment that ends at
  // points[i + 1]; empty when the sub-path has no such arc, 0 for every other segment.
  std::vector<double> bulges{};

  friend bool operator==(const SubPath&, const SubPath&) = default;
};

// What one SVG text contains.
struct SvgMetrics {
  long long file_size_bytes = 0;      // UTF-8 length of the text
  int element_count = 0;              // opening or self-closing tags not named "svg"
  int path_count = 0;                 // path elements with a double-quoted d attribute
  int subpath_count = 0;              // sub-paths over all those paths
  long long total_anchor_points = 0;  // points over all sub-paths
  long long max_path_points = 0;      // most points in one path element; 0 without paths
  int closed_path_count = 0;          // paths with at least one sub-path, all of them closed
  int open_path_count = 0;            // every other path, including those with no sub-path
  std::vector<std::vector<SubPath>> subpaths_by_path;  // one list per path, document order
};

// Path data to sub-paths.  Numbers and command letters are picked out of the text and
// everything else separates them; a step cut short by the end of the text is dropped.
// Throws std::invalid_argument naming the token when a command letter stands where a
// number of the current step is due.
std::vector<SubPath> parse_path_d(std::string_view d);

SvgMetrics analyze_svg_text(std::string_view svg_text);

// Reads the file as UTF-8 text (line endings normalised to "\n") and analyses it.  Throws
// std::runtime_error when the file can't be read or is not valid UTF-8.
SvgMetrics analyze_svg_file(const std::filesystem::path& path);

}  // namespace quorlin::image_trace
