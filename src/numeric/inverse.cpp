#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "numeric/kernels.h"
#include "numeric/matrix.h"
#include "textfile/errors.h"

namespace geo {

namespace {

[[noreturn]] void Overflow() { throw RunError(kFloatOverflow); }

// Where a row may hold non-zero elements: [lo, hi), empty as (n, 0).
struct Span {
  int32_t lo;
  int32_t hi;
  void Add(int32_t from, int32_t to) {
    if (from >= to) return;
    lo = std::min(lo, from);
    hi = std::max(hi, to);
  }
};

// A row's panel columns [lo, hi) take a step: x - f * u. A row of the
// result divided by its pivot, telling whether it stayed finite.
GEO_WIDE_VECTORS
void SubtractScaled(double* __restrict x, const double* __restrict u, int32_t lo, int32_t hi, double f) {
  for (int32_t c = lo; c < hi; ++c) x[c] = x[c] - f * u[c];
}

GEO_WIDE_VECTORS
bool DivideRow(double* __restrict row, int32_t n, double d) {
  for (int32_t j = 0; j < n; ++j) row[j] = row[j] / d;
  return detail::AllFinite(row, n);
}

// The saved pivot rows of the result are kept in chunks of eight columns (a
// cache line, two vectors), the block's steps one after another in each.
constexpr int32_t kChunk = 8;
constexpr int32_t kTileRows = 4;
// Rows that take their updates together, tile after tile for each chunk.
constexpr int32_t kGroupRows = 32;
// Chunks ahead that a result row is fetched.
constexpr int32_t kPrefetch = 4;

typedef double V4 __attribute__((vector_size(32)));

// Eight columns of `rows` result rows take the steps [t0, t1):
// x = x - f[t] * s[t] for t ascending, each element's operations as in the
// plain loop, the values held in registers over all the steps. s is the
// chunk's saved rows from step t0 on; f holds four factors per step. `check`
// gathers x * 0.0, a NaN when some x is not finite.
template <int rows>
inline __attribute__((always_inline)) void ChunkSteps(double* const* x, const double* __restrict f, int32_t t0,
                                                      int32_t t1, const double* __restrict s, V4& check) {
  V4 acc[rows][2];
  for (int r = 0; r < rows; ++r) {
    std::memcpy(&acc[r][0], x[r], sizeof(V4));
    std::memcpy(&acc[r][1], x[r] + 4, sizeof(V4));
  }
  f += static_cast<size_t>(t0) * kTileRows;
  for (int32_t t = t0; t < t1; ++t, s += kChunk, f += kTileRows) {
    V4 s0, s1;
    std::memcpy(&s0, s, sizeof(V4));
    std::memcpy(&s1, s + 4, sizeof(V4));
    for (int r = 0; r < rows; ++r) {
      const double g = f[r];
      const V4 gv = {g, g, g, g};
      acc[r][0] = acc[r][0] - gv * s0;
      acc[r][1] = acc[r][1] - gv * s1;
    }
  }
  const V4 zero = {0.0, 0.0, 0.0, 0.0};
  for (int r = 0; r < rows; ++r) {
    check = check + acc[r][0] * zero;
    check = check + acc[r][1] * zero;
    std::memcpy(x[r], &acc[r][0], sizeof(V4));
    std::memcpy(x[r] + 4, &acc[r][1], sizeof(V4));
  }
}

// Up to four rows (of the result or of the work copy) that take the steps
// [t0, t1) of the block; f holds their factors, four per step. A factor 0
// stands for no update: its term is +-0.0, and an element keeps its value
// (a result element is never -0.0; in the work copy only a zero's sign may
// change, see below).
struct Tile {
  int32_t rows = 0;
  double* x[kTileRows] = {};
  const double* f = nullptr;
  int32_t t0 = 0, t1 = 0;
};

// The chunks [c0, c1) of the rows' columns.
struct Run {
  int32_t c0, c1;
};

// The tiles' updates over the runs of chunks, chunk by chunk: the saved rows
// of a chunk are read once from memory for all the tiles. Rows have n
// columns. False when an element is not finite.
GEO_WIDE_VECTORS
bool UpdateRows(const Tile* tiles, int32_t count, const Run* runs, int32_t runCount, const double* pack,
                int32_t block, int32_t n) {
  V4 check = {0.0, 0.0, 0.0, 0.0};
  double edge[kTileRows][kChunk];
  for (int32_t run = 0; run < runCount; ++run) {
    for (int32_t c = runs[run].c0; c < runs[run].c1; ++c) {
      const int32_t j0 = c * kChunk;
      const int32_t width = std::min(kChunk, n - j0);
      for (int32_t q = 0; q < count; ++q) {
        const Tile& tile = tiles[q];
        if (tile.t0 >= tile.t1) continue;
        double* xs[kTileRows] = {};
        for (int32_t r = 0; r < tile.rows; ++r) {
          // Rows come from memory: many at once, more than the processor
          // follows by itself.
          if (c + kPrefetch < runs[run].c1) __builtin_prefetch(tile.x[r] + j0 + kPrefetch * kChunk, 1);
          if (width == kChunk) {
            xs[r] = tile.x[r] + j0;
          } else {
            // The last chunk of a row: the columns past its end are zeros.
            std::fill(edge[r], edge[r] + kChunk, 0.0);
            std::copy(tile.x[r] + j0, tile.x[r] + j0 + width, edge[r]);
            xs[r] = edge[r];
          }
        }
        const double* s = pack + (static_cast<size_t>(c) * block + tile.t0) * kChunk;
        switch (tile.rows) {
          case 4: ChunkSteps<4>(xs, tile.f, tile.t0, tile.t1, s, check); break;
          case 3: ChunkSteps<3>(xs, tile.f, tile.t0, tile.t1, s, check); break;
          case 2: ChunkSteps<2>(xs, tile.f, tile.t0, tile.t1, s, check); break;
          default: ChunkSteps<1>(xs, tile.f, tile.t0, tile.t1, s, check); break;
        }
        if (width != kChunk) {
          for (int32_t r = 0; r < tile.rows; ++r) std::copy(edge[r], edge[r] + width, tile.x[r] + j0);
        }
      }
    }
  }
  return !(std::isnan(check[0]) || std::isnan(check[1]) || std::isnan(check[2]) || std::isnan(check[3]));
}

// Which chunks of eight columns of a row of the work copy may hold
// non-zeros, one bit each. A row's non-zeros there cluster near the diagonal
// with a few far columns (a long sighting), so a span from the first to the
// last would cover mostly zeros.
class ChunkMask {
 public:
  ChunkMask(uint64_t* bits, int32_t words, int32_t chunks) : bits_(bits), words_(words), chunks_(chunks) {}
  // Marks the chunks of the columns [lo, hi).
  void Mark(int32_t lo, int32_t hi) {
    if (lo >= hi) return;
    for (int32_t c = lo / kChunk; c <= (hi - 1) / kChunk; ++c) bits_[c >> 6] |= uint64_t{1} << (c & 63);
  }
  void Add(const uint64_t* other) {
    for (int32_t w = 0; w < words_; ++w) bits_[w] |= other[w];
  }
  // The chunks from column `from` on of another mask, the others cleared.
  void CopyFrom(const uint64_t* other, int32_t from) {
    const int32_t first = from / kChunk;
    for (int32_t w = 0; w < words_; ++w) {
      const int32_t lowest = w * 64;
      uint64_t keep = ~uint64_t{0};
      if (first >= lowest + 64) {
        keep = 0;
      } else if (first > lowest) {
        keep = ~uint64_t{0} << (first - lowest);
      }
      bits_[w] = other[w] & keep;
    }
  }
  // Calls run(lo, hi) for each stretch of marked chunks, as columns within
  // [from, to).
  template <class Run>
  void ForEachRun(int32_t from, int32_t to, Run&& run) const {
    int32_t c = from / kChunk;
    const int32_t end = std::min(chunks_, (to + kChunk - 1) / kChunk);
    while (c < end) {
      c = Next(c, false);
      if (c >= end) break;
      const int32_t e = std::min(end, Next(c, true));
      run(std::max(from, c * kChunk), std::min(to, e * kChunk));
      c = e;
    }
  }
  const uint64_t* Bits() const { return bits_; }

