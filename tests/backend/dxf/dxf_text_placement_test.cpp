#include "backend/dxf/dxf_text_placement.h"

#include "backend/dxf/dxf_import.h"
#include "backend/dxf/dxf_library_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quorlin::backend {
namespace {

using common::Vec2;

DxfTextAlignment alignment_of(bool mtext,
                              std::initializer_list<std::pair<const char*, const char*>> pairs) {
  DxfTextAlignment a;
  a.mtext = mtext;
  for (const auto& [code, value] : pairs) read_dxf_text_alignment(a, code, value);
  return a;
}

// Every MTEXT attachment point, for one line and for three: a box 10 wide, capitals 2 tall,
// lines 2 * 5/3 apart (times code 44), inserted at (100, 50).
TEST(DxfTextPlacement, MtextAttachmentPoints) {
  struct Case {
    const char* attachment;
    std::vector<double> widths;
    Vec2 start;
  };
  const double pitch = 2 * 5.0 / 3.0;
  const Case cases[] = {
      {"1", {10}, {100, 48}},
      {"2", {10}, {95, 48}},
      {"3", {10}, {90, 48}},
      {"4", {10}, {100, 49}},
      {"5", {10}, {95, 49}},
      {"6", {10}, {90, 49}},
      {"7", {10}, {100, 50}},
      {"8", {10}, {95, 50}},
      {"9", {10}, {90, 50}},
      {"1", {4, 10, 6}, {100, 48}},
      {"5", {4, 10, 6}, {95, 50 + (2 * pitch - 2) / 2}},
      {"9", {4, 10, 6}, {90, 50 + 2 * pitch}},
      {"0", {10}, {100, 48}},   // out of range: top left
      {"12", {10}, {100, 48}},  // out of range: top left
  };
  for (const Case& c : cases) {
    const DxfTextAlignment a = alignment_of(true, {{"71", c.attachment}});
    const Vec2 start = dxf_first_baseline(a, {100, 50}, 2, c.widths);
    EXPECT_NEAR(start.x, c.start.x, 1e-9) << c.attachment << " lines " << c.widths.size();
    EXPECT_NEAR(start.y, c.start.y, 1e-9) << c.attachment << " lines " << c.widths.size();
  }
  // Double spacing puts the last line of a bottom-attached text twice as far below the first.
  const Vec2 spaced =
      dxf_first_baseline(alignment_of(true, {{"71", "7"}, {"44", "2"}}), {100, 50}, 2, {1, 1});
  EXPECT_NEAR(spaced.y, 50 + 2 * pitch, 1e-9);
}

// Rotation 50 (degrees) and the direction vector 11/21 turn the offset; the vector wins.
TEST(DxfTextPlacement, MtextRotationAndDirection) {
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> pairs;
    Vec2 start;
  };
  const Case cases[] = {
      {{{"71", "3"}, {"50", "90"}}, {102, 40}},  // along +y: left is 10 down, down is +x
      {{{"71", "3"}, {"11", "0"}, {"21", "1"}}, {102, 40}},
      {{{"71", "3"}, {"50", "0"}, {"11", "-1"}, {"21", "0"}}, {110, 52}},
      {{{"71", "3"}, {"11", "0"}, {"21", "0"}, {"50", "180"}}, {110, 52}},  // zero vector: 50
  };
  for (const Case& c : cases) {
    const Vec2 start = dxf_first_baseline(alignment_of(true, c.pairs), {100, 50}, 2, {10});
    EXPECT_NEAR(start.x, c.start.x, 1e-9) << c.pairs.begin()->second;
    EXPECT_NEAR(start.y, c.start.y, 1e-9) << c.pairs.begin()->second;
  }
}

// Every TEXT justification: 72 horizontal, 73 vertical, the second point 11/21 as the anchor
// unless the text is left on its baseline; width 10, height 3.
TEST(DxfTextPlacement, TextJustification) {
  struct Case {
    const char* h;
    const char* v;
    Vec2 start;
  };
  const Case cases[] = {
      {"0", "0", {1, 2}},     {"1", "0", {15, 20}},   {"2", "0", {10, 20}},
      {"3", "0", {1, 2}},     {"4", "0", {15, 18.5}}, {"5", "0", {1, 2}},
      {"0", "1", {20, 21}},   {"1", "1", {15, 21}},   {"2", "1", {10, 21}},
      {"0", "2", {20, 18.5}}, {"1", "2", {15, 18.5}}, {"2", "2", {10, 18.5}},
      {"0", "3", {20, 17}},   {"1", "3", {15, 17}},   {"2", "3", {10, 17}},
      {"4", "3", {15, 18.5}}, {"3", "3", {1, 2}},     {"5", "1", {1, 2}},
  };
  for (const Case& c : cases) {
    const DxfTextAlignment a =
        alignment_of(false, {{"72", c.h}, {"73", c.v}, {"11", "20"}, {"21", "20"}});
    const Vec2 start = dxf_first_baseline(a, {1, 2}, 3, {10});
    EXPECT_NEAR(start.x, c.start.x, 1e-9) << c.h << "/" << c.v;
    EXPECT_NEAR(start.y, c.start.y, 1e-9) << c.h << "/" << c.v;
  }
  // Without a second point the insertion point anchors; the first value of a code counts.
  const Vec2 lone =
      dxf_first_baseline(alignment_of(false, {{"72", "2"}, {"72", "0"}}), {1, 2}, 3, {10});
  EXPECT_NEAR(lone.x, -9, 1e-9);
  EXPECT_NEAR(lone.y, 2, 1e-9);
  // Rotated by 50 and widened by 41: right-aligned at 90 degrees ends 20 further up.
  const Vec2 turned = dxf_first_baseline(
      alignment_of(false, {{"72", "2"}, {"50", "90"}, {"41", "2"}, {"11", "5"}, {"21", "5"}}),
      {0, 0}, 3, {10});
  EXPECT_NEAR(turned.x, 5, 1e-9);
  EXPECT_NEAR(turned.y, -15, 1e-9);
  // MTEXT codes mean nothing to a TEXT, and TEXT codes nothing to an MTEXT.
  const Vec2 text = dxf_first_baseline(alignment_of(false, {{"71", "9"}}), {1, 2}, 3, {10});
  EXPECT_NEAR(text.x, 1, 1e-9);
  EXPECT_NEAR(text.y, 2, 1e-9);
  const Vec2 mtext =
      dxf_first_baseline(alignment_of(true, {{"72", "2"}, {"73", "3"}}), {1, 2}, 3, {10});
  EXPECT_NEAR(mtext.x, 1, 1e-9);
  EXPECT_NEAR(mtext.y, -1, 1e-9);
}

