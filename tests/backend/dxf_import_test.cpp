/*
 * Checks the DXF import from its small mappings up to the whole path. Colour, linetype, number,
 * layer and arc helpers are called directly, then the pair-code reader is run on texts built from
 * code and value pairs. The last tests go through the entry point that weighs two readers against
 * each other, keeps one document and mirrors its y axis. Those tests need an upload folder, which
 * a scoped helper creates and removes.
 */
#include "backend/dxf_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace quorlin::backend {
namespace {

namespace fs = std::filesystem;

// DXF text from (code, value) pairs, one per line as in files.
std::string dxf(std::initializer_list<std::pair<const char*, const char*>> pairs,
                const char* eol = "\n") {
  std::string text;
  for (const auto& [code, value] : pairs) text += std::string(code) + eol + value + eol;
  return text;
}

// A layer table whose layer WALL has colour 1 and linetype DASHED. It is a section of its own, so
// tests put it in front of an ENTITIES section.
const std::string kLayerTableWall = dxf({{"0", "SECTION"}, {"2", "TABLES"}, {"0", "TABLE"},
                                         {"2", "LAYER"}, {"0", "LAYER"}, {"2", "WALL"},
                                         {"62", "1"}, {"6", "DASHED"}, {"0", "ENDTAB"},
                                         {"0", "ENDSEC"}});

// A folder that lives as long as the object. Its path contains the name of the running test, so it
// must be created inside a test body, where current_test_info() is not null.
class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() /
            ("quorlin_dxf_import_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run may have left under the same name, so that each test starts with
    // an empty folder.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(DxfMappings, ColoursLinetypesAndNumbers) {
  // Blanks around the number are ignored, a fraction is cut off (4.7 counts as 4) and so is the
  // sign: -5 gives the blue of colour 5. Text that is no number, 0, 256 and 1e300 end up black.
  const std::pair<const char*, const char*> colours[] = {
      {"1", "#ff0000"}, {" 3 ", "#00a000"}, {"-5", "#0000ff"}, {"7.9", "#000000"},
      {"4.7", "#00a0ff"}, {"12", "#000000"}, {"abc", "#000000"}, {"0", "#000000"},
      {"256", "#000000"}, {"211", "#ff00ff"}, {"", "#000000"}, {"1e300", "#000000"},
  };
  for (const auto& [value, hex] : colours) EXPECT_EQ(dxf_color_to_hex(value), hex) << value;

  struct Case {
    const char* linetype;
    const char* layer;
    const char* type;
    const char* dash;
    const char* source;
  };
  // The source name is kept in upper case, whatever type is chosen. DASHDOT holds both words and
  // must come out as a dot, not a dash. In the last two rows the layer name decides: DASHED on
  // layer "padding" becomes a construction line.
  const Case linetypes[] = {
      {"", "0", "solid", "", "CONTINUOUS"},
      {"bylayer", "0", "solid", "", "BYLAYER"},
      {"Center2", "0", "center1", "16 4 3 4", "CENTER2"},
      {"CHAIN", "0", "center1", "16 4 3 4", "CHAIN"},
      {"phantom", "0", "center2", "20 4 3 4 3 4", "PHANTOM"},
      {"DASHDOT", "0", "dot", "2 5", "DASHDOT"},
      {"HIDDEN_DASH", "0", "dash", "10 5", "HIDDEN_DASH"},
      {"_X", "0", "dash", "10 5", "_X"},
      {"ZIGZAG", "0", "solid", "", "ZIGZAG"},
      {"DASHED", "padding", "construction", "5 5", "DASHED"},
      {"", "補助線", "construction", "5 5", "BYLAYER"},
  };
  for (const Case& c : linetypes) {
    const LinetypeAttrs attrs = dxf_linetype_attrs(c.linetype, c.layer);
    EXPECT_EQ(attrs.line_type, c.type) << c.linetype << " " << c.layer;
    EXPECT_EQ(attrs.dasharray, c.dash) << c.linetype;
    EXPECT_EQ(attrs.source_linetype, c.source) << c.linetype;
  }

  EXPECT_EQ(dxf_float(" 2.5 ", 1), 2.5);
  EXPECT_EQ(dxf_float("x", 1), 1);
  // "inf" does parse as a floating-point number in C++, so it has to be turned down separately to
  // get the fallback.
  EXPECT_EQ(dxf_float("inf", 1), 1);
}

TEST(DxfMappings, LayerIdsRunToNinetyNineAndThenShareIt) {
  Json document = Json::object();
  LayerIdMap map;
  // L0 to L98 take the ids 01 to 99, and L99 is the first to share 99.
  for (int i = 0; i < 100; ++i) dxf_layer_id("L" + std::to_string(i), map, document);
  EXPECT_EQ(dxf_layer_id("", map, document), "dxf_layer_99");  // an empty name is layer "0"
  EXPECT_EQ(dxf_layer_id("0", map, document), "dxf_layer_99");
  const Json& layers = document["layers"];
  // The hundred named layers plus one record for "0". The empty name and "0" were asked for in
  // turn but add a single record between them.
  ASSERT_EQ(layers.size(), 101u);
  EXPECT_EQ(layers[0]["id"], "dxf_layer_01");
  EXPECT_EQ(layers[97]["id"], "dxf_layer_98");
  EXPECT_EQ(layers[98]["id"], "dxf_layer_99");
  EXPECT_EQ(layers[99]["id"], "dxf_layer_99");
  // The order goes on counting after the ids have stopped at 99.
  EXPECT_EQ(layers[99]["order"], 100);
  EXPECT_EQ(layers[100]["name"], "0");
  // A known name gets its first id back, even after the numbers have run out.
  EXPECT_EQ(dxf_layer_id("L5", map, document), "dxf_layer_06");
  EXPECT_EQ(layers[0].dump(), R"({"id":"dxf_layer_01","name":"L0","visible":true,"printable":true,)"
                              R"("locked":false,"group":"main","order":1,"scale":1,"scaleDrawing":1,)"
                              R"("scaleReal":1})");
}

TEST(ArcPoints, PieceCountFollowsTheSpan) {
  struct Case {
    double start, end;
    std::size_t points;
  };
  // An end below the start runs through 360: 350 to 10 spans 20 degrees, and 90 to 0 spans 270.
  // Equal angles count as no span at all and give the least number of points, 5, not the 33 of a
  // full circle.
  const Case cases[] = {{0, 360, 33}, {0, 90, 11}, {350, 10, 5}, {0, 0, 5}, {90, 0, 29}};
  for (const Case& c : cases)
    EXPECT_EQ(arc_points(0, 0, 1, c.start, c.end).size(), c.points) << c.start << " " << c.end;
  const auto quarter = arc_points(0, 0, 10, 0, 90);
  EXPECT_EQ(quarter.front(), DxfPoint(10, 0));
  EXPECT_NEAR(quarter.back().first, 0, 1e-12);
  EXPECT_DOUBLE_EQ(quarter.back().second, 10);
  // Absurd angles end quickly instead of adding full turns forever.
  const std::size_t absurd = arc_points(0, 0, 1, 1e300, -1e300).size();
  // The bounds are the smallest and largest counts from the table above.
  EXPECT_GE(absurd, 5u);
  EXPECT_LE(absurd, 33u);
  EXPECT_THROW(arc_points(0, 0, 1, 0, NAN), std::runtime_error);
}

TEST(MinimalReader, LineResolvesLayerTableAndEntitiesConvert) {
  const std::string text =
      kLayerTableWall +
      dxf({{"0", "SECTION"}, {"2", "ENTITIES"},
           {"0", "LINE"}, {"8", "WALL"}, {"62", "256"}, {"10", "0"}, {"20", "0"}, {"11", "10"}, {"21", "20"},
           {"0", "circle"}, {"8", "OTHER"}, {"62", "-5"}, {"10", "1"}, {"20", "2"}, {"40", "x"},
           {"0", "ARC"}, {"10", "0"}, {"20", "0"}, {"40", "10"}, {"50", "0"}, {"51", "90"},
           {"0", "LWPOLYLINE"}, {"70", "1"}, {"10", "0"}, {"20", "0"}, {"10", "5"}, {"20", "0"}, {"10", "5"}, {"20", "5"}, {"10", "9"},
           {"0", "POLYLINE"}, {"0", "VERTEX"}, {"10", "1"}, {"20", "1"}, {"0", "SEQEND"},
           {"0", "POINT"}, {"10", "3"}, {"20", "4"},
           {"0", "MTEXT"}, {"3", "part one"}, {"3", "part two"}, {"40", "2.5"},
           {"0", "TEXT"}, {"1", "a"}, {"1", "b"},
           {"0", "SPLINE"}, {"10", "0"},
           {"0", "ENDSEC"}, {"0", "EOF"}});
  // The one curve is the ARC. The POLYLINE with a single vertex and the SPLINE yield no entity,
  // though the skipped count is 1.
  const ImportResult result = import_dxf_document_minimal(text, "plan.dxf");
  EXPECT_EQ(result.summary, "DXF minimal imported: 7 entities, curves as polylines: 1, skipped: 1");
  const Json& e = result.document["entities"];
  ASSERT_EQ(e.size(), 7u);
  // Colour 256 means "by layer" in DXF, so the line takes colour 1 from the table, and the dash
  // pattern comes from there too. The dump also fixes the order of the keys and that coordinates
  // are written as floating-point numbers.
  EXPECT_EQ(e[0].dump(),
            R"({"id":"dxf_00001","layer":"dxf_layer_01","color":"#ff0000","fill":"none",)"
            R"("lineWidth":0.7,"lineType":"dash","dasharray":"10 5","sourceLinetype":"DASHED",)"
            R"("sourceLayer":"WALL","sourceColor":"1","type":"line","points":[[0.0,0.0],[10.0,20.0]]})");
  EXPECT_EQ(e[1]["type"], "circle");
  EXPECT_EQ(e[1]["color"], "#0000ff");
  EXPECT_EQ(e[1]["sourceColor"], "-5");
  // The radius "x" is unreadable and falls back to 1.
  EXPECT_EQ(e[1]["r"], 1.0);
  EXPECT_EQ(e[1]["layer"], "dxf_layer_02");
  EXPECT_EQ(e[2]["points"].size(), 11u);
  EXPECT_EQ(e[2]["sourceType"], "dxf_arc_polyline");
  EXPECT_EQ(e[2]["layer"], "dxf_layer_03");  // layer "0"
  EXPECT_EQ(e[2]["sourceColor"], "7");
  // Flag 70 = 1 closes the outline by repeating the first point. The last x, 9, has no y and is
  // dropped.
  EXPECT_EQ(e[3]["points"], Json::parse("[[0.0,0.0],[5.0,0.0],[5.0,5.0],[0.0,0.0]]"));
  EXPECT_EQ(e[4]["points"], Json::parse("[[1.2,4.0],[4.8,4.0],[3.0,4.0],[3.0,2.2],[3.0,5.8]]"));
  // Long text comes in chunks under code 3; here they are joined with a line break, as repeated
  // code 1 values are below.
  EXPECT_EQ(e[5]["text"], "part one\npart two");
  EXPECT_EQ(e[5]["size"], 2.5);
  EXPECT_EQ(e[6]["text"], "a\nb");
  // This TEXT has no code 40, so it gets the default height.
  EXPECT_EQ(e[6]["size"], 5.0);
  EXPECT_EQ(result.document["layers"].size(), 3u);
}

TEST(MinimalReader, LineEndsEncodingsAndEmptyResults) {
  const auto body = [](const char* eol) {
    // The literal is split after \xff because B is a hex digit and would otherwise be read as part
    // of the escape. The byte 0xff is never valid in UTF-8, and the reader drops it, leaving "AB".
    return dxf({{"0", "SECTION"}, {"2", "ENTITIES"}, {"0", "LINE"}, {"8", "A\xff" "B"},
                {"10", "1"}, {"20", "2"}, {"11", "3"}, {"21", "4"}, {"0", "ENDSEC"}},
               eol);
  };
  const ImportResult lf = import_dxf_document_minimal(body("\n"), "a.dxf");
  // The last entry is U+2028, the Unicode line separator, in UTF-8. Whole documents are compared,
  // so the kind of line end must leave no trace.
  for (const char* eol : {"\r\n", "\r", "\xE2\x80\xA8"})
    EXPECT_EQ(import_dxf_document_minimal(body(eol), "a.dxf").document, lf.document);
  EXPECT_EQ(lf.document["entities"][0]["sourceLayer"], "AB");

  // Nothing drawable: still a document, with the default import layers.
  const ImportResult empty = import_dxf_document_minimal("0\nSECTION\n2\nENTITIES\n0", "e.dxf");
  EXPECT_TRUE(empty.document["entities"].empty());
  EXPECT_EQ(empty.document["layers"].size(), 12u);
  EXPECT_EQ(empty.document["layers"][0]["id"], "layer_01");
}

TEST(TransformY, MirrorsAboutTheMiddleOfTheExtent) {
  Json document = Json::parse(R"({"entities":[
    {"type":"line","points":[[0,0],[10,20]]},
    {"type":"rect","x":0,"y":5,"width":1,"height":5},
    {"type":"circle","cx":1,"cy":2},
    {"type":"text","y":"4"},
    {"type":"other","y":100}]})");
  // The extent runs from 0 to 20, so y becomes 20 - y. A rect is placed by its low edge and must
  // also give up its height: 20 - 5 - 5 = 10. A y given as text is read as a number, and the
  // unknown type neither moves nor stretches the extent to 100.
  transform_dxf_y_for_svg(document);
  EXPECT_EQ(document["entities"], Json::parse(R"([
    {"type":"line","points":[[0,20.0],[10,0.0]]},
    {"type":"rect","x":0,"y":10.0,"width":1,"height":5},
    {"type":"circle","cx":1,"cy":18.0},
    {"type":"text","y":16.0},
    {"type":"other","y":100}])"));
  // With no entity that has a usable y there is nothing to mirror about, and the document must
  // stay exactly as it was.
  Json nothing = Json::parse(R"({"entities":[{"type":"other","y":1}]})");
  const Json before = nothing;
  transform_dxf_y_for_svg(nothing);
  EXPECT_EQ(nothing, before);
}

