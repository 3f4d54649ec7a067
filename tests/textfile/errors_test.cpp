/*
 * Checks the run-error table and the texts built from it: each code's message, how errno values
 * map onto codes, the error box text that joins message, file, line, detail and advice with CR,
 * and the checked arithmetic that throws RunError with the code of a floating point failure or an
 * integer overflow.
 */
#include "textfile/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>

#include "support/test_support.h"
#include "textfile/checked.h"

namespace geo {
namespace {

using test::CodeOf;

// Codes missing from the table get the unknown form with the code padded to three digits, so 7
// gives 007 and 103 stays 103.
TEST(RunError, MessagesOfTheTable) {
  const std::pair<int, const char*> cases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "Access denied"},
      {6, "Invalid file handle"},
      {101, "Disk Full"},
      {106, "Invalid input"},
      {200, "Division by zero"},
      {201, "Range check error"},
      {203, "Out of memory"},
      {205, "Floating point overflow"},
      {207, "Invalid floating point operation"},
      {250, "Transformarea coordonatelor in WGS 84 (PROJ) a esuat"},
      {103, "Unknown Run-Time error : 103"},
      {7, "Unknown Run-Time error : 007"},
  };
  // Each code is checked three ways: the free function, the code the error keeps and what() of a
  // RunError built from the code alone.
  for (const auto& [code, message] : cases) {
    EXPECT_EQ(RunErrorMessage(code), message);
    RunError error(code);
    EXPECT_EQ(error.code(), code);
    EXPECT_STREQ(error.what(), message);
  }
}

// Several errno values share one code; EISDIR, EROFS and ETXTBSY all become 5, and EIO becomes
// 100, a code with no table entry.
TEST(RunError, OperatingSystemErrorsMapOntoTheTable) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EINVAL, 3},  {EMFILE, 4}, {ENFILE, 4},   {EACCES, 5},
      {EPERM, 5},  {EISDIR, 5},  {EROFS, 5},        {ETXTBSY, 5}, {EBADF, 6},  {ENOSPC, 101}, {EIO, 100},
  };
  for (const auto& [err, code] : cases) EXPECT_EQ(FileErrorFromErrno(err), code) << err;
}

TEST(ErrorBoxText, AddsThePointOnce) {
  // The period is added only when the text does not already end with one, as the second case
  // shows.
  EXPECT_EQ(ErrorBoxText("File not found"), "File not found.");
  EXPECT_EQ(ErrorBoxText("Done."), "Done.");
  EXPECT_EQ(ErrorBoxText(RunError(kInvalidInput).what()), "Invalid input.");
}

TEST(ErrorBoxText, NamesTheFileAndSaysWhatToDo) {
  // The expected full name depends on the working folder, so the test reads it at run time and
  // does not hard-code it.
  const std::string folder = std::filesystem::current_path().string();
  const struct {
    int code;
    std::string file;
    std::string text;
  } cases[] = {
      {kFileNotFound, "/lucru/retea.RAW",
       "File not found.\r/lucru/retea.RAW\rVerificati ca fisierul exista si poate fi citit."},
      // A name relative to the working folder, with its dots, becomes full.
      {kFileNotFound, "./date/../retea.REP",
       "File not found.\r" + folder + "/retea.REP\rVerificati ca fisierul exista si poate fi citit."},
      {kInvalidFilename, "/nu/exista/retea.RAP",
       "Invalid filename.\r/nu/exista/retea.RAP\rVerificati ca dosarul exista si ca numele fisierului este corect."},
      {kAccessDenied, "/lucru/retea.PRO",
       "Access denied.\r/lucru/retea.PRO\rVerificati ca aveti drept de acces la fisier si ca nu este deschis in alt "
       "program."},
      {kDiskFull, "/lucru/retea.N", "Disk Full.\r/lucru/retea.N\rEliberati spatiu pe disc si incercati din nou."},
      {kIoFailure, "/lucru/retea.N",
       "Unknown Run-Time error : 100.\r/lucru/retea.N\rVerificati fisierul si discul, apoi incercati din nou."},
      // No file concerned: the message and what to do.
      {kDivisionByZero, "", "Division by zero.\rVerificati masuratorile si coordonatele punctului aratat."},
  };
  for (const auto& c : cases) {
    // Cases with no file use the one-argument constructor, and their box then has two CR-separated
    // parts instead of three.
    const RunError error = c.file.empty() ? RunError(c.code) : RunError(c.code, c.file);
    EXPECT_EQ(ErrorBoxText(error), c.text) << c.file;
    EXPECT_EQ(error.code(), c.code);
    // The file and the advice appear only in ErrorBoxText; what() stays the bare table message.
    EXPECT_EQ(error.what(), RunErrorMessage(c.code));  // the table's message stays as it is
  }
}

