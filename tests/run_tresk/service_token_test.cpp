/*
 * Checks where the service token comes from, a random one or the one given in the environment, and
 * how it is put into the editor's URL. The tests change TRESK_TOKEN for the whole process, so each
 * sets or clears it before asking for a token.
 */
#include "run_tresk/service_token.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace quorlin::shell {
namespace {

TEST(ServiceToken, EachLaunchMakesAFreshSecretOf256Bits) {
  ::unsetenv("TRESK_TOKEN");
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string token = service_token_for_launch();
    // 64 hex digits of 4 bits each make the 256 bits.
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    seen.insert(token);
  }
  // A repeated token would leave the set smaller than the 20 launches.
  EXPECT_EQ(seen.size(), 20u);
}

TEST(ServiceToken, TheGivenTokenIsTakenAndRemovedFromTheEnvironment) {
  struct Case {
    const char* given;
    bool used;
  };
  const Case cases[] = {{"abc-123", true}, {"", false}};
  for (const auto& c : cases) {
    ::setenv("TRESK_TOKEN", c.given, 1);
    // This call also removes the variable, which is why it is set anew for each case.
    const std::string token = service_token_for_launch();
    EXPECT_EQ(token == c.given, c.used) << c.given;
    EXPECT_EQ(token.size(), c.used ? std::string(c.given).size() : 64u) << c.given;
    // Programs the app starts never inherit it.
    EXPECT_EQ(std::getenv("TRESK_TOKEN"), nullptr) << c.given;
  }
}

TEST(ServiceToken, TheEditorUrlCarriesTheTokenInItsQuery) {
  struct Case {
    const char* base;
    const char* token;
    const char* url;
  };
  // The slash before the query is added only when the base lacks it. An unescaped "&" would end
  // the token early, so it becomes %26, while "~_.-" may stand as they are.
  const Case cases[] = {
      {"http://127.0.0.1:58731/", "0af9", "http://127.0.0.1:58731/?token=0af9"},
      {"http://127.0.0.1:58731", "0af9", "http://127.0.0.1:58731/?token=0af9"},
      {"http://127.0.0.1:1/", "a b&c=d/~_.-", "http://127.0.0.1:1/?token=a%20b%26c%3Dd%2F~_.-"},
  };
  for (const auto& c : cases) EXPECT_EQ(editor_url_with_token(c.base, c.token), c.url) << c.token;
}

}  // namespace
}  // namespace quorlin::shell
