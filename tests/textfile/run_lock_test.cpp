#include "textfile/run_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "textfile/errors.h"
#include "textfile/output_files.h"

namespace geo {
namespace {

using test::CodeOf;
using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What TakeBaseName answers in another process: "" when it took the files.
std::string TakeElsewhere(const std::string& base, bool letGo) {
  int out[2];
  if (::pipe(out) != 0) return "pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    const std::optional<std::string> other = TakeBaseName(base);
    const std::string said = other.value_or("");
    [[maybe_unused]] const ssize_t n = ::write(out[1], said.data(), said.size());
    if (letGo) ReleaseBaseName();
    std::_Exit(0);  // a run that did not let go ends all the same
  }
  ::close(out[1]);
  std::string said;
  char chunk[256];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<size_t>(n));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return said;
}

TEST(RunLock, OneRunHoldsTheFilesOfABaseNameAtATime) {
  TempDir dir;
  const std::string base = dir.File("retea");
  ASSERT_EQ(TakeBaseName(base), std::nullopt);
  EXPECT_TRUE(FileExists(base + ".LCK"));
  // Taken again by its holder, as when the window's file is chosen again.
  EXPECT_EQ(TakeBaseName(base), std::nullopt);
  EXPECT_EQ(TakeElsewhere(base, true), "fereastra VELMORA (procesul " + std::to_string(::getpid()) + ")");
  // Another base name of the folder is free.
  EXPECT_EQ(TakeElsewhere(dir.File("alta"), true), "");

  ReleaseBaseName();
  EXPECT_EQ(Names(dir), std::vector<std::string>{});
  // A run that ended without letting go leaves its lock file: taken over.
  EXPECT_EQ(TakeElsewhere(base, false), "");
  EXPECT_TRUE(FileExists(base + ".LCK"));
  EXPECT_EQ(TakeBaseName(base), std::nullopt);
  EXPECT_NE(ReadFile(base + ".LCK").find("\n" + std::to_string(::getpid()) + "\n"), std::string::npos);
  ReleaseBaseName();
  EXPECT_EQ(Names(dir), std::vector<std::string>{});
}

TEST(RunLock, AFileOfAnotherProgramUnderTheLocksNameIsLeftAlone) {
  TempDir dir;
  WriteFile(dir.File("retea.LCK"), "lacat\r\n");
  EXPECT_EQ(CodeOf([&] { TakeBaseName(dir.File("retea")); }), kAccessDenied);
  EXPECT_EQ(ReadFile(dir.File("retea.LCK")), "lacat\r\n");
  // A folder where no lock can be made: taken without one.
  EXPECT_EQ(TakeBaseName(dir.File("nu-exista/retea")), std::nullopt);
  ReleaseBaseName();
}

// Ctrl-C, SIGTERM and a closed terminal end a run in the middle of its
// computation: its temporaries and its lock go, the earlier files stay.
TEST(RunLock, ASignalEndsTheRunWithoutItsTemporaries) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir.File("retea.RAP"), "vechi\r\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      StartProgram(ProgramKind::kCommandLine);
      TakeBaseName(dir.File("retea"));
      OutputFiles files;
      TextFile report;
      files.Append(report, dir.File("retea.RAP"));
      report.WriteLine("nou");
      TextFile list;
      files.Rewrite(list, dir.File("retea.PRO"));
      [[maybe_unused]] const ssize_t n = ::write(ready[1], "!", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(Names(dir).size(), 4u);  // the report, two temporaries, the lock
    ::kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << c.signal;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"retea.RAP"});
    EXPECT_EQ(ReadFile(dir.File("retea.RAP")), "vechi\r\n");
  }
}

}  // namespace
}  // namespace geo
