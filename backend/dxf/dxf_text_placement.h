// Where a DXF text starts: the file places a TEXT by its justification (codes 72 and 73, the
// second alignment point 11/21) and an MTEXT by its attachment point (code 71, rotated by code
// 50 or its direction vector 11/21), the document by the start of the first line's baseline.
// Both DXF readers read the same codes through this file, so their results agree.
#pragma once

#include "common/vec2.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::backend {

// The alignment codes of one TEXT or MTEXT; the first value of each code counts.
struct DxfTextAlignment {
  bool mtext = false;
  std::optional<double> second_x, second_y;  // 11, 21: TEXT's alignment point, MTEXT's direction
  std::optional<double> rotation_deg;        // 50
  std::optional<long long> attachment;       // 71 of MTEXT: 1..9, rows top/middle/bottom
  std::optional<long long> horizontal;       // 72 of TEXT: left centre right aligned middle fit
  std::optional<long long> vertical;         // 73 of TEXT: baseline bottom middle top
  std::optional<double> width_factor;        // 41 of TEXT: the width of its glyphs
  std::optional<double> line_spacing;        // 44 of MTEXT: factor of the standard spacing
};

// Takes one pair of the entity's record (code and value trimmed).
void read_dxf_text_alignment(DxfTextAlignment& alignment, std::string_view code,
                             std::string_view value);

// The start of the first line's baseline, in the entity's own coordinates (y up), for a text
// inserted at insertion with capitals height tall and lines line_widths wide.  A centred or
// right-aligned text of several lines is placed by its widest line (the document's lines all
// start at one x).
common::Vec2 dxf_first_baseline(const DxfTextAlignment& alignment, common::Vec2 insertion,
                                double height, const std::vector<double>& line_widths);

// The widths of a text's lines as the editor draws them (Arial, em height size), fonts opened
// on first use and kept for the import's further texts.
class DxfTextMeasure {
 public:
  DxfTextMeasure();
  ~DxfTextMeasure();
  DxfTextMeasure(const DxfTextMeasure&) = delete;
  DxfTextMeasure& operator=(const DxfTextMeasure&) = delete;

  std::vector<double> line_widths(const std::string& text, double size);

 private:
  struct Fonts;
  std::unique_ptr<Fonts> fonts_;
};

// dxf_first_baseline for a text whose lines (line feeds between them) are plain_text, measured
// only when its alignment depends on their widths.
common::Vec2 dxf_text_start(const DxfTextAlignment& alignment, common::Vec2 insertion,
                            double height, const std::string& plain_text, DxfTextMeasure& measure);

}  // namespace quorlin::backend
