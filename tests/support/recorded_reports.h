// A run's reports as a panel would show them, recorded for tests: rows (with their third cell),
// progress texts, the countdown and the end messages. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "runs/run_frame.h"

class RecordedReports : public RunReports {
 public:
  struct Row {
    int state;
    std::u16string status, address, third;
  };

  void RunStarted() override {
    std::lock_guard<std::mutex> guard(lock_);
    ++started_;
    rows_.clear();
  }
  int RowAdded(const std::u16string& status, int state, const std::u16string& address,
               const std::u16string& third) override {
    std::lock_guard<std::mutex> guard(lock_);
    rows_.push_back({state, status, address, third});
    return static_cast<int>(rows_.size()) - 1;
  }
  void RowFinished(int row, int state, const std::u16string& status) override {
    std::unique_lock<std::mutex> guard(lock_);
    if (holdRowEnds) drainBegun_.wait_for(guard, kHoldBound, [this] { return !draining_.empty(); });
    rows_.at(row).state = state;
    rows_.at(row).status = status;
  }
  void CellChanged(int row, const std::u16string& text) override {
    std::lock_guard<std::mutex> guard(lock_);
    rows_.at(row).third = text;
  }
  // Recorded as "button: text" or "tip: text", with " >> subject" when one is named.
  void ProgressChanged(const std::u16string& text, bool onButton,
                       const std::u16string& subject) override {
    std::lock_guard<std::mutex> guard(lock_);
    progress_.push_back((onButton ? u"button: " : u"tip: ") + text +
                        (subject.empty() ? u"" : u" >> " + subject));
  }
  void Draining(int remaining) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      draining_.push_back(remaining);
    }
    drainBegun_.notify_all();
  }
  void RunFinished(const std::u16string& message, const std::u16string& failedLines) override {
    std::lock_guard<std::mutex> guard(lock_);
    messages_.push_back(message);
    failedLines_.push_back(failedLines);
  }

  std::vector<Row> Rows() {
    std::lock_guard<std::mutex> guard(lock_);
    return rows_;
  }
  void ClearRows() {
    std::lock_guard<std::mutex> guard(lock_);
    rows_.clear();
  }
  std::vector<std::u16string> Progress() {
    std::lock_guard<std::mutex> guard(lock_);
    return progress_;
  }
  std::vector<int> DrainCounts() {
    std::lock_guard<std::mutex> guard(lock_);
    return draining_;
  }
  std::vector<std::u16string> Messages() {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
  }
  std::vector<std::u16string> FailedLines() {
    std::lock_guard<std::mutex> guard(lock_);
    return failedLines_;
  }
  int Started() {
    std::lock_guard<std::mutex> guard(lock_);
    return started_;
  }
  // The row of an address (the first one).
  Row RowOf(const std::u16string& address) {
    for (const Row& row : Rows())
      if (row.address == address) return row;
    return {-1, u"(no row)", address, u""};
  }
  int RowsWith(int state, const std::u16string& status) {
    int n = 0;
    for (const Row& row : Rows()) n += row.state == state && row.status == status;
    return n;
  }

  // Set, a row's end waits until the countdown has begun (at most a minute, so that a failing test
  // still ends): a stopped run then has its tasks still to count down, however fast the stop ends
  // them. Only for a run that the test stops, and whose reports come without a lock that the
  // controller takes on its way to the drain.
  std::atomic<bool> holdRowEnds{false};
  // Waits until the countdown has begun (at most a minute); any thread but the controller's.
  void WaitForDraining() {
    std::unique_lock<std::mutex> guard(lock_);
    drainBegun_.wait_for(guard, kHoldBound, [this] { return !draining_.empty(); });
  }

 private:
  // How long a held report waits at most, so that a failing test still ends.
  static constexpr std::chrono::seconds kHoldBound{60};
  std::mutex lock_;
  std::condition_variable drainBegun_;
  int started_ = 0;
  std::vector<Row> rows_;
  std::vector<std::u16string> progress_;
  std::vector<int> draining_;
  std::vector<std::u16string> messages_;
  std::vector<std::u16string> failedLines_;
};
