/*
 * Exports small JSON documents to DXF files in a temporary directory, reads the written groups
 * back and compares them with the expected drawing. Most tests go through the fixture: export_doc
 * calls build_dxf and passes the file to read_dxf, which collects the layers and the entities with
 * their groups, so the checks see what is on disk. Tests of failing exports call build_dxf
 * directly and then look at the earlier file's bytes and at the number of files left in the
 * directory. Others mirror y on export and check that points, angles, bulges and texts turn
 * together.
 */
#include "backend/dxf/dxf_export.h"

#include "backend/dxf/dxf_import.h"

#include "common/file_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>

#include <sys/resource.h>
#include <csignal>

namespace quorlin::backend {
namespace {

namespace fs = std::filesystem;

Json J(const std::string& text) { return Json::parse(text); }

// One entity of the ENTITIES section: its type and its groups in file order.
struct ReadEntity {
  std::string type;
  std::vector<std::pair<int, std::string>> groups;

  // Returns the first group with this code, so repeated codes such as the vertices of an
  // LWPOLYLINE need a walk over groups. A missing group gives an empty string, which tests use to
  // check that a group was not written.
  std::string text(int code) const {
    for (const auto& [c, v] : groups)
      if (c == code) return v;
    return "";
  }
  // Throws when the group is missing, since std::stod rejects an empty string; the test then fails
  // instead of comparing with a made-up number.
  double real(int code) const { return std::stod(text(code)); }
};

struct ReadDxf {
  std::string bytes;
  std::vector<ReadEntity> entities;
  std::vector<std::string> layers;
  std::vector<int> layer_colours;  // group 62 of each layer table entry, in table order

  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& e : entities) out.push_back(e.type);
    return out;
  }
};

// A small reader made for these tests. It takes the file two lines at a time, a group code and its
// value, and remembers the current section, table and record, because the same code means
// different things in different places. Group 2 is a section's name after SECTION, a table's name
// after TABLE and a layer's name inside a LAYER record.
ReadDxf read_dxf(const fs::path& path) {
  ReadDxf out;
  out.bytes = common::read_file_bytes(path);
  std::istringstream in(out.bytes);
  std::string code_line, value;
  std::string section, table, record;
  bool expect_section_name = false, expect_table_name = false;
  while (std::getline(in, code_line) && std::getline(in, value)) {
    // The codes are padded with spaces on the left, which std::stoi skips.
    int code = std::stoi(code_line);
    if (code == 0) {
      record = value;
      expect_section_name = value == "SECTION";
      expect_table_name = value == "TABLE";
      // The section is cleared before the next line looks at it, so the ENDSEC that closes
      // ENTITIES is not stored as an entity.
      if (value == "ENDSEC") section.clear();
      if (section == "ENTITIES") out.entities.push_back({value, {}});
      continue;
    }
    if (code == 2 && expect_section_name) {
      section = value;
      expect_section_name = false;
    } else if (code == 2 && expect_table_name) {
      table = value;
      expect_table_name = false;
    } else if (code == 2 && table == "LAYER" && record == "LAYER") {
      // The record is checked as well as the table, because table keeps its last value after the
      // table has ended, and later records carry group 2 as well.
      out.layers.push_back(value);
    } else if (code == 62 && table == "LAYER" && record == "LAYER") {
      out.layer_colours.push_back(std::stoi(value));
    } else if (section == "ENTITIES") {
      // Relies on a group 0 having opened an entity before any other group of the section; back()
      // on an empty list would be undefined.
      out.entities.back().groups.push_back({code, value});
    }
  }
  return out;
}

class DxfExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture that run at the same time do
    // not share files.
    dir_ =
        fs::temp_directory_path() /
        ("quorlin_dxf_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left, which would upset the tests that count files.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes to the same out.dxf each time, so a second call in one test replaces the first file.
  // The result holds its own copy of the bytes and stays valid.
  ReadDxf export_doc(const Json& doc, const DxfExportOptions& options = {}) {
    fs::path path = dir_ / "out.dxf";
    build_dxf(doc, path, options);
    return read_dxf(path);
  }

  std::size_t files_in_dir() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
};

