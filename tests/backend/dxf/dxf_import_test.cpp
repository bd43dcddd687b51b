/*
 * Checks DXF import from the small mapping helpers up to the full path from file bytes to a JSON
 * document. Input is text of alternating group-code and value lines, built from pairs or written
 * out as plain strings, and the results are compared as JSON values, dumped text or summary
 * prefixes. The minimal reader leaves y as the DXF has it, while the full import weighs two
 * readers against each other and then mirrors y, so expected y values depend on the entry point a
 * test calls. Tests that import through a folder make their own temporary one, and no test relies
 * on another having run.
 */
#include "backend/dxf/dxf_import.h"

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
  // The line end follows the value as well as the code, so texts built by separate calls can be
  // joined and the code/value pairing still holds.
  std::string text;
  for (const auto& [code, value] : pairs) text += std::string(code) + eol + value + eol;
  return text;
}

// A complete TABLES section without an EOF record, so a test can append its ENTITIES section. It
// gives layer WALL colour 1 and linetype DASHED, which entities can then inherit.
const std::string kLayerTableWall = dxf({{"0", "SECTION"},
                                         {"2", "TABLES"},
                                         {"0", "TABLE"},
                                         {"2", "LAYER"},
                                         {"0", "LAYER"},
                                         {"2", "WALL"},
                                         {"62", "1"},
                                         {"6", "DASHED"},
                                         {"0", "ENDTAB"},
                                         {"0", "ENDSEC"}});

