#include "textfile/output_files.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "textfile/errors.h"

namespace geo {

namespace fs = std::filesystem;

namespace {

// Beside the file, so that the rename stays on its disk; short, so that a
// long file name still leaves room for it.
std::string TemporaryBeside(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  const std::string own = ".velmora-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
  const fs::path folder = fs::path(name).parent_path();
  return folder.empty() ? own : (folder / own).string();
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

}  // namespace

OutputFiles::~OutputFiles() { DropAll(); }

std::string OutputFiles::StageLocked(const std::string& name, bool& created) {
  for (const Staged& s : staged_) {
    if (s.name == name) {
      created = false;
      return s.temporary;
    }
  }
  CheckReplaceable(name);
  created = true;
  staged_.push_back({name, TemporaryBeside(name)});
  return staged_.back().temporary;
}

void OutputFiles::Rewrite(TextFile& file, const std::string& name) {
  std::string temporary;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool created;
    temporary = StageLocked(name, created);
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
    temporary = StageLocked(actual, created);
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

void OutputFiles::PutInPlace(const Staged& s) {
  std::error_code ec;
  // The new file keeps the permissions the user gave the old one.
  const fs::file_status old = fs::status(s.name, ec);
  if (!ec && fs::exists(old)) fs::permissions(s.temporary, old.permissions(), ec);
  if (std::rename(s.temporary.c_str(), s.name.c_str()) != 0) {
    const int err = errno;
    throw RunError(FileErrorFromErrno(err), s.name);
  }
}

void OutputFiles::Commit() {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!staged_.empty()) {
    PutInPlace(staged_.front());
    staged_.erase(staged_.begin());
  }
  for (const std::string& name : removed_) {
    std::error_code ignored;
    fs::remove(name, ignored);
  }
  removed_.clear();
}

void OutputFiles::CommitOnly(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string actual = ExistingFileName(name);
  for (size_t k = 0; k < staged_.size(); ++k) {
    if (staged_[k].name == name || staged_[k].name == actual) {
      PutInPlace(staged_[k]);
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
  for (const Staged& s : staged_) {
    std::error_code ignored;
    fs::remove(s.temporary, ignored);
  }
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
