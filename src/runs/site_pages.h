// Reading the pages of one crawl layer ahead of the crawl: a few threads of its own fetch the next
// pages while the crawl handles the page before them and the pool fetches its pictures. Pages come
// back in the layer's order, so the crawl sees them exactly as if it read them one by one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runs/site_crawl.h"

// The 64-bit keys of the addresses a crawl has seen, 8 bytes each in an open-addressing table at
// most half full: a site that keeps making new pages costs 16 bytes or so per address, not a node
// of a general set.
class AddressKeySet {
 public:
  // True when key was not in the set (it is now).
  bool Insert(uint64_t key);
  size_t Size() const { return size_; }

 private:
  void Grow();
  std::vector<uint64_t> slots_;  // 0: empty; the key 0 is kept apart
  size_t size_ = 0;
  bool hasZero_ = false;
};

// The addresses of one crawl layer, written to an anonymous temporary file as they are found and
// read back in the same order: the next layer of a large site never lies in memory. The file goes
// when the object does (or with the process). A layer whose file cannot be made keeps its
// addresses in memory; one whose file fills the disk ends with the last address written.
class CrawlLayer {
 public:
  CrawlLayer();
  ~CrawlLayer();
  CrawlLayer(CrawlLayer&& other) noexcept;
  CrawlLayer& operator=(CrawlLayer&& other) noexcept;
  CrawlLayer(const CrawlLayer&) = delete;
  CrawlLayer& operator=(const CrawlLayer&) = delete;

  void Add(const std::u16string& address);
  size_t Count() const { return count_; }
  // The next address in the order they were added; false after the last one.
  bool Next(std::u16string& address);

 private:
  std::FILE* file_ = nullptr;
  bool reading_ = false;
  bool writeFailed_ = false;
  size_t count_ = 0;                    // whole records
  std::vector<std::u16string> memory_;  // without a file
  size_t memoryNext_ = 0;
};

class SitePageReader {
 public:
  // How many pages may be read ahead of the one the crawl handles, and by how many threads.
  static constexpr size_t kLookahead = 16;
  static constexpr size_t kThreads = 4;

  // choice is asked before each page is read (any thread), so a change of the proxy or the
  // browser choice applies to the pages not yet begun. A page to be read through the browser
  // reader is read by Take on the calling thread, one at a time. runStop aborts what is in flight.
  SitePageReader(CrawlLayer addresses, std::function<PageReadChoice()> choice,
                 const std::atomic<int>& runStop);
  // Aborts what is in flight and joins the threads.
  ~SitePageReader();
  SitePageReader(const SitePageReader&) = delete;
  SitePageReader& operator=(const SitePageReader&) = delete;

  size_t Count() const { return count_; }
  // The address and text of page k, taken in order (k = 0, 1, 2 ...). Waits, dispatching the
  // thread's messages, until it is read; both empty when a stop came, the text empty when the
  // page could not be read. browserFailure: why the browser reader could not read the page (empty
  // for a page read, a stop or a plain fetch).
  void Take(size_t k, std::u16string& address, std::u16string& text,
            std::u16string& browserFailure);

 private:
  struct Slot {
    std::u16string address;
    std::u16string text;
    bool ready = false;
    bool onCaller = false;  // to be read by Take (browser mode)
  };
  void ReadPages();

  // The slots from the first page not yet taken to the last one claimed (under lock_); only
  // kLookahead + 1 of them at the most, however large the layer.
  std::deque<Slot> slots_;
  size_t firstSlot_ = 0;  // the page index of slots_.front()
  CrawlLayer addresses_;  // read under lock_
  size_t count_ = 0;
  std::function<PageReadChoice()> choice_;
  const std::atomic<int>& runStop_;
  std::atomic<int> cancel_{0};  // every transfer of the reader watches it
  std::mutex lock_;
  std::condition_variable changed_;
  size_t next_ = 0;   // the next page a thread claims (under lock_)
  size_t taken_ = 0;  // pages the crawl has taken (under lock_)
  std::vector<std::thread> threads_;
};