TEST(SafeDxfLayerName, CleansAndFallsBack) {
  struct Case {
    const char* raw;
    const char* fallback;
    const char* expected;
  };
  // The first two columns are JSON text, so null and 12 reach the function as a null and a number.
  // Runs of unusable characters become one underscore, and dots and underscores at the ends are
  // trimmed. A name with nothing left gives way to the fallback, and that to layer 0. The last
  // case cuts forty characters to 31.
  const Case cases[] = {
      {R"("A B")", "null", "A_B"},
      {R"("..x..")", "null", "x"},
      {R"("外形線")", R"("layer_01")", "layer_01"},
      {R"("Cut / Engrave!!")", "null", "Cut_Engrave"},
      {R"("")", R"("id 7")", "id_7"},
      {"null", "null", "0"},
      {R"("___")", R"("...")", "0"},
      {"12", "null", "12"},
      {R"("abcdefghijklmnopqrstuvwxyz0123456789ABCD")", "null", "abcdefghijklmnopqrstuvwxyz01234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(safe_dxf_layer_name(J(c.raw), J(c.fallback)), c.expected);
  }
}

TEST(ExportLayerName, FindsTheLastRecordWithTheId) {
  // The first two records have names that clean to nothing, so their ids are used. Of two records
  // with the same id the later one wins. The string among the records must be passed over without
  // an error.
  Json doc = J(R"({"layers":[
    {"id":"layer_01","name":"外形線"},
    {"id":"layer_03","name":""},
    {"id":"dup","name":"First"},
    {"id":"dup","name":"Second"},
    {"id":"","name":""},
    "junk"
  ]})");
  struct Case {
    const char* entity;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"layer":"layer_01"})", "layer_01"},
      {R"({"layer":"layer_03"})", "layer_03"},
      {R"({"layer":"dup"})", "Second"},
      {R"({"layer":"nope"})", "0"},
      {R"({"layer":""})", "0"},
      {R"({})", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    EXPECT_EQ(export_layer_name(doc, J(c.entity)), c.expected);
  }
}

TEST_F(DxfExportTest, HeaderDeclaresR2000InMillimetres) {
  std::string bytes = export_doc(J("{}")).bytes;
  // Codes are right-aligned to three columns while these values are not padded. AC1015 is the
  // version mark of R2000, INSUNITS 4 means millimetres and MEASUREMENT 1 means metric.
  EXPECT_NE(bytes.find("$ACADVER\n  1\nAC1015\n"), std::string::npos);
  EXPECT_NE(bytes.find("$INSUNITS\n 70\n4\n"), std::string::npos);
  EXPECT_NE(bytes.find("$MEASUREMENT\n 70\n1\n"), std::string::npos);
  // The last eight bytes are the EOF record with its newline, so nothing may follow it.
  EXPECT_EQ(bytes.substr(bytes.size() - 8), "  0\nEOF\n");
}

TEST_F(DxfExportTest, LayerTableSortedAndFoldedByCase) {
  Json doc = J(R"({"layers":[
    {"id":"a","name":"b-side"},{"id":"b","name":"Cut"},{"id":"c","name":"cut"},
    {"id":"d","name":"Hidden","visible":false},{"id":"e","name":"A B"},{"id":"f","name":"A_B"}
  ],"entities":[{"type":"circle","r":1,"layer":"c"},{"type":"circle","r":1,"layer":"d"}]})");
  ReadDxf dxf = export_doc(doc);
  // Layer names in DXF do not differ by case, so cut joins the entry Cut, and the names A B and
  // A_B clean to one entry. The sort goes by character code, which puts capitals ahead of b-side.
  // The hidden layer is missing, and its circle with it.
  EXPECT_EQ(dxf.layers, (std::vector<std::string>{"0", "A_B", "Cut", "b-side"}));
  ASSERT_EQ(dxf.entities.size(), 1u);
  // The entity keeps its own spelling although the table lists Cut; a DXF reader matches the two
  // without regard to case.
  EXPECT_EQ(dxf.entities[0].text(8), "cut");
}

// Laser operations travel as layer colours: red cut, black engrave, blue score.
TEST_F(DxfExportTest, LayerColoursBecomeTheNearestStandardAci) {
  // The layers cover a name that falls back to its id, a dark red with red as the nearest colour,
  // a layer without a colour, a colour that is not in hex form and a layer that is not printable.
  Json doc = J(R"({"layers":[
    {"id":"Cut","name":"カット","color":"#ff0000","operation":"cut"},
    {"id":"Engrave","name":"Engrave","color":"#000000","operation":"engrave"},
    {"id":"Score","name":"Score","color":"#0000FF"},
    {"id":"w","name":"White","color":"#ffffff"},
    {"id":"o","name":"Darkred","color":"#e00010"},
    {"id":"x","name":"Plain"},
    {"id":"y","name":"Bad","color":"red"},
    {"id":"z","name":"Off","color":"#00ff00","printable":false}
  ]})");
  ReadDxf dxf = export_doc(doc);
  EXPECT_EQ(dxf.layers, (std::vector<std::string>{"0", "Bad", "Cut", "Darkred", "Engrave", "Plain",
                                                  "Score", "White"}));
  // The two lists run in parallel. Colour 7 is drawn black or white depending on the background,
  // so it stands for #000000 and #ffffff alike, and also for a layer with no usable colour. The
  // layer that is not printable appears in neither list.
  EXPECT_EQ(dxf.layer_colours, (std::vector<int>{7, 7, 1, 1, 7, 7, 5, 7}));
  // A document whose layers name no colour gives the same bytes as before colours existed.
  Json plain = J(R"({"layers":[{"id":"a","name":"A"}]})");
  EXPECT_EQ(export_doc(plain).layer_colours, (std::vector<int>{7, 7}));
}

