// Process-wide state that a test changes for its own scope and that is put back however the test
// ends (a failed assertion returns early): the clock, the time zone and the C locale.
#pragma once

#include <sys/resource.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop.h"
#include "support/scoped_env.h"

// Replaces the system's clock (wall clock and tick count) with a fake one.
class ScopedFakeClock {
 public:
  // A clock standing at unixMs until the test moves it.
  explicit ScopedFakeClock(int64_t unixMs) : now_(std::make_shared<std::atomic<int64_t>>(unixMs)) {
    SetClockSource([now = now_] { return now->load(); });
  }
  // A clock that asks the test each time.
  explicit ScopedFakeClock(std::function<int64_t()> source) { SetClockSource(std::move(source)); }
  ~ScopedFakeClock() { SetClockSource({}); }
  ScopedFakeClock(const ScopedFakeClock&) = delete;
  ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;

  void set(int64_t unixMs) { now_->store(unixMs); }
  void advance(int64_t ms) { now_->fetch_add(ms); }

 private:
  std::shared_ptr<std::atomic<int64_t>> now_ = std::make_shared<std::atomic<int64_t>>(0);
};

// Unix milliseconds of a date-time value read as UTC (with a ScopedTimeZone("UTC0") it is also the
// local time that DateNow gives back).
inline int64_t UnixMsOfUtcDate(double date) {
  return static_cast<int64_t>(std::llround((date - 25569.0) * 86400000.0));
}

// Sets TZ (a POSIX rule such as "UTC0" or a zone name) for the scope.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) : env_(std::in_place, "TZ", std::string(zone)) {
    tzset();
  }
  ~ScopedTimeZone() {
    env_.reset();
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<ScopedEnv> env_;
};

// Switches one locale category; valid() is false (and nothing changed) when the locale is missing.
class ScopedLocale {
 public:
  ScopedLocale(int category, const char* name) : category_(category) {
    old_ = std::setlocale(category, nullptr);
    valid_ = std::setlocale(category, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(category_, old_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  bool valid() const { return valid_; }

 private:
  int category_;
  std::string old_;
  bool valid_ = false;
};

// Makes every file of the process stop growing at `bytes`, as a full disk does: a write beyond it
// fails (EFBIG) instead of raising SIGXFSZ, which is ignored for the scope.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    valid_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    valid_ = valid_ && setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~ScopedFileSizeLimit() {
    if (valid_) setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  bool valid() const { return valid_; }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
  bool valid_ = false;
};
