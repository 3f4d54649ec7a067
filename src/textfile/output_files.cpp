#include "textfile/output_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "textfile/errors.h"
#include "textfile/temporaries.h"

namespace geo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecordMagic = "VELMORA-COMMIT";
constexpr std::string_view kRecordEnd = "END";
constexpr const char* kRecordSuffix = ".CMT";

// Test hooks: the rename before which the process kills itself, the commit
// before which it stops; counted from HaltForTests.
std::atomic<int> killBeforeRename{0};
std::atomic<int> renames{0};
std::atomic<int> waitAtCommit{0};
std::atomic<int> commits{0};

void Rename(const std::string& from, const std::string& to) {
  if (killBeforeRename > 0 && ++renames == killBeforeRename) ::kill(::getpid(), SIGKILL);
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    throw RunError(FileErrorFromErrno(err), to);
  }
}

// The new file takes the place of the old one, with the permissions the user
// gave the old one.
void Replace(const std::string& temporary, const std::string& name) {
  std::error_code ec;
  const fs::file_status old = fs::status(name, ec);
  if (!ec && fs::exists(old)) fs::permissions(temporary, old.permissions(), ec);
  Rename(temporary, name);
}

// What would make the new file impossible to put in place, found before
// anything is written: a folder of that name, or a file the user may not
// change (read-only, which a rename would otherwise pass over).
void CheckReplaceable(const std::string& name) {
  std::error_code ec;
  const fs::file_status st = fs::status(name, ec);
  if (ec || !fs::exists(st)) return;
  if (fs::is_directory(st)) throw RunError(kAccessDenied, name);
  if (::access(name.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    throw RunError(kAccessDenied, name);
  }
}

// A commit's record: its owner, the renames (temporary, file) and the files
// removed, each name as the folder's entry or, outside it, a full path. The
// fields end in NUL bytes, which no name holds.
struct CommitRecord {
  std::string machine;
  long pid = 0;
  std::vector<std::pair<std::string, std::string>> renames;
  std::vector<std::string> removals;
};

std::string FolderOf(const std::string& name) { return fs::path(name).parent_path().string(); }

std::string EntryOf(const std::string& name, const std::string& folder) {
  const fs::path path(name);
  if (path.parent_path().string() == folder) return path.filename().string();
  std::error_code ec;
  const fs::path full = fs::absolute(path, ec);
  return ec ? name : full.string();
}

std::string PathOf(std::string_view entry, const std::string& folder) {
  const fs::path path{std::string(entry)};
  return path.is_absolute() || folder.empty() ? path.string() : (fs::path(folder) / path).string();
}

std::string RecordBytes(const CommitRecord& r, const std::string& folder) {
  std::string bytes;
  const auto field = [&bytes](std::string_view text) {
    bytes.append(text);
    bytes += '\0';
  };
  field(kRecordMagic);
  field(r.machine);
  field(std::to_string(r.pid));
  for (const auto& [temporary, name] : r.renames) {
    field("R");
    field(EntryOf(temporary, folder));
    field(EntryOf(name, folder));
  }
  for (const std::string& name : r.removals) {
    field("D");
    field(EntryOf(name, folder));
  }
  field(kRecordEnd);
  return bytes;
}

bool ParseRecord(std::string_view bytes, const std::string& folder, CommitRecord& r) {
  std::vector<std::string_view> fields;
  while (!bytes.empty()) {
    const size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos) return false;
    fields.push_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul + 1);
  }
  if (fields.size() < 4 || fields.front() != kRecordMagic || fields.back() != kRecordEnd) return false;
  r.machine = std::string(fields[1]);
  r.pid = std::strtol(std::string(fields[2]).c_str(), nullptr, 10);
  for (size_t k = 3; k + 1 < fields.size();) {
    if (fields[k] == "R" && k + 3 < fields.size()) {
      r.renames.emplace_back(PathOf(fields[k + 1], folder), PathOf(fields[k + 2], folder));
      k += 3;
    } else if (fields[k] == "D" && k + 2 < fields.size()) {
      r.removals.push_back(PathOf(fields[k + 1], folder));
      k += 2;
    } else {
      return false;
    }
  }
  return true;
}

bool ReadAll(int fd, std::string& bytes) {
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(chunk, static_cast<size_t>(got));
  }
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

enum class Finished { kNoRecord, kDone, kOwnerRuns, kForeign };