TEST_F(DxfExportTest, EntitiesByType) {
  struct Case {
    const char* entity;
    std::vector<std::string> types;
  };
  // Points with a null coordinate are dropped, and a polyline left with one point writes nothing.
  // A fillet with radius 0 cannot be an arc and falls back to its points. Text ending in a newline
  // has an empty last line, which still gets its TEXT. A circle with a negative radius and an
  // ellipse with a zero one write nothing.
  const std::vector<Case> cases = {
      {R"({"type":"line","points":[[0,0],[1,0],[1,1]]})", {"LINE", "LINE"}},
      {R"({"type":"line","points":[],"start":[0,0],"end":[2,2]})", {"LINE"}},
      {R"({"type":"polyline","points":[[0,0],[1,0],[1,1],[0,0]]})", {"LWPOLYLINE"}},
      {R"({"type":"polyline","points":[[0,0],[null,3]]})", {}},
      {R"({"type":"polyline","points":[[0,0],[5,5]],"curveKind":"bezier"})", {"SPLINE"}},
      {R"({"type":"polyline","points":[[0,0],[5,5]],"cornerKind":"fillet","center":[0,5],
          "radius":0})",
       {"LWPOLYLINE"}},
      {R"({"type":"fillarea","points":[[0,0],[1,0],[1,1]]})", {"LINE", "LINE", "LINE"}},
      {R"({"type":"rect","x":1,"y":2,"width":3,"height":4})", {"LWPOLYLINE"}},
      {R"({"type":"circle","r":-3})", {}},
      {R"({"type":"ellipse","rx":0,"ry":2})", {}},
      {R"({"type":"text","text":"a\nb\n"})", {"TEXT", "TEXT", "TEXT"}},
      {R"({"type":"dimension","kind":"linear","p1":[0,0],"p2":[10,0],"d1":[0,5]})",
       {"LINE", "TEXT"}},
      {R"({"type":"dimension","kind":"radial","center":[0,0],"edge":[3,4]})",
       {"LINE", "LINE", "LINE", "TEXT"}},
      {R"({"type":"image","x":0,"width":5}, {"type":"group"})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    // The case is pasted into the array as text, so one case may hold several entities, as the
    // last one does.
    Json doc = J(std::string(R"({"entities":[)") + c.entity + "]}");
    EXPECT_EQ(export_doc(doc).types(), c.types);
  }
}

TEST_F(DxfExportTest, PolylineClosingAndArcDirection) {
  ReadDxf dxf = export_doc(J(R"({"entities":[
    {"type":"polyline","points":[[0,0],[10,0],[10,10],[0,0]]},
    {"type":"polyline","points":[[3,3],[3,3]]},
    {"type":"polyline","points":[[0,0],[1,1]],"cornerKind":"fillet","center":[1,2],"radius":"5",
     "startAngleDeg":0,"endAngleDeg":90,"ccw":false},
    {"type":"polyline","points":[[0,0],[1,1]],"cornerKind":"fillet","center":[1,2],"radius":5,
     "startAngleDeg":10,"endAngleDeg":20}
  ]})"));
  ASSERT_EQ(dxf.types(), (std::vector<std::string>{"LWPOLYLINE", "LWPOLYLINE", "ARC", "ARC"}));
  // Four points with the last on the first become three vertices and the closed flag. The next
  // polyline has two equal points: it stays open with both, since dropping one would leave a
  // single vertex.
  EXPECT_EQ(dxf.entities[0].text(90), "3");
  EXPECT_EQ(dxf.entities[0].text(70), "1");
  EXPECT_EQ(dxf.entities[1].text(90), "2");
  EXPECT_EQ(dxf.entities[1].text(70), "0");
  // A DXF ARC runs counter-clockwise, so a clockwise arc from 0 to 90 is written with its ends
  // swapped, as 90 to 0. The same curve is covered, here 270 degrees of it. The last entity names
  // no direction and is taken as counter-clockwise.
  EXPECT_EQ(dxf.entities[2].real(50), 90.0);
  EXPECT_EQ(dxf.entities[2].real(51), 0.0);
  // The radius is given as the string "5" and still makes an arc.
  EXPECT_EQ(dxf.entities[2].real(40), 5.0);
  EXPECT_EQ(dxf.entities[3].real(50), 10.0);
  EXPECT_EQ(dxf.entities[3].real(51), 20.0);
}

TEST_F(DxfExportTest, TextLinesAndLabels) {
  ReadDxf dxf = export_doc(J(R"({"entities":[
    {"type":"text","x":5,"y":5,"size":10,"text":"a\nb"},
    {"type":"dimension","tx":7,"ty":8,"text":"Ø 5\t"}
  ]})"));
  ASSERT_EQ(dxf.entities.size(), 3u);
  // The second line stands 1.2 times the size below the first: 5 + 12 = 17, with y growing
  // downwards in the document.
  EXPECT_EQ(dxf.entities[1].real(20), 17.0);
  EXPECT_EQ(dxf.entities[1].text(1), "b");
  EXPECT_EQ(dxf.entities[1].text(72), "");
  const ReadEntity& label = dxf.entities[2];
  // Characters outside plain ASCII and control characters are written as \U+ with four hex digits,
  // so the tab at the end becomes \U+0009.
  EXPECT_EQ(label.text(1), "\\U+00D8 5\\U+0009");
  // 72 = 1 centres the text and 73 = 0 puts it on its baseline. With a justification set, DXF
  // places the text by the alignment point in 11 and 21, so that point has to carry the label's
  // position.
  EXPECT_EQ(label.text(72), "1");
  EXPECT_EQ(label.text(73), "0");
  EXPECT_EQ(label.real(11), 7.0);
  EXPECT_EQ(label.real(21), 8.0);
  EXPECT_EQ(label.real(40), 4.0);
}

