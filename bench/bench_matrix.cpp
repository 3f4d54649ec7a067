// Matrix speed on a network-shaped adjustment: the fast operations against
// the plain loops, and the dump of the weight matrix against one plain write.
//   bench_matrix [equations unknowns]   (default 5000 1500)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "numeric/dumpfile.h"
#include "numeric/matrix.h"
#include "numeric/matrix_reference.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall time of one call of f on the steady clock, which never steps backwards when the system
// clock is set.
double Seconds(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Best of a few runs.
double Best(int runs, const std::function<void()>& f) {
  // Starting at 1e300 lets the first run always become the best; with runs of 0 the result stays
  // 1e300.
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(f));
  return best;
}

// Compares part's entries, byte for byte, with the same count of entries taken from the start of
// whole. A negative zero therefore differs from zero. The check holds when part's rows are whole's
// first rows, stored first.
bool SameRows(const geo::Matrice& part, const geo::Matrice& whole) {
  return part.cols == whole.cols && part.rows <= whole.rows &&
         std::memcmp(part.data.data(), whole.data.data(), part.data.size() * sizeof(double)) == 0;
}

geo::Matrice FirstRows(const geo::Matrice& m, int32_t rows) {
  geo::Matrice r;
  // Asks MatrixShrink to take m.rows - rows rows and no columns away: AT with 1500 rows and rows 8
  // shrinks by 1492.
  geo::MatrixShrink(m, r, m.rows - rows, 0);
  return r;
}

