#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace geo {

// base + suffix, whole: the system takes names of any length it can.
std::string MakeFileName(const std::string& base, const std::string& suffix);
// The name to open for reading or appending: the exact name when it exists,
// else the first name of the same folder (byte order) that differs only in
// letter case.
std::string ExistingFileName(const std::string& name);

// A text file handled line by line. Written lines end in CR LF; LF, CR and
// CR LF are accepted when reading, and byte 26 ends the data. Every failure
// throws RunError with the file error of the table. Output is buffered; the
// file holds everything written once it is closed (also by the destructor,
// so a computation stopped by an error leaves its files complete so far).
//
// When a file to be read or appended to does not exist under its exact name,
// the file of the same folder whose name differs only in letter case is used
// (the first in byte order). Files are always created under the exact name.
// A UTF-8 byte-order mark at the start of a file read is skipped: editors
// put it there, and it is no part of the first line.
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opening a handle that is already open closes it first.
  void OpenRead(const std::string& name);     // error 2 when missing
  void OpenRewrite(const std::string& name);  // created or emptied
  void OpenAppend(const std::string& name);   // error 2 when missing
  // Writes into path (created or emptied, or continued when appending); its
  // errors name shownName, the file the written text is meant for.
  void OpenWriteAs(const std::string& path, const std::string& shownName, bool append);
  void Close();                               // nothing to do on a closed handle
  bool IsOpen() const;

  // Reading.
  // A field of at most n characters of the current line; the line end is not
  // consumed.
  std::string ReadField(int n);
  // The rest of the current line, without its line end, which is not
  // consumed; an empty text at the end of the data.
  std::string ReadRest();
  // Consumes up to and including the next line end (LF, or CR with a
  // directly following LF); stops earlier at the end of the data or byte 26.
  void SkipLine();
  // ReadRest followed by SkipLine: one whole line.
  std::string ReadLine();
  // True when no character is left, or the next one is byte 26.
  bool Eof();

  // Writing.
  void Write(std::string_view text);
  // The pieces one after another, written from where they are, not copied
  // through the buffer (text repeated many times: a piece of it each time).
  void WritePieces(std::span<const std::string_view> pieces);
  void WriteInt(int64_t value);
  void EndLine();  // CR LF
  void WriteLine(std::string_view text) {
    Write(text);
    EndLine();
  }

 private:
  enum class Mode { kClosed, kRead, kWrite };
  void Open(const std::string& path, const std::string& shownName, Mode mode, const char* how);
  void RequireRead() const;
  void RequireWrite() const;
  void Flush();
  // The next byte, or -1 at the end of the data (end of file or byte 26).
  int Peek();
  int Get();
  bool FillBuffer();

  std::FILE* file_ = nullptr;
  std::string name_;
  Mode mode_ = Mode::kClosed;
  std::string buffer_;  // write: pending output; read: bytes read ahead
  size_t pos_ = 0;      // read: next byte in buffer_
  size_t end_ = 0;      // read: end of the valid bytes in buffer_
  bool ended_ = false;  // read: end of the data reached (EOF or byte 26)
};

}  // namespace geo
