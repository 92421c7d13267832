#include "runs/site_pages.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <utility>

#include "platform/core/runtime.h"

bool AddressKeySet::Insert(uint64_t key) {
  if (key == 0) {
    const bool added = !hasZero_;
    hasZero_ = true;
    size_ += added;
    return added;
  }
  if (2 * (size_ + 1) > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;; i = (i + 1) & mask) {
    if (slots_[i] == key) return false;
    if (slots_[i] == 0) {
      slots_[i] = key;
      ++size_;
      return true;
    }
  }
}

void AddressKeySet::Grow() {
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(std::max<size_t>(1024, old.size() * 2), 0);
  const size_t mask = slots_.size() - 1;
  for (uint64_t key : old) {
    if (key == 0) continue;
    size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = key;
  }
}

CrawlLayer::CrawlLayer() : file_(std::tmpfile()) {}

CrawlLayer::~CrawlLayer() {
  if (file_) std::fclose(file_);
}

CrawlLayer::CrawlLayer(CrawlLayer&& other) noexcept { *this = std::move(other); }

CrawlLayer& CrawlLayer::operator=(CrawlLayer&& other) noexcept {
  if (this == &other) return *this;
  if (file_) std::fclose(file_);
  file_ = std::exchange(other.file_, nullptr);
  reading_ = std::exchange(other.reading_, false);
  writeFailed_ = std::exchange(other.writeFailed_, false);
  count_ = std::exchange(other.count_, 0);
  memory_ = std::move(other.memory_);
  memoryNext_ = std::exchange(other.memoryNext_, 0);
  return *this;
}

void CrawlLayer::Add(const std::u16string& address) {
  if (!file_) {
    memory_.push_back(address);
    ++count_;
    return;
  }
  if (writeFailed_) return;
  const uint32_t length = static_cast<uint32_t>(address.size());
  // A full disk cuts the layer short after its last whole record; what follows is not crawled.
  if (std::fwrite(&length, sizeof length, 1, file_) != 1 ||
      std::fwrite(address.data(), sizeof(char16_t), length, file_) != length) {
    writeFailed_ = true;
    return;
  }
  ++count_;
}

bool CrawlLayer::Next(std::u16string& address) {
  if (!file_) {
    if (memoryNext_ >= memory_.size()) return false;
    address = std::move(memory_[memoryNext_++]);
    return true;
  }
  if (!reading_) {
    reading_ = true;
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
  }
  uint32_t length = 0;
  if (std::fread(&length, sizeof length, 1, file_) != 1) return false;
  address.resize(length);
  return std::fread(address.data(), sizeof(char16_t), length, file_) == length;
}

SitePageReader::SitePageReader(CrawlLayer addresses, std::function<PageReadChoice()> choice,
                               const std::atomic<int>& runStop)
    : choice_(std::move(choice)),
      runStop_(runStop),
      addresses_(std::move(addresses)),
      count_(addresses_.Count()) {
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
    {
      std::unique_lock<std::mutex> guard(lock_);
      changed_.wait(guard, [&] {
        return cancel_.load() != 0 || next_ >= count_ || next_ < taken_ + kLookahead;
      });
      if (cancel_.load() != 0 || next_ >= count_) return;
      k = next_++;
      slots_.emplace_back();
      if (!addresses_.Next(slots_.back().address)) slots_.back().address.clear();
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

void SitePageReader::Take(size_t k, std::u16string& address, std::u16string& text,
                          std::u16string& browserFailure) {
  // A page read through the browser reader must be read on the UI thread.
  assert(IsUiThread());
  address.clear();
  text.clear();
  browserFailure.clear();
  if (k >= count_) return;
  bool onCaller = false;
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
      return;
    }
    PumpMessagesIfDue(kWaitPumpIntervalMs);
  }
  changed_.notify_all();
  if (onCaller && runStop_.load() == 0)
    text = FetchSitePage(address, choice_(), &runStop_, &browserFailure);
}
