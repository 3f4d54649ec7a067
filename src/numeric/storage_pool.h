#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "numeric/matrix.h"

namespace geo {

// The storage of finished matrices, handed on to the next ones: a fresh
// block costs a page fault per page on first touch, a reused one only its
// zeroing. Holds no more than the matrices alive at once would. Safe to use
// from several threads.
class StoragePool {
 public:
  StoragePool() = default;
  StoragePool(const StoragePool&) = delete;
  StoragePool& operator=(const StoragePool&) = delete;

  // Storage of at least n elements when there is some (the smallest such),
  // else none.
  std::vector<double> Take(size_t n);
  void Give(std::vector<double>&& v);
  // An empty matrix whose storage serves rows x cols.
  Matrice For(int64_t rows, int64_t cols);
  // Shares m; its storage comes back here when the last holder lets go,
  // which must be before the pool goes.
  std::shared_ptr<const Matrice> Share(Matrice&& m);

 private:
  static constexpr size_t kWorthKeeping = size_t{1} << 16;  // elements
  std::mutex mutex_;
  std::vector<std::vector<double>> spare_;
};

}  // namespace geo