TEST_F(DxfExportTest, AlignedTextsAreJustifiedAboutTheirPosition) {
  struct Case {
    const char* align;
    const char* justification;  // group 72, "" when not written
  };
  // Left is the DXF default, so no group is written for it, nor for a missing or unknown
  // alignment.
  const Case cases[] = {{nullptr, ""}, {"left", ""}, {"center", "1"}, {"right", "2"}, {"x", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align == nullptr ? "none" : c.align);
    Json text = J(R"({"type":"text","x":5,"y":6,"size":10,"text":"a\nb"})");
    if (c.align != nullptr) text["align"] = c.align;
    Json doc = J(R"({"entities":[]})");
    doc["entities"].push_back(text);
    ReadDxf dxf = export_doc(doc);
    ASSERT_EQ(dxf.entities.size(), 2u);
    for (const ReadEntity& line : dxf.entities) {
      EXPECT_EQ(line.text(72), c.justification);
      if (*c.justification != '\0') {
        EXPECT_EQ(line.real(11), 5.0);
        // Every line is aligned at its own height; one shared alignment point would draw the lines
        // over each other.
        EXPECT_EQ(line.real(21), line.real(20));
      }
    }
  }
}

TEST_F(DxfExportTest, HatchLinesAreClippedToTheOutline) {
  struct Case {
    const char* outline;
    const char* angle;
    std::size_t hatch_lines;
  };
  // The square's diagonal is about 14.1 long, so lines at 45 degrees with a spacing of 5 cross it
  // three times.
  const Case cases[] = {
      {"[[0,0],[10,0],[10,10],[0,10]]", "45", 3},
      // An outline drawn twice around winds twice: still inside under the non-zero rule.
      {"[[0,0],[10,0],[10,10],[0,10],[0,0],[10,0],[10,10],[0,10]]", "45", 3},
      // A U shape: the lines at y 3.38 and 8.38 cross its gap and split into two pieces each.
      {"[[0,0],[30,0],[30,10],[20,10],[20,2],[10,2],[10,10],[0,10]]", "0", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outline);
    Json doc = J(std::string(R"({"entities":[{"type":"hatch","hatchSpacing":5,"hatchAngle":)") +
                 c.angle + R"(,"points":)" + c.outline + "}]}");
    ReadDxf dxf = export_doc(doc);
    Json outline = J(c.outline);
    // The outline comes first, one LINE per point because the segment back to the start is drawn
    // too. What follows are the hatch lines.
    std::size_t outline_lines = outline.size();
    ASSERT_EQ(dxf.entities.size(), outline_lines + c.hatch_lines);
    for (std::size_t i = outline_lines; i < dxf.entities.size(); ++i) {
      const ReadEntity& e = dxf.entities[i];
      // Codes 10 and 11 are the x of the two ends, and adding 10 gives the matching y codes 20 and
      // 21.
      for (int code : {10, 11}) {
        double x = e.real(code), y = e.real(code + 10);
        EXPECT_GE(x, -1e-9);
        EXPECT_LE(x, 30 + 1e-9);
        EXPECT_GE(y, -1e-9);
        EXPECT_LE(y, 10 + 1e-9);
      }
    }
  }
}

TEST_F(DxfExportTest, BrokenDocumentLeavesEarlierFileAndNoLeftovers) {
  fs::path path = dir_ / "keep.dxf";
  build_dxf(J(R"({"entities":[{"type":"circle","r":1}]})"), path);
  std::string before = common::read_file_bytes(path);
  // Each document breaks at a different place: a radius that is no number, a point that is no
  // array, a null coordinate, entities that are no list and an entity that is no object. The first
  // one has a good circle ahead of the bad one, so the failure comes after valid content.
  for (const char* doc : {R"({"entities":[{"type":"circle","r":1},{"type":"circle","r":"big"}]})",
                          R"({"entities":[{"type":"polyline","points":[[0,0],7]}]})",
                          R"({"entities":[{"type":"rect","x":null}]})", R"({"entities":{"a":1}})",
                          R"({"entities":[4]})"}) {
    SCOPED_TRACE(doc);
    EXPECT_ANY_THROW(build_dxf(J(doc), path));
    EXPECT_EQ(common::read_file_bytes(path), before);
  }
  // Just the earlier file remains, so failed exports leave no partial file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // A missing directory is an error; the export does not create it.
  EXPECT_ANY_THROW(build_dxf(J("{}"), dir_ / "missing" / "x.dxf"));
}