TEST(ErrorBoxText, NamesTheLineAndWhatIsWrongThere) {
  // With a line number the file part reads "file, linia N", and the detail text goes between it
  // and the advice.
  const RunError field(kInvalidInput, "/lucru/retea.RAW", 12, "Campul \"nan\" (directia) nu este un numar.");
  EXPECT_EQ(ErrorBoxText(field), "Invalid input.\r/lucru/retea.RAW, linia 12\rCampul \"nan\" (directia) nu este un "
                                 "numar.\rVerificati continutul fisierului.");
  EXPECT_EQ(field.line(), 12);
  // The file as a whole: no line.
  const RunError memory(kOutOfMemory, "/lucru/retea.RAW", 0, "Nume de puncte in retea: 30000.");
  EXPECT_EQ(ErrorBoxText(memory), "Out of memory.\r/lucru/retea.RAW\rNume de puncte in retea: 30000.\rInchideti alte "
                                  "programe sau impartiti reteaua in parti mai mici, apoi incercati din nou.");
  // A computation that names only its point.
  const RunError point(kDivisionByZero, "", 0, "Calculul s-a oprit la punctul P.");
  EXPECT_EQ(ErrorBoxText(point), "Division by zero.\rCalculul s-a oprit la punctul P.\rVerificati masuratorile si "
                                 "coordonatele punctului aratat.");
}

TEST(Checked, FailuresAndResults) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A finite nonzero numerator over zero of either sign gives kDivisionByZero, 0/0 gives
  // kInvalidFloatOp, and a quotient too large for a double gives kFloatOverflow; a quotient that
  // underflows to 0 is returned.
  EXPECT_EQ(CheckedDiv(1, 4), 0.25);
  EXPECT_EQ(CheckedDiv(1e-300, 1e300), 0.0);  // underflow goes on
  EXPECT_EQ(CodeOf([] { CheckedDiv(3, 0); }), kDivisionByZero);
  EXPECT_EQ(CodeOf([] { CheckedDiv(-3, -0.0); }), kDivisionByZero);
  EXPECT_EQ(CodeOf([] { CheckedDiv(0, 0); }), kInvalidFloatOp);
  EXPECT_EQ(CodeOf([] { CheckedDiv(1e300, 1e-300); }), kFloatOverflow);
  EXPECT_EQ(CheckedSqrt(6.25), 2.5);
  // The square root of -0.0 is -0.0 under IEEE 754 and is accepted with its sign; any value below
  // zero, however small, fails.
  EXPECT_TRUE(std::signbit(CheckedSqrt(-0.0)));
  EXPECT_EQ(CodeOf([] { CheckedSqrt(-1e-300); }), kInvalidFloatOp);
  EXPECT_EQ(Checked(1.5), 1.5);
  // Checked passes finite values through; NaN gives kInvalidFloatOp and an infinity of either sign
  // gives kFloatOverflow.
  EXPECT_EQ(CodeOf([&] { Checked(nan); }), kInvalidFloatOp);
  EXPECT_EQ(CodeOf([&] { Checked(-inf); }), kFloatOverflow);

  // Truncation goes toward zero, so -2147483648.9 still fits and gives INT32_MIN.
  const std::pair<double, int32_t> truncs[] = {
      {2.9, 2}, {-2.9, -2}, {2147483647.9, 2147483647}, {-2147483648.9, INT32_MIN}};
  for (auto [x, t] : truncs) EXPECT_EQ(CheckedTrunc(x), t) << x;
  // Ties go to the even integer: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2; other values go to
  // the nearest, so -0.6 gives -1.
  const std::pair<double, int32_t> rounds[] = {
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {-0.6, -1}, {2147483647.4, 2147483647}};
  for (auto [x, r] : rounds) EXPECT_EQ(CheckedRound(x), r) << x;
  // A result outside the int32 range, NaN or an infinity gives kInvalidFloatOp; 2147483648.0 is
  // one past INT32_MAX.
  for (double bad : {2147483648.0, -2147483649.0, 1e300, nan, inf}) {
    EXPECT_EQ(CodeOf([&] { CheckedTrunc(bad); }), kInvalidFloatOp) << bad;
    EXPECT_EQ(CodeOf([&] { CheckedRound(bad); }), kInvalidFloatOp) << bad;
  }
  // The tie goes to the even 2147483648, one past INT32_MAX, so rounding fails here although
  // truncating the same value gives 2147483647.
  EXPECT_EQ(CodeOf([] { CheckedRound(2147483647.5); }), kInvalidFloatOp);
}

}  // namespace
}  // namespace geo
