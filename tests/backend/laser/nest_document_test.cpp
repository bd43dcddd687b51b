// Nested documents keep every part whole: holes, engravings, texts and bulged slots move with
// their plate under the plate's own rigid motion, arcs running the other way exactly when the
// plate is mirrored, and no two plates share area.
#include "backend/laser/nest_document.h"

#include "common/json_text.h"
#include "laser_prep/clipper_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace quorlin::backend {
namespace {

using common::Json;
using laser_prep::Point;
using laser_prep::Polygon;

Json J(const std::string& text) { return common::parse_json_text(text); }

// Plate "p" (60 x 20, wider than the 45 mm sheet: it must turn) with two round holes, an
// engraved triangle on its own layer and colour, and a slot of two half circles; plate "q"
// (40 x 30) holds a text, which keeps it as drawn, and one hole.
Json plates_document() {
  return J(R"({"layers": [{"id": "cut", "name": "cut", "visible": true},
                          {"id": "engrave", "name": "engrave", "visible": true}],
    "entities": [
      {"id": "p", "type": "polyline", "layer": "cut", "color": "#000000", "closed": true,
       "points": [[100, 100], [160, 100], [160, 120], [100, 120]]},
      {"id": "p-hole1", "type": "circle", "layer": "cut", "color": "#000000", "cx": 106, "cy": 110, "r": 3},
      {"id": "p-hole2", "type": "circle", "layer": "cut", "color": "#000000", "cx": 153, "cy": 113, "r": 2},
      {"id": "p-engraving", "type": "polyline", "layer": "engrave", "color": "#ff0000", "closed": true,
       "points": [[112, 104], [118, 104], [113, 116]]},
      {"id": "p-slot", "type": "polyline", "layer": "cut", "color": "#000000", "closed": true,
       "points": [[125, 106], [140, 106], [140, 112], [125, 112]], "bulges": [0, 1, 0, 1]},
      {"id": "q", "type": "polyline", "layer": "cut", "color": "#000000", "closed": true,
       "points": [[300, 0], [340, 0], [340, 30], [300, 30]]},
      {"id": "q-hole", "type": "circle", "layer": "cut", "color": "#000000", "cx": 330, "cy": 20, "r": 4},
      {"id": "q-text", "type": "text", "layer": "engrave", "color": "#ff0000", "x": 305, "y": 8,
       "text": "Q7", "fontSize": 5}]})");
}

// Two right triangles, legs 80 and 40, that fill an 80 x 40 sheet together only when one of them
// is mirrored (no turn makes "u" the other half of the box "t" leaves); each holds a hole, a slot
// of two half circles and an engraved tick.
Json triangles_document() {
  return J(R"({"layers": [{"id": "cut", "name": "cut", "visible": true},
                          {"id": "engrave", "name": "engrave", "visible": true}],
    "entities": [
      {"id": "t", "type": "polyline", "layer": "cut", "color": "#000000", "closed": true,
       "points": [[0, 0], [80, 0], [0, 40]]},
      {"id": "t-hole", "type": "circle", "layer": "cut", "color": "#000000", "cx": 12, "cy": 12, "r": 4},
      {"id": "t-slot", "type": "polyline", "layer": "cut", "color": "#000000", "closed": true,
       "points": [[25, 5], [40, 5], [40, 11], [25, 11]], "bulges": [0, 1, 0, 1]},
      {"id": "t-tick", "type": "polyline", "layer": "engrave", "color": "#ff0000",
       "points": [[5, 25], [10, 20], [14, 22]], "bulges": [0.3, 0]},
      {"id": "u", "type": "polyline", "layer": "cut", "color": "#000000", "closed": true,
       "points": [[200, 0], [280, 40], [200, 40]]},
      {"id": "u-hole", "type": "circle", "layer": "cut", "color": "#000000", "cx": 212, "cy": 28, "r": 4},
      {"id": "u-slot", "type": "polyline", "layer": "cut", "color": "#000000", "closed": true,
       "points": [[225, 29], [240, 29], [240, 35], [225, 35]], "bulges": [0, -1, 0, -1]},
      {"id": "u-tick", "type": "polyline", "layer": "engrave", "color": "#ff0000",
       "points": [[205, 15], [210, 20], [214, 18]], "bulges": [-0.3, 0]}]})");
}

Point point_of(const Json& v) { return {v[0].get<double>(), v[1].get<double>()}; }

