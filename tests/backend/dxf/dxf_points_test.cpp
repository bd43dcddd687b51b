/*
 * Runs one tiny drawing through three DXF readers and checks that each treats POINT entities alike
 * in every import mode: drawn as a cross, skipped, or drawn as a marker on a layer of its own. The
 * readers sit in a table behind one function type, so each test loops over that table and names
 * the reader in its trace. Further tests check the score of the pair reader in each mode and that
 * markers do not come back out when the imported document is exported again.
 */
#include "backend/dxf/dxf_points.h"

#include "backend/dxf/dxf_export.h"
#include "backend/dxf/dxf_import.h"
#include "backend/dxf/dxf_library_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quorlin::backend {
namespace {

// A POINT at (3, 4) on layer "P", then a LINE on layer "0".
const std::string kPoints =
    "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\nP\n10\n3\n20\n4\n"
    "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n";

using Reader = std::function<Json(const std::string&, const DxfImportOptions&)>;

struct ReaderCase {
  const char* name;
  Reader read;
};

// Each lambda keeps just the document of the reader's result. A reader added here is run by both
// looping tests.
const ReaderCase kReaders[] = {
    {"pairs",
     [](const std::string& b, const DxfImportOptions& o) {
       return import_dxf_document_minimal(b, "p.dxf", o).document;
     }},
    {"library", [](const std::string& b,
                   const DxfImportOptions& o) { return read_dxf_library(b, "p.dxf", o).document; }},
    {"dispatcher",
     [](const std::string& b, const DxfImportOptions& o) {
       return import_dxf_bytes(b, "p.dxf", o).document;
     }},
};

DxfImportOptions points(DxfPoints mode) {
  DxfImportOptions options;
  options.points = mode;
  return options;
}

// Gives the layer names in document order, so comparing the result checks the order as well as the
// set.
std::vector<std::string> layer_names(const Json& document) {
  std::vector<std::string> names;
  for (const Json& layer : document["layers"]) names.push_back(layer["name"]);
  return names;
}

TEST(DxfPoints, EachModeInEveryReader) {
  for (const ReaderCase& reader : kReaders) {
    SCOPED_TRACE(reader.name);
    const Json cross = reader.read(kPoints, points(DxfPoints::cross));
    ASSERT_EQ(cross["entities"].size(), 2u);
    EXPECT_EQ(cross["entities"][0]["sourceType"], "dxf_point_cross");
    EXPECT_EQ(cross["entities"][0]["points"].size(), 5u);
    // "P" comes first because the POINT precedes the LINE: the layers follow their first use by an
    // entity.
    EXPECT_EQ(layer_names(cross), (std::vector<std::string>{"P", "0"}));
    // The default is the cross, entity for entity.
    EXPECT_EQ(reader.read(kPoints, {}), cross);

    const Json skipped = reader.read(kPoints, points(DxfPoints::skip));
    ASSERT_EQ(skipped["entities"].size(), 1u);
    EXPECT_EQ(skipped["entities"][0]["type"], "line");
    // Skipping the only entity on "P" also leaves "P" without a layer record.
    EXPECT_EQ(layer_names(skipped), (std::vector<std::string>{"0"}));

    const Json marked = reader.read(kPoints, points(DxfPoints::marker));
    ASSERT_EQ(marked["entities"].size(), 2u);
    const Json& marker = marked["entities"][0];
    EXPECT_EQ(marker["type"], "polyline");
    EXPECT_EQ(marker["sourceType"], "dxf_point_marker");
    EXPECT_EQ(marker["sourceLayer"], "P");
    EXPECT_EQ(marker["layer"], kDxfPointLayerId);
    // The cross of the first mode, moved onto the marker layer.
    EXPECT_EQ(marker["points"], cross["entities"][0]["points"]);
    // The marker layer comes last, not printed, and the DXF layers keep the ids they get
    // without markers; the point's own layer gets no record.
    EXPECT_EQ(layer_names(marked), (std::vector<std::string>{"0", "points"}));
    // Both documents number their DXF layers from "0" alone, so switching between skip and marker
    // does not shift the ids.
    EXPECT_EQ(marked["entities"][1]["layer"], skipped["entities"][0]["layer"]);
    EXPECT_EQ(marked["layers"][1]["order"], 2);
    EXPECT_EQ(marked["layers"][1]["id"], kDxfPointLayerId);
    EXPECT_EQ(marked["layers"][1]["printable"], false);
    EXPECT_EQ(marked["layers"][1]["visible"], true);
  }
}

// The pair reader's score, which decides whether its document is built, counts what it adds.
TEST(DxfPoints, PairReaderScoreCountsWhatEachModeAdds) {
  EXPECT_EQ(dxf_pair_reader_score(kPoints, points(DxfPoints::cross)), 2);
  EXPECT_EQ(dxf_pair_reader_score(kPoints, points(DxfPoints::marker)), 2);
  EXPECT_EQ(dxf_pair_reader_score(kPoints, points(DxfPoints::skip)), 1);
}

TEST(DxfPoints, MarkersAtThePointAndLeftOutOfTheExport) {
  const std::string two =
      "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\nA\n10\n3\n20\n4\n"
      "0\nPOINT\n8\nB\n10\n-2\n20\n7.5\n0\nENDSEC\n0\nEOF\n";
  for (const ReaderCase& reader : kReaders) {
    SCOPED_TRACE(reader.name);
    const Json doc = reader.read(two, points(DxfPoints::marker));
    // The two points lie on layers "A" and "B", yet the document holds a single layer, the marker
    // layer.
    ASSERT_EQ(doc["entities"].size(), 2u);
    ASSERT_EQ(doc["layers"].size(), 1u);
    // The dispatcher mirrors y about the middle of 4 and 7.5.
    const bool mirrored = std::string(reader.name) == "dispatcher";
    // Index 2 is the centre of the cross. Mirroring maps y to 11.5 - y, which swaps 4 and 7.5; the
    // arms, reaching from 2.2 to 9.3, give the same sum.
    EXPECT_EQ(doc["entities"][0]["points"][2], Json::parse(mirrored ? "[3, 7.5]" : "[3, 4]"));
    EXPECT_EQ(doc["entities"][1]["points"][2], Json::parse(mirrored ? "[-2, 4]" : "[-2, 7.5]"));
    // Index 0 is the left end of the horizontal arm, 1.8 from the centre: -2 - 1.8 = -3.8.
    EXPECT_EQ(doc["entities"][1]["points"][0], Json::parse(mirrored ? "[-3.8, 4]" : "[-3.8, 7.5]"));
    const std::string exported = dxf_file_text(doc);
    // A marker is a polyline in the document, so an exported one would show up as LWPOLYLINE, and
    // its layer by name.
    EXPECT_EQ(exported.find("LWPOLYLINE"), std::string::npos);
    EXPECT_EQ(exported.find("points"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorlin::backend
