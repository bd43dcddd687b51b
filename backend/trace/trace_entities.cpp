// Trace results as drawing material: layers, entities, summaries and the reference image.
#include "backend/trace/trace_entities.h"

#include "backend/document/document.h"
#include "backend/document/layer_record.h"
#include "common/base64.h"
#include "common/number_text.h"

#include <algorithm>

namespace quorlin::backend {

namespace {

using common::round_half_even;
using image_trace::Point;
using image_trace::Points;

// The order moves ahead of the two flags in the call to layer_record. Keep this in mind when
// editing, since bool and int convert into each other silently.
Json layer_def(const std::string& id, const std::string& name, bool printable, bool locked,
               int order) {
  return layer_record(id, name, "image", order, printable, locked);
}

// A point is stored as a two-element array, so polyline can compare its ends after rounding with a
// plain JSON comparison.
Json rounded_point(const Point& p) { return Json::array({round2(p.x), round2(p.y)}); }

// append_style_text writes these same members in the same order as text. A change to a value, a
// name or the order here must be made there too, or the tree and text forms drift apart.
void add_style(Json& entity, const std::string& color) {
  entity["color"] = color;
  entity["fill"] = "none";
  entity["lineType"] = "solid";
  entity["dasharray"] = "";
  entity["lineWidth"] = 0.25;
}

// Room for every member of the largest entity (a rect), so the points are never copied.
Json entity_head(const std::string& eid, const char* type, const std::string& layer_id) {
  // The count for a rect is 3 members here, 4 for its position and size, and 5 from add_style,
  // which makes 12. Raise it when an entity gains a member.
  Json entity = common::object_with_room(12);
  entity["id"] = eid;
  entity["type"] = type;
  entity["layer"] = layer_id;
  return entity;
}

// Gives nullopt for fewer than two points, before any entity is built, and callers then leave the
// running number unused.
std::optional<Json> polyline(const std::string& eid, const std::string& layer_id,
                             const Points& points, const std::string& color, bool close) {
  Json rounded = Json::array();
  for (const auto& p : points) rounded.push_back(rounded_point(p));
  if (rounded.size() < 2) return std::nullopt;
  // The ends are compared after rounding, so a loop from (0, 0) to (0.001, 0) already counts as
  // closed and gets no extra point. The open corners (0, 0), (10, 0), (10, 10) become four points.
  if (close && rounded.front() != rounded.back()) rounded.push_back(rounded.front());
  Json entity = entity_head(eid, "polyline", layer_id);
  entity["points"] = std::move(rounded);
  add_style(entity, color);
  return entity;
}

// Only circle, rect and ellipse have an entity type of their own. For any other kind, such as
// rect_rotated, the result is nullopt and the caller draws the traced outline instead.
std::optional<Json> primitive_entity(const std::string& eid, const std::string& layer_id,
                                     const image_trace::ShapeCandidate& candidate,
                                     const std::string& color) {
  const auto& p = candidate.params;
  Json entity;
  if (candidate.kind == image_trace::ShapeKind::circle) {
    entity = entity_head(eid, "circle", layer_id);
    entity["cx"] = round2(p.cx);
    entity["cy"] = round2(p.cy);
    entity["r"] = round2(p.r);
  } else if (candidate.kind == image_trace::ShapeKind::rect) {
    entity = entity_head(eid, "rect", layer_id);
    entity["x"] = round2(p.x);
    entity["y"] = round2(p.y);
    entity["width"] = round2(p.width);
    entity["height"] = round2(p.height);
  } else if (candidate.kind == image_trace::ShapeKind::ellipse) {
    entity = entity_head(eid, "ellipse", layer_id);
    entity["cx"] = round2(p.cx);
    entity["cy"] = round2(p.cy);
    entity["rx"] = round2(p.rx);
    entity["ry"] = round2(p.ry);
  } else {
    return std::nullopt;
  }
  add_style(entity, color);
  return entity;
}

// Entities written as text: members in the order of the trees above, numbers and strings
// by the JSON writer's own rules.
void append_rounded(std::string& out, double value) {
  common::append_json_double(out, round_half_even(value, 2));
}

// Leaves the object open after the layer. Whatever follows must start with its own comma, and
// append_style_text must come last because it writes the closing brace.
void append_head_text(std::string& out, const std::string& eid, const char* type,
                      const std::string& layer_id) {
  out += "{\"id\":";
  common::append_json_string(out, eid);
  out += ",\"type\":";
  common::append_json_string(out, type);
  out += ",\"layer\":";
  common::append_json_string(out, layer_id);
}

// The colour goes through the JSON writer for quoting and escaping, while the constant members are
// written as ready text.
void append_style_text(std::string& out, const std::string& color) {
  out += ",\"color\":";
  common::append_json_string(out, color);
  out += ",\"fill\":\"none\",\"lineType\":\"solid\",\"dasharray\":\"\",\"lineWidth\":";
  common::append_json_double(out, 0.25);
  out += '}';
}

// The key is copied without escaping, so it must be a plain literal such as "cx".
void append_member_text(std::string& out, const char* key, double value) {
  out += ",\"";
  out += key;
  out += "\":";
  append_rounded(out, value);
}

// Appends the polyline entity (after a comma unless it is the first) and returns true, or
// appends nothing for fewer than two points.  bulges, when given, follow the points: one per
// segment of the closed loop.
bool append_polyline_text(std::string& out, bool first, const std::string& eid,
                          const std::string& layer_id, const Points& points,
                          const std::string& color, bool close,
                          const std::vector<double>* bulges = nullptr) {
  // The test comes before the comma and the head, so a refused polyline leaves out untouched and
  // the array stays valid.
  if (points.size() < 2) return false;
  if (!first) out += ',';
  append_head_text(out, eid, "polyline", layer_id);
  out += ",\"points\":[";
  auto append_point = [&out](double x, double y) {
    out += '[';
    common::append_json_double(out, x);
    out += ',';
    common::append_json_double(out, y);
    out += ']';
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ',';
    append_point(round_half_even(points[i].x, 2), round_half_even(points[i].y, 2));
  }
  if (close) {
    // The closing test uses rounded ends, as polyline does, so that both forms decide alike
    // whether the first point is repeated.
    const double x0 = round_half_even(points.front().x, 2);
    const double y0 = round_half_even(points.front().y, 2);
    const double x1 = round_half_even(points.back().x, 2);
    const double y1 = round_half_even(points.back().y, 2);
    if (!(x0 == x1 && y0 == y1)) {
      out += ',';
      append_point(x0, y0);
    }
  }
  out += ']';
  // Only the pointer decides whether the member is written: an empty list still gives a bulges
  // array, with one number per input point. The last bulge belongs to the segment back to the
  // start, so 4 corners written as 5 points have 4 bulges.
  if (bulges) {
    out += ",\"bulges\":[";
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i > 0) out += ',';
      common::append_json_double(out, round_half_even(image_trace::bulge_of(*bulges, i), 6));
    }
    out += ']';
  }
  append_style_text(out, color);
  return true;
}

