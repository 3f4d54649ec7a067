#include "textfile/errors.h"

#include <cerrno>
#include <cstdio>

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
      std::snprintf(text, sizeof text, "Unknown Run-Time error : %3.3d", code);
      return text;
    }
  }
}

bool EndsProgram(int code) { return code == kProductMismatch || code == kSumMismatch || code == kNotSquare; }

RunError::RunError(int code) : std::runtime_error(RunErrorMessage(code)), code_(code) {}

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
    case EDQUOT:
#endif
      return kDiskFull;
    default:
      // An input/output failure that the table does not name.
      return kIoFailure;
  }
}

std::string ErrorBoxText(const std::string& message) {
  std::string text = message;
  if (text.empty() || text.back() != '.') text += '.';
  text += "\r\r";
  text += "Press OK to ignore and risk data corruption.";
  text += "\r";
  text += "Press Cancel to kill the program.";
  return text;
}

}  // namespace geo
