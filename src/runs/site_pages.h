// Reading the pages of one crawl layer ahead of the crawl: a few threads of its own fetch the next
// pages while the crawl handles the page before them and the pool fetches its pictures. Pages come
// back in the layer's order, so the crawl sees them exactly as if it read them one by one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runs/site_crawl.h"

class SitePageReader {
 public:
  // How many pages may be read ahead of the one the crawl handles, and by how many threads.
  static constexpr size_t kLookahead = 16;
  static constexpr size_t kThreads = 4;

  // choice is asked before each page is read (any thread), so a change of the proxy or the
  // browser choice applies to the pages not yet begun. A page to be read through the browser
  // reader is read by Take on the calling thread, one at a time. runStop aborts what is in flight.
  SitePageReader(std::vector<std::u16string> addresses, std::function<PageReadChoice()> choice,
                 const std::atomic<int>& runStop);
  // Aborts what is in flight and joins the threads.
  ~SitePageReader();
  SitePageReader(const SitePageReader&) = delete;
  SitePageReader& operator=(const SitePageReader&) = delete;

  size_t Count() const { return slots_.size(); }
  // The address and text of page k, taken in order (k = 0, 1, 2 ...). Waits, dispatching the
  // thread's messages, until it is read; both empty when a stop came, the text empty when the
  // page could not be read.
  void Take(size_t k, std::u16string& address, std::u16string& text);

 private:
  struct Slot {
    std::u16string address;
    std::u16string text;
    bool ready = false;
    bool onCaller = false;  // to be read by Take (browser mode)
  };
  void ReadPages();

  std::vector<Slot> slots_;
  std::function<PageReadChoice()> choice_;
  const std::atomic<int>& runStop_;
  std::atomic<int> cancel_{0};  // every transfer of the reader watches it
  std::mutex lock_;
  std::condition_variable changed_;
  size_t next_ = 0;   // the next page a thread claims (under lock_)
  size_t taken_ = 0;  // pages the crawl has taken (under lock_)
  std::vector<std::thread> threads_;
};