// A folder that lives as long as the object. It must be created inside a running test, because its
// path uses the current test's name. Two in one test would share a path, and the second would wipe
// the first.
class TempFolder {
 public:
  TempFolder() {
    path_ =
        fs::temp_directory_path() /
        ("quorlin_dxf_import_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run with the same seed may have left, so the test starts
    // with an empty folder.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(DxfMappings, ColoursLinetypesAndNumbers) {
  // The sign is dropped, so -5 gives the blue of 5. Fractions are cut, not rounded: 4.7 would
  // otherwise give that same blue. Text, an empty value and 1e300, which fits no integer type,
  // fall back to black.
  const std::pair<const char*, const char*> colours[] = {
      {"1", "#ff0000"},   {" 3 ", "#00a000"}, {"-5", "#0000ff"},  {"7.9", "#000000"},
      {"4.7", "#00a0ff"}, {"12", "#000000"},  {"abc", "#000000"}, {"0", "#000000"},
      {"256", "#000000"}, {"211", "#ff00ff"}, {"", "#000000"},    {"1e300", "#000000"},
  };
  // The input is streamed so that a failure names the row of the table it came from.
  for (const auto& [value, hex] : colours) EXPECT_EQ(dxf_color_to_hex(value), hex) << value;

  struct Case {
    const char* linetype;
    const char* layer;
    const char* type;
    const char* dash;
    const char* source;
  };
  // Rows where rules compete matter most. DASHDOT contains both words and must come out as dot,
  // and the layers "padding" and "補助線" turn the line into construction whatever its linetype says.
  // The source name is kept in upper case even when it is unknown, as ZIGZAG shows, and an empty
  // one is recorded as CONTINUOUS or, on a construction layer, BYLAYER.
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

  // The second argument is the fallback. Spaces around a number are accepted, but "inf" is refused
  // although common parsers read it, which keeps infinite values out of coordinates.
  EXPECT_EQ(dxf_float(" 2.5 ", 1), 2.5);
  EXPECT_EQ(dxf_float("x", 1), 1);
  EXPECT_EQ(dxf_float("inf", 1), 1);
}

TEST(DxfMappings, LayerIdsRunToNinetyNineAndThenShareIt) {
  Json document = Json::object();
  LayerIdMap map;
  // L0 takes number 1, so L98 is the 99th name and L99 the first that has to share id 99.
  for (int i = 0; i < 100; ++i) dxf_layer_id("L" + std::to_string(i), map, document);
  EXPECT_EQ(dxf_layer_id("", map, document), "dxf_layer_99");  // an empty name is layer "0"
  EXPECT_EQ(dxf_layer_id("0", map, document), "dxf_layer_99");
  const Json& layers = document["layers"];
  // The hundred L names plus one entry for "0": the empty name created it and the later call with
  // "0" found it again.
  ASSERT_EQ(layers.size(), 101u);
  EXPECT_EQ(layers[0]["id"], "dxf_layer_01");
  EXPECT_EQ(layers[97]["id"], "dxf_layer_98");
  EXPECT_EQ(layers[98]["id"], "dxf_layer_99");
  EXPECT_EQ(layers[99]["id"], "dxf_layer_99");
  // Only the id stops at 99. The order goes on counting, so layers that share an id can still be
  // told apart.
  EXPECT_EQ(layers[99]["order"], 100);
  EXPECT_EQ(layers[100]["name"], "0");
  // A known name gets its first id back even after the numbers have run out: L5 was the sixth
  // name.
  EXPECT_EQ(dxf_layer_id("L5", map, document), "dxf_layer_06");
  // Comparing the dumped text rather than values also fixes the order of the keys and that the
  // scales are written as 1, not 1.0.
  EXPECT_EQ(layers[0].dump(),
            R"({"id":"dxf_layer_01","name":"L0","visible":true,"printable":true,)"
            R"("locked":false,"group":"main","order":1,"scale":1,"scaleDrawing":1,)"
            R"("scaleReal":1})");
}

TEST(ArcPoints, PieceCountFollowsTheSpan) {
  struct Case {
    double start, end;
    std::size_t points;
  };
  // Whole tens plus one piece, truncated: 45 and 49 degrees make 5 pieces, 50 makes 6.
  const Case cases[] = {{0, 360, 33}, {0, 90, 11}, {350, 10, 5}, {0, 0, 5},    {90, 0, 29},
                        {0, 45, 6},   {0, 49, 6},  {0, 50, 7},   {10, 65.5, 7}};
  for (const Case& c : cases)
    EXPECT_EQ(arc_points(0, 0, 1, c.start, c.end).size(), c.points) << c.start << " " << c.end;
  const auto quarter = arc_points(0, 0, 10, 0, 90);
  // The start can be compared exactly because cos 0 and sin 0 are exact. The end's x needs a
  // tolerance, since the cosine of a rounded 90 degrees is not quite zero.
  EXPECT_EQ(quarter.front(), DxfPoint(10, 0));
  EXPECT_NEAR(quarter.back().first, 0, 1e-12);
  EXPECT_DOUBLE_EQ(quarter.back().second, 10);
  // Absurd angles end quickly instead of adding full turns forever.
  const std::size_t absurd = arc_points(0, 0, 1, 1e300, -1e300).size();
  // Whatever span such angles reduce to, the count must stay between the 4-piece minimum and the
  // 32-piece maximum.
  EXPECT_GE(absurd, 5u);
  EXPECT_LE(absurd, 33u);
  EXPECT_THROW(arc_points(0, 0, 1, 0, NAN), std::runtime_error);
}

TEST(MinimalReader, LineResolvesLayerTableAndEntitiesConvert) {
  // Mixes good records with odd ones: a lower-case type name, a radius that is not a number, a
  // vertex without y and text spread over several pairs. The SPLINE and the POLYLINE with a single
  // vertex give no entity, and together they add only one to the skipped count.
  const std::string text =
      kLayerTableWall +
      dxf({{"0", "SECTION"},  {"2", "ENTITIES"},   {"0", "LINE"},     {"8", "WALL"},
           {"62", "256"},     {"10", "0"},         {"20", "0"},       {"11", "10"},
           {"21", "20"},      {"0", "circle"},     {"8", "OTHER"},    {"62", "-5"},
           {"10", "1"},       {"20", "2"},         {"40", "x"},       {"0", "ARC"},
           {"10", "0"},       {"20", "0"},         {"40", "10"},      {"50", "0"},
           {"51", "90"},      {"0", "LWPOLYLINE"}, {"70", "1"},       {"10", "0"},
           {"20", "0"},       {"10", "5"},         {"20", "0"},       {"10", "5"},
           {"20", "5"},       {"10", "9"},         {"0", "POLYLINE"}, {"0", "VERTEX"},
           {"10", "1"},       {"20", "1"},         {"0", "SEQEND"},   {"0", "POINT"},
           {"10", "3"},       {"20", "4"},         {"0", "MTEXT"},    {"3", "part one"},
           {"3", "part two"}, {"40", "2.5"},       {"0", "TEXT"},     {"1", "a"},
           {"1", "b"},        {"0", "SPLINE"},     {"10", "0"},       {"0", "ENDSEC"},
           {"0", "EOF"}});
  const ImportResult result = import_dxf_document_minimal(text, "plan.dxf");
  EXPECT_EQ(result.summary, "DXF minimal imported: 7 entities, curves as polylines: 1, skipped: 1");
  const Json& e = result.document["entities"];
  ASSERT_EQ(e.size(), 7u);
  // Colour 256 means "by layer", so the line takes colour 1 from the WALL entry and records that
  // as its source colour. It has no linetype of its own, so DASHED comes from the layer too.
  EXPECT_EQ(
      e[0].dump(),
      R"({"id":"dxf_00001","layer":"dxf_layer_01","color":"#ff0000","fill":"none",)"
      R"("lineWidth":0.7,"lineType":"dash","dasharray":"10 5","sourceLinetype":"DASHED",)"
      R"("sourceLayer":"WALL","sourceColor":"1","type":"line","points":[[0.0,0.0],[10.0,20.0]]})");
  EXPECT_EQ(e[1]["type"], "circle");
  EXPECT_EQ(e[1]["color"], "#0000ff");
  EXPECT_EQ(e[1]["sourceColor"], "-5");
  // The radius "x" cannot be read and becomes 1, so the circle is kept rather than dropped.
  EXPECT_EQ(e[1]["r"], 1.0);
  // OTHER is missing from the layer table, so it gets the next free id when an entity first uses
  // it.
  EXPECT_EQ(e[1]["layer"], "dxf_layer_02");
  // The 90-degree span gives 9 + 1 = 10 pieces and so 11 points. This is the one curve the summary
  // reports as a polyline.
  EXPECT_EQ(e[2]["points"].size(), 11u);
  EXPECT_EQ(e[2]["sourceType"], "dxf_arc_polyline");
  EXPECT_EQ(e[2]["layer"], "dxf_layer_03");  // layer "0"
  // With neither a colour on the entity nor a table entry for its layer, the source colour
  // defaults to 7.
  EXPECT_EQ(e[2]["sourceColor"], "7");
  // The last vertex has x 9 but no y, so it is dropped. Flag 70 = 1 then closes the shape by
  // repeating the start.
  EXPECT_EQ(e[3]["points"], Json::parse("[[0.0,0.0],[5.0,0.0],[5.0,5.0],[0.0,0.0]]"));
  // A point becomes a cross with arms of 1.8 around (3, 4), drawn as one polyline. The stroke
  // returns to the centre before the vertical arm, because otherwise a slanted line would join the
  // two arms.
  EXPECT_EQ(e[4]["points"], Json::parse("[[1.2,4.0],[4.8,4.0],[3.0,4.0],[3.0,2.2],[3.0,5.8]]"));
  // The pieces are joined with a line break in file order. Repeated code 1 pairs in the TEXT below
  // are joined the same way, and without a code 40 its size falls back to 5.
  EXPECT_EQ(e[5]["text"], "part one\npart two");
  EXPECT_EQ(e[5]["size"], 2.5);
  EXPECT_EQ(e[6]["text"], "a\nb");
  EXPECT_EQ(e[6]["size"], 5.0);
  EXPECT_EQ(result.document["layers"].size(), 3u);
}

// A closed polyline gets its closing point once: not again when the file repeats the start.
TEST(MinimalReader, ClosedPolylinesCloseOnce) {
  struct Case {
    const char* flags;
    const char* vertices;
    const char* points;
  };
  // The rows are a closed shape that needs its start appended, the same shape with the start
  // already repeated, and an open one that must stay open.
  const Case cases[] = {
      {"1", "10\n0\n20\n0\n10\n5\n20\n0\n10\n5\n20\n5\n",
       "[[0.0,0.0],[5.0,0.0],[5.0,5.0],[0.0,0.0]]"},
      {"1", "10\n0\n20\n0\n10\n5\n20\n0\n10\n5\n20\n5\n10\n0\n20\n0\n",
       "[[0.0,0.0],[5.0,0.0],[5.0,5.0],[0.0,0.0]]"},
      {"0", "10\n0\n20\n0\n10\n5\n20\n0\n10\n5\n20\n5\n", "[[0.0,0.0],[5.0,0.0],[5.0,5.0]]"},
  };
  DxfImportOptions arcs;
  arcs.keep_arcs = true;
  // Runs the table with and without keep_arcs, since these polylines have only straight sides and
  // must give the same points either way.
  for (const DxfImportOptions& options : {DxfImportOptions{}, arcs})
    for (const Case& c : cases) {
      const std::string text = std::string("0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n70\n") +
                               c.flags + "\n" + c.vertices + "0\nENDSEC\n0\nEOF\n";
      const ImportResult result = import_dxf_document_minimal(text, "closed.dxf", options);
      ASSERT_EQ(result.document["entities"].size(), 1u) << c.vertices;
      EXPECT_EQ(result.document["entities"][0]["points"], Json::parse(c.points))
          << c.vertices << (options.keep_arcs ? " with arcs" : "");
    }
}

TEST(MinimalReader, LineEndsEncodingsAndEmptyResults) {
  const auto body = [](const char* eol) {
    // The layer name is split into two literals because B is a hex digit and would otherwise be
    // read as part of the \xff escape. The byte 0xFF is never valid in UTF-8, and the reader drops
    // it, leaving "AB".
    return dxf({{"0", "SECTION"},
                {"2", "ENTITIES"},
                {"0", "LINE"},
                {"8",
                 "A\xff"
                 "B"},
                {"10", "1"},
                {"20", "2"},
                {"11", "3"},
                {"21", "4"},
                {"0", "ENDSEC"}},
               eol);
  };
  const ImportResult lf = import_dxf_document_minimal(body("\n"), "a.dxf");
  // The last one is U+2028, the Unicode line separator, in UTF-8. Whole documents are compared, so
  // a stray line-end character left in any value would show.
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
  // The y extent is 0 to 20, so y becomes 20 - y. A rectangle is stored by its smaller y, so its
  // height comes off too: 20 - 5 - 5 = 10. The text's "4" is a string and still becomes the number
  // 16. The unknown type neither widens the extent to 100 nor moves.
  Json document = Json::parse(R"({"entities":[
    {"type":"line","points":[[0,0],[10,20]]},
    {"type":"rect","x":0,"y":5,"width":1,"height":5},
    {"type":"circle","cx":1,"cy":2},
    {"type":"text","y":"4"},
    {"type":"other","y":100}]})");
  transform_dxf_y_for_svg(document);
  EXPECT_EQ(document["entities"], Json::parse(R"([
    {"type":"line","points":[[0,20.0],[10,0.0]]},
    {"type":"rect","x":0,"y":10.0,"width":1,"height":5},
    {"type":"circle","cx":1,"cy":18.0},
    {"type":"text","y":16.0},
    {"type":"other","y":100}])"));
  // Without a known entity there is no extent to mirror about, so the document must stay exactly
  // as it was.
  Json nothing = Json::parse(R"({"entities":[{"type":"other","y":1}]})");
  const Json before = nothing;
  transform_dxf_y_for_svg(nothing);
  EXPECT_EQ(nothing, before);
}

