#include "textfile/std_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"

namespace geo {
namespace {

TEST(StandardConsoleTest, LinesGoOutWholeAndTheWaitTakesOneLine) {
  StandardConsole console;
  testing::internal::CaptureStdout();
  console.WriteLine("EROARE TANGENTA !");
  console.WriteLine("");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "EROARE TANGENTA !\n\n");

  // The wait reads exactly one line; at the end of the input it returns at once.
  test::TempDir dir;
  test::WriteFile(dir.File("in.txt"), "first\nsecond");
  ASSERT_NE(std::freopen(dir.File("in.txt").c_str(), "r", stdin), nullptr);
  console.WaitForLine();
  char rest[16] = {};
  ASSERT_NE(std::fgets(rest, sizeof rest, stdin), nullptr);
  EXPECT_STREQ(rest, "second");
  console.WaitForLine();
  console.WaitForLine();
  EXPECT_TRUE(std::feof(stdin));
}

TEST(StandardConsoleTest, EndProgramEndsAtOnceWithTheCode) {
  StandardConsole console;
  EXPECT_EXIT(console.EndProgram(0), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(console.EndProgram(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace geo