TEST_F(DxfExportTest, WriteCutShortFailsAndKeepsEarlierFile) {
  fs::path path = dir_ / "keep.dxf";
  build_dxf(J("{}"), path);
  std::string before = common::read_file_bytes(path);
  Json big = J(R"({"entities":[]})");
  // Enough circles to take the file past the 64 KiB limit set below.
  for (int i = 0; i < 2000; ++i) big["entities"].push_back(J(R"({"type":"circle","r":1})"));
  // A file size limit makes the writes fail part way, as a full disk would.
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, the write
  // fails with an error that the exporter can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // Only the soft limit is lowered. The hard limit stays, because a process without privileges
  // could not raise it again afterwards.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_ANY_THROW(build_dxf(big, path));
  // The limit holds for the whole process, so it is restored before other checks run.
  // EXPECT_ANY_THROW catches the exception, so this line is reached whether or not the export
  // throws.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(common::read_file_bytes(path), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(DxfExportTest, SameDocumentGivesSameBytes) {
  Json doc = J(R"({"layers":[{"id":"l","name":"Cut"}],"entities":[
    {"type":"hatch","points":[[0,0],[7,0],[3,5]],"layer":"l"},
    {"type":"ellipse","cx":1,"cy":1,"rx":2,"ry":1},{"type":"text","text":"図"}]})");
  // State carried over from one export to the next, such as a running count of handles, would show
  // up here as a difference.
  EXPECT_EQ(export_doc(doc).bytes, export_doc(doc).bytes);
}

// Any finite double is written in the text that reads back to it exactly; values that leave the
// finite range while the drawing is built are refused by name and leave no file behind.
TEST_F(DxfExportTest, MagnitudesReadBackExactlyOrAreRefused) {
  const double kMax = std::numeric_limits<double>::max();
  // The line and the circle below use each magnitude with both signs, up to the largest finite
  // double.
  for (double v : {1e237, 1e238, 1e240, 1e300, kMax}) {
    SCOPED_TRACE(v);
    Json doc = Json::object();
    doc["entities"] = Json::array({Json{{"type", "line"}, {"points", {{0, -v}, {v, 0.5}}}},
                                   Json{{"type", "circle"}, {"cx", -v}, {"cy", 1}, {"r", v}}});
    ReadDxf dxf = export_doc(doc);
    ASSERT_EQ(dxf.types(), (std::vector<std::string>{"LINE", "CIRCLE"}));
    EXPECT_EQ(dxf.entities[0].real(20), -v);
    EXPECT_EQ(dxf.entities[0].real(11), v);
    EXPECT_EQ(dxf.entities[1].real(10), -v);
    EXPECT_EQ(dxf.entities[1].real(40), v);
    // A double needs at most 24 characters in its shortest exact form: a sign, 17 digits, a point
    // and an exponent such as e+308. Written without an exponent these values would run to
    // hundreds of digits.
    for (const ReadEntity& e : dxf.entities)
      for (const auto& [code, value] : e.groups) EXPECT_LE(value.size(), 24u) << code;
  }
  fs::path path = dir_ / "keep.dxf";
  build_dxf(J("{}"), path);
  const std::size_t files = files_in_dir();
  // Each number is finite by itself, but centre plus radius and x plus width come to 3.4e308, past
  // the largest double of about 1.8e308.
  for (const char* doc : {R"({"entities":[{"type":"ellipse","cx":1.7e308,"rx":1.7e308,"ry":1}]})",
                          R"({"entities":[{"type":"rect","x":1.7e308,"width":1.7e308}]})"}) {
    SCOPED_TRACE(doc);
    // Written as try and catch, not EXPECT_THROW, because the message is checked too.
    try {
      build_dxf(J(doc), path);
      ADD_FAILURE() << "exported";
    } catch (const DxfValueError& error) {
      EXPECT_NE(std::string(error.what()).find("out of the range"), std::string::npos);
    }
    EXPECT_EQ(files_in_dir(), files);
  }
  // Mirroring for CAD can leave the range too.
  Json far = J(R"({"entities":[{"type":"line","points":[[0,1.7e308],[0,1e308]]}]})");
  // Exported as it stands, the line is within range. A mirror about the middle of the extent takes
  // y to min + max - y, and here min + max is 2.7e308, which overflows.
  EXPECT_NO_THROW(build_dxf(far, path));
  EXPECT_THROW(build_dxf(far, path, {.y_up = true}), DxfValueError);
  EXPECT_EQ(files_in_dir(), files);
}