// Text counterpart of primitive_entity. The kind is settled before anything is appended, so a
// false result means out is unchanged and the caller can append a polyline in its place.
bool append_primitive_text(std::string& out, bool first, const std::string& eid,
                           const std::string& layer_id,
                           const image_trace::ShapeCandidate& candidate, const std::string& color) {
  const auto& p = candidate.params;
  const char* type = nullptr;
  if (candidate.kind == image_trace::ShapeKind::circle)
    type = "circle";
  else if (candidate.kind == image_trace::ShapeKind::rect)
    type = "rect";
  else if (candidate.kind == image_trace::ShapeKind::ellipse)
    type = "ellipse";
  else
    return false;
  if (!first) out += ',';
  append_head_text(out, eid, type, layer_id);
  if (candidate.kind == image_trace::ShapeKind::circle) {
    append_member_text(out, "cx", p.cx);
    append_member_text(out, "cy", p.cy);
    append_member_text(out, "r", p.r);
  } else if (candidate.kind == image_trace::ShapeKind::rect) {
    append_member_text(out, "x", p.x);
    append_member_text(out, "y", p.y);
    append_member_text(out, "width", p.width);
    append_member_text(out, "height", p.height);
  } else {
    append_member_text(out, "cx", p.cx);
    append_member_text(out, "cy", p.cy);
    append_member_text(out, "rx", p.rx);
    append_member_text(out, "ry", p.ry);
  }
  append_style_text(out, color);
  return true;
}

std::string fixed1(double value) { return common::format_fixed(value, 1); }

}  // namespace

// Returns a JSON number rather than a double, ready to be stored: 12.346 becomes 12.35.
Json round2(double value) { return Json(round_half_even(value, 2)); }

Json image_trace_layer_def() {
  return layer_def(IMAGE_TRACE_LAYER_ID, "画像トレース結果", true, false, 99);
}