TEST(DxfImport, KeepsTheBetterReaderAndMirrors) {
  TempFolder uploads;
  // Writes horizontal lines at y = 0, 1, 2 and so on. The first ones have the type name in upper
  // case and the rest in lower case, which sets how many entities each reader finds.
  const auto lines = [](int upper, int lower) {
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < upper + lower; ++i)
      text += std::string("0\n") + (i < upper ? "LINE" : "line") + "\n10\n0\n20\n" +
              std::to_string(i) + "\n11\n5\n21\n" + std::to_string(i) + "\n";
    return text + "0\nENDSEC\n0\nEOF\n";
  };
  // Equal scores: the library reader's document is kept.
  const ImportResult tie = import_dxf_document(lines(5, 0), "t.dxf", uploads.path());
  // Searching backwards from position 0 tests for a prefix. The other reader's summary starts with
  // "DXF minimal imported", so the prefix shows which reader won.
  EXPECT_EQ(tie.summary.rfind("DXF imported: 5 entities", 0), 0u) << tie.summary;
  EXPECT_NE(tie.summary.find(" / Y-axis converted"), std::string::npos);
  // Lower-case type names only the pair-code reader understands: 6 against 5.
  const ImportResult minimal = import_dxf_document(lines(5, 1), "m.dxf", uploads.path());
  EXPECT_EQ(
      minimal.summary,
      "DXF minimal imported: 6 entities, curves as polylines: 0, skipped: 0 / Y-axis converted");
  // Six lines span y from 0 to 5, so the first one moves from y = 0 to y = 5.
  EXPECT_EQ(minimal.document["entities"][0]["points"], Json::parse("[[0.0,5.0],[5.0,5.0]]"));

  const ImportResult line = import_dxf_document(kLayerTableWall + dxf({{"0", "SECTION"},
                                                                       {"2", "ENTITIES"},
                                                                       {"0", "LINE"},
                                                                       {"8", "WALL"},
                                                                       {"62", "256"},
                                                                       {"10", "0"},
                                                                       {"20", "0"},
                                                                       {"11", "10"},
                                                                       {"21", "20"},
                                                                       {"0", "ENDSEC"},
                                                                       {"0", "EOF"}}),
                                                "w.dxf", uploads.path());
  // The extent runs from 0 to 20, so the two ends swap heights. The line type and colour below
  // show that layer inheritance also works through the full import.
  EXPECT_EQ(line.document["entities"][0]["points"], Json::parse("[[0.0,20.0],[10.0,0.0]]"));
  EXPECT_EQ(line.document["entities"][0]["lineType"], "dash");
  EXPECT_EQ(line.document["entities"][0]["color"], "#ff0000");
}

