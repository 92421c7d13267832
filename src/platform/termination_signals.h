// SIGTERM and SIGINT as an ordinary request to close, handled on the UI thread: the signal handler
// only writes the signal's number into a pipe (all it may safely do), and a socket notifier on the
// UI thread reads it and calls the owner.
#pragma once

#include <functional>
#include <memory>

class TerminationSignalWatch {
 public:
  // Installs the handlers of both signals; onSignal runs on the UI thread with the signal's
  // number. Without an application object, or when the pipe cannot be made, nothing is installed
  // (active() is false) and the signals keep their former handling.
  explicit TerminationSignalWatch(std::function<void(int signal)> onSignal);
  // Puts the former handling of both signals back.
  ~TerminationSignalWatch();
  TerminationSignalWatch(const TerminationSignalWatch&) = delete;
  TerminationSignalWatch& operator=(const TerminationSignalWatch&) = delete;

  bool active() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
