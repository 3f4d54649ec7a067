/*
 * Runs one posted call at a time on a second thread: Post stores the function and sets pending_,
 * Loop runs it and clears pending_, and Wait blocks until then; the destructor sets stop_ and
 * joins.
 */
#include "numeric/kernels.h"

namespace geo::detail {

HelperThread::HelperThread(bool wanted) {
  if (!wanted || std::thread::hardware_concurrency() < 2) return;
  try {
    thread_ = std::thread([this] { Loop(); });
    started_ = true;
  } catch (...) {
    started_ = false;  // work on one thread
  }
}

HelperThread::~HelperThread() {
  if (!started_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void HelperThread::Post(void (*fn)(void*), void* arg) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fn_ = fn;
    arg_ = arg;
    pending_ = true;
  }
  cv_.notify_all();
}

void HelperThread::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return !pending_; });
}

void HelperThread::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return pending_ || stop_; });
    if (stop_) return;
    // Unlocked while fn_ runs; pending_ stays set until it returns, so Wait returns only after the
    // call.
    lock.unlock();
    fn_(arg_);
    lock.lock();
    pending_ = false;
    cv_.notify_all();
  }
}

}  // namespace geo::detail