TEST(DxfImport, GarbageAndHugeSectionsStayBounded) {
  TempFolder uploads;

  // One entity record of a million pairs, and absurd list counts.
  std::string big = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n2000000000\n70\n1\n";
  for (int i = 0; i < 500000; ++i) big += "10\n1\n20\n2\n";
  big +=
      "0\nSPLINE\n72\n1073741825\n73\n-5\n74\n999999999\n10\n0\n20\n0\n0\nLEADER\n76\n1073741824\n";
  // The 5000 digits stand where a group code belongs and fit no integer type, so parsing must cope
  // with the overflow.
  big += "0\nLINE\n" + std::string(5000, '1') + "\n5\n0\nENDSEC\n";
  const ImportResult bounded = import_dxf_document(big, "big.dxf", uploads.path());
  // The result is deliberately left open. The point is that the import returns at all with a
  // usable document.
  EXPECT_TRUE(bounded.document["entities"].is_array());
}

// Bytes that no reader can read fail with the reason instead of giving an empty drawing that
// would replace the user's.
TEST(DxfImport, UnreadableFilesSayWhy) {
  TempFolder uploads;
  std::string garbage;
  // 7919 is odd, so the low byte runs through all 256 values, zero included, before it repeats.
  // The data is the same on every run, and the product stays below the limit of a 32-bit int.
  for (int i = 0; i < 100000; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
  const std::string drawing = dxf({{"0", "SECTION"},
                                   {"2", "ENTITIES"},
                                   {"0", "LINE"},
                                   {"10", "1"},
                                   {"20", "2"},
                                   {"11", "3"},
                                   {"21", "4"},
                                   {"0", "ENDSEC"},
                                   {"0", "EOF"}});
  std::string utf16 = "\xFF\xFE";
  // Braces make a string of two characters, the letter and a zero byte. Parentheses would pick the
  // constructor that takes a count and a character.
  for (char c : drawing) utf16 += std::string{c, '\0'};
  // Bytes that contain zeros need an explicit length, such as 20 for the PNG start, or the string
  // would end at the first zero. The 12-byte cut ends after the code 2, before the section's name,
  // so its message cannot name a section.
  const std::pair<std::string, const char*> cases[] = {
      {"", "the file is empty"},
      {" \r\n\n", "the file is empty"},
      {garbage, "the file is "},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20), "the file is "},
      {"%PDF-1.4\n1 0 obj\n", "the file is not a DXF file"},
      {utf16, "UTF-16"},
      {std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\x00\x00SECTION",
       "binary DXF is not supported"},
      {drawing.substr(0, drawing.find("11\n")),
       "the file is truncated (it ends inside the ENTITIES section)"},
      {drawing.substr(0, 12), "the file is truncated"},
  };
  for (const auto& [bytes, reason] : cases) {
    // Only the first 24 bytes go into the trace, because the garbage case is 100,000 bytes long.
    SCOPED_TRACE(bytes.substr(0, 24));
    // Goes through both entry points, with the upload folder and from memory, since both must give
    // the same reason.
    for (int in_memory = 0; in_memory < 2; ++in_memory) {
      try {
        if (in_memory)
          import_dxf_bytes(bytes, "x.dxf");
        else
          import_dxf_document(bytes, "x.dxf", uploads.path());
        // Reached only if the import returned without throwing, which would mean that unreadable
        // bytes were accepted.
        ADD_FAILURE() << "imported";
      } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
      }
    }
  }
  // Comments before the first section, a UTF-8 byte order mark, a missing EOF after a closed
  // section, and a drawing with nothing in it are still DXF.
  for (const std::string& bytes : {"999\nmade by hand\n" + drawing, "\xEF\xBB\xBF" + drawing,
                                   drawing.substr(0, drawing.find("0\nEOF")),
                                   std::string("0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n")})
    EXPECT_NO_THROW(import_dxf_bytes(bytes, "ok.dxf")) << bytes;
  EXPECT_EQ(import_dxf_bytes(drawing, "a.dxf").document["entities"].size(), 1u);
}

