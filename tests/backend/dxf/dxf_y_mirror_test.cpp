// The y mirror of imported DXF drawings: the extent it mirrors about covers every shape's edges.
#include "backend/dxf/dxf_y_mirror.h"

#include <gtest/gtest.h>

namespace quorlin::backend {
namespace {

TEST(DxfYMirror, SumCoversEveryShapesFarEdge) {
  struct Case {
    const char* entities;
    double sum;  // lowest plus highest y
  };
  const Case cases[] = {
      {R"([{"type":"rect","x":0,"y":2,"width":3,"height":5}])", 2 + 7},
      {R"([{"type":"rect","x":0,"y":-4,"width":3,"height":1}])", -4 + -3},
      {R"([{"type":"line","points":[[0,1],[0,3]]},{"type":"rect","y":2,"height":6}])", 1 + 8},
      {R"([{"type":"circle","cx":0,"cy":4,"r":1},{"type":"text","x":0,"y":9}])", 4 + 9},
      {R"([])", 0},
  };
  for (const Case& c : cases) {
    const Json document = {{"entities", Json::parse(c.entities)}};
    EXPECT_DOUBLE_EQ(dxf_y_mirror_sum(document), c.sum) << c.entities;
  }
}

}  // namespace
}  // namespace quorlin::backend
