// Trace SVG output: outline, colour and centerline results and the removal preview as
// deterministic SVG text (one element per line, fixed two-decimal coordinates).
#pragma once

#include "image_trace/contours.h"
#include "image_trace/curve_fit.h"
#include "image_trace/recognize.h"
#include "image_trace/settings.h"

#include <string>
#include <utility>
#include <vector>

namespace quorlin::image_trace {

// One centerline polyline (pixel centres, or millimetres after scaling).  Declared here, with
// the builder that writes it, so that the SVG module needs nothing of the centerline modules;
// engine_centerline.h uses this record.
struct CenterlinePath {
  Points points;
  bool closed = false;   // a ring: the last point connects back to the first
  bool is_spur = false;  // runs from a branch point to an end point and was kept

  friend bool operator==(const CenterlinePath&, const CenterlinePath&) = default;
};

// style cut_and_engrave: engraving group then cutting group; stroke: stroked paths; fill:
// filled paths.  unit is appended to width and height ("" or "mm").
std::string shapes_to_svg(const std::vector<Shape>& shapes, double width, double height,
                          OutputStyle style = OutputStyle::fill, const std::string& unit = "");

// The same document for fitted shapes: each loop's arcs (bulges[i] of shapes[i]) drawn as
// "A" commands, and a shape without holes whose outer loop has a circle or ellipse among
// `primitives` drawn as that <circle> or <ellipse>.
std::string fitted_shapes_to_svg(const std::vector<Shape>& shapes,
                                 const std::vector<ShapeBulges>& bulges,
                                 const std::vector<ShapeCandidate>& primitives, double width,
                                 double height, OutputStyle style = OutputStyle::fill,
                                 const std::string& unit = "");

// One filled group per (colour, shapes) layer, in paint order.
std::string color_shapes_to_svg(
    const std::vector<std::pair<std::string, std::vector<Shape>>>& layers, double width,
    double height, const std::string& unit = "");

// The same from layers whose shapes stay where they are (a noisy scan's shapes take more
// memory than its image).
std::string color_shapes_to_svg(
    const std::vector<std::pair<std::string, const std::vector<Shape>*>>& layers, double width,
    double height, const std::string& unit = "");

// Open or closed strokes plus end-point and branch-point markers.
std::string centerline_paths_to_svg(const std::vector<CenterlinePath>& paths, double width,
                                    double height, const Points& endpoints = {},
                                    const Points& branch_points = {}, const std::string& unit = "",
                                    double marker_radius = 1.5);

// Kept shapes in black, removed regions over them coloured by reason; pixel sizes.
std::string removal_preview_svg(const std::vector<Shape>& kept,
                                const std::vector<RemovedRegion>& removed, int width, int height);

namespace detail {

// "M x,y L x,y ... Z" with two-decimal coordinates; empty for no points.
std::string loop_to_path_data(const Points& points);
std::string polyline_path_data(const Points& points, bool closed);
// The closed loop with its arcs: "M x,y" then "L x,y" or "A r,r 0 large,sweep x,y" per
// segment, then "Z"; empty for no points.
std::string fitted_loop_path_data(const Points& points, const std::vector<double>& bulges);

}  // namespace detail

}  // namespace quorlin::image_trace
