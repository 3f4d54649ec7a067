#pragma once
#include <cstdint>
#include <memory>

#include "numeric/matrix.h"

namespace geo {

// The named intermediate matrices of one least-squares solution, in the
// order in which they are shown: N1S only in the regular solution, NN to NNN
// only in the free-network one.
enum class DumpMatrix : uint8_t { A, P, L, AT, ATP, ATPL, N, N1, N1S, NN, NNE, NNE1, NNN, X, V };
constexpr int kDumpMatrices = static_cast<int>(DumpMatrix::V) + 1;

// Where a solver hands its named matrices, each once it is complete and never
// changed afterwards, in whatever order it forms them.
class DumpSink {
 public:
  virtual ~DumpSink() = default;
  // false: the matrices go nowhere, and a solver need not form any of them
  // for the sink's sake.
  virtual bool KeepsMatrices() const = 0;
  virtual void Put(DumpMatrix name, std::shared_ptr<const Matrice> m) = 0;
  virtual void Put(DumpMatrix name, std::shared_ptr<const DiagonalMatrix> m) = 0;
  virtual void Put(DumpMatrix name, std::shared_ptr<const SparseRows> m) = 0;
  // m under `name` and -m under `negatedName` (later in the order), m
  // unchanged.
  virtual void PutWithNegated(DumpMatrix name, DumpMatrix negatedName, std::shared_ptr<const Matrice> m) = 0;
  // Returns when the matrices handed over before `name` in the order are
  // taken care of (those not handed over by then do not come); rethrows a
  // failure to take one of them.
  virtual void WaitBefore(DumpMatrix name) = 0;
  // The same for every matrix: nothing comes afterwards.
  virtual void Wait() = 0;
};

// Keeps nothing.
class NullDumpSink final : public DumpSink {
 public:
  bool KeepsMatrices() const override { return false; }
  void Put(DumpMatrix, std::shared_ptr<const Matrice>) override {}
  void Put(DumpMatrix, std::shared_ptr<const DiagonalMatrix>) override {}
  void Put(DumpMatrix, std::shared_ptr<const SparseRows>) override {}
  void PutWithNegated(DumpMatrix, DumpMatrix, std::shared_ptr<const Matrice>) override {}
  void WaitBefore(DumpMatrix) override {}
  void Wait() override {}
};

}  // namespace geo
