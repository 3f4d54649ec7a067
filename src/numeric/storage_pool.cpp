/*
 * Reuses the storage of finished matrices: Take hands out the smallest spare buffer that holds the
 * request, Give keeps buffers of at least kWorthKeeping elements, For hands one to a new matrix,
 * and Share sends it back through Give when the last holder lets go.
 */
#include "numeric/storage_pool.h"

#include <utility>

namespace geo {

std::vector<double> StoragePool::Take(size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t best = spare_.size();
  for (size_t i = 0; i < spare_.size(); ++i) {
    if (spare_[i].capacity() >= n && (best == spare_.size() || spare_[i].capacity() < spare_[best].capacity())) {
      best = i;
    }
  }
  // No spare is large enough: an empty vector.
  if (best == spare_.size()) return {};
  std::vector<double> v = std::move(spare_[best]);
  spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(best));
  return v;
}

void StoragePool::Give(std::vector<double>&& v) {
  if (v.capacity() < kWorthKeeping) return;
  std::lock_guard<std::mutex> lock(mutex_);
  spare_.push_back(std::move(v));
}

Matrice StoragePool::For(int64_t rows, int64_t cols) {
  Matrice m;
  if (rows > 0 && cols > 0) m.data = Take(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  return m;
}

std::shared_ptr<const Matrice> StoragePool::Share(Matrice&& m) {
  return std::shared_ptr<const Matrice>(new Matrice(std::move(m)), [this](const Matrice* p) {
    Give(std::move(const_cast<Matrice*>(p)->data));
    delete p;
  });
}

}  // namespace geo
