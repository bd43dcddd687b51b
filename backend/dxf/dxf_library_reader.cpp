// The dxflib-based DXF reader: turns the file's model (dxf_library_model) into document
// entities.  Block references and dimensions are expanded here, hatches drawn by their first
// boundary path, paper-space layouts read when the model space is empty; curves are flattened
// to polylines with a sagitta of 0.25 (dxf_curves) and every entity styled by dxf_styles.
#include "backend/dxf/dxf_library_reader.h"

#include "backend/document/document.h"
#include "backend/document/safe_stem.h"
#include "backend/dxf/dxf_arcs.h"
#include "backend/dxf/dxf_curves.h"
#include "backend/dxf/dxf_import_limits.h"
#include "backend/dxf/dxf_library_model.h"
#include "backend/dxf/dxf_pairs.h"
#include "backend/dxf/dxf_plane_axes.h"
#include "backend/dxf/dxf_points.h"
#include "backend/dxf/dxf_styles.h"
#include "backend/dxf/dxf_text.h"
#include "backend/dxf/dxf_text_placement.h"
#include "common/ascii_case.h"
#include "common/file_io.h"
#include "common/vec2.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>

namespace quorlin::backend {

namespace {

using common::ascii_lower;
using common::ascii_upper;
using detail::DxfBlock;
using detail::DxfKind;
using detail::DxfModel;
using detail::DxfRawEntity;
using Vec = common::Vec2;

// Decompositions stop adding parts beyond this many in one import, so that arrays of nested
// block references can't multiply into unbounded work.
constexpr long long kMaxVirtualEntities = 200'000;
// Top-level entities have depth 0 and the contents of a reference one more than the reference, so
// parts are drawn through four levels of nesting and those at depth 5 are counted as skipped. This
// is also what ends the recursion for a block that refers to itself.
constexpr int kMaxDepth = 4;

// Measured in the finished drawing, after block scaling; convert turns it into the entity's own
// units before flattening.
constexpr double kSagitta = 0.25;

// ----------------------------------------------------------------------------------------
// Placement of block contents.

struct Affine {
  // The pair (a, b) is the image of the unit x axis, (c, d) that of the unit y axis, and (e, f)
  // where the origin lands. The defaults leave points unchanged.
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;  // x' = a x + c y + e, y' = b x + d y + f

