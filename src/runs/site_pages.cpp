#include "runs/site_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/core/runtime.h"
#include "platform/core/text.h"

std::u16string CrawlTempFolder() {
  const char* folder = std::getenv("TMPDIR");
  return Utf8ToText(folder && *folder ? folder : "/tmp");
}

int OpenCrawlTempFile() {
  const std::string folder = TextToUtf8(CrawlTempFolder());
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string path = folder + "/picture_collector_crawl_XXXXXX";
  fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) unlink(path.c_str());
  return fd;
}

namespace {

constexpr size_t kFirstSlots = 4096;       // 64 KiB of table
constexpr size_t kFirstTexts = 64 * 1024;  // bytes of the first text file
// The text file doubles up to this size, then grows by it.
constexpr size_t kTextsStep = size_t{256} << 20;
constexpr uint64_t kSlotSpread = 0x9E3779B97F4A7C15ull;

// An address as its record in the text file: its encoded length (7 bits a byte, low bits first,
// the high bit set on every byte but the last), then each UTF-16 unit as UTF-8 writes a code
// point below 0x10000 (1 to 3 bytes, a surrogate on its own as well). Both parts can be read only
// one way, so two records are the same bytes exactly when their addresses are the same text; an
// ASCII address costs a byte a character.
void EncodeRecord(std::u16string_view address, std::string& out) {
  out.clear();
  size_t length = 0;
  for (char16_t unit : address) length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
  for (size_t rest = length;; rest >>= 7) {
    if (rest < 0x80) {
      out.push_back(static_cast<char>(rest));
      break;
    }
    out.push_back(static_cast<char>(0x80 | (rest & 0x7F)));
  }
  for (char16_t unit : address) {
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      out.push_back(static_cast<char>(0xC0 | unit >> 6));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | unit >> 12));
      out.push_back(static_cast<char>(0x80 | (unit >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
}

}  // namespace

SeenAddressSet::~SeenAddressSet() {
  if (slots_) munmap(slots_, capacity_ * sizeof(Slot));
  if (tableFile_ >= 0) close(tableFile_);
  if (texts_) munmap(texts_, textCapacity_);
  if (textFile_ >= 0) close(textFile_);
}

SeenAddressSet::Answer SeenAddressSet::Insert(std::u16string_view address) {
  return Insert(SiteAddressKey(address), address);
}

SeenAddressSet::Answer SeenAddressSet::Fail() {
  failed_ = true;
  return Answer::kFailed;
}

SeenAddressSet::Answer SeenAddressSet::Insert(uint64_t key, std::u16string_view address) {
  if (failed_) return Answer::kFailed;
  if (2 * (size_ + 1) > capacity_ && !Grow()) return Fail();
  EncodeRecord(address, record_);
  const size_t mask = capacity_ - 1;
  size_t i = static_cast<size_t>((key * kSlotSpread) >> shift_);
  for (;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.where == 0) break;
    // The same key: the same address only when the very same text was stored under it. A record
    // shorter than this one ends before it (a record's length is its first bytes) or holds other
    // bytes where its length is written.
    const size_t at = static_cast<size_t>(slot.where - 1);
    if (slot.key == key && textSize_ - at >= record_.size() &&
        std::memcmp(texts_ + at, record_.data(), record_.size()) == 0)
      return Answer::kSeen;
  }
  if (textCapacity_ - textSize_ < record_.size() && !GrowTexts(record_.size())) return Fail();
  std::memcpy(texts_ + textSize_, record_.data(), record_.size());
  slots_[i] = Slot{key, textSize_ + 1};
  textSize_ += record_.size();
  ++size_;
  return Answer::kNew;
}

// The file's blocks are taken before they are mapped: a full disk fails the call, never a fault
// when a page of the mapping is first written.
bool SeenAddressSet::GrowTexts(size_t more) {
  if (textFile_ < 0 && (textFile_ = OpenCrawlTempFile()) < 0) return false;
  size_t capacity = textCapacity_ == 0           ? kFirstTexts
                    : textCapacity_ < kTextsStep ? textCapacity_ * 2
                                                 : textCapacity_ + kTextsStep;
  capacity = std::max(capacity, textSize_ + more);
  if (posix_fallocate(textFile_, 0, static_cast<off_t>(capacity)) != 0) return false;
  void* mapping = texts_
                      ? mremap(texts_, textCapacity_, capacity, MREMAP_MAYMOVE)
                      : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, textFile_, 0);
  if (mapping == MAP_FAILED) return false;
  texts_ = static_cast<char*>(mapping);
  textCapacity_ = capacity;
  return true;
}

