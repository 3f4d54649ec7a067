#include "textfile/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

// The bytes a line's characters stop at: the line ends, byte 26 and the other
// control characters but the tab.
constexpr bool IsStop(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 32 && u != '\t') || u == 127;
}

// Whether some byte of the 8 at p may be a stop: one below 32 (a tab too) or
// 127. Exact for "none", which lets a line's text be passed 8 bytes at a time.
bool MayHoldStop(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  const uint64_t below32 = (w - 32 * kOnes) & ~w & kHighs;
  const uint64_t x = w ^ (127 * kOnes);
  const uint64_t is127 = (x - kOnes) & ~x & kHighs;
  return (below32 | is127) != 0;
}

[[noreturn]] void ThrowErrno(const std::string& name, int err) { throw RunError(FileErrorFromErrno(err), name); }

[[noreturn]] void ThrowOpenError(const std::string& name, int err) { throw RunError(FileOpenError(name, err), name); }

[[noreturn]] void RefuseNonRegular(const std::string& name, mode_t mode) {
  const char* what = S_ISDIR(mode)    ? "un dosar"
                     : S_ISFIFO(mode) ? "o conducta (FIFO)"
                     : S_ISSOCK(mode) ? "un socket"
                                      : "un dispozitiv";
  throw RunError(kAccessDenied, name, 0,
                 std::string("Numele nu este al unui fisier obisnuit: este ") + what + "; alegeti fisierul cu date.");
}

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

std::string BaseNameOf(const std::string& fileName) {
  // The folder may hold dots of its own (/home/ana.pop, ./data, site.old):
  // only the file's own name is cut. Both separators count, so a Windows
  // path keeps its folder too.
  const size_t slash = fileName.find_last_of("/\\");
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Leading dots belong to the name (a hidden file), not to its extension.
  while (nameStart < fileName.size() && fileName[nameStart] == '.') ++nameStart;
  const size_t dot = fileName.find('.', nameStart);
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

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

void TextFile::OpenRead(const std::string& name, size_t longestLine) {
  Close();
  const std::string actual = ExistingFileName(name);
  // Looked at before it is opened: opening a FIFO for reading waits for a
  // writer, and a device never ends.
  struct stat st;
  if (::stat(actual.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) RefuseNonRegular(actual, st.st_mode);
  const int fd = ::open(actual.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ThrowOpenError(actual, errno);
  // What was opened is what counts: the name may have changed in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    RefuseNonRegular(actual, st.st_mode);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    const int err = errno;
    ::close(fd);
    ThrowErrno(actual, err);
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  file_ = file;
  name_ = actual;
  mode_ = Mode::kRead;
  buffer_.clear();
  pos_ = end_ = 0;
  fileEnded_ = ended_ = false;
  line_ = 1;
  column_ = 0;
  longestLine_ = longestLine;
  if (Ahead(3) && buffer_.compare(pos_, 3, "\xEF\xBB\xBF") == 0) pos_ += 3;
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

bool TextFile::Ahead(size_t n) {
  while (end_ - pos_ < n) {
    if (fileEnded_) return false;
    if (pos_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    const size_t want = std::max(end_ + n, buffer_.size() < kFirstRead ? kFirstRead : kBufferSize);
    if (buffer_.size() < want) buffer_.resize(want);
    errno = 0;
    const size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    if (got == 0) {
      if (std::ferror(file_)) ThrowErrno(name_, errno ? errno : EIO);
      fileEnded_ = true;
    }
    end_ += got;
  }
  return true;
}

void TextFile::Fail(size_t column, const std::string& detail) const {
  throw RunError(kInvalidInput, name_, line_, "Coloana " + std::to_string(column) + ": " + detail);
}

void TextFile::EndOfDataAt26() {
  const size_t column = column_ + 1;
  for (;;) {
    while (pos_ < end_ && buffer_[pos_] == kEndOfData) ++pos_;
    if (pos_ < end_) {
      Fail(column,
           "octetul 26 (Ctrl-Z, sfarsit de fisier la DOS) sta inaintea altui text, care nu ar fi citit; "
           "stergeti-l.");
    }
    if (!Ahead(1)) break;
  }
  ended_ = true;
}

void TextFile::Take(std::string* text, size_t n) {
  while (n > 0 && !ended_ && Ahead(1)) {
    const size_t stop = pos_ + std::min(n, end_ - pos_);
    size_t i = pos_;
    while (i + 8 <= stop && !MayHoldStop(buffer_.data() + i)) i += 8;
    while (i < stop && !IsStop(buffer_[i])) ++i;
    const size_t taken = i - pos_;
    if (taken > longestLine_ - column_) {
      Fail(longestLine_ + 1, "linia are mai mult de " + std::to_string(longestLine_) +
                                 " de caractere: nu este un fisier text cu date.");
    }
    if (text != nullptr) text->append(buffer_, pos_, taken);
    column_ += taken;
    n -= taken;
    pos_ = i;
    if (i == stop) continue;
    const unsigned char c = static_cast<unsigned char>(buffer_[i]);
    if (c == '\r' || c == '\n') return;
    if (c == kEndOfData) {
      EndOfDataAt26();
      return;
    }
    Fail(column_ + 1, "caracterul de control cu codul " + std::to_string(c) +
                          (c == 0 ? " (NUL)" : "") +
                          " nu are ce cauta intr-un fisier text (fisier stricat la copiere sau transfer?); "
                          "stergeti-l.");
  }
}

std::string TextFile::ReadField(int n) {
  RequireRead();
  std::string text;
  Take(&text, n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::string TextFile::ReadRest() {
  RequireRead();
  std::string text;
  Take(&text, SIZE_MAX);
  return text;
}

void TextFile::SkipLine() {
  RequireRead();
  Take(nullptr, SIZE_MAX);
  if (ended_ || !Ahead(1)) return;
  // Take stopped at a line end.
  const char c = buffer_[pos_++];
  if (c == '\r' && Ahead(1)) {
    if (buffer_[pos_] == '\n') {
      ++pos_;
    } else if (buffer_[pos_] == '\r' && Ahead(2) && buffer_[pos_ + 1] == '\n') {
      pos_ += 2;
    }
  }
  ++line_;
  column_ = 0;
}

std::string TextFile::ReadLine() {
  std::string text = ReadRest();
  SkipLine();
  return text;
}

void TextFile::AppendLines(std::string& text) {
  RequireRead();
  // Each line taken straight into text: no copy of its own.
  do {
    Take(&text, SIZE_MAX);
    SkipLine();
    text += "\r\n";
  } while (!Eof());
}

bool TextFile::ReadLinesOver(std::string& text) {
  RequireRead();
  const size_t held = text.size();
  size_t kept = 0;
  std::string line;
  do {
    line.clear();
    Take(&line, SIZE_MAX);
    SkipLine();
    line += "\r\n";
    if (text.compare(kept, line.size(), line) != 0) {
      // From here on the lines are written; what the text held beyond is
      // kept aside to tell whether they begin with it.
      const std::string rest = text.substr(kept);
      text.resize(kept);
      text += line;
      if (!Eof()) AppendLines(text);
      return text.compare(kept, rest.size(), rest) == 0;
    }
    kept += line.size();
  } while (!Eof());
  text.resize(kept);
  return kept == held;
}

bool TextFile::Eof() {
  RequireRead();
  if (ended_ || !Ahead(1)) return true;
  if (buffer_[pos_] != kEndOfData) return false;
  EndOfDataAt26();
  return true;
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
