#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "textfile/textfile.h"

namespace geo {

// The files one computation writes, as one transaction: each is written to a
// temporary file beside it, and only Commit puts the new files in place
// (renamed over the old ones) and removes those the computation dropped. A
// computation that stops on an error commits nothing, so every earlier file
// stays as it was; the temporaries are removed when the object goes.
// Files may be opened from several threads (the matrix files are written on
// a thread of their own).
//
// A commit of more than one change first puts a record of all of them beside
// the files (<base>.CMT, base of the first file opened) and removes it when
// they are done: a commit cut short by the end of the process is finished
// from its record by FinishInterruptedCommits, so the files are always all of
// one computation.
class OutputFiles {
 public:
  OutputFiles() = default;
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Opens file to write the new content of name, created or emptied. A
  // folder under that name, a file that may not be written or a folder that
  // does not exist fail here, before any file is touched.
  void Rewrite(TextFile& file, const std::string& name);
  // The same, starting from what name holds: error 2 when it does not exist.
  // A name opened before in this transaction continues where it stopped.
  void Append(TextFile& file, const std::string& name);
  // name is removed on Commit (nothing happens when it does not exist).
  void Remove(const std::string& name);

  // Puts every file written in place, in the order first opened, then removes
  // the dropped ones. A failed rename stops there with the file's error.
  void Commit();
  // Only name (when it was written); everything else is dropped.
  void CommitOnly(const std::string& name);

 private:
  struct Staged {
    std::string name;
    std::string temporary;
  };
  // The temporary of name, new when it has none yet; created tells which.
  // requested: the name asked for (name may be its variant in letter case).
  std::string StageLocked(const std::string& name, const std::string& requested, bool& created);
  void CommitLocked();
  // Finishes a commit of the same files that was cut short; recording: this
  // commit puts its record under that name.
  void FinishEarlierCommit(bool recording);
  void DropAll();
  void DropAllLocked();

  std::mutex mutex_;
  std::vector<Staged> staged_;
  std::vector<std::string> removed_;
  std::string recordBase_;  // the base name of the first file opened
};

// The record of a commit of the files of base.
std::string CommitRecordName(const std::string& base);
// Finishes, from their records, the commits of the folder's files that the
// end of a process cut short, then removes the temporaries that processes of
// this machine which no longer run left there. A <base>.CMT that is not such
// a record is an error (a commit would replace it), and so is a file that
// cannot be put in place (RunError naming it).
void FinishInterruptedCommits(const std::string& base);

// For tests of interrupted runs: the process kills itself (SIGKILL) before
// its killBeforeRename-th rename of a commit (the record's own is the first),
// and stops for good before its waitAtCommit-th commit, after saying so on
// standard error; 0 for neither. Counted from this call.
void HaltForTests(int killBeforeRename, int waitAtCommit);

// Writes bytes as the whole file `name`, a transaction of one file: a
// failure leaves an earlier file as it was and no half-written one. Throws
// RunError with the file error.
void WriteWholeFile(const std::string& name, std::string_view bytes);

}  // namespace geo