// A group-code line that isn't a number costs only its own pair: both readers keep the entity
// whole and say how many pairs they skipped.
TEST(DxfImport, MalformedGroupCodeSkipsOnlyThatPair) {
  // The bad code is the digit 1 followed by the letter O. Its value 7 has to go with it: if only
  // the code line were skipped, 7 would be read as a code and the rest of the file would be paired
  // wrongly.
  const std::string text = dxf({{"0", "SECTION"},
                                {"2", "ENTITIES"},
                                {"0", "LINE"},
                                {"8", "A"},
                                {"10", "1"},
                                {"20", "2"},
                                {"1O", "7"},
                                {"11", "30"},
                                {"21", "40"},
                                {"0", "CIRCLE"},
                                {"10", "5"},
                                {"20", "5"},
                                {"40", "2"},
                                {"0", "ENDSEC"},
                                {"0", "EOF"}});
  const ImportResult both = import_dxf_bytes(text, "m.dxf");
  const ImportResult minimal = import_dxf_document_minimal(text, "m.dxf");
  for (const ImportResult* result : {&both, &minimal}) {
    SCOPED_TRACE(result->summary);
    const Json& e = result->document["entities"];
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["type"], "line");
    // An end x of 30 shows that the pair right after the bad one was still read in step.
    EXPECT_EQ(e[0]["points"][1][0], 30.0);
    EXPECT_NE(result->summary.find("malformed pairs skipped: 1"), std::string::npos);
  }
  EXPECT_EQ(both.summary.rfind("DXF imported: 2 entities", 0), 0u);
  // Without malformed pairs the summary is as before.
  EXPECT_EQ(
      import_dxf_document_minimal(text.substr(0, text.find("1O\n")) + "0\nEOF\n", "m.dxf").summary,
      "DXF minimal imported: 1 entities, curves as polylines: 0, skipped: 0");
}