// Widths come from the editor's font: wider texts measure wider, lines separately.
TEST(DxfTextPlacement, MeasuresLinesInTheEditorsFont) {
  DxfTextMeasure measure;
  const std::vector<double> widths = measure.line_widths("W\nWWWW", 10);
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_GT(widths[0], 3);
  EXPECT_NEAR(widths[1], 4 * widths[0], 1e-6);
  EXPECT_NEAR(measure.line_widths("W", 20)[0], 2 * widths[0], 1e-6);
}

std::string entities(const std::string& body) {
  return "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n";
}

// Both readers place each text of a tiny file alike, where the placement puts it; without
// the option, at the insertion point.
TEST(DxfTextPlacement, BothReadersAgree) {
  struct Case {
    const char* name;
    std::string body;
    double width_share;  // of the widest measured line, taken off x
    Vec2 start;          // with the measured width 0
  };
  const Case cases[] = {
      {"text left", "0\nTEXT\n8\n0\n10\n5\n20\n6\n40\n2\n1\nAB\n", 0, {5, 6}},
      {"text top right",
       "0\nTEXT\n8\n0\n10\n5\n20\n6\n40\n2\n1\nAB\n72\n2\n73\n3\n11\n30\n21\n40\n",
       1,
       {30, 38}},
      {"text middle",
       "0\nTEXT\n8\n0\n10\n5\n20\n6\n40\n2\n1\nAB\n72\n4\n11\n30\n21\n40\n",
       0.5,
       {30, 39}},
      {"text fit", "0\nTEXT\n8\n0\n10\n5\n20\n6\n40\n2\n1\nAB\n72\n5\n11\n30\n21\n40\n", 0, {5, 6}},
      {"mtext top left", "0\nMTEXT\n8\n0\n10\n5\n20\n6\n40\n2\n71\n1\n1\nAB\n", 0, {5, 4}},
      {"mtext middle centre",
       "0\nMTEXT\n8\n0\n10\n5\n20\n6\n40\n2\n71\n5\n1\nAB\\PCD\n",
       0.5,
       {5, 6 + (2 * 5.0 / 3.0 - 2) / 2}},
      {"mtext bottom left turned",
       "0\nMTEXT\n8\n0\n10\n5\n20\n6\n40\n2\n71\n7\n11\n0\n21\n1\n1\nAB\\PCD\n",
       0,
       {5 - 2 * 5.0 / 3.0, 6}},
  };
  DxfImportOptions aligned;
  aligned.aligned_text = true;
  DxfTextMeasure measure;
  for (const Case& c : cases) {
    const std::string bytes = entities(c.body);
    const Json pair_doc = import_dxf_document_minimal(bytes, "t.dxf", aligned).document;
    const Json library_doc = read_dxf_library(bytes, "t.dxf", aligned).document;
    const Json plain_doc = read_dxf_library(bytes, "t.dxf").document;
    const Json plain_pairs = import_dxf_document_minimal(bytes, "t.dxf").document;
    ASSERT_EQ(pair_doc["entities"].size(), 1u) << c.name;
    ASSERT_EQ(library_doc["entities"].size(), 1u) << c.name;
    const Json& text = library_doc["entities"][0];
    double widest = 0;
    for (double w : measure.line_widths(text["text"].get<std::string>(), 2))
      widest = std::max(widest, w);
    EXPECT_GT(widest, 1) << c.name;
    const double width = c.width_share * widest;
    for (const Json* doc : {&pair_doc, &library_doc}) {
      const Json& e = (*doc)["entities"][0];
      EXPECT_NEAR(e["x"].get<double>(), c.start.x - width, 1e-9) << c.name;
      EXPECT_NEAR(e["y"].get<double>(), c.start.y, 1e-9) << c.name;
    }
    for (const Json* doc : {&plain_doc, &plain_pairs}) {
      EXPECT_EQ((*doc)["entities"][0]["x"], 5) << c.name;
      EXPECT_EQ((*doc)["entities"][0]["y"], 6) << c.name;
    }
  }
}

}  // namespace
}  // namespace quorlin::backend
