// Process-wide state that a test changes for its own scope and that is put back however the test
// ends (a failed assertion returns early): hooks and test settings, the clock, the time zone and
// the C locale.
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
#include <type_traits>
#include <utility>

#include "platform/core/desktop.h"
#include "platform/core/network.h"
#include "support/scoped_env.h"

// Installs a process-wide hook (a source, a handler, a test factor or fault) through its setter
// for the scope; the destructor gives the setter empty values (no hook, factor 0, no fault), the
// state in which the program runs. Set replaces the hook within the scope.
//   ScopedHook cursor(SetCursorSource, [] { return ScreenPoint{3, 4}; });
template <typename... Args>
class ScopedHook {
 public:
  explicit ScopedHook(void (*set)(Args...), std::remove_cvref_t<Args>... values) : set_(set) {
    set_(std::move(values)...);
  }
  ~ScopedHook() { set_(std::remove_cvref_t<Args>{}...); }
  ScopedHook(const ScopedHook&) = delete;
  ScopedHook& operator=(const ScopedHook&) = delete;

  void Set(std::remove_cvref_t<Args>... values) { set_(std::move(values)...); }

 private:
  void (*set_)(Args...);
};

// The hooks that fixtures hold most.
using ScopedCursorSource = ScopedHook<std::function<ScreenPoint()>>;
using ScopedKeyStateSource = ScopedHook<std::function<bool(int)>>;
using ScopedMessageBoxHandler = ScopedHook<MessageBoxHandler>;
using ScopedDpiFactor = ScopedHook<double>;  // SetDpiScaleFactorForTesting; 0 is the screen's

// Changes a process-wide setting that has a getter for the scope; the value before comes back.
template <typename Arg, typename Value>
class ScopedSetting {
 public:
  ScopedSetting(void (*set)(Arg), Value (*get)(), std::remove_cvref_t<Arg> value)
      : set_(set), old_(get()) {
    set_(std::move(value));
  }
  ~ScopedSetting() { set_(old_); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

  void Set(std::remove_cvref_t<Arg> value) { set_(std::move(value)); }

 private:
  void (*set_)(Arg);
  std::remove_cvref_t<Value> old_;
};

// Installs a value through a setter that hands back the one it replaces, and hands that one back
// at the end of the scope.
//   ScopedExchange<ReaderClientHooks> hooks(SetReaderClientHooks, fake.Hooks());
template <typename T>
class ScopedExchange {
 public:
  ScopedExchange(T (*exchange)(T), T value)
      : exchange_(exchange), old_(exchange_(std::move(value))) {}
  ~ScopedExchange() { exchange_(std::move(old_)); }
  ScopedExchange(const ScopedExchange&) = delete;
  ScopedExchange& operator=(const ScopedExchange&) = delete;

 private:
  T (*exchange_)(T);
  T old_;
};

// Clears process-wide state at the start and again at the end of the scope, so that a test
// neither sees what an earlier one left nor leaves anything behind.
class ScopedReset {
 public:
  explicit ScopedReset(void (*reset)()) : reset_(reset) { reset_(); }
  ~ScopedReset() { reset_(); }
  ScopedReset(const ScopedReset&) = delete;
  ScopedReset& operator=(const ScopedReset&) = delete;

 private:
  void (*reset_)();
};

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

// Host mappings of the transfer library ("host:port:address") for the scope; at its end every
// mapping is cleared, so one such guard per test.
class ScopedHostMappings {
 public:
  ScopedHostMappings() = default;
  explicit ScopedHostMappings(const std::u16string& hostPortAddress) { Add(hostPortAddress); }
  ~ScopedHostMappings() { ClearNetworkHostMappings(); }
  ScopedHostMappings(const ScopedHostMappings&) = delete;
  ScopedHostMappings& operator=(const ScopedHostMappings&) = delete;

  void Add(const std::u16string& hostPortAddress) { AddNetworkHostMapping(hostPortAddress); }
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
