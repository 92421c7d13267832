/*
 * Turns SIGTERM and SIGINT into callbacks on the application's event loop. The handler only writes
 * the signal number as one byte into a non-blocking pipe, and a socket notifier on the read end
 * passes each byte to the owner's callback. A process-wide atomic holds the write end and keeps a
 * second watch from installing. The destructor restores the saved handlers before it closes the
 * pipe.
 */
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace {
// The write end the handler uses; -1 while no watch is installed. One watch at a time.
std::atomic<int> signalPipeWrite{-1};

void OnTerminationSignal(int signal) {
  // The handler can interrupt code that is about to read errno, so the value a failed write leaves
  // is undone.
  int saved = errno;
  int fd = signalPipeWrite.load();
  if (fd >= 0) {
    unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to close; losing this one changes nothing.
    [[maybe_unused]] ssize_t written = write(fd, &number, 1);
  }
  errno = saved;
}

constexpr int kWatchedSignals[] = {SIGTERM, SIGINT};
}  // namespace

struct TerminationSignalWatch::State {
  int fds[2] = {-1, -1};
  struct sigaction former[2] = {};
  std::unique_ptr<QSocketNotifier> notifier;
};

TerminationSignalWatch::TerminationSignalWatch(std::function<void(int)> onSignal) {
  // A second watch made while one is installed does nothing and reports itself inactive.
  if (!QCoreApplication::instance() || signalPipeWrite.load() >= 0) return;
  auto state = std::make_unique<State>();
  if (pipe2(state->fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  state->notifier = std::make_unique<QSocketNotifier>(state->fds[0], QSocketNotifier::Read);
  int readEnd = state->fds[0];
  QObject::connect(state->notifier.get(), &QSocketNotifier::activated,
                   [readEnd, onSignal = std::move(onSignal)] {
                     unsigned char numbers[16];
                     ssize_t count;
                     // The read end is non-blocking, so the loop stops once the pipe is empty
                     // instead of waiting; one activation may deliver several signals.
                     while ((count = read(readEnd, numbers, sizeof numbers)) > 0)
                       for (ssize_t i = 0; i < count; ++i)
                         if (onSignal) onSignal(numbers[i]);
                   });
  // Published before the handlers go in, so the first signal already finds the write end.
  signalPipeWrite.store(state->fds[1]);
  for (int i = 0; i < 2; ++i) {
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupted instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(kWatchedSignals[i], &action, &state->former[i]);
  }
  state_ = std::move(state);
}

TerminationSignalWatch::~TerminationSignalWatch() {
  if (!state_) return;
  // The former handlers come back first, so no new handler run can write to the pipe closed below.
  for (int i = 0; i < 2; ++i) sigaction(kWatchedSignals[i], &state_->former[i], nullptr);
  signalPipeWrite.store(-1);
  // The notifier goes before its descriptor is closed, so it never watches a closed descriptor.
  state_->notifier.reset();
  close(state_->fds[0]);
  close(state_->fds[1]);
}

bool TerminationSignalWatch::active() const { return state_ != nullptr; }