// With y up, an imported drawing exports back onto its own coordinates; texts keep their
// anchors (lines of a text run downwards), circles stay circles and arcs keep running
// counter-clockwise over the mirrored points.
TEST_F(DxfExportTest, YUpPutsAnImportedDrawingBackInPlace) {
  const std::string source =
      "0\nSECTION\n2\nENTITIES\n"
      "0\nLINE\n8\n0\n10\n12.5\n20\n-3.25\n11\n1e5\n21\n0.1\n"
      "0\nLWPOLYLINE\n8\n0\n90\n3\n70\n0\n10\n1\n20\n2.2\n10\n3\n20\n40000.7\n10\n5\n20\n6\n"
      "0\nCIRCLE\n8\n0\n10\n7\n20\n8.3\n40\n2\n"
      "0\nTEXT\n8\n0\n10\n4\n20\n9.9\n40\n2.5\n1\nup\n"
      "0\nENDSEC\n0\nEOF\n";
  ImportResult imported = import_dxf_document_minimal(source, "round.dxf");
  // The minimal import keeps the file's y, so the mirror for the screen is applied here. The
  // export with y_up has to undo it.
  transform_dxf_y_for_svg(imported.document);
  ReadDxf dxf = export_doc(imported.document, {.y_up = true});
  ASSERT_EQ(dxf.types(), (std::vector<std::string>{"LINE", "LWPOLYLINE", "CIRCLE", "TEXT"}));
  // The tolerance grows with the value above 1. The point at 40000.7 makes the mirror subtract
  // from a large number twice, which rounds the small coordinates slightly.
  const auto near = [](double got, double want) {
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::abs(want)));
  };
  near(dxf.entities[0].real(10), 12.5);
  near(dxf.entities[0].real(20), -3.25);
  near(dxf.entities[0].real(11), 1e5);
  near(dxf.entities[0].real(21), 0.1);
  std::vector<double> ys;
  // Walks the groups because real(20) would give the first vertex only.
  for (const auto& [code, value] : dxf.entities[1].groups)
    if (code == 20) ys.push_back(std::stod(value));
  ASSERT_EQ(ys.size(), 3u);
  near(ys[0], 2.2);
  near(ys[1], 40000.7);
  near(ys[2], 6);
  near(dxf.entities[2].real(20), 8.3);
  near(dxf.entities[2].real(40), 2);
  near(dxf.entities[3].real(20), 9.9);
  EXPECT_EQ(dxf.entities[3].text(1), "up");

  // The default keeps the document's y as it is.
  EXPECT_EQ(export_doc(imported.document).entities[2].real(20),
            imported.document["entities"][2]["cy"].get<double>());

  ReadDxf shapes = export_doc(J(R"({"entities":[
    {"type":"polyline","points":[[5,0],[0,5]],"cornerKind":"fillet","center":[0,0],"radius":5,
     "startAngleDeg":0,"endAngleDeg":90},
    {"type":"text","x":0,"y":0,"size":10,"text":"a\nb"}]})"),
                              {.y_up = true});
  ASSERT_EQ(shapes.types(), (std::vector<std::string>{"ARC", "TEXT", "TEXT"}));
  // The content spans y from 0 to 5, so y becomes 5 - y and the centre moves from 0 to 5. An angle
  // a becomes -a, which reverses the arc; with the ends swapped, 0 to 90 becomes -90 to 0 and
  // still runs counter-clockwise.
  EXPECT_EQ(shapes.entities[0].real(20), 5.0);
  EXPECT_EQ(shapes.entities[0].real(50), -90.0);
  EXPECT_EQ(shapes.entities[0].real(51), -0.0);
  EXPECT_EQ(shapes.entities[1].real(20), 5.0);
  // Text lines run downwards in both systems. With y up that means subtracting the line distance
  // of 12 from the mirrored anchor, not mirroring the second line's own position.
  EXPECT_EQ(shapes.entities[2].real(20), 5.0 - 12.0);
}

// Vertices of an LWPOLYLINE as read from its groups: x, y and the bulge when group 42 follows.
struct ReadVertex {
  double x = 0, y = 0;
  // Optional, so that a bulge written as 0 and a group that is missing compare as different.
  std::optional<double> bulge;
  bool operator==(const ReadVertex&) const = default;
};

// Group 10 opens a vertex, and the 20 and 42 after it belong to that vertex, so the order of the
// groups matters. It expects an LWPOLYLINE, where 10 comes first.
std::vector<ReadVertex> vertices_of(const ReadEntity& e) {
  std::vector<ReadVertex> out;
  for (const auto& [code, value] : e.groups) {
    if (code == 10) out.push_back({std::stod(value), 0, std::nullopt});
    if (code == 20) out.back().y = std::stod(value);
    if (code == 42) out.back().bulge = std::stod(value);
  }
  return out;
}

