// Test support: a fixture that runs its tests under de_DE.UTF-8, whose decimal separator is a
// comma, as the window runs once its toolkit adopts the user's locale.  A missing locale is
// a failure, not a skip (scripts/install-deps generates it).
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <string>

namespace quorlin::testing {

class CommaLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing: run scripts/install-deps";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

 private:
  std::string previous_;
};

// The expected text of a number, made by to_chars, which no locale touches.
inline std::string chars_of(double value, std::chars_format format, int precision) {
  char buf[512];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value, format, precision).ptr);
}
inline std::string chars_of(double value) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

}  // namespace quorlin::testing