bool SeenAddressSet::Grow() {
  const size_t capacity = capacity_ == 0 ? kFirstSlots : capacity_ * 2;
  const size_t bytes = capacity * sizeof(Slot);
  const int file = OpenCrawlTempFile();
  if (file < 0) return false;
  // As for the texts, the blocks are taken before they are mapped.
  void* mapping = MAP_FAILED;
  if (posix_fallocate(file, 0, static_cast<off_t>(bytes)) == 0)
    mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  if (mapping == MAP_FAILED) {
    close(file);
    return false;
  }
  // The rehash below writes every page: one call makes them all writable where a fault a page
  // would cost several times as long (a kernel without the call faults them in as they come).
  (void)madvise(mapping, bytes, MADV_POPULATE_WRITE);
  Slot* slots = static_cast<Slot*>(mapping);
  int shift = 64;
  for (size_t n = capacity; n > 1; n >>= 1) --shift;
  const size_t mask = capacity - 1;
  for (size_t k = 0; k < capacity_; ++k) {
    const Slot& slot = slots_[k];
    if (slot.where == 0) continue;
    size_t i = static_cast<size_t>((slot.key * kSlotSpread) >> shift);
    while (slots[i].where != 0) i = (i + 1) & mask;
    slots[i] = slot;
  }
  if (slots_) munmap(slots_, capacity_ * sizeof(Slot));
  if (tableFile_ >= 0) close(tableFile_);
  slots_ = slots;
  tableFile_ = file;
  capacity_ = capacity;
  shift_ = shift;
  return true;
}

CrawlLayer::CrawlLayer() {
  const int fd = OpenCrawlTempFile();
  if (fd >= 0 && !(file_ = fdopen(fd, "w+b"))) close(fd);
}

CrawlLayer::~CrawlLayer() {
  if (file_) std::fclose(file_);
}

CrawlLayer::CrawlLayer(CrawlLayer&& other) noexcept { *this = std::move(other); }

CrawlLayer& CrawlLayer::operator=(CrawlLayer&& other) noexcept {
  if (this == &other) return *this;
  if (file_) std::fclose(file_);
  file_ = std::exchange(other.file_, nullptr);
  reading_ = std::exchange(other.reading_, false);
  failed_ = std::exchange(other.failed_, false);
  count_ = std::exchange(other.count_, 0);
  read_ = std::exchange(other.read_, 0);
  return *this;
}

bool CrawlLayer::Add(const std::u16string& address) {
  if (!file_ || failed_) {
    failed_ = true;
    return false;
  }
  const uint32_t length = static_cast<uint32_t>(address.size());
  // A full disk cuts the layer short after its last whole record.
  if (std::fwrite(&length, sizeof length, 1, file_) != 1 ||
      std::fwrite(address.data(), sizeof(char16_t), length, file_) != length) {
    failed_ = true;
    return false;
  }
  ++count_;
  return true;
}

