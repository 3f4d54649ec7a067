#include "textfile/output_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "textfile/errors.h"
#include "textfile/temporaries.h"

namespace geo {
namespace {

using test::CodeOf;
using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Every file of the folder, by name, with what it holds.
std::vector<std::pair<std::string, std::string>> Folder(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    if (e.is_regular_file()) files.emplace_back(e.path().filename().string(), ReadFile(e.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A computation's files: the report appended to, a list rewritten, a new
// file, an old one dropped.
void Write(OutputFiles& files, const TempDir& dir) {
  TextFile report;
  files.Append(report, dir.File("r.RAP"));
  report.WriteLine("nou");
  report.Close();
  TextFile list;
  files.Rewrite(list, dir.File("r.PRO"));
  list.WriteLine("A  1.00000  2.00000  3.00000");
  list.Close();
  TextFile fresh;
  files.Rewrite(fresh, dir.File("r.IDX"));
  fresh.WriteLine("5");
  fresh.Close();
  files.Remove(dir.File("r.RAD"));
}

struct Earlier {
  Earlier() {
    WriteFile(dir.File("r.RAP"), "vechi\r\n");
    WriteFile(dir.File("r.PRO"), "A  0.00000  0.00000  0.00000\r\n");
    WriteFile(dir.File("r.RAD"), "P9  1.000  2.000  3.000\r\n");
  }
  TempDir dir;
};

TEST(OutputFiles, NothingChangesUntilTheCommit) {
  Earlier e;
  const auto before = Folder(e.dir);
  {
    OutputFiles files;
    Write(files, e.dir);
    // The new texts wait beside the old files.
    EXPECT_EQ(ReadFile(e.dir.File("r.RAP")), "vechi\r\n");
    EXPECT_EQ(ReadFile(e.dir.File("r.PRO")), "A  0.00000  0.00000  0.00000\r\n");
    EXPECT_FALSE(FileExists(e.dir.File("r.IDX")));
  }
  // Never committed: the folder is as it was, no temporary left.
  EXPECT_EQ(Folder(e.dir), before);
}

TEST(OutputFiles, TheCommitPutsEveryFileInPlace) {
  Earlier e;
  OutputFiles files;
  Write(files, e.dir);
  files.Commit();
  EXPECT_EQ(Folder(e.dir), (std::vector<std::pair<std::string, std::string>>{
                               {"r.IDX", "5\r\n"},
                               {"r.PRO", "A  1.00000  2.00000  3.00000\r\n"},
                               {"r.RAP", "vechi\r\nnou\r\n"},
                           }));
}

TEST(OutputFiles, CommitOnlyTheReport) {
  Earlier e;
  OutputFiles files;
  Write(files, e.dir);
  files.CommitOnly(e.dir.File("r.RAP"));
  EXPECT_EQ(Folder(e.dir), (std::vector<std::pair<std::string, std::string>>{
                               {"r.PRO", "A  0.00000  0.00000  0.00000\r\n"},
                               {"r.RAD", "P9  1.000  2.000  3.000\r\n"},
                               {"r.RAP", "vechi\r\nnou\r\n"},
                           }));
}

TEST(OutputFiles, AppendingTwiceContinuesTheNewText) {
  Earlier e;
  OutputFiles files;
  for (const char* line : {"unu", "doi"}) {
    TextFile report;
    files.Append(report, e.dir.File("r.RAP"));
    report.WriteLine(line);
    report.Close();
  }
  files.Commit();
  EXPECT_EQ(ReadFile(e.dir.File("r.RAP")), "vechi\r\nunu\r\ndoi\r\n");
}

// What cannot be put in place fails when it is opened, before any file is
// touched, and names the file the text was meant for.
TEST(OutputFiles, FailuresComeFirstAndNameTheFile) {
  Earlier e;
  std::filesystem::create_directory(e.dir.File("r.TXT"));  // a folder named like an output
  const struct {
    std::string name;
    bool append;
    int code;
  } cases[] = {
      {e.dir.File("r.TXT"), false, kAccessDenied},
      {e.dir.File("nu-exista/r.PRO"), false, kInvalidFilename},
      {e.dir.File("r.1TXT"), true, kFileNotFound},  // nothing to append to
  };
  for (const auto& c : cases) {
    const auto before = Folder(e.dir);
    try {
      OutputFiles files;
      Write(files, e.dir);
      TextFile file;
      if (c.append) {
        files.Append(file, c.name);
      } else {
        files.Rewrite(file, c.name);
      }
      ADD_FAILURE() << c.name << " opened";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), c.code) << c.name;
      EXPECT_EQ(error.file(), c.name);
    }
    EXPECT_EQ(Folder(e.dir), before) << c.name;
  }
}

TEST(OutputFiles, TheNewFileKeepsTheOldPermissions) {
  Earlier e;
  namespace fs = std::filesystem;
  fs::permissions(e.dir.File("r.PRO"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  OutputFiles files;
  Write(files, e.dir);
  files.Commit();
  EXPECT_EQ(fs::status(e.dir.File("r.PRO")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A process number no process has: that of a child that has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Temporaries of a process of this machine that ended go; those of a running
// process, of another machine (a shared folder) and the user's files stay.
TEST(FinishInterruptedCommits, RemovesOnlyTheTemporariesOfEndedProcesses) {
  TempDir dir;
  const std::string ended = std::to_string(EndedProcess());
  const std::string self = std::to_string(::getpid());
  const std::string machine = MachineName();
  for (const std::string& name :
       std::vector<std::string>{".velmora-" + machine + "-" + ended + "-0.tmp", ".velmora-" + ended + "-3.tmp",
        ".velmora-" + machine + "-" + self + "-1.tmp", ".velmora-alt-calculator-" + ended + "-2.tmp",
        ".velmora-notes.tmp", "r.RAW"}) {
    WriteFile(dir.File(name), "x");
  }
  FinishInterruptedCommits(dir.File("r"));
  std::vector<std::pair<std::string, std::string>> kept = {
      {".velmora-" + machine + "-" + self + "-1.tmp", "x"},
      {".velmora-alt-calculator-" + ended + "-2.tmp", "x"},
      {".velmora-notes.tmp", "x"},
      {"r.RAW", "x"},
  };
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Folder(dir), kept);
}

// A record whose owner still holds it is a commit under way: neither it nor
// its temporaries are touched, even if its process number is free again.
TEST(FinishInterruptedCommits, LeavesACommitUnderWayAlone) {
  Earlier e;
  const std::string owner = std::to_string(EndedProcess());
  const std::string temporary = ".velmora-" + MachineName() + "-" + owner + "-0.tmp";
  WriteFile(e.dir.File(temporary), "nou\r\n");
  const std::string record = std::string("VELMORA-COMMIT\0", 15) + MachineName() + '\0' + owner + '\0' + "R" +
                             '\0' + temporary + '\0' + "r.PRO" + '\0' + "D" + '\0' + "r.RAD" + '\0' + "END" + '\0';
  WriteFile(e.dir.File("r.CMT"), record);
  const auto before = Folder(e.dir);
  {
    const int fd = ::open(e.dir.File("r.CMT").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    FinishInterruptedCommits(e.dir.File("r"));
    EXPECT_EQ(Folder(e.dir), before);
    ::close(fd);
  }
  // Let go, it is finished: the new file in place, the dropped one removed.
  FinishInterruptedCommits(e.dir.File("r"));
  EXPECT_EQ(Folder(e.dir), (std::vector<std::pair<std::string, std::string>>{
                               {"r.PRO", "nou\r\n"},
                               {"r.RAP", "vechi\r\n"},
                           }));
}

// The record's name is never taken from a file of the user's.
TEST(FinishInterruptedCommits, AFileOfAnotherProgramUnderTheRecordsNameIsAnError) {
  Earlier e;
  WriteFile(e.dir.File("r.CMT"), "comentarii\r\n");
  const auto before = Folder(e.dir);
  EXPECT_EQ(CodeOf([&] { FinishInterruptedCommits(e.dir.File("r")); }), kAccessDenied);
  {
    OutputFiles files;
    Write(files, e.dir);
    EXPECT_EQ(CodeOf([&] { files.Commit(); }), kAccessDenied);
  }
  EXPECT_EQ(Folder(e.dir), before);
}

}  // namespace
}  // namespace geo