 private:
  // The first chunk from c on that is marked (clear = false) or not (true);
  // chunks_ when there is none.
  int32_t Next(int32_t c, bool clear) const {
    int32_t w = c >> 6;
    if (w >= words_) return chunks_;
    const uint64_t flip = clear ? ~uint64_t{0} : 0;
    uint64_t word = (bits_[w] ^ flip) & (~uint64_t{0} << (c & 63));
    while (word == 0) {
      if (++w >= words_) return chunks_;
      word = bits_[w] ^ flip;
    }
    return std::min(chunks_, w * 64 + std::countr_zero(word));
  }

  uint64_t* bits_;
  int32_t words_;
  int32_t chunks_;
};

// Gauss-Jordan with the plain loops' operations on every element that can
// change, in the same order for each element. Skipped are the updates
// x - f * y where f or y is zero: the term is then +-0.0 and leaves x as it is
// unless x is -0.0. The result never holds a -0.0 before the final division
// (x - y is -0.0 only for x = -0.0, and it starts as the identity), so its
// elements are exact, and such a term may as well be taken. In the work copy
// only the sign of a zero may differ, and that never reaches the result: the
// work copy is only read for its non-zero values (factors, pivots, the pivot
// search) and a zero factor changes no result element.
//
// The pivot columns are taken in blocks. Within a block each pivot row is
// brought up to date before its step and kept as it stood at it; every other
// row takes the block's steps at the end, in one pass: first in the block's
// columns (the panel), one step after the other, which gives its factors,
// then elsewhere, so that it is read from memory once per block rather than
// once per step. Rows of the work copy track which chunks may hold non-zeros
// and rows of the result the span, so an update runs over the pivot rows'
// non-zeros and little else. Rows take their updates outside the panel four
// at a time, eight columns held in registers over all the block's steps; the
// passes over the rows are shared by two threads.
class BlockedGaussJordan {
 public:
  static constexpr int32_t kBlock = 64;