// Equation e observes five unknowns near position e * unknowns / equations,
// as a direction between two neighbouring points with its station's
// orientation unknown does.
void MakeProblem(int32_t equations, int32_t unknowns, geo::Matrice& a, geo::DiagonalMatrix& p, geo::Matrice& l) {
  // A fixed seed builds the same problem on every run, so the times and the outputs of two builds
  // can be compared.
  std::mt19937_64 rng(1970);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int32_t> near(-30, 30);
  geo::MatrixSetSize(a, equations, unknowns);
  geo::MatrixSetSize(l, equations, 1);
  p.diag.resize(static_cast<size_t>(equations));
  for (int32_t e = 0; e < equations; ++e) {
    // The product is formed in 64 bits so that large sizes cannot overflow: e 2500 of 5000
    // equations with 1500 unknowns gives centre 750.
    const int32_t centre = static_cast<int32_t>(static_cast<int64_t>(e) * unknowns / equations);
    int32_t placed = 0;
    while (placed < 5) {
      // Near the edges several draws clamp onto column 0 or unknowns - 1. The check below rejects
      // the repeats and the loop draws again, so five distinct columns must lie within reach.
      const int32_t c = std::clamp(centre + near(rng), 0, unknowns - 1);
      if (a(e, c) != 0.0) continue;
      // Entries lie in (-51, 51): a draw in (-50, 50) shifted by a random one.
      a(e, c) = u(rng) * 50.0 + (u(rng) < 0 ? -1.0 : 1.0);
      ++placed;
    }
    l(e, 0) = u(rng) * 10.0;
    // Weights lie in (0.5, 2.5), so every diagonal entry of P is positive.
    p.diag[e] = 1.5 + u(rng);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Both sizes are read only when both arguments are given; a single argument leaves the defaults.
  const int32_t equations = argc > 2 ? std::atoi(argv[1]) : 5000;
  const int32_t unknowns = argc > 2 ? std::atoi(argv[2]) : 1500;
  geo::Matrice a, l, at, atp, n, atpl;
  geo::DiagonalMatrix p;
  MakeProblem(equations, unknowns, a, p, l);
  geo::MatrixTranspose(a, at);
  // A dense copy of the diagonal P feeds the plain loops and the full-P fast product. At 5000
  // equations that is 25 million doubles, about 200 MB.
  geo::Matrice pFull;
  geo::MatrixSetSize(pFull, equations, equations);
  for (int32_t i = 0; i < equations; ++i) pFull(i, i) = p.diag[i];
  std::printf("Network-shaped problem: %d equations, %d unknowns, 5 non-zeros per row of A, P diagonal\n\n", equations,
              unknowns);

  // (a) The product chain and the inverse.
  const double fastAtp = Best(3, [&] { geo::MatrixMultiply(at, p, atp); });
  const double fastN = Best(3, [&] { geo::MatrixMultiply(atp, a, n); });
  const double fastAtpl = Best(3, [&] { geo::MatrixMultiply(atp, l, atpl); });
  geo::Matrice atpFromFull;
  // Measures what the fast multiply costs when P is not stored as a diagonal.
  const double fastAtpFull = Best(3, [&] { geo::MatrixMultiply(at, pFull, atpFromFull); });

  // The plain loops cost a.rows times the work of one row: they run on the
  // first rows of AT and ATP and are scaled up.
  const int32_t rowsAtp = std::min<int32_t>(unknowns, 8);
  const int32_t rowsN = std::min<int32_t>(unknowns, 40);
  geo::Matrice part;
  const geo::Matrice atHead = FirstRows(at, rowsAtp);
  // One row's work is the same throughout, so the time on 8 rows is scaled by 1500 / 8 = 187.5 to
  // stand for all of AT.
  const double plainAtp =
      Seconds([&] { geo::reference::MatrixMultiply(atHead, pFull, part); }) * unknowns / rowsAtp;
  // The full-P product must match the diagonal one in its row count as well, since SameRows allows
  // part to be shorter.
  bool identical = SameRows(part, atp) && SameRows(atpFromFull, atp) && atpFromFull.rows == atp.rows;
  const geo::Matrice atpHead = FirstRows(atp, rowsN);
  const double plainN = Seconds([&] { geo::reference::MatrixMultiply(atpHead, a, part); }) * unknowns / rowsN;
  identical = identical && SameRows(part, n);
  // L has one column, so the plain product is cheap enough to time in full.
  const double plainAtpl = Seconds([&] { geo::reference::MatrixMultiply(atp, l, part); });
  identical = identical && SameRows(part, atpl) && part.rows == atpl.rows;

  geo::Matrice inverse, plainInverse;
  bool inverted = true;
  // inverted keeps the outcome of the last of the two runs.
  const double fastInverse = Best(2, [&] { inverted = geo::MatrixInverse(n, inverse); });
  const double plainInv = Seconds([&] { geo::reference::MatrixInverse(n, plainInverse); });
  const bool inverseIdentical = SameRows(plainInverse, inverse) && plainInverse.rows == inverse.rows;

  const double fastChain = fastAtp + fastN + fastAtpl;
  const double plainChain = plainAtp + plainN + plainAtpl;
  std::printf("(a) operation                 plain loops      fast    ratio\n");
  auto row = [](const char* name, double plain, double fast) {
    std::printf("    %-24s %10.3f s %9.4f s %8.1fx\n", name, plain, fast, plain / fast);
  };
  row("AT * P", plainAtp, fastAtp);
  row("(AT*P) * A", plainN, fastN);
  row("(AT*P) * L", plainAtpl, fastAtpl);
  row("product chain", plainChain, fastChain);
  row("inverse of N", plainInv, fastInverse);
  std::printf(
      "    (plain AT*P timed on %d of %d rows, plain (AT*P)*A on %d rows, both scaled up;\n"
      "     (AT*P)*L and the inverse timed in full; fast times are the best of 3 and 2 runs)\n",
      rowsAtp, unknowns, rowsN);
  std::printf("    AT * P with P stored as a full %dx%d matrix (fast): %.4f s\n", equations, equations, fastAtpFull);
  std::printf("    results bit-identical to the plain loops: products %s, inverse %s (%s)\n\n",
              identical ? "yes" : "NO", inverseIdentical ? "yes" : "NO", inverted ? "inverted" : "singular");

  // (b) The dump of P against one plain write of the same bytes.
  const auto dir = std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(std::rand()));
  std::filesystem::create_directories(dir);
  const std::string dumpName = (dir / "retea.P").string();
  const std::string plainName = (dir / "plain.P").string();
  // The dump is written once and read back, so that the plain write stores exactly the bytes
  // MatrixWriteFile produces.
  geo::MatrixWriteFile(dumpName, p);
  std::string bytes;
  {
    std::FILE* f = std::fopen(dumpName.c_str(), "rb");
    bytes.resize(std::filesystem::file_size(dumpName));
    if (f == nullptr || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 1;
    std::fclose(f);
  }
  double dumpTime = 1e300, plainTime = 1e300;
  for (int run = 0; run < 3; ++run) {
    // Each file is removed before its run, so every timing writes a new file rather than
    // overwriting an old one.
    std::filesystem::remove(dumpName);
    dumpTime = std::min(dumpTime, Seconds([&] { geo::MatrixWriteFile(dumpName, p); }));
    std::filesystem::remove(plainName);
    plainTime = std::min(plainTime, Seconds([&] {
                           std::FILE* f = std::fopen(plainName.c_str(), "wb");
                           std::fwrite(bytes.data(), 1, bytes.size(), f);
                           std::fclose(f);
                         }));
  }
  std::printf("(b) writing P (%dx%d, %.1f MB)    MatrixWriteFile %.3f s, one plain write %.3f s, ratio %.2f\n",
              equations, equations, bytes.size() / 1e6, dumpTime, plainTime, dumpTime / plainTime);
  // The dense N is timed in a single run, unlike the best of three above.
  const double denseDump = Seconds([&] { geo::MatrixWriteFile((dir / "retea.N").string(), n); });
  std::printf("    (for comparison: the dense %dx%d N written in %.3f s)\n", n.rows, n.cols, denseDump);
  std::filesystem::remove_all(dir);
  return 0;
}
