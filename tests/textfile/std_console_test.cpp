/*
 * Checks that StandardConsole writes each line to standard output with a newline after it, even an
 * empty line, and that EndProgram ends the process with the code it is given.
 */
#include "textfile/std_console.h"

#include <gtest/gtest.h>

#include <string>


namespace geo {
namespace {

TEST(StandardConsoleTest, LinesGoOutWhole) {
  StandardConsole console;
  testing::internal::CaptureStdout();
  console.WriteLine("EROARE TANGENTA !");
  console.WriteLine("");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "EROARE TANGENTA !\n\n");
}

TEST(StandardConsoleTest, EndProgramEndsAtOnceWithTheCode) {
  StandardConsole console;
  // EXPECT_EXIT runs each call in a child process, so the test itself goes on after the exit.
  EXPECT_EXIT(console.EndProgram(0), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(console.EndProgram(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace geo
