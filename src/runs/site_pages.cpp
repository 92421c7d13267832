#include "runs/site_pages.h"

#include <algorithm>
#include <cassert>
#include <chrono>

#include "platform/core/runtime.h"

SitePageReader::SitePageReader(std::vector<std::u16string> addresses,
                               std::function<PageReadChoice()> choice,
                               const std::atomic<int>& runStop)
    : choice_(std::move(choice)), runStop_(runStop) {
  slots_.resize(addresses.size());
  for (size_t i = 0; i < addresses.size(); ++i) slots_[i].address = std::move(addresses[i]);
  const size_t threads = std::min(kThreads, slots_.size());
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
        return cancel_.load() != 0 || next_ >= slots_.size() || next_ < taken_ + kLookahead;
      });
      if (cancel_.load() != 0 || next_ >= slots_.size()) return;
      k = next_++;
    }
    const PageReadChoice choice = choice_();
    // The browser reader serves the UI thread, one request at a time: Take reads such a page.
    const bool onCaller = choice.browserIndex >= 1;
    std::u16string text;
    if (!onCaller && runStop_.load() == 0) {
      std::u16string address;
      {
        std::lock_guard<std::mutex> guard(lock_);
        address = slots_[k].address;
      }
      text = FetchSitePage(address, choice, &cancel_);
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      slots_[k].text = std::move(text);
      slots_[k].onCaller = onCaller;
      slots_[k].ready = true;
    }
    changed_.notify_all();
  }
}

void SitePageReader::Take(size_t k, std::u16string& address, std::u16string& text) {
  // A page read through the browser reader must be read on the UI thread.
  assert(IsUiThread());
  address.clear();
  text.clear();
  if (k >= slots_.size()) return;
  bool onCaller = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(lock_);
      if (changed_.wait_for(guard, std::chrono::milliseconds(1), [&] { return slots_[k].ready; })) {
        address = std::move(slots_[k].address);
        text = std::move(slots_[k].text);
        onCaller = slots_[k].onCaller;
        slots_[k].address = std::u16string();
        slots_[k].text = std::u16string();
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
  if (onCaller && runStop_.load() == 0) text = FetchSitePage(address, choice_(), &runStop_);
}