// The rigid motion p -> a * p + t taking an outline's first three corners to where they went.
struct Motion {
  double a11 = 1, a12 = 0, a21 = 0, a22 = 1;
  Point t;
  Point operator()(const Point& p) const {
    return {a11 * p.x + a12 * p.y + t.x, a21 * p.x + a22 * p.y + t.y};
  }
  bool mirrored() const { return a11 * a22 - a12 * a21 < 0; }
};

Motion motion_of(const Json& before, const Json& after) {
  Point p0 = point_of(before["points"][0]), p1 = point_of(before["points"][1]),
        p2 = point_of(before["points"][2]);
  Point q0 = point_of(after["points"][0]), q1 = point_of(after["points"][1]),
        q2 = point_of(after["points"][2]);
  // a = [q1 - q0, q2 - q0] * inverse([p1 - p0, p2 - p0]).
  double ux = p1.x - p0.x, uy = p1.y - p0.y, vx = p2.x - p0.x, vy = p2.y - p0.y;
  double uxq = q1.x - q0.x, uyq = q1.y - q0.y, vxq = q2.x - q0.x, vyq = q2.y - q0.y;
  double det = ux * vy - vx * uy;
  Motion m;
  m.a11 = (uxq * vy - vxq * uy) / det;
  m.a12 = (vxq * ux - uxq * vx) / det;
  m.a21 = (uyq * vy - vyq * uy) / det;
  m.a22 = (vyq * ux - uyq * vx) / det;
  m.t = {q0.x - (m.a11 * p0.x + m.a12 * p0.y), q0.y - (m.a21 * p0.x + m.a22 * p0.y)};
  return m;
}

// The points of an entity that must follow the motion, in order.
std::vector<Point> anchor_points(const Json& e) {
  std::string type = e["type"];
  if (type == "circle") return {{e["cx"].get<double>(), e["cy"].get<double>()}};
  if (type == "text") return {{e["x"].get<double>(), e["y"].get<double>()}};
  std::vector<Point> out;
  for (const Json& p : e["points"]) out.push_back(point_of(p));
  return out;
}

Polygon outline_of(const Json& e) {
  Polygon out;
  for (const Json& p : e["points"]) out.push_back(point_of(p));
  return out;
}

double overlap_area(const Polygon& a, const Polygon& b) {
  double area = 0.0;
  for (const laser_prep::Loop& l :
       laser_prep::clip_polygons({a}, {b}, laser_prep::ClipOperation::intersection))
    area += (l.hole ? -1.0 : 1.0) * std::fabs(laser_prep::signed_area2(l.points)) / 2.0;
  return area;
}

std::map<std::string, Json> by_id(const Json& doc) {
  std::map<std::string, Json> out;
  for (const Json& e : doc["entities"]) out[e["id"].get<std::string>()] = e;
  return out;
}

struct Seen {
  int turned = 0;    // plates placed a quarter turn from as drawn
  int mirrored = 0;  // plates placed mirrored
};