// Unlike the layers for trace results, this one is locked and not printable, and its order of 97
// lies below their 99.
Json image_reference_layer_def() {
  return layer_def(IMAGE_REFERENCE_LAYER_ID, "画像参照レイヤー", false, true, 97);
}

// Both the id and the order follow from the index: index 3 gives "image_trace_color_layer_3" and
// order 83. Indexes that share a drawing must differ, or their layers would have the same id.
Json image_trace_color_layer_def(int index, const std::string& color_hex) {
  return layer_def("image_trace_color_layer_" + std::to_string(index), "色レイヤー " + color_hex,
                   true, false, 80 + index);
}

// Has the same order and flags as the shape result layer; the id and the name tell the two apart.
Json image_trace_centerline_layer_def() {
  return layer_def(IMAGE_TRACE_CENTERLINE_LAYER_ID, "中心線トレース結果", true, false, 99);
}

// Treats the points as a loop and repeats the first one when the rounded ends differ.
std::optional<Json> polyline_entity(const std::string& eid, const std::string& layer_id,
                                    const Points& points, const std::string& color) {
  return polyline(eid, layer_id, points, color, true);
}

// Leaves the ends as given, so a caller with a closed line must repeat the first point itself, as
// image_trace_centerlines_to_entities does.
std::optional<Json> open_polyline_entity(const std::string& eid, const std::string& layer_id,
                                         const Points& points, const std::string& color) {
  return polyline(eid, layer_id, points, color, false);
}

// Each shape gives its outer loop and then its holes, all on one layer in one colour. The
// recognized map is keyed by the index in shapes and replaces outer loops only; holes are always
// written as polylines here.
Json image_trace_shapes_to_entities(const std::vector<image_trace::Shape>& shapes,
                                    const std::string& layer_id, const RecognizedMap& recognized,
                                    const std::string& color) {
  Json entities = Json::array();
  long long n = 1;
  // The number advances only for an entity that is kept, so ids have no gaps: if the second of
  // three loops has a single point, the third loop takes number 2.
  auto emit = [&](std::optional<Json> entity) {
    if (!entity) return;
    entities.push_back(std::move(*entity));
    ++n;
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    std::optional<Json> outer;
    auto found = recognized.find(i);
    if (found != recognized.end())
      outer = primitive_entity(import_entity_id("trace", n), layer_id, found->second, color);
    // Covers both a shape without a recognized candidate and one whose kind has no entity type.
    // The number n is still unused at this point, so the id can be built again.
    if (!outer)
      outer =
          polyline_entity(import_entity_id("trace", n), layer_id, shapes[i].outer.points, color);
    emit(std::move(outer));
    for (const auto& hole : shapes[i].holes)
      emit(polyline_entity(import_entity_id("trace", n), layer_id, hole.points, color));
  }
  return entities;
}

// Centerlines have a numbering of their own under the "centerline" prefix, and paths of fewer than
// two points use up no number.
Json image_trace_centerlines_to_entities(const std::vector<CenterlinePoints>& paths,
                                         const std::string& layer_id, const std::string& color) {
  Json entities = Json::array();
  long long n = 1;
  for (const auto& path : paths) {
    Points points = path.points;
    // The ends are compared before rounding, unlike in polyline: with ends 0.001 apart the first
    // point is still added, and the two may then round to the same coordinates. The empty test
    // must come first, as front and back need an element.
    if (path.closed && !points.empty() && points.front() != points.back())
      points.push_back(points.front());
    auto entity = open_polyline_entity(import_entity_id("centerline", n), layer_id, points, color);
    if (!entity) continue;
    entities.push_back(std::move(*entity));
    ++n;
  }
  return entities;
}

// Writes the array of image_trace_shapes_to_entities straight into one string without building a
// JSON tree. Order, numbering and the fallback to polylines follow that function and should be
// changed together with it.
std::string image_trace_shapes_to_entities_text(const std::vector<image_trace::Shape>& shapes,
                                                const std::string& layer_id,
                                                const RecognizedMap& recognized,
                                                const std::string& color, std::size_t* count) {
  std::size_t points = 0;
  for (const auto& shape : shapes) {
    // The extra one allows for the repeated first point of each closed loop.
    points += shape.outer.points.size() + 1;
    for (const auto& hole : shape.holes) points += hole.points.size() + 1;
  }
  std::string out;
  // An estimate of 20 bytes per point and 160 per shape that spares repeated growth: one shape of
  // 4 points reserves 2 + 5 * 20 + 2 * 160 = 422 bytes. A low estimate costs only a reallocation,
  // as the string still grows when needed.
  out.reserve(2 + points * 20 + (shapes.size() + 1) * 160);
  out += '[';
  long long n = 1;
  auto emitted = [&](bool written) {
    if (written) ++n;
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    bool outer = false;
    auto found = recognized.find(i);
    if (found != recognized.end())
      outer = append_primitive_text(out, n == 1, import_entity_id("trace", n), layer_id,
                                    found->second, color);
    if (!outer)
      outer = append_polyline_text(out, n == 1, import_entity_id("trace", n), layer_id,
                                   shapes[i].outer.points, color, true);
    emitted(outer);
    for (const auto& hole : shapes[i].holes)
      emitted(append_polyline_text(out, n == 1, import_entity_id("trace", n), layer_id, hole.points,
                                   color, true));
  }
  out += ']';
  // n is the next free number, so n - 1 entities were written. Callers that don't need the count
  // pass null.
  if (count) *count = static_cast<std::size_t>(n - 1);
  return out;
}