// The pair-code reader draws only what the drawing draws: block definitions no INSERT uses
// are not drawing entities, and must not win the contest between the readers.
TEST(MinimalReader, BlockDefinitionsAreNotDrawn) {
  // The unused block holds a LINE and a CIRCLE. If they were drawn, the minimal reader would find
  // 3 entities against the library reader's 1 and win with shapes that the drawing does not show.
  const std::string text =
      dxf({{"0", "SECTION"}, {"2", "BLOCKS"},   {"0", "BLOCK"},  {"2", "UNUSED"}, {"0", "LINE"},
           {"10", "0"},      {"20", "0"},       {"11", "1"},     {"21", "1"},     {"0", "CIRCLE"},
           {"10", "0"},      {"20", "0"},       {"40", "1"},     {"0", "ENDBLK"}, {"0", "ENDSEC"},
           {"0", "SECTION"}, {"2", "ENTITIES"}, {"0", "LINE"},   {"10", "5"},     {"20", "5"},
           {"11", "6"},      {"21", "6"},       {"0", "ENDSEC"}, {"0", "EOF"}});
  EXPECT_EQ(import_dxf_document_minimal(text, "b.dxf").document["entities"].size(), 1u);
  const ImportResult kept = import_dxf_bytes(text, "b.dxf");
  EXPECT_EQ(kept.document["entities"].size(), 1u);
  EXPECT_EQ(kept.summary.rfind("DXF imported: 1 entities", 0), 0u) << kept.summary;
}

