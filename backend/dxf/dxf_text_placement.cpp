// Where a DXF text starts.  A TEXT's capitals are its height tall; its bottom lies a third of
// the height below the baseline (the descender of CAD's standard font).  An MTEXT's box runs
// from the capitals of its first line to the baseline of its last, lines 5/3 of the height
// apart times the spacing factor; the attachment point is a corner, edge middle or centre of
// that box.  Widths come from the editor's own font, so a centred text is centred as the
// editor draws it.
#include "backend/dxf/dxf_text_placement.h"

#include "backend/dxf/dxf_pairs.h"
#include "text/font_faces.h"
#include "text/font_lookup.h"
#include "text/shaping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorlin::backend {

namespace {

constexpr double kDescentPerHeight = 1.0 / 3.0;
constexpr double kMtextLinePitchPerHeight = 5.0 / 3.0;

template <typename T>
void set_first(std::optional<T>& field, std::optional<T> value) {
  if (!field && value) field = value;
}

std::optional<double> number(std::string_view value) {
  const double v = dxf_float(std::string(value), std::nan(""));
  return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

// Centred and right-aligned texts depend on their widths, the others only on their line count.
bool needs_widths(const DxfTextAlignment& a) {
  if (a.mtext) {
    const long long attachment = a.attachment.value_or(1);
    return attachment >= 1 && attachment <= 9 && (attachment - 1) % 3 != 0;
  }
  const long long h = a.horizontal.value_or(0);
  return h == 1 || h == 2 || h == 4;
}

double widest(const std::vector<double>& widths) {
  double w = 0;
  for (double v : widths) w = std::max(w, v);
  return w;
}

// The text's direction in degrees: an MTEXT's direction vector wins over its rotation.
double direction_deg(const DxfTextAlignment& a) {
  if (a.mtext && a.second_x && a.second_y && (*a.second_x != 0 || *a.second_y != 0))
    return std::atan2(*a.second_y, *a.second_x) * 180.0 / std::numbers::pi;
  return a.rotation_deg.value_or(0.0);
}

// The offset from the anchor to the first baseline's start, along and across the text.
struct Offset {
  double along = 0;
  double across = 0;
};

Offset text_offset(const DxfTextAlignment& a, double height, double width) {
  const long long h = a.horizontal.value_or(0);
  const long long v = a.vertical.value_or(0);
  Offset o;
  if (h == 1 || h == 4) o.along = -width / 2;
  if (h == 2) o.along = -width;
  if (h == 4) {
    o.across = -height / 2;
  } else if (v == 1) {
    o.across = kDescentPerHeight * height;
  } else if (v == 2) {
    o.across = -height / 2;
  } else if (v == 3) {
    o.across = -height;
  }
  return o;
}

Offset mtext_offset(const DxfTextAlignment& a, double height, const std::vector<double>& widths) {
  long long attachment = a.attachment.value_or(1);
  if (attachment < 1 || attachment > 9) attachment = 1;
  const long long column = (attachment - 1) % 3, row = (attachment - 1) / 3;
  const double width = widest(widths);
  const double lines = static_cast<double>(std::max<std::size_t>(widths.size(), 1));
  const double spacing = a.line_spacing.value_or(1.0) > 0 ? a.line_spacing.value_or(1.0) : 1.0;
  const double below_first = (lines - 1) * kMtextLinePitchPerHeight * height * spacing;
  Offset o;
  o.along = column == 1 ? -width / 2 : column == 2 ? -width : 0.0;
  o.across = row == 0 ? -height : row == 1 ? (below_first - height) / 2 : below_first;
  return o;
}

}  // namespace

void read_dxf_text_alignment(DxfTextAlignment& a, std::string_view code, std::string_view value) {
  if (code == "11") set_first(a.second_x, number(value));
  if (code == "21") set_first(a.second_y, number(value));
  if (code == "50") set_first(a.rotation_deg, number(value));
  if (code == "41" && !a.mtext) set_first(a.width_factor, number(value));
  if (code == "44" && a.mtext) set_first(a.line_spacing, number(value));
  if (code == "71" && a.mtext) set_first(a.attachment, dxf_integer(value));
  if (code == "72" && !a.mtext) set_first(a.horizontal, dxf_integer(value));
  if (code == "73" && !a.mtext) set_first(a.vertical, dxf_integer(value));
}

common::Vec2 dxf_first_baseline(const DxfTextAlignment& a, common::Vec2 insertion, double height,
                                const std::vector<double>& line_widths) {
  common::Vec2 anchor = insertion;
  Offset offset;
  if (a.mtext) {
    offset = mtext_offset(a, height, line_widths);
  } else {
    const long long h = a.horizontal.value_or(0);
    // Aligned and fitted texts run from the insertion point to the second point.
    if (h == 3 || h == 5 || (h == 0 && a.vertical.value_or(0) == 0)) return insertion;
    if (a.second_x && a.second_y) anchor = {*a.second_x, *a.second_y};
    const double factor = a.width_factor.value_or(1.0) > 0 ? a.width_factor.value_or(1.0) : 1.0;
    offset = text_offset(a, height, widest(line_widths) * factor);
  }
  const double angle = direction_deg(a) * std::numbers::pi / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  return {anchor.x + offset.along * c - offset.across * s,
          anchor.y + offset.along * s + offset.across * c};
}

struct DxfTextMeasure::Fonts {
  text::FontChoice choice{"Arial"};
  text::FaceSet faces{choice};
};

DxfTextMeasure::DxfTextMeasure() = default;
DxfTextMeasure::~DxfTextMeasure() = default;

std::vector<double> DxfTextMeasure::line_widths(const std::string& text, double size) {
  if (!fonts_) fonts_ = std::make_unique<Fonts>();
  const text::ShapedText shaped =
      text::shape_text(text::decode_text(text), size, fonts_->choice, fonts_->faces);
  return shaped.line_widths_mm;
}

common::Vec2 dxf_text_start(const DxfTextAlignment& alignment, common::Vec2 insertion,
                            double height, const std::string& plain_text, DxfTextMeasure& measure) {
  std::vector<double> widths(
      static_cast<std::size_t>(std::count(plain_text.begin(), plain_text.end(), '\n')) + 1, 0.0);
  if (needs_widths(alignment)) widths = measure.line_widths(plain_text, height);
  return dxf_first_baseline(alignment, insertion, height, widths);
}

}  // namespace quorlin::backend