// Every plate and copy in the nested document lies on a sheet, has moved rigidly, and its inner
// entities moved with it by the same motion (bulges negated exactly when it is mirrored) and
// still lie inside it; no two plates share area.
Seen check_parts_whole(const Json& source, const Json& nested, double sheet_w, double sheet_h,
                       const std::map<std::string, std::vector<std::string>>& members,
                       const std::vector<std::string>& copies) {
  const std::map<std::string, Json> before = by_id(source), after = by_id(nested);
  EXPECT_EQ(after.size(), copies.size() * before.size());
  Seen seen;
  std::vector<Polygon> placed_outlines;
  for (const auto& [plate, inner] : members) {
    for (const std::string& suffix : copies) {
      SCOPED_TRACE("plate " + plate + suffix);
      if (!after.count(plate + suffix)) {
        ADD_FAILURE() << "missing";
        continue;
      }
      const Json& moved_plate = after.at(plate + suffix);
      Motion m = motion_of(before.at(plate), moved_plate);
      // A rigid motion: the matrix is a rotation, perhaps after a mirror.
      EXPECT_NEAR(m.a11 * m.a11 + m.a21 * m.a21, 1.0, 1e-9);
      EXPECT_NEAR(m.a12 * m.a12 + m.a22 * m.a22, 1.0, 1e-9);
      EXPECT_NEAR(m.a11 * m.a12 + m.a21 * m.a22, 0.0, 1e-9);
      seen.turned += std::fabs(m.a11) < 1e-9;
      seen.mirrored += m.mirrored();
      Polygon outline = outline_of(moved_plate);
      laser_prep::Box box = laser_prep::bounding_box(outline);
      double sheet_x =
          std::floor((box.x1 + 1e-6) / (sheet_w + kSheetSpacingMm)) * (sheet_w + kSheetSpacingMm);
      EXPECT_GE(box.x1, sheet_x - 1e-6);
      EXPECT_LE(box.x2, sheet_x + sheet_w + 1e-6);
      EXPECT_GE(box.y1, -1e-6);
      EXPECT_LE(box.y2, sheet_h + 1e-6);
      placed_outlines.push_back(outline);
      for (const std::string& id : inner) {
        const Json& was = before.at(id);
        const Json& now = after.at(id + suffix);
        EXPECT_EQ(now["layer"], was["layer"]) << id;
        EXPECT_EQ(now["color"], was["color"]) << id;
        std::vector<Point> from = anchor_points(was), to = anchor_points(now);
        EXPECT_EQ(from.size(), to.size()) << id;
        for (std::size_t i = 0; i < std::min(from.size(), to.size()); ++i) {
          Point expected = m(from[i]);
          EXPECT_NEAR(to[i].x, expected.x, 1e-6) << id << " point " << i;
          EXPECT_NEAR(to[i].y, expected.y, 1e-6) << id << " point " << i;
          EXPECT_TRUE(laser_prep::point_in_polygon(to[i], outline)) << id << " point " << i;
        }
        if (was.contains("r")) EXPECT_EQ(now["r"], was["r"]) << id;
        if (was.contains("bulges")) {
          EXPECT_EQ(now["bulges"].size(), was["bulges"].size()) << id;
          for (std::size_t i = 0; i < std::min(now["bulges"].size(), was["bulges"].size()); ++i)
            EXPECT_EQ(now["bulges"][i].get<double>(), m.mirrored() ? -was["bulges"][i].get<double>()
                                                                   : was["bulges"][i].get<double>())
                << id << " bulge " << i;
        }
      }
    }
  }
  for (std::size_t i = 0; i < placed_outlines.size(); ++i)
    for (std::size_t j = i + 1; j < placed_outlines.size(); ++j)
      EXPECT_LT(overlap_area(placed_outlines[i], placed_outlines[j]), 1e-6)
          << "outlines " << i << ", " << j;
  return seen;
}

laser_prep::NestOptions options_for(double w, double h, std::int64_t seed) {
  laser_prep::NestOptions options;
  options.sheet_width_mm = w;
  options.sheet_height_mm = h;
  options.rotations = "90";
  options.mirror = true;
  options.seed = seed;
  options.iterations = 15;
  options.seconds = 60;
  return options;
}

// Plate "p" only fits the 45 mm sheet turned; "q", holding a text, is only moved.
TEST(NestDocument, PartsStayWholeWhenTurned) {
  const Json source = plates_document();
  for (std::int64_t seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    laser_prep::NestOptions options = options_for(45, 150, seed);
    options.copies = 2;
    DocumentNestResult result = nest_document(source, options);
    ASSERT_EQ(result.report["placed"], 4) << result.report.dump();
    Seen seen = check_parts_whole(
        source, result.document, 45, 150,
        {{"p", {"p-hole1", "p-hole2", "p-engraving", "p-slot"}}, {"q", {"q-hole", "q-text"}}},
        {"", "-c2"});
    // Both copies of p turned; q never did, nor was it mirrored.
    EXPECT_EQ(seen.turned, 2);
    const std::map<std::string, Json> after = by_id(result.document);
    for (const char* id : {"q", "q-c2"}) {
      Motion m = motion_of(by_id(source).at("q"), after.at(id));
      EXPECT_TRUE(m.a11 == 1.0 && m.a22 == 1.0) << id << " only moved";
    }
  }
}

// The triangles fill their sheet only with one of them mirrored.
TEST(NestDocument, PartsStayWholeWhenMirrored) {
  const Json source = triangles_document();
  for (std::int64_t seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    laser_prep::NestOptions options = options_for(80, 40, seed);
    options.iterations = 200;
    DocumentNestResult result = nest_document(source, options);
    ASSERT_EQ(result.report["sheets"], 1) << result.report.dump();
    ASSERT_EQ(result.report["placed"], 2) << result.report.dump();
    Seen seen = check_parts_whole(
        source, result.document, 80, 40,
        {{"t", {"t-hole", "t-slot", "t-tick"}}, {"u", {"u-hole", "u-slot", "u-tick"}}}, {""});
    EXPECT_EQ(seen.mirrored, 1);
  }
}

}  // namespace
}  // namespace quorlin::backend
