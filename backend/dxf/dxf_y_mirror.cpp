// The y mirror of imported DXF drawings: DXF's y axis points up, the document's down, so every
// y of the content is mirrored about the middle of the content's own vertical extent.
#include "backend/dxf/dxf_y_mirror.h"

#include "backend/dxf/dxf_arcs.h"
#include "backend/dxf/dxf_pairs.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace quorlin::backend {

namespace {

// A JSON value read as a number, as the y mirror needs it.
std::optional<double> json_number(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_string()) {
    // NaN marks text that can't be read, since 0 would be a valid y and would stretch the extent.
    const double v = dxf_float(value.get<std::string>(), std::numeric_limits<double>::quiet_NaN());
    if (!std::isnan(v)) return v;
  }
  return std::nullopt;
}

// The types whose y values sit at index 1 of each point. Measuring and mirroring both ask this
// function, so a type added here is handled the same way in both.
bool is_point_list_type(const std::string& type) {
  return type == "line" || type == "hatch" || type == "fillarea" || type == "polyline" ||
         type == "dimension";
}

// A missing or non-text type gives an empty string, which matches no branch: such an entity
// neither counts in the extent nor moves.
std::string entity_type_of(const Json& entity) {
  const auto type = entity.find("type");
  return type != entity.end() && type->is_string() ? type->get<std::string>() : std::string();
}

// Lowest and highest y of the content, when it holds any.
std::optional<std::pair<double, double>> dxf_y_extent(const Json& document) {
  auto entities = document.find("entities");
  if (entities == document.end() || !entities->is_array()) return std::nullopt;
  bool any = false;
  double low = 0, high = 0;
  // The first readable y sets both bounds, so the starting zeros never count: values 5 and 9 give
  // 5 to 9, not 0 to 9. Unreadable values are skipped.
  const auto collect = [&](const Json& value) {
    if (const auto y = json_number(value)) {
      if (!any || *y < low) low = *y;
      if (!any || *y > high) high = *y;
      any = true;
    }
  };
  for (const Json& entity : *entities) {
    if (!entity.is_object()) continue;
    const std::string type = entity_type_of(entity);
    if (is_point_list_type(type)) {
      const auto points = entity.find("points");
      if (points == entity.end() || !points->is_array()) continue;
      for (const Json& point : *points)
        if (point.is_array() && point.size() >= 2) collect(point[1]);
    } else if (type == "text" || type == "image" || type == "circle" || type == "ellipse") {
      // Circles and ellipses count by their centre alone: cy 10 with r 5 adds just 10.
      if (entity.contains("cy")) collect(entity["cy"]);
      if (entity.contains("y")) collect(entity["y"]);
    } else if (type == "rect") {
      if (entity.contains("y")) {
        const auto y = json_number(entity["y"]);
        collect(entity["y"]);
        const auto height =
            entity.contains("height") ? json_number(entity["height"]) : std::nullopt;
        // A rect counts with both edges, y 2 and height 3 adding 2 and 5. A missing or unreadable
        // height counts as 0.
        if (y) collect(Json(*y + height.value_or(0.0)));
      }
    }
  }
  if (!any) return std::nullopt;
  return std::pair{low, high};
}

}  // namespace

// With an extent of 2 to 10 the sum is 12, so y 2 becomes 10 and y 10 becomes 2: the content keeps
// its range.
double dxf_y_mirror_sum(const Json& document) {
  const auto extent = dxf_y_extent(document);
  return extent ? extent->first + extent->second : 0.0;
}

void mirror_document_y(Json& document, double s) {
  auto entities = document.find("entities");
  if (entities == document.end() || !entities->is_array()) return;
  const auto type_of = entity_type_of;
  // An unreadable value counts as 0 and so becomes s. The result is a number even where the y was
  // stored as text.
  const auto mirrored = [&](const Json& value) { return s - json_number(value).value_or(0.0); };
  for (Json& entity : *entities) {
    if (!entity.is_object()) continue;
    const std::string type = type_of(entity);
    if (is_point_list_type(type)) {
      const auto points = entity.find("points");
      if (points == entity.end() || !points->is_array()) continue;
      for (Json& point : *points)
        if (point.is_array() && point.size() >= 2) point[1] = mirrored(point[1]);
      // Gets the same s as the points, so that the arc fields stay in line with them. A polyline
      // without a points array has already been skipped.
      if (type == "polyline") mirror_dxf_arc_members_y(entity, s);
    } else if (type == "circle" || type == "ellipse") {
      if (entity.contains("cy")) entity["cy"] = mirrored(entity["cy"]);
    } else if (type == "text" || type == "image") {
      if (entity.contains("y")) entity["y"] = mirrored(entity["y"]);
    } else if (type == "rect") {
      if (entity.contains("y")) {
        const double height =
            entity.contains("height") ? json_number(entity["height"]).value_or(0.0) : 0.0;
        // The edge at y + height becomes the lower one after the mirror, so the height is taken
        // off. With s 12, y 2 and height 3 the new y is 7, and the old span 2 to 5 becomes 7 to
        // 10.
        entity["y"] = mirrored(entity["y"]) - height;
      }
    }
  }
}

void transform_dxf_y_for_svg(Json& document) {
  // The extent is taken before any y changes. Without one nothing is touched, whereas mirroring
  // with a sum of 0 would overwrite unreadable values.
  if (const auto extent = dxf_y_extent(document))
    mirror_document_y(document, extent->first + extent->second);
}

}  // namespace quorlin::backend