  BlockedGaussJordan(const Matrice& a, Matrice& r, Matrice& w)
      : n_(a.rows),
        nn_(static_cast<size_t>(a.rows)),
        chunks_((a.rows + kChunk - 1) / kChunk),
        words_((chunks_ + 63) / 64),
        r_(r),
        w_(w) {
    w.rows = a.rows;
    w.cols = a.cols;
    w.data.assign(a.data.begin(), a.data.end());  // in the storage w has, when large enough
    MatrixSetSize(r, n_, n_);
  }

  // The identity in the result, and where each row holds non-zeros.
  void Start() {
    spanR_.resize(nn_);
    masks_.assign(nn_ * static_cast<size_t>(words_), 0);
    for (int32_t i = 0; i < n_; ++i) {
      r_(i, i) = 1.0;
      spanR_[static_cast<size_t>(i)] = Span{i, i + 1};
      const double* wi = w_.Row(i);
      ChunkMask mask = MaskW(i);
      for (int32_t j = 0; j < n_; ++j) {
        if (wi[j] != 0.0) mask.Mark(j, j + 1);
      }
    }
    pivots_.assign(nn_, 0.0);
    pending_.assign(nn_ * kBlock, 0.0);
    upper_.assign(static_cast<size_t>(kBlock) * kBlock, 0.0);
    applied_.assign(nn_, 0);
    packW_.assign(static_cast<size_t>(chunks_) * kBlock * kChunk, 0.0);
    packR_.assign(static_cast<size_t>(chunks_) * kBlock * kChunk, 0.0);
    savedMasks_.assign(static_cast<size_t>(kBlock) * words_, 0);
    for (int32_t t = 0; t < kBlock; ++t) savedRSpan_[t] = Span{n_, 0};
  }

  // Eliminates the columns of the block [k0, k1): each step brings its
  // pivot row up to date (exchanging another in when needed) and keeps it.
  // Returns the column without a pivot, or -1.
  int32_t EliminateBlock(int32_t k0, int32_t k1) {
    blockStart_ = k0;
    blockEnd_ = k1;
    std::fill(applied_.begin(), applied_.end(), 0);
    for (int32_t k = k0; k < k1; ++k) {
      const int32_t t = k - k0;
      if (!CatchUp(k, t)) Overflow();
      if (!ExchangePivotRow(k, t)) {
        ApplyBlock(t);  // the result as the steps before this one left it
        return k;
      }
      if (!ApplyPending(&k, 1, t)) Overflow();
      SavePivotRow(k, t);
    }
    ApplyBlock(k1 - k0);
    return -1;
  }

