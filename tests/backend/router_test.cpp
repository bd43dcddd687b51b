// Replies as the editor's browser receives them: JSON bodies name their charset and come
// uncompressed whatever encodings the request offers.
#include "common/json_text.h"
#include "test_service.h"

#include <gtest/gtest.h>

namespace quorlin::backend {
namespace {

using testing::RunningService;
using testing::TempDir;

TEST(RouterTest, JsonRepliesNameTheirCharsetAndStayUncompressed) {
  TempDir data{"router"};
  RunningService service(testing::make_test_context(data.path));
  auto client = service.client();
  client.set_decompress(false);
  // What a browser offers on every request.
  httplib::Headers offers{{"Accept-Encoding", "gzip, deflate, br, zstd"}};
  for (const char* path : {"/api/health", "/api/plugins-py", "/api/open/missing.tresk"}) {
    auto res = client.Get(path, offers);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8") << path;
    EXPECT_FALSE(res->has_header("Content-Encoding")) << path;
    EXPECT_NO_THROW(common::parse_json_text(res->body)) << path;
  }
}

}  // namespace
}  // namespace quorlin::backend