  Vec apply(Vec p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // This placement applied after inner.
  Affine after(const Affine& inner) const {
    // The order matters: if this placement doubles and inner moves by 3 in x, the result moves by
    // 2 * 3 = 6, while the opposite order would move by 3.
    return {a * inner.a + c * inner.b,     b * inner.a + d * inner.b,
            a * inner.c + c * inner.d,     b * inner.c + d * inner.d,
            a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
  }
  // The longer image of the two unit axes: a scale of 2 by 3 gives 3. Tolerances are divided by
  // it, so the more stretched axis decides how finely a curve is drawn.
  double max_scale() const { return std::max(std::hypot(a, b), std::hypot(c, d)); }
  bool is_similarity() const {
    // Both axes must keep equal lengths and stay perpendicular. The sign of the determinant isn't
    // looked at, so a mirrored placement passes too. The tolerance is relative for scales above 1
    // and absolute below.
    const double sx = std::hypot(a, b), sy = std::hypot(c, d);
    return std::abs(sx - sy) <= 1e-9 * std::max(1.0, sx) &&
           std::abs(a * c + b * d) <= 1e-9 * std::max(1.0, sx * sy);
  }
};

// Brings the block's base point to the insertion point. With base (1, 0), scale 2, rotation 90
// degrees and insertion at (10, 5), lx is -2, so e = 10 and f = 3; the base point then maps to x =
// 10 and y = 2 * 1 + 3 = 5.
Affine insert_placement(const DxfRawEntity& insert, const DxfBlock& block, int row, int col) {
  const double sx = insert.g[2], sy = insert.g[3];
  const double angle = insert.g[4] * std::numbers::pi / 180.0;
  const double cs = std::cos(angle), sn = std::sin(angle);
  // The array offset is added before the rotation but not multiplied by the scale, so rows and
  // columns turn with the insert while their spacing stays as the file gives it.
  const double ox = col * insert.g[7], oy = row * insert.g[8];
  // local: (p - base) * scale + array offset; then rotated and moved to the insertion point.
  const double lx = -block.base.x * sx + ox, ly = -block.base.y * sy + oy;
  return {cs * sx,
          sn * sx,
          -sn * sy,
          cs * sy,
          cs * lx - sn * ly + insert.g[0],
          sn * lx + cs * ly + insert.g[1]};
}

// ----------------------------------------------------------------------------------------
// Hatch boundaries.

// First usable boundary path of a hatch: polyline paths by their vertices, edge paths by their
// line edges; islands and later paths are left out.
std::vector<Vec> hatch_boundary(const DxfRawEntity& e) {
  // An empty or short result is a normal outcome here; convert rejects boundaries of fewer than
  // three points.
  std::vector<Vec> points;
  const auto& pairs = e.hatch_pairs;
  // Code 91 announces the boundary paths. Pairs before it are passed over, and a hatch without it
  // gets an empty boundary.
  std::size_t i = 0;
  while (i < pairs.size() && pairs[i].first != 91) ++i;
  const auto number = [](const std::string& v) { return dxf_float(v, 0.0); };
  // Repeats the first point at the end unless the path already returns to it, so a closed path
  // gets no doubled point.
  const auto close = [&]() {
    if (!points.empty() && !(points.front() == points.back())) points.push_back(points.front());
  };
  while (i < pairs.size()) {
    while (i < pairs.size() && pairs[i].first != 92) ++i;
    if (i >= pairs.size()) break;
    // A path flag that isn't there or can't be read counts as 0, which makes the path an edge
    // path.
    const long long flags = dxf_integer(pairs[i].second).value_or(0);
    // A path reaches to the next code 92. The last one has no such end and runs into whatever
    // follows the boundary, which is why both branches below also watch the counts inside the
    // path.
    std::size_t end = i + 1;
    while (end < pairs.size() && pairs[end].first != 92) ++end;
    if (flags & 2) {
      // Once the vertex count (93) has been seen, a code 97 ends the vertices. Without that stop,
      // 10/20 pairs further on, such as seed points, would be taken for corners of the last path.
      bool counted = false, has_x = false;
      double x = 0;
      for (std::size_t k = i + 1; k < end; ++k) {
        const int code = pairs[k].first;
        if (code == 93) counted = true;
        if (code == 97 && counted) break;
        if (code == 10) {
          x = number(pairs[k].second);
          has_x = true;
        }
        // A y value completes a vertex only when an x is waiting for it, so a stray code 20 adds
        // nothing.
        if (code == 20 && has_x) {
          points.push_back({x, number(pairs[k].second)});
          has_x = false;
        }
      }
      close();
      if (points.size() >= 3) return points;
    } else {
      // The value -1 means that the edge count hasn't been read yet; just the first code 93 sets
      // it, since later ones can belong to an edge's own data.
      long long edges = -1, seen = 0;
      int type = 0;
      std::vector<Vec> edge_points;
      // A line edge is read as 10, 20, 11, 21 in this order; stage counts what was read.
      double v[3] = {0, 0, 0};
      int stage = 0;
      for (std::size_t k = i + 1; k < end; ++k) {
        const int code = pairs[k].first;
        if (code == 93 && edges < 0) {
          edges = dxf_integer(pairs[k].second).value_or(0);
          continue;
        }
        // A code 72 starts an edge until the announced number of edges has been seen; after that
        // it is no longer read as an edge type.
        if (code == 72 && (edges < 0 || seen < edges)) {
          type = static_cast<int>(dxf_integer(pairs[k].second).value_or(0));
          ++seen;
          stage = 0;
          continue;
        }
        if (type != 1) continue;
        static constexpr int kOrder[4] = {10, 20, 11, 21};
        // Codes that aren't the one expected next are passed over and leave stage as it is.
        if (code != kOrder[stage]) continue;
        if (stage < 3) {
          v[stage++] = number(pairs[k].second);
          continue;
        }
        // Consecutive edges are taken to be joined, so just the first one gives its start point.
        // The edges (0,0)-(4,0) and (4,0)-(4,3) yield (0,0), (4,0), (4,3), and close then adds
        // (0,0).
        if (edge_points.empty()) edge_points.push_back({v[0], v[1]});
        edge_points.push_back({v[2], number(pairs[k].second)});
        // The edge is complete; type 0 makes the loop ignore coordinates until the next code 72
        // opens another edge.
        type = 0;
      }
      // A path without any complete line edge, for example one made of arcs, contributes nothing,
      // and the search goes on with the next path.
      if (!edge_points.empty()) {
        points.insert(points.end(), edge_points.begin(), edge_points.end());
        close();
        return points;
      }
    }
    i = end;
  }
  return points;
}

// ----------------------------------------------------------------------------------------
// Turning the model into entities.

// Kinds whose coordinates are given in the object coordinate system of their plane.
bool uses_object_coordinates(DxfKind kind) {
  // The remaining kinds are placed by the outer placement alone. An ellipse is among them; the
  // direction of its normal is passed to the flattening instead.
  return kind == DxfKind::arc || kind == DxfKind::circle || kind == DxfKind::lwpolyline ||
         kind == DxfKind::polyline || kind == DxfKind::text || kind == DxfKind::insert ||
         kind == DxfKind::solid || kind == DxfKind::hatch;
}

Affine object_axes(const DxfRawEntity& e) {
  const detail::PlaneAxes axes = detail::plane_axes(e.extrusion[0], e.extrusion[1], e.extrusion[2]);
  // Only the x and y parts of the plane's axes are used, so the entity is projected onto the
  // drawing along z.
  return {axes.x_axis[0], axes.x_axis[1], axes.y_axis[0], axes.y_axis[1], 0, 0};
}

DxfMap map_of(const Affine& p) { return {p.a, p.b, p.c, p.d, p.e, p.f}; }

// The state of one import. It refers to the model and the document without owning them, so both
// must outlive it. process is the entry for each entity and calls itself through convert and
// decompose for block contents, so all counters and bounds cover nested parts as well.
struct Reader {
  const DxfModel& model;
  Json& document;
  DxfImportOptions options;
  LayerIdMap layers;
  // Counts what add_polyline and add_arc write. A polyline kept with its bulges raises arcs alone,
  // and a straight one raises neither.
  long long curves = 0;
  long long arcs = 0;  // ARCs and bulged polylines kept as arcs
  // Parts are charged in full when a reference is expanded, so parts that are skipped later are
  // included.
  long long virtual_count = 0;
  long long skipped = 0;
  // Raised before the points are checked, so an entity dropped for a bad coordinate still uses up
  // its share of the bound.
  std::size_t points_added = 0;
  // Keyed by the file's own type names; covers block parts and skipped entities, but not those cut
  // off by the depth limit.
  std::map<std::string, long long> types;
  DxfTextMeasure text_measure;  // the fonts that measure aligned texts, opened once

  Json& entities() { return document["entities"]; }

  // Zero once the bound is reached; the plain unsigned subtraction would wrap round to a huge
  // budget.
  std::size_t point_budget() const {
    return points_added < kMaxDxfImportPoints ? kMaxDxfImportPoints - points_added : 0;
  }

  // Colour numbers 0, 256 and 257 and a missing colour are resolved through the entity's own
  // layer, also inside a block: the style of the reference isn't handed down. On a layer whose
  // table colour is "3", colour 256 becomes "3"; if the table lacks the layer, it becomes "7".
  detail::DxfStyle style_of(const DxfRawEntity& e) const {
    detail::DxfStyle style;
    style.layer_name = e.layer && !e.layer->empty() ? *e.layer : "0";
    const auto layer = model.layers.find(style.layer_name);
    if (!e.color || *e.color == 0 || *e.color == 256 || *e.color == 257)
      style.color = layer != model.layers.end() ? layer->second.color : "7";
    else
      style.color = std::to_string(*e.color);
    if (!e.linetype || e.linetype->empty() || *e.linetype == "BYLAYER")
      style.linetype = layer != model.layers.end() ? layer->second.linetype : "CONTINUOUS";
    else
      style.linetype = *e.linetype;
    return style;
  }

  void add_points(Json& entity, const std::vector<Vec>& points, const Affine& placement) {
    points_added += points.size();
    // Tested before the list is built, so an oversized entity ends the import without first being
    // copied into JSON.
    if (points_added > kMaxDxfImportPoints) throw too_many_dxf_points();
    Json list = Json::array();
    for (const Vec& p : points) {
      const Vec q = placement.apply(p);
      // The throw is caught in process, which drops this one entity. It is still a local object at
      // this point, so no half-filled entity reaches the document.
      if (!std::isfinite(q.x) || !std::isfinite(q.y)) throw std::runtime_error("bad point");
      list.push_back(Json::array({q.x, q.y}));
    }
    entity["points"] = std::move(list);
  }

  // Points already in the drawing's coordinates.
  void add_placed_points(Json& entity, const std::vector<Vec>& points) {
    points_added += points.size();
    if (points_added > kMaxDxfImportPoints) throw too_many_dxf_points();
    Json list = Json::array();
    for (const Vec& p : points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw std::runtime_error("bad point");
      list.push_back(Json::array({p.x, p.y}));
    }
    entity["points"] = std::move(list);
  }

  // A null source_type leaves the field unset for a caller that builds the name itself.
  void add_polyline(Json& entity, const std::vector<Vec>& points, const Affine& placement,
                    const char* source_type) {
    entity["type"] = "polyline";
    add_points(entity, points, placement);
    if (source_type != nullptr) entity["sourceType"] = source_type;
    ++curves;
  }

  // Lets a coordinate or size be checked inside an assignment; the throw makes process skip the
  // entity.
  static double finite(double v) {
    if (!std::isfinite(v)) throw std::runtime_error("bad number");
    return v;
  }

  // A polyline with bulges as points and bulges; false (nothing added) when all are straight.
  bool add_bulged(Json& entity, const DxfRawEntity& e, const Affine& placement) {
    common::ArcPolyline line{e.points, e.bulges};
    // Each vertex's bulge belongs to the segment after it, the last one's to the closing one.
    if (e.closed && !line.points.empty() && !(line.points.front() == line.points.back()))
      line.points.push_back(line.points.front());
    // There is one bulge per segment. A closed line of four distinct vertices now has five points
    // and four bulges; the same line left open keeps three, and the last vertex's bulge is
    // dropped. Missing bulges are filled with 0.
    line.bulges.resize(line.points.empty() ? 0 : line.points.size() - 1);
    for (double& b : line.bulges)
      if (!std::isfinite(b)) b = 0.0;
    // The entity hasn't been touched yet, so convert can go on to its plain polyline path with the
    // same object.
    if (line.points.size() < 2 ||
        std::none_of(line.bulges.begin(), line.bulges.end(), [](double b) { return b != 0; }))
      return false;
    // The result is already in drawing coordinates; passing it to add_points would apply the
    // placement twice.
    const common::ArcPolyline placed =
        place_dxf_bulged(line, map_of(placement), options.tolerance, point_budget());
    entity["type"] = "polyline";
    add_placed_points(entity, placed.points);
    set_dxf_bulges(entity, placed.bulges);
    ++arcs;
    return true;
  }

  // An ARC as a fillet polyline; under an uneven scale, lines and arcs fitted to it.
  void add_arc(Json& entity, const DxfArcFields& arc, const Affine& placement) {
    if (const auto placed = place_dxf_arc(arc, map_of(placement))) {
      entity["type"] = "polyline";
      add_placed_points(entity, dxf_arc_points(*placed, options.tolerance, point_budget()));
      set_dxf_arc_fields(entity, *placed);
    } else {
      // The arc is first flattened in its own units, ten times finer than the tolerance, and the
      // chain is then placed and fitted. With a tolerance of 0.5 and a scale of 10 the sagitta is
      // 0.005, which grows to 0.05 in the drawing. The lower limit of 1e-12 prevents a division by
      // zero when the placement collapses to a point.
      const double sagitta = 0.1 * options.tolerance / std::max(placement.max_scale(), 1e-12);
      const common::ArcPolyline fitted =
          place_dxf_bulged({flatten_dxf_arc(arc.center, arc.radius, arc.start_deg, arc.end_deg,
                                            sagitta, point_budget()),
                            {}},
                           map_of(placement), options.tolerance, point_budget());
      entity["type"] = "polyline";
      add_placed_points(entity, fitted.points);
      set_dxf_bulges(entity, fitted.bulges);
    }
    entity["sourceType"] = "dxf_arc_polyline";
    ++curves;
    ++arcs;
  }

  // A POINT's marker on the non-printing layer; its DXF layer gets no record for it.
  bool add_point_marker(const DxfRawEntity& e, long long number, const Affine& placement) {
    const Vec p = placement.apply({e.g[0], e.g[1]});
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw std::runtime_error("bad point");
    // The marker doesn't go through add_points, so its share of the point bound is charged here.
    points_added += 5;
    if (points_added > kMaxDxfImportPoints) throw too_many_dxf_points();
    entities().push_back(dxf_point_marker(number, style_of(e), p));
    return true;
  }

  // The index holds upper-cased names, so references match regardless of ASCII case. The pointer
  // leads into the model and is null for an unknown block.
  const DxfBlock* find_block(const std::string& name) const {
    const auto it = model.block_index.find(ascii_upper(name));
    return it == model.block_index.end() ? nullptr : &model.blocks[it->second];
  }

  // Draws each entity of the block once per copy. placement_of is called once for a copy, and its
  // result serves all the parts of that copy.
  void decompose(const DxfBlock& block, long long copies, int depth,
                 const std::function<Affine(long long)>& placement_of) {
    const long long parts = static_cast<long long>(block.entities.size()) * copies;
    // A reference is expanded completely or not at all: 300 entities in 1000 copies make 300,000
    // parts and are refused before the first is drawn. The reference then counts as one skipped
    // entity.
    if (parts > kMaxVirtualEntities - virtual_count) throw std::runtime_error("too many parts");
    // Charged before the recursion, so nested references see what their parents have already
    // taken.
    virtual_count += parts;
    for (long long copy = 0; copy < copies; ++copy) {
      const Affine placement = placement_of(copy);
      for (std::size_t index : block.entities) process(model.entities[index], depth + 1, placement);
    }
  }

  // One entity's failure ends here. When a part of a block fails, its siblings are still drawn.
  void process(const DxfRawEntity& e, int depth, const Affine& placement) {
    if (depth > kMaxDepth) {
      ++skipped;
      return;
    }
    ++types[e.type];
    try {
      if (!convert(e, depth, placement)) ++skipped;
    } catch (const DxfTooLargeError&) {
      // Exceeding a bound stops the whole import. This handler has to stay ahead of the general
      // one, which would turn the error into a skipped entity.
      throw;
    } catch (const std::exception&) {
      ++skipped;
    }
  }

  // Adds the entity (or the parts of a reference); false when it is skipped.
  bool convert(const DxfRawEntity& e, int depth, const Affine& outer) {
    const long long number = static_cast<long long>(entities().size()) + 1;
    // Applies to whatever comes next once the document is full, even a reference or an entity that
    // would have been skipped.
    if (number > kMaxDxfImportEntities) throw too_many_dxf_entities();
    // Entities drawn in their own plane (object coordinates) map to the drawing through the
    // plane's axes; a normal of (0, 0, -1) mirrors them in x.
    const Affine placement = uses_object_coordinates(e.kind) ? outer.after(object_axes(e)) : outer;
    // Left before dxf_base_entity is called, so a marker or an omitted point leaves the layer map
    // alone. Under DxfPoints::skip the result is false, and the point shows up in the skipped
    // count.
    if (e.kind == DxfKind::point && options.points != DxfPoints::cross)
      return e.filled && options.points == DxfPoints::marker &&
             add_point_marker(e, number, placement);
    Json entity = detail::dxf_base_entity(number, style_of(e), layers, document);
    // Keeping arcs, the other curves are drawn as finely as the arcs.
    const double sagitta =
        (options.keep_arcs ? options.tolerance : kSagitta) / std::max(placement.max_scale(), 1e-12);
    if (e.kind == DxfKind::insert || e.kind == DxfKind::dimension) {
      const DxfBlock* block = find_block(e.block);
      // An insert needs its position and scale from g, while a dimension needs nothing but its
      // block.
      if (block == nullptr || (e.kind == DxfKind::insert && !e.filled)) return false;
      if (e.kind == DxfKind::dimension) {
        // The block of a dimension is already drawn at its final position, so its parts take over
        // the placement unchanged.
        decompose(*block, 1, depth, [&](long long) { return placement; });
        return true;
      }
      // Clamping before the cast keeps huge counts within the integer range and turns zero or
      // negative counts into 1.
      const long long cols = std::max(1LL, static_cast<long long>(std::clamp(e.g[5], 1.0, 1e9)));
      const long long rows = std::max(1LL, static_cast<long long>(std::clamp(e.g[6], 1.0, 1e9)));
      // Dividing avoids the product, which could overflow: with 1000 columns up to 200 rows pass
      // and 201 are refused. This also keeps the casts to int below in range.
      if (cols > kMaxVirtualEntities || rows > kMaxVirtualEntities / cols)
        throw std::runtime_error("too many parts");
      // Copies are numbered row by row: with 3 columns, copy 7 is row 2, column 1. The insert's
      // own placement works inside the plane and outer placement held in placement.
      decompose(*block, cols * rows, depth, [&](long long copy) {
        return placement.after(insert_placement(e, *block, static_cast<int>(copy / cols),
                                                static_cast<int>(copy % cols)));
      });
      return true;
    }
    // A hatch is exempt because its boundary comes from hatch_pairs and not from the geometry
    // dxflib delivers.
    if (!e.filled && e.kind != DxfKind::hatch) return false;
    switch (e.kind) {
      case DxfKind::line:
        entity["type"] = "line";
        add_points(entity, {{e.g[0], e.g[1]}, {e.g[2], e.g[3]}}, placement);
        break;
      case DxfKind::lwpolyline:
      case DxfKind::polyline: {
        // A false result means there is no arc to keep, and the vertices are then joined by
        // straight lines.
        if (options.keep_arcs && add_bulged(entity, e, placement)) break;
        std::vector<Vec> points = e.points;
        if (e.closed && !points.empty() && !(points.front() == points.back()))
          points.push_back(points.front());
        // Closing can't rescue a single vertex: it is equal to itself, so no second point was
        // added.
        if (points.size() < 2) return false;
        entity["type"] = "polyline";
        add_points(entity, points, placement);
        break;
      }
      case DxfKind::circle:
        // Under a similarity both axes have the same scale, so max_scale gives the exact radius
        // factor. Otherwise the circle is flattened as an ellipse of ratio 1 in its own
        // coordinates, and the placement squeezes the points.
        if (placement.is_similarity()) {
          const Vec c = placement.apply({e.g[0], e.g[1]});
          entity["type"] = "circle";
          entity["cx"] = finite(c.x);
          entity["cy"] = finite(c.y);
          entity["r"] = finite(e.g[2] * placement.max_scale());
        } else {
          // A circle in a block scaled unevenly is an ellipse.
          add_polyline(entity,
                       flatten_dxf_ellipse({e.g[0], e.g[1]}, {e.g[2], 0}, 1.0, 0,
                                           2 * std::numbers::pi, sagitta, point_budget()),
                       placement, "dxf_ellipse_polyline");
        }
        break;
      case DxfKind::arc:
        // A radius that isn't positive can't be kept as an arc and takes the flattening path
        // below.
        if (options.keep_arcs && e.g[2] > 0) {
          add_arc(entity, {{e.g[0], e.g[1]}, e.g[2], e.g[3], e.g[4]}, placement);
          break;
        }
        [[fallthrough]];
      case DxfKind::ellipse:
      case DxfKind::spline: {
        std::vector<Vec> points;
        const char* source = "dxf_arc_polyline";
        if (e.kind == DxfKind::arc) {
          points =
              flatten_dxf_arc({e.g[0], e.g[1]}, e.g[2], e.g[3], e.g[4], sagitta, point_budget());
        } else if (e.kind == DxfKind::ellipse) {
          // The last argument tells the flattening that the normal points down; no plane axes are
          // applied to an ellipse elsewhere.
          points = flatten_dxf_ellipse({e.g[0], e.g[1]}, {e.g[2], e.g[3]}, e.g[4], e.g[5], e.g[6],
                                       sagitta, point_budget(), e.extrusion[2] < 0);
          source = "dxf_ellipse_polyline";
        } else {
          points = flatten_dxf_spline(e.points, e.weights, e.knots, e.degree, e.fit_points, sagitta,
                                      point_budget());
          source = "dxf_spline_polyline";
        }
        if (points.size() < 2) return false;
        add_polyline(entity, points, placement, source);
        break;
      }
      case DxfKind::text:
      case DxfKind::mtext: {
        const std::string plain = e.kind == DxfKind::mtext ? mtext_plain_text(e.text) : e.text;
        Vec start{e.g[0], e.g[1]};
        // The start is worked out in the text's own coordinates and placed afterwards, so the
        // shift for the justification turns and scales with the block.
        if (options.aligned_text)
          start =
              dxf_text_start(e.alignment, start, e.has_height ? e.g[2] : 5.0, plain, text_measure);
        const Vec at = placement.apply(start);
        // Text height runs along the y axis, so it grows with that axis's image: in an insert
        // scaled 2 by 3 a height of 10 becomes 30.
        double size =
            e.has_height && e.g[2] != 0 ? e.g[2] * std::hypot(placement.c, placement.d) : 5.0;
        // Reached when the placement flattens the y axis to nothing.
        if (size == 0) size = 5.0;
        entity["type"] = "text";
        entity["x"] = finite(at.x);
        entity["y"] = finite(at.y);
        entity["text"] = plain;
        entity["font"] = "Arial";
        entity["size"] = finite(size);
        break;
      }
      case DxfKind::point: {
        const Vec p = placement.apply({e.g[0], e.g[1]});
        entity["type"] = "polyline";
        // The arms are added after the centre has been placed, hence the identity placement: the
        // cross spans 3.6 drawing units at any block scale. Returning to the centre between the
        // strokes lets one polyline draw both.
        add_points(
            entity,
            {{p.x - 1.8, p.y}, {p.x + 1.8, p.y}, {p.x, p.y}, {p.x, p.y - 1.8}, {p.x, p.y + 1.8}},
            Affine{});
        entity["sourceType"] = "dxf_point_cross";
        break;
      }
      case DxfKind::hatch: {
        const std::vector<Vec> boundary = hatch_boundary(e);
        if (boundary.size() < 3) return false;
        entity["type"] = "hatch";
        add_points(entity, boundary, placement);
        // Angle and spacing are fixed; the pattern given in the file isn't used.
        entity["hatchAngle"] = 45;
        entity["hatchSpacing"] = 5;
        entity["sourceType"] = "dxf_hatch_boundary";
        break;
      }
      case DxfKind::solid:
      case DxfKind::leader: {
        std::vector<Vec> points = e.points;
        if (e.closed && !points.empty() && !(points.front() == points.back()))
          points.push_back(points.front());
        if (points.size() < 2) return false;
        // The name comes from the file's type, so SOLID gives "dxf_solid_polyline"; that is why
        // add_polyline gets a null source.
        const std::string source = "dxf_" + ascii_lower(e.type) + "_polyline";
        add_polyline(entity, points, placement, nullptr);
        entity["sourceType"] = source;
        break;
      }
      default:
        return false;
    }
    // Added last, so an exception or a false result earlier on leaves the entity list as it was.
    entities().push_back(std::move(entity));
    return true;
  }
};

}  // namespace

ImportResult import_dxf_document_library(const std::string& bytes, const std::string& name,
                                         const std::filesystem::path& uploads_dir,
                                         const DxfImportOptions& options) {
  // The copy is written before anything is parsed and isn't read back.
  const std::filesystem::path copy = uploads_dir / (safe_stem(name) + "_import.dxf");
  common::write_file_atomic(copy, bytes);
  return read_dxf_library(bytes, name, options);
}

ImportResult read_dxf_library(const std::string& bytes, const std::string& name,
                              const DxfImportOptions& options) {
  long long malformed = 0;
  const DxfModel model = detail::read_dxf_model(decode_dxf_bytes(bytes), malformed);

  Json document = make_import_doc(name);
  // Starts empty so that the list is filled from the entities actually converted.
  document["layers"] = Json::array();
  // The values follow the order of Reader's fields, so a field added in the middle shifts them.
  Reader reader{model, document, options, {}, 0, 0, 0, 0, 0, {}, {}};

  // The model space first; paper-space layouts only when it yields nothing.
  std::vector<std::vector<std::size_t>> layouts(2);
  for (std::size_t index : model.entities_section)
    layouts[model.entities[index].paper ? 1 : 0].push_back(index);
  // A prefix test that ignores ASCII case, so numbered names such as *Paper_Space0 match as well.
  // Each such block becomes a layout of its own after the first two.
  for (const DxfBlock& block : model.blocks)
    if (ascii_upper(block.name).rfind("*PAPER_SPACE", 0) == 0) layouts.push_back(block.entities);
  for (std::size_t layout = 0; layout < layouts.size(); ++layout) {
    for (std::size_t index : layouts[layout]) reader.process(model.entities[index], 0, Affine{});
    // Tested for the model space alone. Once that has yielded nothing, all paper layouts are read
    // into the same document, and the counters keep what the first attempt skipped.
    if (layout == 0 && !document["entities"].empty()) break;
  }
  // Runs before the test for an empty layer list, so a layer added here prevents the default ones.
  add_dxf_point_layer(document);
  if (document["layers"].empty()) document["layers"] = default_import_layers();

  std::string type_text;
  int listed = 0;
  // The map is sorted by name, so the twelve types listed are the first in alphabetical order, not
  // the most frequent.
  for (const auto& [type, count] : reader.types) {
    if (listed++ == 12) break;
    if (!type_text.empty()) type_text += ", ";
    type_text += type + ":" + std::to_string(count);
  }
  std::string summary = "DXF imported: " + std::to_string(document["entities"].size()) +
                        " entities, curves as polylines: " + std::to_string(reader.curves) +
                        ", virtual entities: " + std::to_string(reader.virtual_count) +
                        ", skipped: " + std::to_string(reader.skipped) +
                        (options.keep_arcs ? ", arcs kept: " + std::to_string(reader.arcs) : "") +
                        ", types: " + type_text;
  if (malformed > 0) summary += ", malformed pairs skipped: " + std::to_string(malformed);
  return {std::move(document), std::move(summary)};
}

}  // namespace quorlin::backend
