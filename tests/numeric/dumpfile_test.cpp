#include "numeric/dumpfile.h"
#include "numeric/dump_writer.h"
#include "numeric/matrix_reference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/test_support.h"
#include "textfile/errors.h"
#include "textfile/format.h"

namespace geo {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;

Matrice Make(int32_t rows, int32_t cols, std::initializer_list<double> values) {
  Matrice m;
  MatrixSetSize(m, rows, cols);
  m.data.assign(values.begin(), values.end());
  return m;
}

TEST(MatrixWriteFile, Layout) {
  struct Case {
    const char* name;
    Matrice m;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"2 x 1", Make(2, 1, {1.5, -0.25}), CrLf({"2 1", " 1.5000000 ", "-0.2500000 "})},
      {"0 x 0", Matrice{}, CrLf({"0 0"})},
      {"rows without columns", Make(3, 0, {}), CrLf({"3 0", "", "", ""})},
      {"zeros of both signs", Make(1, 3, {0.0, -0.0, 1e-9}), CrLf({"1 3", " 0.0000000 -0.0000000  0.0000000 "})},
      // Values that round to zero in the seventh decimal keep their sign;
      // from half a unit on they round up.
      {"rounded to zero", Make(1, 6, {-1e-300, 3.9999999e-8, -4e-8, 4.9999999e-8, -5e-8, 5.0000001e-8}),
       CrLf({"1 6", "-0.0000000  0.0000000 -0.0000000  0.0000000 -0.0000001  0.0000001 "})},
      // Wider numbers widen their field and shift the rest of the line.
      {"widened fields", Make(2, 3, {123.5, -2, 10, -1234.0625, 0.125, 12345678.5}),
       CrLf({"2 3", "123.5000000 -2.0000000 10.0000000 ", "-1234.0625000  0.1250000 12345678.5000000 "})},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string name = dir.File("retea.N");
    MatrixWriteFile(name, c.m);
    EXPECT_EQ(ReadFile(name), c.expected) << c.name;
  }
}

TEST(MatrixWriteFile, DiagonalIsTheFullSquareMatrix) {
  TempDir dir;
  const DiagonalMatrix d{{2.5, -0.0, 0.0, -1234.5, 1e-9}};
  Matrice full;
  MatrixSetSize(full, 5, 5);
  for (int32_t i = 0; i < 5; ++i) full(i, i) = d.diag[i];
  MatrixWriteFile(dir.File("a.P"), d);
  MatrixWriteFile(dir.File("b.P"), full);
  EXPECT_EQ(ReadFile(dir.File("a.P")), ReadFile(dir.File("b.P")));

  MatrixWriteFile(dir.File("c.P"), DiagonalMatrix{{1, -3}});
  EXPECT_EQ(ReadFile(dir.File("c.P")), CrLf({"2 2", " 1.0000000  0.0000000 ", " 0.0000000 -3.0000000 "}));
  MatrixWriteFile(dir.File("d.P"), DiagonalMatrix{});
  EXPECT_EQ(ReadFile(dir.File("d.P")), CrLf({"0 0"}));
}

// The sparse form (stored zeros of both signs, empty rows, runs of zeros at
// both ends) and the negated view write what the dense matrix writes.
TEST(MatrixWriteFile, SparseAndNegatedAreTheDenseMatrix) {
  TempDir dir;
  SparseRows s;
  s.rows = 4;
  s.cols = 1200;  // a zero run longer than the writer's buffer
  const std::vector<std::vector<std::pair<int32_t, double>>> rows = {
      {{0, 2.5}, {3, -0.0}, {4, 0.0}, {7, -1234.5}}, {}, {{1199, 1e-9}}, {{500, 12345678.5}, {501, -3}}};
  for (const auto& row : rows) {
    for (const auto& [j, v] : row) {
      s.index.push_back(j);
      s.value.push_back(v);
    }
    s.start.push_back(s.index.size());
  }
  Matrice dense;
  reference::MatrixFromSparse(s, dense);
  MatrixWriteFile(dir.File("a.A"), s);
  MatrixWriteFile(dir.File("b.A"), dense);
  EXPECT_EQ(ReadFile(dir.File("a.A")), ReadFile(dir.File("b.A")));
  EXPECT_EQ(ReadFile(dir.File("a.A")).size(), 4 + 6 + 4 * 2 + 1200 * 4 * 11 + 3 + 4);

  Matrice negated = dense;
  MatrixNegate(negated);
  SharedDumpText texts(std::make_shared<const Matrice>(dense), true);
  texts.Write(dir.File("c.A"), nullptr);
  texts.WriteNegated(dir.File("d.A"), nullptr);
  MatrixWriteFile(dir.File("e.A"), negated);
  EXPECT_EQ(ReadFile(dir.File("c.A")), ReadFile(dir.File("b.A")));
  EXPECT_EQ(ReadFile(dir.File("d.A")), ReadFile(dir.File("e.A")));
  SharedDumpText small(std::make_shared<const Matrice>(Make(1, 3, {0.0, -0.0, 1.5})), true);
  small.WriteNegated(dir.File("f.A"), nullptr);
  EXPECT_EQ(ReadFile(dir.File("f.A")), CrLf({"1 3", "-0.0000000  0.0000000 -1.5000000 "}));
}