// A polyline's bulges become group 42 after each vertex, the closing segment's on the last
// vertex, negated when y is mirrored; a polyline without bulged segments writes no group 42.
TEST_F(DxfExportTest, BulgesBecomeGroup42) {
  struct Case {
    const char* entity;
    bool y_up;
    std::vector<ReadVertex> vertices;
    int closed;
  };
  using V = ReadVertex;
  // Once one segment is bulged, all vertices carry group 42, zeros included. The closed two-point
  // case with y up keeps y at 0, which shows that the mirror's extent comes from the points and
  // not from how far the arcs reach.
  const Case cases[] = {
      {R"({"type":"polyline","points":[[0,0],[10,0],[10,10]],"bulges":[0.5,-1]})",
       false,
       {V{0, 0, 0.5}, V{10, 0, -1.0}, V{10, 10, 0.0}},
       0},
      // y mirrored about 5 (the middle of the drawing's extent): every turn the other way
      {R"({"type":"polyline","points":[[0,0],[10,0],[10,10]],"bulges":[0.5,-1]})",
       true,
       {V{0, 10, -0.5}, V{10, 10, 1.0}, V{10, 0, 0.0}},
       0},
      // two half circles, the second one closing
      {R"({"type":"polyline","points":[[0,0],[10,0]],"bulges":[1,1],"closed":true})",
       false,
       {V{0, 0, 1.0}, V{10, 0, 1.0}},
       1},
      {R"({"type":"polyline","points":[[0,0],[10,0]],"bulges":[1,0.25],"closed":true})",
       true,
       {V{0, 0, -1.0}, V{10, 0, -0.25}},
       1},
      // closed by repeating the first point: the segment to it becomes the closing one
      {R"({"type":"polyline","points":[[0,0],[10,0],[10,10],[0,0]],"bulges":[0,0.25,0.5]})",
       false,
       {V{0, 0, 0.0}, V{10, 0, 0.25}, V{10, 10, 0.5}},
       1},
      // an open polyline's spare element belongs to no segment
      {R"({"type":"polyline","points":[[0,0],[10,0]],"bulges":[0.5,0.75]})",
       false,
       {V{0, 0, 0.5}, V{10, 0, 0.0}},
       0},
      // a dropped point joins its neighbours by a straight segment
      {R"({"type":"polyline","points":[[0,0],[5,null],[10,0],[10,10]],"bulges":[0.3,0.3,0.7]})",
       false,
       {V{0, 0, 0.0}, V{10, 0, 0.7}, V{10, 10, 0.0}},
       0},
      // no bulged segment: no group 42 at all
      {R"({"type":"polyline","points":[[0,0],[10,0]],"bulges":[0,0,1]})",
       false,
       {V{0, 0, std::nullopt}, V{10, 0, std::nullopt}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entity) + (c.y_up ? " up" : " down"));
    Json doc = Json::object();
    doc["entities"] = Json::array({J(c.entity)});
    ReadDxf dxf = export_doc(doc, {.y_up = c.y_up});
    ASSERT_EQ(dxf.types(), std::vector<std::string>{"LWPOLYLINE"});
    EXPECT_EQ(vertices_of(dxf.entities[0]), c.vertices);
    // Compared as text, so group 70 must be exactly 0 or 1 with no other flag set.
    EXPECT_EQ(dxf.entities[0].text(70), std::to_string(c.closed));
  }
}

