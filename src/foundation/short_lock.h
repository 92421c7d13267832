// Locks that many threads take for a few instructions at a time (a queue's ends, a list's rows).
// A thread that finds one taken tries again for a moment before it sleeps on it: sleeping and being
// woken cost a system call each, far more than the wait.
#pragma once

#include <mutex>

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

inline void LockBriefly(std::mutex& lock) {
  for (int tries = 0; tries < 100; ++tries) {
    if (lock.try_lock()) return;
    CpuRelax();
  }
  lock.lock();
}

// A std::mutex that locks through LockBriefly, for std::lock_guard and std::unique_lock.
class ShortLock {
 public:
  void lock() { LockBriefly(mutex_); }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};
