// Trace results as drawing material: the trace layers, entities made from shapes and
// centerlines, short summaries of removed regions and candidates, and the reference image.
#pragma once

#include "common/json_text.h"
#include "image_trace/contours.h"
#include "image_trace/curve_fit.h"
#include "image_trace/recognize.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorlin::backend {

using common::Json;

inline constexpr const char* IMAGE_TRACE_LAYER_ID = "image_trace_layer";
inline constexpr const char* IMAGE_REFERENCE_LAYER_ID = "image_reference_layer";
inline constexpr const char* IMAGE_TRACE_CENTERLINE_LAYER_ID = "image_trace_centerline_layer";

Json image_trace_layer_def();
Json image_reference_layer_def();
Json image_trace_color_layer_def(int index, const std::string& color_hex);
Json image_trace_centerline_layer_def();

// Closed polyline (first point repeated at the end when it differs), or nothing for fewer
// than two points.  Points are rounded to two decimals.
std::optional<Json> polyline_entity(const std::string& eid, const std::string& layer_id,
                                    const image_trace::Points& points,
                                    const std::string& color = "#000000");
// The same without closing.
std::optional<Json> open_polyline_entity(const std::string& eid, const std::string& layer_id,
                                         const image_trace::Points& points,
                                         const std::string& color = "#000000");

// Shape position -> its accepted recognition candidate.
using RecognizedMap = std::map<std::size_t, image_trace::ShapeCandidate>;

// Each shape's outer entity (circle, rect or ellipse when recognised as one, else a closed
// polyline) followed by its holes as closed polylines; ids "trace_00001" on.
Json image_trace_shapes_to_entities(const std::vector<image_trace::Shape>& shapes,
                                    const std::string& layer_id,
                                    const RecognizedMap& recognized = {},
                                    const std::string& color = "#000000");

// The same entities written straight to compact JSON text, byte for byte what writing the
// tree above gives, without building it (a 12-megapixel trace has thousands of entities and
// millions of points).  count, when given, receives the number of entities.
std::string image_trace_shapes_to_entities_text(const std::vector<image_trace::Shape>& shapes,
                                                const std::string& layer_id,
                                                const RecognizedMap& recognized = {},
                                                const std::string& color = "#000000",
                                                std::size_t* count = nullptr);

// (shape position, hole position) -> the hole's accepted recognition candidate.
using RecognizedHoleMap =
    std::map<std::pair<std::size_t, std::size_t>, image_trace::ShapeCandidate>;

// The entities of a fitted trace as compact JSON text: as above, but every closed polyline
// carries `bulges` (one number per segment, common/bulge.h) from bulges[i] of shapes[i], and
// a hole recognised as a circle is a circle entity.
std::string image_trace_fitted_shapes_to_entities_text(
    const std::vector<image_trace::Shape>& shapes,
    const std::vector<image_trace::ShapeBulges>& bulges, const std::string& layer_id,
    const RecognizedMap& recognized, const RecognizedHoleMap& recognized_holes,
    const std::string& color = "#000000", std::size_t* count = nullptr);

// One open polyline per path, closed paths closed by repeating their first point; ids
// "centerline_00001" on.
struct CenterlinePoints {
  image_trace::Points points;
  bool closed = false;
};
Json image_trace_centerlines_to_entities(const std::vector<CenterlinePoints>& paths,
                                         const std::string& layer_id,
                                         const std::string& color = "#000000");

// The same entities written straight to compact JSON text, as the shapes' above.
std::string image_trace_centerlines_to_entities_text(const std::vector<CenterlinePoints>& paths,
                                                     const std::string& layer_id,
                                                     const std::string& color = "#000000",
                                                     std::size_t* count = nullptr);

Json image_trace_removed_candidates(const std::vector<image_trace::RemovedRegion>& removed,
                                    std::size_t limit = 50);
Json image_trace_shape_candidates(const std::vector<image_trace::ShapeCandidate>& candidates,
                                  std::size_t limit = 50, const std::string& unit = "");

// MIME type of an upload by its lower-case extension (".png", ".jpg", ...).
std::string source_image_mime(const std::string& suffix);

// {"data_url", "x", "y", "width", "height"} placing the uploaded image under the result;
// the size is the trace's output size as the reply writes it.
Json reference_image(const std::string& raw, const std::string& suffix, const Json& width,
                     const Json& height);
// The same object around a data URL already built (a string, or text from data_url_json).
Json reference_image_from_url(Json data_url, const Json& width, const Json& height);

// A value rounded half-even to two decimals, as a JSON double.
Json round2(double value);

}  // namespace quorlin::backend
