/*
 * Turns error numbers into messages, maps the errno values of failed file operations onto those
 * numbers, and builds the text of the error box. Each RunError constructor delegates down to the
 * one taking only the code, so the what() message always comes from RunErrorMessage, and the file,
 * line and detail are set afterwards. ErrorBoxText reads all four back and joins message, path
 * with line, detail and advice, separated by carriage returns. EndsProgram picks out the matrix
 * shape errors that end the program instead.
 */
#include "textfile/errors.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace geo {

std::string RunErrorMessage(int code) {
  switch (code) {
    case kFileNotFound:
      return "File not found";
    case kInvalidFilename:
      return "Invalid filename";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kAccessDenied:
      return "Access denied";
    case kInvalidFileHandle:
      return "Invalid file handle";
    case kDiskFull:
      return "Disk Full";
    case kInvalidInput:
      return "Invalid input";
    case kDivisionByZero:
      return "Division by zero";
    case kRangeCheck:
      return "Range check error";
    case kOutOfMemory:
      return "Out of memory";
    case kFloatOverflow:
      return "Floating point overflow";
    case kInvalidFloatOp:
      return "Invalid floating point operation";
    case kTransformFailed:
      return "Transformarea coordonatelor in WGS 84 (PROJ) a esuat";
    case kProductMismatch:
      return "PRODUS MATRICEAL - Matrice incompatibile !";
    case kSumMismatch:
      return "ADUNARE MATRICE - Matrice incompatibile !";
    case kNotSquare:
      return "INVERSA MATRICE - Matrice nepatratica (nu pot calcula inversa) !";
    default: {
      char text[48];
      // An unlisted code gets at least three digits: 7 gives "Unknown Run-Time error : 007", and
      // 100 gives "... : 100".
      std::snprintf(text, sizeof text, "Unknown Run-Time error : %3.3d", code);
      return text;
    }
  }
}

// Only the three matrix shape errors end the program; every other code leads to the error box.
bool EndsProgram(int code) { return code == kProductMismatch || code == kSumMismatch || code == kNotSquare; }

RunError::RunError(int code) : std::runtime_error(RunErrorMessage(code)), code_(code) {}

namespace {

std::string FullPath(const std::string& file) {
  // An empty name stays empty, so file() reports no file and the box shows no path line.
  if (file.empty()) return file;
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(file, ec);
  // If the absolute path cannot be formed, the name is kept as given; otherwise dot segments are
  // dropped, so "data/../a.txt" becomes the working folder joined with "a.txt".
  return ec ? file : full.lexically_normal().string();
}

}  // namespace

RunError::RunError(int code, const std::string& file) : RunError(code) { file_ = FullPath(file); }

RunError::RunError(int code, const std::string& file, int32_t line, std::string detail) : RunError(code, file) {
  line_ = line;
  detail_ = std::move(detail);
}

int FileErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
      return kInvalidFilename;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return kAccessDenied;
    case EBADF:
      return kInvalidFileHandle;
    case ENOSPC:
#ifdef EDQUOT
    // Exceeding a disk quota counts as a full disk on systems that define it.
    case EDQUOT:
#endif
      return kDiskFull;
    default:
      // An input/output failure that the table does not name.
      return kIoFailure;
  }
}

std::string FileErrorAdvice(int code) {
  switch (code) {
    case kFileNotFound:
      return "Verificati ca fisierul exista si poate fi citit.";
    case kInvalidFilename:
      return "Verificati ca dosarul exista si ca numele fisierului este corect.";
    case kTooManyOpenFiles:
      return "Inchideti alte programe si incercati din nou.";
    case kAccessDenied:
      return "Verificati ca aveti drept de acces la fisier si ca nu este deschis in alt program.";
    case kDiskFull:
      return "Eliberati spatiu pe disc si incercati din nou.";
    case kInvalidInput:
      return "Verificati continutul fisierului.";
    case kOutOfMemory:
      return "Inchideti alte programe sau impartiti reteaua in parti mai mici, apoi incercati din nou.";
    case kDivisionByZero:
    case kInvalidFloatOp:
    case kFloatOverflow:
      return "Verificati masuratorile si coordonatele punctului aratat.";
    default:
      return "Verificati fisierul si discul, apoi incercati din nou.";
  }
}

namespace {

std::string MessageLine(const std::string& message) {
  std::string text = message;
  // An empty message becomes "."; "Disk Full" becomes "Disk Full.", and a text already ending in a
  // point is left alone.
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

}  // namespace

std::string ErrorBoxText(const std::string& message) { return MessageLine(message); }

std::string ErrorBoxText(const RunError& error) {
  std::string text = MessageLine(error.what());
  if (!error.file().empty()) {
    text += '\r';
    text += error.file();
    if (error.line() > 0) {
      text += ", linia ";
      text += std::to_string(error.line());
    }
  }
  if (!error.detail().empty()) {
    text += '\r';
    text += error.detail();
  }
  // What to do, also when no file is concerned (a computation that stopped
  // on a point).
  text += '\r';
  text += FileErrorAdvice(error.code());
  return text;
}

}  // namespace geo
