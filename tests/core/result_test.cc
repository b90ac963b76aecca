#include "window_shell/result.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace korvel::window_shell {
namespace {

Result<std::string> failed() { return make_error("no window labelled main"); }

// Reading a failed result's value is a caller's fault; the process ends naming the error
// instead of throwing, which a platform's C callback could not let through.
TEST(ResultDeathTest, ValueOfAnErrorAbortsWithItsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* expected = "Result::value\\(\\) called on an error: no window labelled main";
  Result<std::string> mutable_result = failed();
  const Result<std::string> const_result = failed();
  EXPECT_DEATH((void)mutable_result.value(), expected);
  EXPECT_DEATH((void)const_result.value(), expected);
  EXPECT_DEATH((void)failed().value(), expected);
}

TEST(Result, AValueIsReadAndMovedOut) {
  Result<std::string> result(std::string("inner_size"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result.value(), "inner_size");
  std::string taken = std::move(result).value();
  EXPECT_EQ(taken, "inner_size");
}

}  // namespace
}  // namespace korvel::window_shell
