#include "textfile/textfile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/uio.h>
#include <unistd.h>

#include "textfile/errors.h"
#include "textfile/format.h"

namespace geo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;
// Pieces handed to the system in one call, no more than it takes.
constexpr size_t kGatherMax = 512;
// Bytes gathered into one call: beyond a megabyte the kernel takes markedly
// longer per byte (measured: 11 MB calls cost 2.5 times 1 MB calls).
constexpr size_t kGatherBytes = size_t{1} << 20;
// The first read of a file takes this much: most files read are small, and a
// buffer is cleared in full when it is sized.
constexpr size_t kFirstRead = size_t{1} << 16;
constexpr char kEndOfData = 26;

[[noreturn]] void ThrowErrno(const std::string& name, int err) { throw RunError(FileErrorFromErrno(err), name); }

[[noreturn]] void ThrowOpenError(const std::string& name, int err) { throw RunError(FileOpenError(name, err), name); }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// The files were named on a system that ignores case.
std::string ExistingFileName(const std::string& name) {
  std::error_code ec;
  fs::path path(name);
  if (fs::exists(fs::status(path, ec)) || ec.value() != ENOENT) return name;
  std::string wanted = path.filename().string();
  if (wanted.empty()) return name;
  fs::path folder = path.parent_path();
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return name;
  std::string best;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::string candidate = it->path().filename().string();
    if (SameIgnoringCase(candidate, wanted) && (best.empty() || candidate < best)) best = candidate;
  }
  if (best.empty()) return name;
  return (folder / best).string();
}

int FileOpenError(const std::string& name, int err) {
  if (err == ENOENT) {
    std::error_code ec;
    const fs::path folder = fs::path(name).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) return kInvalidFilename;
  }
  return FileErrorFromErrno(err);
}

std::string MakeFileName(const std::string& base, const std::string& suffix) { return base + suffix; }

TextFile::~TextFile() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; the file keeps what reached the disk.
  }
}

void TextFile::Open(const std::string& path, const std::string& shownName, Mode mode, const char* how) {
  Close();
  std::FILE* file = std::fopen(path.c_str(), how);
  if (file == nullptr) {
    // A temporary lies in the folder of the file it is meant for, so the
    // failure is judged, and shown, by that file's name.
    const int err = errno;
    throw RunError(FileOpenError(shownName, err), shownName);
  }
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    std::fclose(file);
    throw RunError(kAccessDenied, shownName);
  }
  // Our own buffer does the batching; stdio would only copy once more.
  std::setvbuf(file, nullptr, _IONBF, 0);
  file_ = file;
  name_ = shownName;
  mode_ = mode;
  buffer_.clear();
  if (mode == Mode::kWrite) buffer_.reserve(kBufferSize + 4096);
  pos_ = end_ = 0;
  ended_ = false;
}

void TextFile::OpenRead(const std::string& name) {
  const std::string actual = ExistingFileName(name);
  Open(actual, actual, Mode::kRead, "rb");
  if (FillBuffer() && end_ >= 3 && buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
}

void TextFile::OpenRewrite(const std::string& name) { Open(name, name, Mode::kWrite, "wb"); }

void TextFile::OpenAppend(const std::string& name) {
  // "ab" would create a missing file; a missing file is an error here.
  std::string actual = ExistingFileName(name);
  std::error_code ec;
  if (!fs::exists(fs::status(actual, ec))) ThrowOpenError(actual, ec ? ec.value() : ENOENT);
  Open(actual, actual, Mode::kWrite, "ab");
}

void TextFile::OpenWriteAs(const std::string& path, const std::string& shownName, bool append) {
  Open(path, shownName, Mode::kWrite, append ? "ab" : "wb");
}

void TextFile::Close() {
  if (file_ == nullptr) return;
  int err = 0;
  if (mode_ == Mode::kWrite && !buffer_.empty()) {
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) err = errno ? errno : EIO;
  }
  errno = 0;
  if (std::fclose(file_) != 0 && err == 0) err = errno ? errno : EIO;
  file_ = nullptr;
  mode_ = Mode::kClosed;
  std::string().swap(buffer_);
  pos_ = end_ = 0;
  ended_ = false;
  if (err != 0) ThrowErrno(name_, err);
}

bool TextFile::IsOpen() const { return file_ != nullptr; }

void TextFile::RequireRead() const {
  if (mode_ == Mode::kClosed) throw RunError(kFileNotOpen);
  if (mode_ != Mode::kRead) throw RunError(kNotOpenForInput);
}

void TextFile::RequireWrite() const {
  if (mode_ == Mode::kClosed) throw RunError(kFileNotOpen);
  if (mode_ != Mode::kWrite) throw RunError(kNotOpenForOutput);
}

// ---- Reading ----

