// What a DXF file holds, read through dxflib, in the file's own coordinates: the entities with
// the attributes they really carry, the block definitions and the layer table.  The library
// reader turns this model into document entities.
#pragma once

#include "backend/dxf/dxf_text_placement.h"
#include "common/vec2.h"

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorlin::backend::detail {

enum class DxfKind {
  other,
  line,
  point,
  circle,
  arc,
  ellipse,
  lwpolyline,
  polyline,
  spline,
  text,
  mtext,
  insert,
  dimension,
  hatch,
  solid,
  leader
};

struct DxfRawEntity {
  std::string type;  // the entity's name as the file writes it
  DxfKind kind = DxfKind::other;
  std::optional<std::string> layer;     // code 8, "\U+XXXX" escapes decoded
  std::optional<long long> color;       // code 62
  std::optional<std::string> linetype;  // code 6
  bool paper = false;                   // code 67: drawn in paper space
  std::string block;                    // code 2: referenced block of INSERT and DIMENSION
  bool filled = false;                  // dxflib delivered the geometry
  // Kind-specific numbers: line x1 y1 x2 y2; point x y; circle cx cy r; arc cx cy r and start
  // and end degrees; ellipse cx cy, major axis x y, ratio, start and end parameter; insert
  // x y, scale x y, degrees, columns, rows, column and row spacing; text and mtext x y height.
  double g[9] = {};
  bool has_height = false;  // code 40 present
  bool closed = false;
  int degree = 3;                    // of a spline
  std::vector<common::Vec2> points;  // vertices, control points, corners
  std::vector<double> bulges;        // of a polyline's vertices (code 42), one per vertex
  std::vector<double> weights;       // of a spline's control points
  std::vector<double> knots;
  std::vector<common::Vec2> fit_points;
  std::string text;                                      // TEXT and MTEXT content, escapes decoded
  DxfTextAlignment alignment;                            // TEXT justification, MTEXT attachment
  std::vector<std::pair<int, std::string>> hatch_pairs;  // a hatch's own pairs, for its boundary
  double extrusion[3] = {0, 0, 1};  // codes 210, 220, 230: the normal of the entity's plane
};

struct DxfBlock {
  std::string name;
  common::Vec2 base;                  // codes 10, 20: the base point
  std::vector<std::size_t> entities;  // indexes into DxfModel::entities
};

struct DxfLayerInfo {
  std::string color = "7";
  std::string linetype = "CONTINUOUS";
};

struct DxfModel {
  std::deque<DxfRawEntity> entities;          // of the ENTITIES section and of blocks
  std::vector<std::size_t> entities_section;  // indexes of the ENTITIES section's entities
  std::vector<DxfBlock> blocks;
  std::map<std::string, std::size_t> block_index;  // upper-cased name to index into blocks
  std::map<std::string, DxfLayerInfo> layers;      // the layer table by name
};

// Reads decoded DXF text.  Pairs whose group code is not a number are skipped and counted in
// malformed.  Throws DxfTooLargeError when the file holds more than twice the import's bound
// of entities.
DxfModel read_dxf_model(const std::string& text, long long& malformed);

}  // namespace quorlin::backend::detail
