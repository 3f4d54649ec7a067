#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace geo {

// base + suffix, whole: the system takes names of any length it can.
std::string MakeFileName(const std::string& base, const std::string& suffix);
// The base name of a chosen file: the folder kept whole, the file's own name
// cut at its first ".".
std::string BaseNameOf(const std::string& fileName);
// The name to open for reading or appending: the exact name when it exists,
// else the first name of the same folder (byte order) that differs only in
// letter case.
std::string ExistingFileName(const std::string& name);

// A text file handled line by line. Written lines end in CR LF; LF, CR, CR LF
// and CR CR LF (a CR LF file passed once more through a converter) are one
// line end when reading. Every failure throws RunError with the file error of
// the table. Output is buffered; the file holds everything written once it is
// closed (also by the destructor, so a computation stopped by an error leaves
// its files complete so far).
//
// What a text file cannot hold stops the reading with error 106 naming the
// file, the line and the byte: a control character other than the tab (a NUL
// of a damaged transfer), byte 26 (Ctrl-Z) anywhere but at the very end of the
// file, where it and any more of it end the data (an old editor's or a serial
// transfer's padding), and a line longer than the longest the file is opened
// for. A device, a FIFO or a folder is refused before any byte is read.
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

  // A line of a data file is far shorter: a longer one is no text.
  static constexpr size_t kLongestLine = size_t{1} << 16;
  // No limit: a file the program wrote itself, whose lines grow with the network.
  static constexpr size_t kAnyLength = SIZE_MAX;

  // Opening a handle that is already open closes it first.
  void OpenRead(const std::string& name, size_t longestLine = kLongestLine);  // error 2 when missing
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
  // Consumes the rest of the line and its line end; stops earlier at the
  // end of the data.
  void SkipLine();
  // ReadRest followed by SkipLine: one whole line.
  std::string ReadLine();
  // The lines up to the end of the data, each with the line end CR LF,
  // appended to text: ReadLine and CR LF in turn until Eof, at least once.
  void AppendLines(std::string& text);
  // The same lines as the whole of text, written over what it holds: as far
  // as they agree with it nothing is written (a report read again after a
  // computation appended to it). Returns whether they begin with the whole
  // of what it held.
  bool ReadLinesOver(std::string& text);
  // True when no character is left, or only bytes 26 are.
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
  // At least n unread bytes in the buffer, the unread ones kept; false when
  // the file has fewer left.
  bool Ahead(size_t n);
  // Takes at most n characters of the current line (into text, unless null),
  // stopping before its line end or the end of the data.
  void Take(std::string* text, size_t n);
  // At a byte 26: the data ends there when nothing else follows it.
  void EndOfDataAt26();
  [[noreturn]] void Fail(size_t column, const std::string& detail) const;

  std::FILE* file_ = nullptr;
  std::string name_;
  Mode mode_ = Mode::kClosed;
  std::string buffer_;     // write: pending output; read: bytes read ahead
  size_t pos_ = 0;         // read: next byte in buffer_
  size_t end_ = 0;         // read: end of the valid bytes in buffer_
  bool fileEnded_ = false;  // read: the file has no more bytes to give
  bool ended_ = false;      // read: the end of the data (the file's, or its closing bytes 26) is reached
  int32_t line_ = 1;        // read: the current line, from 1
  size_t column_ = 0;       // read: characters taken of the current line
  size_t longestLine_ = kLongestLine;
};

}  // namespace geo