// Differs from image_trace_shapes_to_entities_text in two ways: each polyline carries a bulges
// member, and a hole recognized as a circle is written as one. Circles, rects and ellipses have no
// bulges.
std::string image_trace_fitted_shapes_to_entities_text(
    const std::vector<image_trace::Shape>& shapes,
    const std::vector<image_trace::ShapeBulges>& bulges, const std::string& layer_id,
    const RecognizedMap& recognized, const RecognizedHoleMap& recognized_holes,
    const std::string& color, std::size_t* count) {
  std::string out;
  out += '[';
  long long n = 1;
  auto emitted = [&](bool written) {
    if (written) ++n;
  };
  // Stands in where no arcs are given. Passing this empty list instead of null keeps the bulges
  // member in the output, and being static it outlives each pointer taken to it.
  static const std::vector<double> kStraight;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    // bulges runs parallel to shapes but may be shorter; shapes past its end use kStraight.
    const image_trace::ShapeBulges* arcs = i < bulges.size() ? &bulges[i] : nullptr;
    bool outer = false;
    auto found = recognized.find(i);
    if (found != recognized.end())
      outer = append_primitive_text(out, n == 1, import_entity_id("trace", n), layer_id,
                                    found->second, color);
    if (!outer)
      outer = append_polyline_text(out, n == 1, import_entity_id("trace", n), layer_id,
                                   shapes[i].outer.points, color, true,
                                   arcs ? &arcs->outer : &kStraight);
    emitted(outer);
    for (std::size_t h = 0; h < shapes[i].holes.size(); ++h) {
      auto hole = recognized_holes.find({i, h});
      // Holes are looked up by shape index and hole index together. Other recognized kinds are
      // passed over, so a hole recognized as a rect is still written as its traced polyline.
      if (hole != recognized_holes.end() && hole->second.kind == image_trace::ShapeKind::circle) {
        emitted(append_primitive_text(out, n == 1, import_entity_id("trace", n), layer_id,
                                      hole->second, color));
        // No polyline fallback is needed, since append_primitive_text always writes a circle.
        continue;
      }
      // The list of hole arcs may be shorter than the list of holes, so h is checked before it is
      // used as an index.
      const std::vector<double>* hole_arcs =
          arcs && h < arcs->holes.size() ? &arcs->holes[h] : &kStraight;
      emitted(append_polyline_text(out, n == 1, import_entity_id("trace", n), layer_id,
                                   shapes[i].holes[h].points, color, true, hole_arcs));
    }
  }
  out += ']';
  if (count) *count = static_cast<std::size_t>(n - 1);
  return out;
}

// Text counterpart of image_trace_centerlines_to_entities, with the same ids and the same skipping
// of paths that are too short.
std::string image_trace_centerlines_to_entities_text(const std::vector<CenterlinePoints>& paths,
                                                     const std::string& layer_id,
                                                     const std::string& color, std::size_t* count) {
  std::size_t points = 0;
  for (const auto& path : paths) points += path.points.size() + 1;
  std::string out;
  out.reserve(2 + points * 20 + (paths.size() + 1) * 160);
  out += '[';
  long long n = 1;
  for (const auto& path : paths) {
    // A closed path repeats its first point unless it already ends there (before rounding).
    Points closed;
    // Points at the path's own list by default, so points are copied only when a closing point has
    // to be added. The copy is declared outside the if block because this pointer may refer to it
    // until the append below is done.
    const Points* points = &path.points;
    if (path.closed && !path.points.empty() && path.points.front() != path.points.back()) {
      closed = path.points;
      closed.push_back(closed.front());
      points = &closed;
    }
    // close is false because closing was settled above on the unrounded points; an open path must
    // keep its separate ends.
    if (append_polyline_text(out, n == 1, import_entity_id("centerline", n), layer_id, *points,
                             color, false))
      ++n;
  }
  out += ']';
  if (count) *count = static_cast<std::size_t>(n - 1);
  return out;
}