// Finishes the commit of the record at path. Its owner holds the record
// locked while it commits: a record that can be locked is one whose process
// ended before it was done. kOwnerRuns: a live commit, left alone (keep gets
// its temporaries).
Finished FinishCommit(const std::string& path, const std::string& folder, std::set<std::string>* keep) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return Finished::kNoRecord;
  bool locked = false;
  bool busy = false;
  for (int wait = 0; !locked && !busy; ++wait) {
    locked = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
    if (locked || errno != EWOULDBLOCK) break;  // without locks here the owner's number decides
    // A commit takes milliseconds; one that stands still (a stopped process)
    // is left to finish.
    busy = wait == 200;
    if (!busy) ::usleep(10000);
  }
  // The owner may have finished and removed it meanwhile.
  struct stat opened, named;
  if (::fstat(fd.get(), &opened) != 0 || ::stat(path.c_str(), &named) != 0 || opened.st_ino != named.st_ino ||
      opened.st_dev != named.st_dev) {
    return Finished::kNoRecord;
  }
  std::string bytes;
  CommitRecord record;
  if (!ReadAll(fd.get(), bytes) || !ParseRecord(bytes, folder, record)) return Finished::kForeign;
  const bool ownerRuns = busy || (!locked && record.machine == MachineName() && record.pid != ::getpid() &&
                                  ProcessRuns(record.pid));
  if (ownerRuns) {
    if (keep != nullptr) {
      for (const auto& renamed : record.renames) keep->insert(renamed.first);
    }
    return Finished::kOwnerRuns;
  }
  // Every temporary was complete when the record was written; those missing
  // were renamed already.
  for (const auto& [temporary, name] : record.renames) {
    struct stat st;
    if (::lstat(temporary.c_str(), &st) == 0) Replace(temporary, name);
  }
  for (const std::string& name : record.removals) ::unlink(name.c_str());
  ::unlink(path.c_str());
  return Finished::kDone;
}

[[noreturn]] void ForeignRecord(const std::string& path) {
  throw RunError(kAccessDenied, path, 0,
                 "Fisierul nu a fost scris de VELMORA, care foloseste acest nume cand inlocuieste fisierele "
                 "unui calcul; redenumiti-l.");
}

// The record, written whole, locked and put in place (its rename the first of
// the commit); the open descriptor keeps it locked.
int PlaceRecord(const std::string& path, const CommitRecord& record) {
  const std::string temporary = CreateTemporaryBeside(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
  const std::string bytes = RecordBytes(record, FolderOf(path));
  int err = fd < 0 ? errno : 0;
  if (fd >= 0) {
    ::flock(fd, LOCK_EX);
    size_t done = 0;
    while (done < bytes.size() && err == 0) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) err = n < 0 ? errno : EIO;
      if (n > 0) done += static_cast<size_t>(n);
    }
  }
  try {
    if (err != 0) throw RunError(FileErrorFromErrno(err), path);
    Rename(temporary, path);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    RemoveTemporary(temporary);
    throw;
  }
  ForgetTemporary(temporary);
  return fd;
}

}  // namespace

std::string CommitRecordName(const std::string& base) { return base + kRecordSuffix; }

void HaltForTests(int killBefore, int waitAt) {
  killBeforeRename = killBefore;
  renames = 0;
  waitAtCommit = waitAt;
  commits = 0;
}

void FinishInterruptedCommits(const std::string& base) {
  const std::string own = CommitRecordName(base);
  const std::string folder = FolderOf(base);
  std::set<std::string> keep;
  if (FinishCommit(own, folder, &keep) == Finished::kForeign) ForeignRecord(own);
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(kRecordSuffix)) continue;
    const std::string path = folder.empty() ? name : (fs::path(folder) / name).string();
    if (path == own) continue;
    try {
      FinishCommit(path, folder, &keep);
    } catch (const RunError&) {
      // Another base name's files: finished when that one is chosen.
      CommitRecord record;
      std::string bytes;
      const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      if (fd.get() >= 0 && ReadAll(fd.get(), bytes) && ParseRecord(bytes, folder, record)) {
        for (const auto& renamed : record.renames) keep.insert(renamed.first);
      }
    }
  }
  RemoveDeadTemporaries(folder, keep);
}

OutputFiles::~OutputFiles() { DropAll(); }