  // The pivot rows are not normalised during elimination: every row of the
  // result is divided by its pivot at the end, zeros included (+0.0 / -d is
  // -0.0).
  void DivideByPivots() {
    std::atomic<bool> overflowed{false};
    detail::SplitRange(n_, static_cast<double>(n_) * n_, [&](int32_t begin, int32_t end) {
      for (int32_t i = begin; i < end; ++i) {
        if (!DivideRow(r_.Row(i), n_, pivots_[static_cast<size_t>(i)])) overflowed.store(true);
      }
    });
    if (overflowed.load()) Overflow();
  }

 private:
  double* Factors(int32_t t) { return pending_.data() + static_cast<size_t>(t) * nn_; }
  ChunkMask MaskW(int32_t i) { return ChunkMask(masks_.data() + static_cast<size_t>(i) * words_, words_, chunks_); }
  ChunkMask SavedMask(int32_t t) {
    return ChunkMask(savedMasks_.data() + static_cast<size_t>(t) * words_, words_, chunks_);
  }
  // Column j of saved row t in a pack.
  static double& Packed(std::vector<double>& pack, int32_t j, int32_t t) {
    return pack[(static_cast<size_t>(j / kChunk) * kBlock + static_cast<size_t>(t)) * kChunk +
                static_cast<size_t>(j % kChunk)];
  }

  // Brings row i's part in the block's columns (the panel) up to the block's
  // step `to`: at each step not yet taken its factor (none at its own step
  // as the pivot row, nor for a zero), and the later panel columns updated
  // with it, as the steps one after the other do. The factors wait for the
  // rest of the row. False when an element or a factor is not finite.
  bool CatchUp(int32_t i, int32_t to) {
    int32_t& done = applied_[static_cast<size_t>(i)];
    if (done >= to) return true;
    const int32_t steps = blockEnd_ - blockStart_;
    double* x = w_.Row(i) + blockStart_;
    for (int32_t t = done; t < to; ++t) {
      const double v = x[t];
      if (v == 0.0 || i == blockStart_ + t) continue;
      const double f = v / pivots_[static_cast<size_t>(blockStart_ + t)];
      if (!std::isfinite(f)) return false;
      if (f == 0.0) continue;  // an underflow to zero
      Factors(t)[i] = f;
      SubtractScaled(x, Upper(t), t + 1, steps, f);
    }
    done = to;
    return detail::AllFinite(x, steps);
  }

  // Step t's pivot row as it stood at its step, in the panel.
  double* Upper(int32_t t) { return upper_.data() + static_cast<size_t>(t) * kBlock; }

  // True when row i may hold a non-zero in the panel (and so take factors).
  bool InPanel(int32_t i) {
    const ChunkMask mask = MaskW(i);
    const uint64_t* bits = mask.Bits();
    for (int32_t c = blockStart_ / kChunk; c < (blockEnd_ + kChunk - 1) / kChunk; ++c) {
      if ((bits[c >> 6] >> (c & 63)) & 1) return true;
    }
    return false;
  }

  // A pivot below the threshold is replaced by the first row below whose
  // element exceeds it (the rows brought up to the step as they are looked
  // at); false when there is none (the matrix is singular). The pivot row
  // is kept for the later steps.
  bool ExchangePivotRow(int32_t k, int32_t t) {
    if (std::fabs(w_(k, k)) < PIVOT_EPSILON) {
      int32_t found = -1;
      for (int32_t i = k + 1; i < n_ && found < 0; ++i) {
        if (!InPanel(i)) continue;
        if (!CatchUp(i, t)) Overflow();
        if (std::fabs(w_(i, k)) > PIVOT_EPSILON) found = i;
      }
      if (found < 0) return false;
      std::swap_ranges(w_.Row(k) + blockStart_, w_.Row(k) + n_, w_.Row(found) + blockStart_);
      std::swap_ranges(r_.Row(k), r_.Row(k) + n_, r_.Row(found));
      std::swap(spanR_[static_cast<size_t>(k)], spanR_[static_cast<size_t>(found)]);
      std::swap_ranges(masks_.data() + static_cast<size_t>(k) * words_,
                       masks_.data() + static_cast<size_t>(k + 1) * words_,
                       masks_.data() + static_cast<size_t>(found) * words_);
      for (int32_t c = 0; c < t; ++c) std::swap(Factors(c)[k], Factors(c)[found]);
      std::swap(applied_[static_cast<size_t>(k)], applied_[static_cast<size_t>(found)]);
    }
    pivots_[static_cast<size_t>(k)] = w_(k, k);
    const double* panel = w_.Row(k) + blockStart_;
    std::copy(panel + t + 1, panel + (blockEnd_ - blockStart_), Upper(t) + t + 1);
    return true;
  }

