// Watching mouse presses anywhere in the application: a drop-down list closes when the user
// presses outside it. Polling the global button state cannot see this on every display server
// (Wayland reports neither the cursor nor the buttons outside the program's own windows), so the
// application's own event stream is watched instead. UI thread only.
#pragma once

#include <functional>
#include <memory>

class WinControl;

class PressWatch {
 public:
  PressWatch();
  ~PressWatch();
  PressWatch(const PressWatch&) = delete;
  PressWatch& operator=(const PressWatch&) = delete;

  // Calls outside for every press of any mouse button on a window that is neither area's window
  // nor inside it, before that window sees the press. Replaces an earlier watch.
  void Start(const WinControl& area, std::function<void()> outside);
  void Stop();
  bool Active() const;

 private:
  struct Filter;
  std::unique_ptr<Filter> filter_;
};