// Entities drawn in a plane seen from below (extrusion 0, 0, -1) are mirrored in x by the
// arbitrary-axis rule; both readers place them where CAD programs show them.
TEST(DxfImport, ExtrusionDirectionPlacesPlanarEntities) {
  const auto mirrored = [](const char* body) {
    return std::string("0\nSECTION\n2\nENTITIES\n") + body + "0\nENDSEC\n0\nEOF\n";
  };
  // The last three entities give only code 230, so the missing x and y parts of the direction must
  // count as 0. The arc writes -1.0 to show that the value is compared as a number.
  const std::string text = mirrored(
      "0\nCIRCLE\n10\n10\n20\n5\n40\n2\n210\n0\n220\n0\n230\n-1\n"
      "0\nARC\n10\n10\n20\n0\n40\n5\n50\n0\n51\n90\n210\n0\n220\n0\n230\n-1.0\n"
      "0\nLWPOLYLINE\n90\n2\n70\n0\n10\n1\n20\n2\n10\n3\n20\n4\n230\n-1\n"
      "0\nTEXT\n10\n7\n20\n8\n40\n2\n1\nT\n230\n-1\n"
      "0\nLINE\n10\n1\n20\n1\n11\n2\n21\n2\n230\n-1\n");
  const ImportResult library = import_dxf_bytes(text, "e.dxf");
  const ImportResult minimal = import_dxf_document_minimal(text, "e.dxf");
  ASSERT_EQ(library.summary.rfind("DXF imported: 5", 0), 0u) << library.summary;
  // The library reader's document is mirrored in y afterwards; compare in DXF coordinates.
  Json library_doc = library.document;
  // Mirroring about the middle of the extent leaves the extent unchanged, so a second call undoes
  // the first.
  transform_dxf_y_for_svg(library_doc);
  // The cast is needed because the elements of a braced list must share one type, and minimal is
  // const while library_doc is not.
  for (const Json* doc : {static_cast<const Json*>(&library_doc), &minimal.document}) {
    const Json& e = (*doc)["entities"];
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0]["cx"], -10.0);
    EXPECT_EQ(e[0]["cy"], 5.0);
    // The arc from 0 to 90 degrees in its plane runs from (-15, 0) to (-10, 5) in the drawing.
    const Json& arc = e[1]["points"];
    EXPECT_NEAR(arc.front()[0].get<double>(), -15, 1e-9);
    EXPECT_NEAR(arc.back()[0].get<double>(), -10, 1e-9);
    EXPECT_NEAR(arc.back()[1].get<double>(), 5, 1e-9);
    // The quarter keeps to the outer side of the centre at x = -10. A sweep in the wrong direction
    // would pass through (-5, 0) and fail here.
    for (const Json& p : arc) EXPECT_LE(p[0].get<double>(), -10 + 1e-9);
    EXPECT_EQ(e[2]["points"], Json::parse("[[-1.0,2.0],[-3.0,4.0]]"));
    EXPECT_EQ(e[3]["x"], -7.0);
    EXPECT_EQ(e[4]["points"],
              Json::parse("[[1.0,1.0],[2.0,2.0]]"));  // LINE is in world coordinates
  }
  // An ELLIPSE has its centre and axis in world coordinates, but seen from below it runs
  // clockwise: a quarter from parameter 0 to pi/2 goes from (20, 0) down to (10, -5).
  const ImportResult ellipse = import_dxf_bytes(
      mirrored("0\nELLIPSE\n10\n10\n20\n0\n11\n10\n21\n0\n40\n0.5\n41\n0\n42\n1.5707963267948966\n"
               "210\n0\n220\n0\n230\n-1\n"),
      "q.dxf");
  Json quarter = ellipse.document;
  transform_dxf_y_for_svg(quarter);
  const Json& q = quarter["entities"][0]["points"];
  EXPECT_NEAR(q.front()[0].get<double>(), 20, 1e-9);
  EXPECT_NEAR(q.back()[0].get<double>(), 10, 1e-9);
  EXPECT_NEAR(q.back()[1].get<double>(), -5, 1e-9);
}

}  // namespace
}  // namespace quorlin::backend