bool CrawlLayer::Next(std::u16string& address) {
  if (!file_ || read_ >= count_) return false;
  if (!reading_) {
    reading_ = true;
    // The records still buffered reach the disk only now: a disk that filled since the last Add
    // loses them, and the layer says so.
    if (std::fflush(file_) != 0) failed_ = true;
    if (std::fseek(file_, 0, SEEK_SET) != 0) {
      failed_ = true;
      return false;
    }
  }
  uint32_t length = 0;
  if (std::fread(&length, sizeof length, 1, file_) == 1) {
    address.resize(length);
    if (std::fread(address.data(), sizeof(char16_t), length, file_) == length) {
      ++read_;
      return true;
    }
  }
  failed_ = true;
  return false;
}

SitePageReader::SitePageReader(CrawlLayer addresses, std::function<PageReadChoice()> choice,
                               const std::atomic<int>& runStop)
    : addresses_(std::move(addresses)),
      count_(addresses_.Count()),
      choice_(std::move(choice)),
      runStop_(runStop) {
  const size_t threads = std::min(kThreads, count_);
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { ReadPages(); });
}

SitePageReader::~SitePageReader() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    cancel_ = 1;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void SitePageReader::ReadPages() {
  for (;;) {
    size_t k;
    bool lost;
    {
      std::unique_lock<std::mutex> guard(lock_);
      changed_.wait(guard, [&] {
        return cancel_.load() != 0 || next_ >= count_ || next_ < taken_ + kLookahead;
      });
      if (cancel_.load() != 0 || next_ >= count_) return;
      k = next_++;
      slots_.emplace_back();
      Slot& slot = slots_.back();
      // A layer that failed may still give back some records, but no page is read from the
      // failure on: the crawl ends there.
      if (!addresses_.Next(slot.address) || addresses_.Failed()) {
        slot.address.clear();
        slot.lost = slot.ready = true;
      }
      lost = slot.lost;
    }
    if (lost) {
      changed_.notify_all();
      continue;
    }
    const PageReadChoice choice = choice_();
    // The browser reader serves the UI thread, one request at a time: Take reads such a page.
    const bool onCaller = choice.browserIndex >= 1;
    std::u16string text;
    if (!onCaller && runStop_.load() == 0) {
      std::u16string address;
      {
        std::lock_guard<std::mutex> guard(lock_);
        address = slots_[k - firstSlot_].address;
      }
      text = FetchSitePage(address, choice, &cancel_);
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      Slot& slot = slots_[k - firstSlot_];
      slot.text = std::move(text);
      slot.onCaller = onCaller;
      slot.ready = true;
    }
    changed_.notify_all();
  }
}

bool SitePageReader::Take(size_t k, std::u16string& address, std::u16string& text,
                          std::u16string& browserFailure) {
  // A page read through the browser reader must be read on the UI thread.
  assert(IsUiThread());
  address.clear();
  text.clear();
  browserFailure.clear();
  if (k >= count_) return true;
  bool onCaller = false;
  bool lost = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(lock_);
      // Pages are taken in order: k is the first slot once the thread that claimed it began.
      auto ready = [&] { return k < firstSlot_ + slots_.size() && slots_[k - firstSlot_].ready; };
      const auto wait =
          std::chrono::milliseconds(std::max(1, MillisecondsUntilPumpDue(kWaitPumpIntervalMs)));
      if (changed_.wait_for(guard, wait, ready)) {
        Slot& slot = slots_[k - firstSlot_];
        address = std::move(slot.address);
        text = std::move(slot.text);
        onCaller = slot.onCaller;
        lost = slot.lost;
        while (firstSlot_ <= k) {
          slots_.pop_front();
          ++firstSlot_;
        }
        taken_ = k + 1;
        break;
      }
    }
    // A stop aborts the transfers in flight at once and ends the wait: the page may never be
    // begun now.
    if (runStop_.load() != 0) {
      cancel_ = 1;
      return true;
    }
    PumpMessagesIfDue(kWaitPumpIntervalMs);
  }
  changed_.notify_all();
  if (lost) return false;
  if (onCaller && runStop_.load() == 0)
    text = FetchSitePage(address, choice_(), &runStop_, &browserFailure);
  return true;
}