  // Keeps pivot row k as it stands at step t (of the work copy the part right
  // of the panel).
  void SavePivotRow(int32_t k, int32_t t) {
    const double* wk = w_.Row(k);
    const double* rk = r_.Row(k);
    ChunkMask kept = SavedMask(t);
    kept.ForEachRun(0, n_, [&](int32_t lo, int32_t hi) {
      for (int32_t j = lo; j < hi; ++j) Packed(packW_, j, t) = 0.0;
    });
    kept.CopyFrom(MaskW(k).Bits(), blockEnd_);
    kept.ForEachRun(blockEnd_, n_, [&](int32_t lo, int32_t hi) {
      for (int32_t j = lo; j < hi; ++j) Packed(packW_, j, t) = wk[j];
    });
    const Span rs = spanR_[static_cast<size_t>(k)];
    for (int32_t j = savedRSpan_[t].lo; j < savedRSpan_[t].hi; ++j) Packed(packR_, j, t) = 0.0;
    savedRSpan_[t] = rs;
    for (int32_t j = rs.lo; j < rs.hi; ++j) Packed(packR_, j, t) = rk[j];
  }

  // Applies the pending updates of the block's first `steps` steps to up to
  // kGroupRows rows, in tiles of four rows, and clears them: the work copy
  // over the chunks of the saved rows (right of the panel), the result over
  // their span. In the work copy the saved rows are zero outside their own
  // chunks, and those terms change nothing (see above). False when an
  // element overflowed.
  bool ApplyPending(const int32_t* rows, int32_t count, int32_t steps) {
    constexpr int32_t kTiles = kGroupRows / kTileRows;
    const size_t perTile = static_cast<size_t>(steps) * kTileRows;
    std::vector<double> factors(static_cast<size_t>((count + kTileRows - 1) / kTileRows) * perTile, 0.0);
    std::vector<uint64_t> reachBits(static_cast<size_t>(words_), 0);
    ChunkMask reach(reachBits.data(), words_, chunks_);
    Tile tiles[kTiles];
    Tile work[kTiles];
    int32_t tileCount = 0;
    int32_t t0 = steps, t1 = 0;
    for (int32_t first = 0; first < count; first += kTileRows) {
      Tile& tile = tiles[tileCount];
      double* f = factors.data() + static_cast<size_t>(tileCount) * perTile;
      tile.rows = std::min(kTileRows, count - first);
      tile.f = f;
      tile.t0 = steps;
      tile.t1 = 0;
      for (int32_t q = 0; q < tile.rows; ++q) {
        const int32_t i = rows[first + q];
        tile.x[q] = r_.Row(i);
        ChunkMask mask = MaskW(i);
        for (int32_t t = 0; t < steps; ++t) {
          double& pending = Factors(t)[i];
          if (pending != 0.0) {
            f[t * kTileRows + q] = pending;
            tile.t0 = std::min(tile.t0, t);
            tile.t1 = std::max(tile.t1, t + 1);
            mask.Add(SavedMask(t).Bits());
          }
          pending = 0.0;
        }
      }
      work[tileCount] = tile;
      for (int32_t q = 0; q < tile.rows; ++q) work[tileCount].x[q] = w_.Row(rows[first + q]);
      t0 = std::min(t0, tile.t0);
      t1 = std::max(t1, tile.t1);
      ++tileCount;
    }
    if (t0 >= t1) return true;
    // The runs of chunks: of the work copy, those of any saved row of the
    // steps; of the result, their span.
    Run runs[kBlock / 2 + 2];
    int32_t runCount = 0;
    for (int32_t t = t0; t < t1; ++t) reach.Add(SavedMask(t).Bits());
    bool finite = true;
    reach.ForEachRun(blockEnd_, n_, [&](int32_t lo, int32_t hi) {
      if (runCount == kBlock / 2 + 2) {
        finite = UpdateRows(work, tileCount, runs, runCount, packW_.data(), kBlock, n_) && finite;
        runCount = 0;
      }
      runs[runCount++] = Run{lo / kChunk, (hi + kChunk - 1) / kChunk};
    });
    if (runCount > 0) finite = UpdateRows(work, tileCount, runs, runCount, packW_.data(), kBlock, n_) && finite;
    Span rs{n_, 0};
    for (int32_t t = t0; t < t1; ++t) rs.Add(savedRSpan_[t].lo, savedRSpan_[t].hi);
    if (rs.lo < rs.hi) {
      const Run span{rs.lo / kChunk, (rs.hi + kChunk - 1) / kChunk};
      finite = UpdateRows(tiles, tileCount, &span, 1, packR_.data(), kBlock, n_) && finite;
      for (int32_t q = 0; q < count; ++q) spanR_[static_cast<size_t>(rows[q])].Add(rs.lo, rs.hi);
    }
    return finite;
  }