bool TextFile::FillBuffer() {
  if (ended_) return false;
  const size_t want = buffer_.size() < kFirstRead ? kFirstRead : kBufferSize;
  if (buffer_.size() != want) buffer_.resize(want);
  errno = 0;
  size_t got = std::fread(buffer_.data(), 1, want, file_);
  if (got == 0) {
    if (std::ferror(file_)) ThrowErrno(name_, errno ? errno : EIO);
    ended_ = true;
    return false;
  }
  pos_ = 0;
  end_ = got;
  return true;
}

inline int TextFile::Peek() {
  if (pos_ == end_ && !FillBuffer()) return -1;
  if (buffer_[pos_] == kEndOfData) {
    ended_ = true;
    pos_ = end_;
    return -1;
  }
  return static_cast<unsigned char>(buffer_[pos_]);
}

inline int TextFile::Get() {
  int c = Peek();
  if (c >= 0) ++pos_;
  return c;
}

std::string TextFile::ReadField(int n) {
  RequireRead();
  std::string text;
  size_t left = n > 0 ? static_cast<size_t>(n) : 0;
  while (left > 0 && Peek() >= 0) {
    size_t stop = std::min(end_, pos_ + left);
    size_t i = pos_;
    while (i < stop && buffer_[i] != '\r' && buffer_[i] != '\n' && buffer_[i] != kEndOfData) ++i;
    text.append(buffer_, pos_, i - pos_);
    left -= i - pos_;
    pos_ = i;
    if (i < stop) break;  // line end or byte 26: Peek notes the latter
  }
  if (left > 0) Peek();
  return text;
}

std::string TextFile::ReadRest() {
  RequireRead();
  std::string text;
  while (Peek() >= 0) {
    size_t i = pos_;
    while (i < end_ && buffer_[i] != '\r' && buffer_[i] != '\n' && buffer_[i] != kEndOfData) ++i;
    text.append(buffer_, pos_, i - pos_);
    pos_ = i;
    if (i < end_) break;
  }
  return text;
}

void TextFile::SkipLine() {
  RequireRead();
  while (Peek() >= 0) {
    size_t i = pos_;
    while (i < end_ && buffer_[i] != '\r' && buffer_[i] != '\n' && buffer_[i] != kEndOfData) ++i;
    pos_ = i;
    if (i == end_) continue;
    int c = Peek();
    if (c < 0) return;
    ++pos_;
    if (c == '\r' && Peek() == '\n') ++pos_;
    return;
  }
}

std::string TextFile::ReadLine() {
  std::string text = ReadRest();
  SkipLine();
  return text;
}

bool TextFile::Eof() {
  RequireRead();
  return Peek() < 0;
}

// ---- Writing ----

void TextFile::Flush() {
  if (buffer_.empty()) return;
  errno = 0;
  size_t done = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
  if (done != buffer_.size()) {
    buffer_.erase(0, done);
    ThrowErrno(name_, errno ? errno : EIO);
  }
  buffer_.clear();
}

void TextFile::Write(std::string_view text) {
  RequireWrite();
  if (text.size() >= kBufferSize) {
    // A large piece goes to the file directly rather than through the buffer.
    Flush();
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) ThrowErrno(name_, errno ? errno : EIO);
    return;
  }
  buffer_.append(text);
  if (buffer_.size() >= kBufferSize) Flush();
}

void TextFile::WritePieces(std::span<const std::string_view> pieces) {
  RequireWrite();
  Flush();
  const int fd = fileno(file_);
  std::vector<iovec> io;
  size_t next = 0;
  while (next < pieces.size() || !io.empty()) {
    size_t gathered = 0;
    for (const iovec& piece : io) gathered += piece.iov_len;
    while (next < pieces.size() && io.size() < kGatherMax && gathered < kGatherBytes) {
      if (!pieces[next].empty()) io.push_back(iovec{const_cast<char*>(pieces[next].data()), pieces[next].size()});
      gathered += pieces[next].size();
      ++next;
    }
    if (io.empty()) break;
    const ssize_t done = ::writev(fd, io.data(), static_cast<int>(io.size()));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) ThrowErrno(name_, done < 0 && errno != 0 ? errno : EIO);
    // What a partial write left, from the first piece not written whole.
    size_t left = static_cast<size_t>(done);
    size_t first = 0;
    while (first < io.size() && left >= io[first].iov_len) left -= io[first++].iov_len;
    io.erase(io.begin(), io.begin() + static_cast<std::ptrdiff_t>(first));
    if (!io.empty()) {
      io.front().iov_base = static_cast<char*>(io.front().iov_base) + left;
      io.front().iov_len -= left;
    }
  }
}

void TextFile::WriteInt(int64_t value) {
  RequireWrite();
  AppendInt(buffer_, value);
  if (buffer_.size() >= kBufferSize) Flush();
}

void TextFile::EndLine() {
  RequireWrite();
  buffer_ += "\r\n";
  if (buffer_.size() >= kBufferSize) Flush();
}

}  // namespace geo
