#include "backend/document/layer_record.h"

#include <gtest/gtest.h>

namespace quorlin::backend {
namespace {

// Saved documents keep their members in this order, so the order is part of the file format.
TEST(LayerRecord, WritesEveryMemberInTheDocumentOrder) {
  EXPECT_EQ(common::dump_json_compact(layer_record("layer_01", "外形線", "main", 1)),
            R"({"id":"layer_01","name":"外形線","visible":true,"printable":true,"locked":false,)"
            R"("group":"main","order":1,"scale":1,"scaleDrawing":1,"scaleReal":1})");
  const Json reference = layer_record("image_reference_layer", "ref", "image", 97, false, true);
  EXPECT_EQ(reference["printable"], false);
  EXPECT_EQ(reference["locked"], true);
  EXPECT_EQ(reference["order"], 97);
}

}  // namespace
}  // namespace quorlin::backend