  // Every row that may hold a non-zero in the panel catches up with the
  // block's first `steps` steps there and takes their updates elsewhere, in
  // groups of rows; the two threads take the next group in turn.
  void ApplyBlock(int32_t steps) {
    waiting_.clear();
    for (int32_t i = 0; i < n_; ++i) {
      if (InPanel(i)) waiting_.push_back(i);
    }
    const int32_t count = static_cast<int32_t>(waiting_.size());
    const int32_t groups = (count + kGroupRows - 1) / kGroupRows;
    const double work = static_cast<double>(count) * steps * n_;
    std::atomic<bool> overflowed{false};
    detail::ShareItems(groups, work, [&](int32_t q) {
      const int32_t first = q * kGroupRows;
      const int32_t rows = std::min(kGroupRows, count - first);
      bool finite = true;
      for (int32_t r = 0; r < rows; ++r) finite = CatchUp(waiting_[static_cast<size_t>(first + r)], steps) && finite;
      finite = ApplyPending(waiting_.data() + first, rows, steps) && finite;
      if (!finite) overflowed.store(true, std::memory_order_relaxed);
    });
    if (overflowed.load()) Overflow();
  }

  const int32_t n_;
  const size_t nn_;
  const int32_t chunks_;
  const int32_t words_;  // of a chunk mask
  Matrice& r_;
  Matrice& w_;
  int32_t blockStart_ = 0;
  int32_t blockEnd_ = 0;
  std::vector<double> pivots_;        // of each step
  std::vector<Span> spanR_;           // where each result row may hold non-zeros
  std::vector<uint64_t> masks_;       // of each row of the work copy
  std::vector<uint64_t> savedMasks_;  // of each saved pivot row
  // Step t's pivot row in the panel as it stood at its step.
  std::vector<double> upper_;
  std::vector<int32_t> applied_;  // the block's steps each row has taken in the panel
  // Step t's factor for each row, 0 for none.
  std::vector<double> pending_;
  // Pivot row t of the block as it stood at its step, by chunks: chunk c of
  // step t at (c * kBlock + t) * kChunk. Of the work copy the part right of
  // the panel, zero outside its chunks; of the result its span.
  std::vector<double> packW_;
  std::vector<double> packR_;
  Span savedRSpan_[kBlock];
  std::vector<int32_t> waiting_;
};

}  // namespace

bool MatrixInverse(const Matrice& a, Matrice& r, int32_t* failedColumn) {
  Matrice work;
  return MatrixInverse(a, r, work, failedColumn);
}

bool MatrixInverse(const Matrice& a, Matrice& r, Matrice& work, int32_t* failedColumn) {
  if (&work == &a || &work == &r) return MatrixInverse(a, r, failedColumn);
  if (a.rows != a.cols) throw RunError(kNotSquare);
  BlockedGaussJordan elimination(a, r, work);
  const int32_t n = a.rows;
  if (n == 0) return true;
  elimination.Start();
  for (int32_t k0 = 0; k0 < n; k0 += BlockedGaussJordan::kBlock) {
    const int32_t column = elimination.EliminateBlock(k0, std::min(n, k0 + BlockedGaussJordan::kBlock));
    if (column >= 0) {
      if (failedColumn != nullptr) *failedColumn = column;
      return false;
    }
  }
  elimination.DivideByPivots();
  return true;
}

}  // namespace geo
