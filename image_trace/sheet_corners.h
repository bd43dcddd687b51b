// Automatic sheet corners: finds the sheet of paper in a photo so that perspective correction
// can start from its four corners.
//
// Candidates come from a reduced copy of the luminance (at most kDetectionSidePx on its long
// side): outlines of Canny edges and of an Otsu threshold, each made convex and fitted with a
// polygon; the convex quadrilaterals covering enough of the image are kept.  Each candidate is
// then measured on the full-size luminance: along every side, the strongest step across the
// side (sampled on short normals, located to a fraction of a pixel) gives edge points, a line
// is fitted to them with outliers dropped, and adjacent lines meet at the refined corners.
// The confidence of a candidate is the share of edge points that agree with the fitted lines
// (the worst side's, no confidence at half of them, full from 85 %), times how clearly the inside
// differs in brightness from a band just outside, times how straight the edge points run (their
// residual about the line beyond a pixel lowers it) and a sane aspect (beyond 4:1 it falls).  The
// largest outline candidate confident enough wins, unless a confident candidate of straight edge
// lines is clearly larger: a shadow band across the sheet breaks its outline, so that only the lit
// part makes a quadrilateral of the outlines, while the sheet's edges stay straight lines of the
// logarithm of the brightness (a shadow scales the light, so the step between sheet and desk
// stays).
#pragma once

#include "image_trace/contours.h"
#include "image_trace/image_io.h"

#include <array>
#include <filesystem>
#include <optional>

namespace quorlin::image_trace {

// A sheet found in a photo.
struct SheetCorners {
  std::array<Point, 4> corners;  // TL, TR, BR, BL in continuous pixel coordinates
  double confidence = 0.0;       // 0-1: edge agreement, contrast, straightness, aspect
};

// Long side of the reduced copy the candidates are searched on.
inline constexpr int kDetectionSidePx = 640;

// Candidates below this confidence are not taken for a sheet.
inline constexpr double kMinSheetConfidence = 0.5;

// The sheet, or nothing when no convex quadrilateral of at least a twentieth of the image
// stands out confidently enough.
std::optional<SheetCorners> detect_sheet_corners(const GrayImage& image);

// The image file decoded to luminance, then detect_sheet_corners; unreadable files throw
// the decoder's std::runtime_error.
std::optional<SheetCorners> detect_sheet_corners_file(const std::filesystem::path& path);

}  // namespace quorlin::image_trace
