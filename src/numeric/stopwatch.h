#pragma once
#include <chrono>

namespace geo {

// Adds the time spent in one scope to a counter, when there is one.
class Stopwatch {
 public:
  explicit Stopwatch(double* counter) : counter_(counter), start_(std::chrono::steady_clock::now()) {}
  ~Stopwatch() {
    if (counter_ != nullptr) {
      *counter_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
  }
  Stopwatch(const Stopwatch&) = delete;
  Stopwatch& operator=(const Stopwatch&) = delete;

 private:
  double* counter_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace geo
