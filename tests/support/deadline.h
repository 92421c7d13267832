// A guard for operations that must not stall on hostile input: runs the work on its own thread
// and ends the test program when it overruns a bound far above its normal time, since a stalled
// thread cannot be stopped any other way. Not a speed measure: the bound only catches a hang or
// a cost that grows much faster than the input.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace test_support {

// Sanitized builds run the same work many times slower: the bound grows with them, so that it
// still catches only a hang or a cost out of proportion.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerSlowdown = 20;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 5;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

inline void MustFinishWithin(std::chrono::seconds bound, const char* what,
                             std::function<void()> work) {
  bound *= kSanitizerSlowdown;
  std::packaged_task<void()> task(std::move(work));
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(bound) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: %s did not finish within %lld s\n", what,
                 static_cast<long long>(bound.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
  done.get();
}

}  // namespace test_support