std::string OutputFiles::StageLocked(const std::string& name, const std::string& requested, bool& created) {
  for (const Staged& s : staged_) {
    if (s.name == name) {
      created = false;
      return s.temporary;
    }
  }
  CheckReplaceable(name);
  created = true;
  const std::string temporary = CreateTemporaryBeside(name);
  staged_.push_back({name, temporary});
  if (recordBase_.empty()) recordBase_ = BaseNameOf(requested);
  return temporary;
}

void OutputFiles::Rewrite(TextFile& file, const std::string& name) {
  std::string temporary;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool created;
    temporary = StageLocked(name, name, created);
  }
  file.OpenWriteAs(temporary, name, false);
}

void OutputFiles::Append(TextFile& file, const std::string& name) {
  const std::string actual = ExistingFileName(name);
  std::string temporary;
  bool created;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Staged& s : staged_) {
      if (s.name == actual) {
        file.OpenWriteAs(s.temporary, actual, true);
        return;
      }
    }
    std::error_code ec;
    if (!fs::exists(fs::status(actual, ec))) throw RunError(FileOpenError(actual, ec ? ec.value() : ENOENT), actual);
    temporary = StageLocked(actual, name, created);
  }
  // The earlier text first: the file grows only when the computation ends.
  std::error_code ec;
  fs::copy_file(actual, temporary, fs::copy_options::overwrite_existing, ec);
  if (ec) throw RunError(FileErrorFromErrno(ec.value()), actual);
  file.OpenWriteAs(temporary, actual, true);
}

void OutputFiles::Remove(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  removed_.push_back(name);
}

void OutputFiles::Commit() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (waitAtCommit > 0 && ++commits == waitAtCommit) {
    static constexpr char kWaiting[] = "VELMORA: oprit pentru proba inainte de a inlocui fisierele\n";
    [[maybe_unused]] const ssize_t ignored = ::write(2, kWaiting, sizeof kWaiting - 1);
    for (;;) ::pause();
  }
  CommitLocked();
}

void OutputFiles::CommitLocked() {
  // No signal ends the program in the middle of the renames.
  const auto hold = HoldTemporaries();
  const bool recorded = staged_.size() + removed_.size() > 1;
  std::optional<FileDescriptor> record;
  const std::string recordName = CommitRecordName(recordBase_);
  FinishEarlierCommit(recorded);
  if (recorded) {
    CommitRecord r;
    r.machine = MachineName();
    r.pid = ::getpid();
    for (const Staged& s : staged_) r.renames.emplace_back(s.temporary, s.name);
    r.removals = removed_;
    record.emplace(PlaceRecord(recordName, r));
  }
  try {
    while (!staged_.empty()) {
      Replace(staged_.front().temporary, staged_.front().name);
      ForgetTemporary(staged_.front().temporary);
      staged_.erase(staged_.begin());
    }
  } catch (...) {
    if (recorded) {
      // The record finishes them at the next start.
      for (const Staged& s : staged_) ForgetTemporary(s.temporary);
      staged_.clear();
      removed_.clear();
    }
    throw;
  }
  for (const std::string& name : removed_) ::unlink(name.c_str());
  removed_.clear();
  if (recorded) ::unlink(recordName.c_str());
}

void OutputFiles::FinishEarlierCommit(bool recording) {
  // An earlier commit of these files that was cut short (a failed rename)
  // comes first: finished later, it would put older files over these.
  if (recordBase_.empty()) return;
  const std::string recordName = CommitRecordName(recordBase_);
  if (FinishCommit(recordName, FolderOf(recordName), nullptr) == Finished::kForeign && recording) {
    ForeignRecord(recordName);
  }
}

void OutputFiles::CommitOnly(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string actual = ExistingFileName(name);
  for (size_t k = 0; k < staged_.size(); ++k) {
    if (staged_[k].name == name || staged_[k].name == actual) {
      const auto hold = HoldTemporaries();
      FinishEarlierCommit(false);
      Replace(staged_[k].temporary, staged_[k].name);
      ForgetTemporary(staged_[k].temporary);
      staged_.erase(staged_.begin() + static_cast<std::ptrdiff_t>(k));
      break;
    }
  }
  DropAllLocked();
}

void OutputFiles::DropAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  DropAllLocked();
}

void OutputFiles::DropAllLocked() {
  for (const Staged& s : staged_) RemoveTemporary(s.temporary);
  staged_.clear();
  removed_.clear();
}

void WriteWholeFile(const std::string& name, std::string_view bytes) {
  OutputFiles files;
  TextFile file;
  files.Rewrite(file, name);
  file.Write(bytes);
  file.Close();
  files.Commit();
}

}  // namespace geo