// With native curves an ellipse is one ELLIPSE (major axis along the longer radius) and the
// outline of a fill area or a hatch one closed LWPOLYLINE; circles stay CIRCLE.
TEST_F(DxfExportTest, NativeCurves) {
  const double two_pi = 2 * std::numbers::pi;
  struct Case {
    const char* entity;
    bool y_up;
    std::vector<std::string> types;
    std::vector<std::pair<int, double>> reals;  // groups of the first entity
  };
  // Groups 11 and 21 give the end of the major axis relative to the centre, and 40 the minor
  // radius divided by the major, which may not exceed 1. For radii 2 and 5 the axis is therefore
  // (0, 5) and the ratio 0.4. The sign of a radius is dropped. A fill area with two points stays
  // open, and one with a single point writes nothing.
  const Case cases[] = {
      {R"({"type":"ellipse","cx":10,"cy":4,"rx":-3,"ry":2})",
       false,
       {"ELLIPSE"},
       {{10, 10}, {20, 4}, {11, 3}, {21, 0}, {40, 2.0 / 3}, {41, 0}, {42, two_pi}}},
      {R"({"type":"ellipse","cx":10,"cy":4,"rx":2,"ry":5})",
       false,
       {"ELLIPSE"},
       {{10, 10}, {20, 4}, {11, 0}, {21, 5}, {40, 0.4}, {41, 0}, {42, two_pi}}},
      // mirrored about y = 4: the major axis turns over, the parameters run the other way
      {R"({"type":"ellipse","cx":10,"cy":4,"rx":2,"ry":5})",
       true,
       {"ELLIPSE"},
       {{10, 10}, {20, 4}, {11, 0}, {21, -5}, {40, 0.4}, {41, 0}, {42, two_pi}}},
      {R"({"type":"ellipse","cx":1,"cy":1,"rx":0,"ry":3})", false, {}, {}},
      {R"({"type":"circle","cx":1,"cy":2,"r":3})", false, {"CIRCLE"}, {{10, 1}, {20, 2}, {40, 3}}},
      {R"({"type":"fillarea","points":[[0,0],[10,0],[10,10]]})",
       false,
       {"LWPOLYLINE"},
       {{70, 1}, {90, 3}}},
      {R"({"type":"fillarea","points":[[0,0],[10,0],[10,10],[0,0]]})",
       false,
       {"LWPOLYLINE"},
       {{70, 1}, {90, 3}}},
      {R"({"type":"fillarea","points":[[0,0],[10,0]]})", false, {"LWPOLYLINE"}, {{70, 0}, {90, 2}}},
      {R"({"type":"fillarea","points":[[0,0]]})", false, {}, {}},
      {R"({"type":"hatch","points":[[0,0],[10,0],[10,10],[0,10]],"hatchAngle":45,"hatchSpacing":5})",
       false,
       {"LWPOLYLINE", "LINE", "LINE", "LINE"},
       {{70, 1}, {90, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entity) + (c.y_up ? " up" : " down"));
    Json doc = Json::object();
    doc["entities"] = Json::array({J(c.entity)});
    ReadDxf dxf = export_doc(doc, {.y_up = c.y_up, .native_curves = true});
    ASSERT_EQ(dxf.types(), c.types);
    // Cases that expect no entity list no reals, so entities[0] is not touched for them.
    for (const auto& [code, value] : c.reals) {
      SCOPED_TRACE(code);
      EXPECT_NEAR(dxf.entities[0].real(code), value, 1e-12);
    }
  }
  // The outline's vertices in order, as the fill area holds them.
  Json fill = J(R"({"entities":[{"type":"fillarea","points":[[0,0],[10,0],[10,10]]}]})");
  // The types and counts above would not notice points in the wrong order.
  EXPECT_EQ(vertices_of(export_doc(fill, {.native_curves = true}).entities[0]),
            (std::vector<ReadVertex>{
                {0, 0, std::nullopt}, {10, 0, std::nullopt}, {10, 10, std::nullopt}}));
}

// A spline's fit points go through the same mirror as every other point: y about the middle
// of the content's extent (here 0 to 10), x unchanged.
TEST_F(DxfExportTest, SplineFitPointsAreMirroredInTheYUpExport) {
  // The line is there to fix the extent at 0 to 10. The spline's own points span 1 to 7 and would
  // give another mirror axis.
  Json doc = J(R"({"entities":[{"type":"line","points":[[0,0],[0,10]]},
      {"type":"polyline","points":[[1,1],[4,2],[9,7]],"curveKind":"bezier"}]})");
  struct Case {
    bool y_up;
    std::vector<std::pair<double, double>> fit;
  };
  // With y up each y becomes 10 - y: 1, 2 and 7 turn into 9, 8 and 3.
  const Case cases[] = {{false, {{1, 1}, {4, 2}, {9, 7}}}, {true, {{1, 9}, {4, 8}, {9, 3}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y_up ? "up" : "down");
    ReadDxf dxf = export_doc(doc, {.y_up = c.y_up});
    ASSERT_EQ(dxf.types(), (std::vector<std::string>{"LINE", "SPLINE"}));
    std::vector<double> xs, ys;
    for (const auto& [code, value] : dxf.entities[1].groups) {
      // A SPLINE lists its fit points in repeated groups 11 and 21, so they are gathered in file
      // order into two lists and paired by index.
      if (code == 11) xs.push_back(std::stod(value));
      if (code == 21) ys.push_back(std::stod(value));
    }
    // The counts are asserted first because the loop below indexes both lists.
    ASSERT_EQ(xs.size(), c.fit.size());
    ASSERT_EQ(ys.size(), c.fit.size());
    for (std::size_t i = 0; i < c.fit.size(); ++i) {
      EXPECT_NEAR(xs[i], c.fit[i].first, 1e-12) << i;
      EXPECT_NEAR(ys[i], c.fit[i].second, 1e-12) << i;
    }
  }
}

// A document without ellipses, fill areas or hatches exports the same bytes either way, and one
// with them exports today's LINEs without the option.
TEST_F(DxfExportTest, NativeCurvesChangeOnlyTheirEntities) {
  // Holds a bulged polyline, a circle and an arc on purpose: these are curves too, but the option
  // must leave them as they are.
  Json plain = J(R"({"entities":[{"type":"line","points":[[0,0],[1,1]]},
      {"type":"polyline","points":[[0,0],[10,0],[10,10]],"bulges":[0.5]},
      {"type":"circle","cx":1,"cy":1,"r":2},{"type":"rect","width":3,"height":4},
      {"type":"polyline","points":[[5,0],[0,5]],"cornerKind":"fillet","center":[0,0],"radius":5},
      {"type":"text","text":"a"}]})");
  for (bool y_up : {false, true}) {
    EXPECT_EQ(export_doc(plain, {.y_up = y_up, .native_curves = true}).bytes,
              export_doc(plain, {.y_up = y_up}).bytes);
  }
  Json round = J(R"({"entities":[{"type":"ellipse","cx":10,"cy":4,"rx":3,"ry":2},
      {"type":"fillarea","points":[[0,0],[10,0],[10,10]]}]})");
  // The fill area's three points give three LINEs, which leaves 96 for the ellipse drawn as
  // chords.
  EXPECT_EQ(export_doc(round).types(), std::vector<std::string>(99, "LINE"));
}

}  // namespace
}  // namespace quorlin::backend