// A matrix large enough to be formatted in pieces on two threads: the pieces
// in order are the whole text, of the matrix and of its negation, each
// element as the formatter gives it.
TEST(MatrixWriteFile, TextsInPiecesAreTheWholeFile) {
  TempDir dir;
  Matrice m;
  MatrixSetSize(m, 300, 257);
  // Some elements near the seventh decimal's half unit, on both sides of it.
  for (size_t e = 0; e < m.data.size(); ++e) {
    m.data[e] = e % 7 == 0 ? 0.0 : (e % 2 ? -1.0 : 1.0) * (e % 5 == 1 ? e * 1e-12 : e * 0.37 + 1e-9);
  }
  std::string plain = "300 257\r\n", negative = plain;
  for (int32_t i = 0; i < m.rows; ++i) {
    for (int32_t j = 0; j < m.cols; ++j) {
      plain += FormatFixed(m(i, j), 10, 7) + " ";
      negative += FormatFixed(-m(i, j), 10, 7) + " ";
    }
    plain += "\r\n";
    negative += "\r\n";
  }
  SharedDumpText texts(std::make_shared<const Matrice>(m), true);
  EXPECT_GT(texts.Pieces(), 1);
  texts.Write(dir.File("a.N1"), nullptr);
  texts.WriteNegated(dir.File("a.N1S"), nullptr);
  MatrixWriteFile(dir.File("b.N1"), m);
  EXPECT_EQ(ReadFile(dir.File("a.N1")), plain);
  EXPECT_EQ(ReadFile(dir.File("a.N1S")), negative);
  EXPECT_EQ(ReadFile(dir.File("b.N1")), plain);

  // Handed to the dump writer, the pieces are formatted by it, its second
  // thread and the thread that waits, and written in order.
  {
    DumpFiles dumps(dir.File("c"), ".");
    auto shared = std::make_shared<const Matrice>(m);
    dumps.Put(DumpMatrix::NNN, shared);
    dumps.Put(DumpMatrix::NNE1, shared);
    dumps.PutWithNegated(DumpMatrix::N1, DumpMatrix::N1S, shared);
    dumps.Wait();
  }
  EXPECT_EQ(ReadFile(dir.File("c.N1")), plain);
  EXPECT_EQ(ReadFile(dir.File("c.N1S")), negative);
  EXPECT_EQ(ReadFile(dir.File("c.NNE1")), plain);
  EXPECT_EQ(ReadFile(dir.File("c.NNN")), plain);

  // A file that cannot be created ends the writing; the thread that waits
  // is told, and neither waits for the pieces of the files after it.
  DumpFiles failing(dir.File("missing/c"), ".");
  failing.Put(DumpMatrix::N1, std::make_shared<const Matrice>(m));
  failing.Put(DumpMatrix::NNE1, std::make_shared<const Matrice>(m));
  EXPECT_THROW(failing.Wait(), RunError);
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

// The dump files go out in the order of the matrices, whatever the order
// they come in: a file waits for the ones before it that may still come, and
// one that cannot be written stops those after it in that order, not those
// before.
TEST(DumpFiles, WritesInTheOrderOfTheMatrices) {
  TempDir dir;
  const std::string base = dir.File("c");
  std::filesystem::create_directory(base + ".NNE");
  const auto one = std::make_shared<const Matrice>(Make(1, 1, {7}));
  DumpFiles dumps(base, ".");
  dumps.Put(DumpMatrix::V, one);
  dumps.Put(DumpMatrix::X, one);
  dumps.Put(DumpMatrix::NNE, one);
  dumps.Put(DumpMatrix::NN, one);
  dumps.Put(DumpMatrix::N, one);
  // A to ATPL do not come; N1 still may, so NN is not written yet.
  EXPECT_NO_THROW(dumps.WaitBefore(DumpMatrix::N1));
  EXPECT_EQ(ReadFile(base + ".N"), CrLf({"1 1", " 7.0000000 "}));
  EXPECT_FALSE(test::FileExists(base + ".NN"));
  dumps.Put(DumpMatrix::N1, one);  // without N1S
  EXPECT_NO_THROW(dumps.WaitBefore(DumpMatrix::NNE));
  EXPECT_THROW(dumps.Wait(), RunError);
  for (const char* suffix : {".N", ".N1", ".NN"}) EXPECT_TRUE(test::FileExists(base + suffix)) << suffix;
  for (const char* suffix : {".A", ".N1S", ".NNE1", ".X", ".V"}) {
    EXPECT_FALSE(test::FileExists(base + suffix)) << suffix;
  }
}

TEST(MatrixWriteFile, RewritesUnderTheWholeName) {
  TempDir dir;
  const std::string name = dir.File("retea.X");
  MatrixWriteFile(name, Make(2, 2, {1, 2, 3, 4}));
  MatrixWriteFile(name, Make(1, 1, {7}));
  EXPECT_EQ(ReadFile(name), CrLf({"1 1", " 7.0000000 "}));

  // A path of more than 255 characters: .ATP and .ATPL stay two files.
  const std::filesystem::path folder = dir.path() / std::string(120, 'a') / std::string(120, 'b');
  std::filesystem::create_directories(folder);
  const std::string base = (folder / "retea").string();
  ASSERT_GT(base.size(), 255u);
  MatrixWriteFile(base + ".ATP", Make(1, 1, {7}));
  MatrixWriteFile(base + ".ATPL", Make(1, 1, {8}));
  EXPECT_EQ(ReadFile(base + ".ATP"), CrLf({"1 1", " 7.0000000 "}));
  EXPECT_EQ(ReadFile(base + ".ATPL"), CrLf({"1 1", " 8.0000000 "}));
}

TEST(MatrixWriteFile, FailuresAreRunErrors) {
  TempDir dir;
  struct Case {
    std::string name;
    int code;
  };
  for (const Case& c : {Case{dir.path().string(), kAccessDenied}, Case{dir.File("none/retea.A"), kInvalidFilename}}) {
    try {
      MatrixWriteFile(c.name, Make(1, 1, {1}));
      ADD_FAILURE() << c.name << " written";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), c.code) << c.name;
      EXPECT_EQ(e.file(), c.name);
    }
  }
}

}  // namespace
}  // namespace geo