// Lists at most limit regions from the front. The id is the region's index in removed, so it
// counts from 0, unlike the entity numbers.
Json image_trace_removed_candidates(const std::vector<image_trace::RemovedRegion>& removed,
                                    std::size_t limit) {
  Json list = Json::array();
  for (std::size_t i = 0; i < removed.size() && i < limit; ++i) {
    const auto& region = removed[i];
    Json item = Json::object();
    item["id"] = i;
    item["reason"] = std::string(image_trace::to_text(region.reason));
    item["metric_value"] = round2(region.metric_value);
    // A region without points has no extent, so its bbox is null; the branch also guards the
    // access to the first point below.
    if (region.points.empty()) {
      item["bbox"] = nullptr;
    } else {
      // Starting from the first point instead of zero keeps the box right for negative coordinates
      // or ones far from the origin. Points (1, 5) and (4, 2) give [1, 2, 4, 5], the smallest x
      // and y before the largest.
      double min_x = region.points[0].x, max_x = min_x;
      double min_y = region.points[0].y, max_y = min_y;
      for (const auto& p : region.points) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
      }
      item["bbox"] = Json::array({round_half_even(min_x, 1), round_half_even(min_y, 1),
                                  round_half_even(max_x, 1), round_half_even(max_y, 1)});
    }
    list.push_back(std::move(item));
  }
  return list;
}

// Describes candidates for display. The unit is only appended to the size text and nothing is
// converted, so the parameters must already be in that unit; max_error_px has no unit added.
Json image_trace_shape_candidates(const std::vector<image_trace::ShapeCandidate>& candidates,
                                  std::size_t limit, const std::string& unit) {
  const std::string u = unit.empty() ? "px" : unit;
  Json list = Json::array();
  for (std::size_t i = 0; i < candidates.size() && i < limit; ++i) {
    const auto& c = candidates[i];
    std::string size;
    // With unit "mm" a circle of radius 12.34 reads "r=12.3mm", and an ellipse carries the unit
    // once, after ry. A rect shows its width alone, and kinds not named here show their number of
    // edges.
    if (c.kind == image_trace::ShapeKind::circle)
      size = "r=" + fixed1(c.params.r) + u;
    else if (c.kind == image_trace::ShapeKind::ellipse)
      size = "rx=" + fixed1(c.params.rx) + " ry=" + fixed1(c.params.ry) + u;
    else if (c.kind == image_trace::ShapeKind::rect)
      size = "~" + fixed1(c.params.width) + u;
    else if (c.kind == image_trace::ShapeKind::rect_rotated)
      size = "rotated";
    else
      size = std::to_string(c.params.edge_count) + " edges";
    Json item = Json::object();
    item["id"] = i;
    item["kind"] = std::string(image_trace::to_text(c.kind));
    item["is_hole"] = c.is_hole;
    item["max_error_px"] = round_half_even(c.max_error_px, 3);
    item["size"] = size;
    item["note"] = c.note;
    list.push_back(std::move(item));
  }
  return list;
}

// Expects the suffix in lower case with its dot. Anything not listed, including an empty suffix,
// is reported as PNG.
std::string source_image_mime(const std::string& suffix) {
  if (suffix == ".jpg" || suffix == ".jpeg") return "image/jpeg";
  if (suffix == ".bmp") return "image/bmp";
  if (suffix == ".tif" || suffix == ".tiff") return "image/tiff";
  return "image/png";
}

// Encodes the raw bytes under the suffix's MIME type without decoding them, so the suffix has to
// match the actual format.
Json reference_image(const std::string& raw, const std::string& suffix, const Json& width,
                     const Json& height) {
  return reference_image_from_url(common::data_url_json(source_image_mime(suffix), raw), width,
                                  height);
}

// The data URL is taken by value and moved into the result, so a caller that passes a temporary,
// as reference_image does, avoids copying a long string. Width and height are stored as given, and
// the image is placed at the origin.
Json reference_image_from_url(Json data_url, const Json& width, const Json& height) {
  Json image = common::object_with_room(5);
  image["data_url"] = std::move(data_url);
  image["x"] = 0;
  image["y"] = 0;
  image["width"] = width;
  image["height"] = height;
  return image;
}

}  // namespace quorlin::backend
