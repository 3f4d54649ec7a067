#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace geo {

// The numbers of the errors that stop a computation. The file errors and the
// arithmetic ones keep the numbers users of the earlier program know from its
// error boxes (2 file not found, 5 access denied, 200 division by zero, ...).
enum ErrorCode : int {
  kFileNotFound = 2,
  kInvalidFilename = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidFileHandle = 6,
  // Not in the table, so shown as "Unknown Run-Time error : %3.3d": a read or
  // write failure of another kind, and the misuse of a handle.
  kIoFailure = 100,
  kDiskFull = 101,
  kFileNotOpen = 103,
  kNotOpenForInput = 104,
  kNotOpenForOutput = 105,
  kInvalidInput = 106,
  kDivisionByZero = 200,
  kRangeCheck = 201,
  kOutOfMemory = 203,
  kFloatOverflow = 205,
  kInvalidFloatOp = 207,
  // PROJ could not transform the coordinates (no transformation, a position
  // outside its domain).
  kTransformFailed = 250,
  // A matrix operation on operands of the wrong shapes: a programming error.
  // Its message goes to the console and the program ends (exit code 0).
  kProductMismatch = 901,
  kSumMismatch = 902,
  kNotSquare = 903,
};

// True for the errors that end the program instead of showing the error box.
bool EndsProgram(int code);

// The message of an error number: "File not found", "Division by zero", ...;
// an unlisted file error gives "Unknown Run-Time error : %3.3d".
std::string RunErrorMessage(int code);

// The one exception of a failed file or arithmetic operation. It stops the
// running computation; the handler shows the error box with its message.
class RunError : public std::runtime_error {
 public:
  explicit RunError(int code);
  // A failed operation on a file: the name is kept as a full path, so that
  // the error box can say which file to look at.
  RunError(int code, const std::string& file);
  // A fault in what a file holds: its line (from 1; 0 for the file as a
  // whole) and a sentence saying what is wrong there and naming the field,
  // the value or the point. The file may be empty when the fault is of a
  // computation that names only its point.
  RunError(int code, const std::string& file, int32_t line, std::string detail);
  int code() const { return code_; }
  // The full path of the file concerned; empty when no file is.
  const std::string& file() const { return file_; }
  int32_t line() const { return line_; }
  const std::string& detail() const { return detail_; }

 private:
  int code_;
  std::string file_;
  int32_t line_ = 0;
  std::string detail_;
};

// Maps an errno value of a failed file operation onto these numbers.
int FileErrorFromErrno(int err);
// The same for a failed open of the named file: a name whose folder does not
// exist is an invalid name (3), not a missing file (2).
int FileOpenError(const std::string& name, int err);

// The error box's first line: the message, with a "." added unless it ends
// with one.
std::string ErrorBoxText(const std::string& message);
// The same for an error, followed, each on a line of its own (carriage
// returns between them), by the file's full path (with the line, when there
// is one), what is wrong there and what to do.
std::string ErrorBoxText(const RunError& error);
// What the user can do about a file error, in one line.
std::string FileErrorAdvice(int code);

}  // namespace geo