TEST(DxfImport, KeepsTheBetterReaderAndMirrors) {
  TempFolder uploads;
  // Writes horizontal lines at y = 0, 1, 2 and so on, the first ones with the type in upper case,
  // the rest in lower case.
  const auto lines = [](int upper, int lower) {
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < upper + lower; ++i)
      text += std::string("0\n") + (i < upper ? "LINE" : "line") + "\n10\n0\n20\n" +
              std::to_string(i) + "\n11\n5\n21\n" + std::to_string(i) + "\n";
    return text + "0\nENDSEC\n0\nEOF\n";
  };
  // Equal scores: the library reader's document is kept.
  const ImportResult tie = import_dxf_document(lines(5, 0), "t.dxf", uploads.path());
  // The summary tells which reader won: the pair-code reader's begins with "DXF minimal imported".
  EXPECT_EQ(tie.summary.rfind("DXF imported: 5 entities", 0), 0u) << tie.summary;
  EXPECT_NE(tie.summary.find(" / Y-axis converted"), std::string::npos);
  // Lower-case type names only the pair-code reader understands: 6 against 5.
  const ImportResult minimal = import_dxf_document(lines(5, 1), "m.dxf", uploads.path());
  EXPECT_EQ(minimal.summary,
            "DXF minimal imported: 6 entities, curves as polylines: 0, skipped: 0 / Y-axis converted");
  // Six lines at y 0 to 5 mirror about 2.5, which takes the first from 0 to 5.
  EXPECT_EQ(minimal.document["entities"][0]["points"], Json::parse("[[0.0,5.0],[5.0,5.0]]"));

  const ImportResult line = import_dxf_document(
      kLayerTableWall + dxf({{"0", "SECTION"}, {"2", "ENTITIES"}, {"0", "LINE"}, {"8", "WALL"},
                             {"62", "256"}, {"10", "0"}, {"20", "0"}, {"11", "10"}, {"21", "20"},
                             {"0", "ENDSEC"}, {"0", "EOF"}}),
      "w.dxf", uploads.path());
  EXPECT_EQ(line.document["entities"][0]["points"], Json::parse("[[0.0,20.0],[10.0,0.0]]"));
  EXPECT_EQ(line.document["entities"][0]["lineType"], "dash");
  EXPECT_EQ(line.document["entities"][0]["color"], "#ff0000");
}

TEST(DxfImport, GarbageAndHugeSectionsStayBounded) {
  TempFolder uploads;
  std::string garbage;
  // 7919 is odd, so every run of 256 steps goes through all byte values, zero and line ends
  // included, and gives the same bytes on each run.
  for (int i = 0; i < 100000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  const ImportResult junk = import_dxf_document(garbage, "junk.dxf", uploads.path());
  EXPECT_TRUE(junk.document["entities"].is_array());

  // One entity record of a million pairs, and absurd list counts.
  std::string big = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n2000000000\n70\n1\n";
  for (int i = 0; i < 500000; ++i) big += "10\n1\n20\n2\n";
  big += "0\nSPLINE\n72\n1073741825\n73\n-5\n74\n999999999\n10\n0\n20\n0\n0\nLEADER\n76\n1073741824\n";
  // A group code of 5000 digits fits no integer type. The text then stops without an EOF record.
  big += "0\nLINE\n" + std::string(5000, '1') + "\n5\n0\nENDSEC\n";
  const ImportResult bounded = import_dxf_document(big, "big.dxf", uploads.path());
  EXPECT_TRUE(bounded.document["entities"].is_array());
}

}  // namespace
}  // namespace quorlin::backend
