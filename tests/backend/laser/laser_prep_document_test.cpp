/*
 * Checks the way from document JSON to laser paths and back. document_paths turns usable entities
 * into paths, each remembering in source the index of its entity, and document_with_paths puts
 * changed paths back in the place of the entities they came from. prepare_document is run over
 * whole documents to show that what no option touches comes out equal to the input. The inputs are
 * small JSON literals, so expected indexes follow the order of their entities.
 */
#include "backend/laser/laser_prep_document.h"

#include "common/json_text.h"

#include <gtest/gtest.h>

namespace quorlin::backend {
namespace {

using common::Json;
using laser_prep::Path;
using laser_prep::Paths;

Json J(const std::string& text) { return common::parse_json_text(text); }

TEST(LaserPrepDocument, EntitiesBecomePathsOnUsableLayersOnly) {
  Json doc = J(R"({
    "layers": [{"id": "a"}, {"id": "locked", "locked": true}, {"id": "off", "printable": false}],
    "entities": [
      {"id": "1", "type": "line", "layer": "a", "start": [0, 0], "end": [1, 0]},
      {"id": "2", "type": "polyline", "layer": "a", "points": [[0, 0], [5, 0], [5, 5], [0, 0]]},
      {"id": "3", "type": "polyline", "layer": "a", "closed": true, "points": [[0, 0], [5, 0], [5, 5]]},
      {"id": "4", "type": "rect", "layer": "a", "x": 1, "y": 2, "width": 3, "height": 4},
      {"id": "5", "type": "circle", "layer": "a", "cx": 1, "cy": 1, "r": 2},
      {"id": "6", "type": "polyline", "layer": "a", "cornerKind": "fillet", "center": [0, 0],
       "radius": 3, "startAngleDeg": 0, "endAngleDeg": 90, "points": [[3, 0], [0, 3]]},
      {"id": "7", "type": "ellipse", "layer": "a", "cx": 0, "cy": 0, "rx": 4, "ry": 2},
      {"id": "8", "type": "text", "layer": "a", "x": 0, "y": 0, "text": "x"},
      {"id": "9", "type": "line", "layer": "locked", "points": [[0, 0], [1, 0]]},
      {"id": "10", "type": "line", "layer": "off", "points": [[0, 0], [1, 0]]},
      {"id": "11", "type": "line", "color": "#ff0000", "layer": "a", "points": [[0, 0], [1, 0]]}
    ]})");
  Paths paths = document_paths(doc);
  ASSERT_EQ(paths.size(), 8u);
  std::vector<std::size_t> sources;
  for (const Path& p : paths) sources.push_back(p.source);
  // These are indexes into entities, not ids: the text at 7, the line on the locked layer at 8 and
  // the one on the unprintable layer at 9 give no path, so the eighth path comes from index 10.
  EXPECT_EQ(sources, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 10}));
  EXPECT_FALSE(paths[0].closed);
  EXPECT_TRUE(paths[1].closed);
  EXPECT_EQ(paths[1].points.size(), 3u) << "the repeated first point is dropped";
  EXPECT_TRUE(paths[2].closed);
  EXPECT_EQ(paths[3].points.size(), 4u);
  ASSERT_TRUE(paths[4].curve.has_value());
  EXPECT_TRUE(paths[4].curve->full_circle);
  ASSERT_TRUE(paths[5].curve.has_value());
  EXPECT_FALSE(paths[5].curve->full_circle);
  EXPECT_TRUE(paths[6].closed);
  EXPECT_EQ(paths[0].group, paths[1].group);
  EXPECT_NE(paths[0].group, paths[7].group) << "another colour is another group";
}

TEST(LaserPrepDocument, SplitPiecesGetFreshIdsAndKeepTheirFields) {
  Json doc = J(R"({"entities": [
      {"id": "a", "type": "polyline", "color": "#123456", "lineWidth": 0.5, "extra": 1,
       "points": [[0, 0], [10, 0], [20, 0]]},
      {"id": "a-2", "type": "text"}]})");
  // The taken paths tell which entities are replaced. The text a-2 yields no path, so it is passed
  // through after the two pieces, and its id still counts as used, which makes the second piece
  // a-3.
  Paths taken = document_paths(doc);
  Path first;
  first.points = {{0, 0}, {5, 0}};
  first.changed = true;
  Path second;
  second.points = {{15, 0}, {20, 0}};
  second.changed = true;
  Json out = document_with_paths(doc, taken, {first, second});
  ASSERT_EQ(out["entities"].size(), 3u);
  EXPECT_EQ(out["entities"][0]["id"], "a");
  EXPECT_EQ(out["entities"][1]["id"], "a-3") << "a-2 is taken";
  EXPECT_EQ(out["entities"][1]["color"], "#123456");
  EXPECT_EQ(out["entities"][1]["extra"], 1);
  EXPECT_EQ(out["entities"][1]["points"], J("[[15.0, 0.0], [20.0, 0.0]]"));
  EXPECT_EQ(out["entities"][2]["id"], "a-2");
}

TEST(LaserPrepDocument, NothingAskedGivesTheSameDocument) {
  Json doc = J(R"({"entities": [
      {"id": "c", "type": "circle", "cx": 1, "cy": 1, "r": 2},
      {"id": "p", "type": "polyline", "points": [[0, 0], [5, 0], [5, 5], [0, 0]]},
      {"id": "l", "type": "line", "points": [[0, 0], [1, 0]]}]})");
  // The whole JSON is compared, so the polyline must keep its repeated closing point, which its
  // path form drops, and the circle must stay a circle.
  DocumentPrepResult r = prepare_document(doc, LaserPrepRequest{});
  EXPECT_EQ(r.document, doc);
  // An entities value that is no list is handed back as it is, even with joining and ordering
  // asked for.
  Json no_entities = J(R"({"app": "Quorlin", "entities": {"not": "a list"}})");
  LaserPrepRequest everything;
  everything.options.join_mm = 1;
  everything.options.order = true;
  EXPECT_EQ(prepare_document(no_entities, everything).document, no_entities);
  LaserPrepRequest order;
  order.options.order = true;
  // The circle keeps its entity when its start moves; the order changes.
  DocumentPrepResult ordered = prepare_document(doc, order);
  // The circle is looked up by id since ordering may put it at another index.
  for (const Json& e : ordered.document["entities"])
    if (e["id"] == "c") {
      EXPECT_EQ(e, doc["entities"][0]);
    }
}

}  // namespace
}  // namespace quorlin::backend
