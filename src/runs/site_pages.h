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
#include <string_view>
#include <thread>
#include <vector>

#include "runs/site_crawl.h"

// The folder of a crawl's temporary files: $TMPDIR when it is set, else /tmp.
std::u16string CrawlTempFolder();
// A new unnamed file in that folder, open for reading and writing and gone with its last
// descriptor (or with the process); -1 when none can be made.
int OpenCrawlTempFile();

// The addresses a crawl has seen, kept on the disk, not in the process's memory: an open-addressing
// table of 16-byte slots (an address's 64-bit key and where its text lies), at most half full, and
// the exact texts one after another, each in a temporary file mapped shared. A key alone may be
// shared by two addresses: "seen" is answered only when the text stored under the same key is the
// very same text, so a new address is never taken for a seen one. The files' pages sit in the page
// cache (as fast as memory while they fit, written out and dropped by the kernel when memory is
// short) and count as the files', not as the process's own memory. The files go with the object.
// Any thread may use the set, one at a time.
class SeenAddressSet {
 public:
  enum class Answer {
    kNew,     // not seen before; it is now
    kSeen,    // this very text was inserted before
    kFailed,  // a temporary file could not be made, grown or written (a full disk): the set
              // answers nothing any more
  };

  SeenAddressSet() = default;
  ~SeenAddressSet();
  SeenAddressSet(const SeenAddressSet&) = delete;
  SeenAddressSet& operator=(const SeenAddressSet&) = delete;

  // The address under its SiteAddressKey.
  Answer Insert(std::u16string_view address);
  // The address under the given key (tests give two addresses one key).
  Answer Insert(uint64_t key, std::u16string_view address);
  size_t Size() const { return size_; }
  bool Failed() const { return failed_; }

 private:
  struct Slot {
    uint64_t key;
    uint64_t where;  // the text's record offset + 1; 0: an empty slot
  };
  bool Grow();
  bool GrowTexts(size_t more);
  Answer Fail();

  int tableFile_ = -1;
  Slot* slots_ = nullptr;  // the mapping of tableFile_: capacity_ slots
  size_t capacity_ = 0;    // a power of two
  int shift_ = 64;         // 64 - log2(capacity_): the slot of a key is in its product's top bits
  size_t size_ = 0;
  int textFile_ = -1;
  char* texts_ = nullptr;    // the mapping of textFile_: records in textSize_ of its bytes
  size_t textCapacity_ = 0;  // bytes mapped (and taken on the disk)
  size_t textSize_ = 0;
  std::string record_;  // the address being inserted, as its record
  bool failed_ = false;
};

// The addresses of one crawl layer, written to an unnamed temporary file (in CrawlTempFolder) as
// they are found and read back in the same order: the next layer of a large site never lies in
// memory. The file goes when the object does (or with the process).
class CrawlLayer {
 public:
  CrawlLayer();
  ~CrawlLayer();
  CrawlLayer(CrawlLayer&& other) noexcept;
  CrawlLayer& operator=(CrawlLayer&& other) noexcept;
  CrawlLayer(const CrawlLayer&) = delete;
  CrawlLayer& operator=(const CrawlLayer&) = delete;

  // False, with nothing added then or after, when the file could not be made or written (a full
  // disk): the layer ends with its last whole record.
  [[nodiscard]] bool Add(const std::u16string& address);
  size_t Count() const { return count_; }
  // The next address in the order they were added; false after the last one. Only the records
  // that reached the file whole come back when it could not be written.
  bool Next(std::u16string& address);
  // True from the moment the layer cannot give back every address it took: an Add failed, the
  // records still buffered could not be written at the first Next (the disk filled after the last
  // Add), or a record could not be read back.
  bool Failed() const { return failed_; }

 private:
  std::FILE* file_ = nullptr;
  bool reading_ = false;
  bool failed_ = false;
  size_t count_ = 0;  // whole records
  size_t read_ = 0;   // records given back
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
  // for a page read, a stop or a plain fetch). False, with all three empty, when the layer failed
  // (CrawlLayer::Failed) before page k's address was read back: the page is not read, nor any
  // after.
  bool Take(size_t k, std::u16string& address, std::u16string& text,
            std::u16string& browserFailure);

 private:
  struct Slot {
    std::u16string address;
    std::u16string text;
    bool ready = false;
    bool onCaller = false;  // to be read by Take (browser mode)
    bool lost = false;      // the layer failed: no address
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
