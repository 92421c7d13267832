// Events from a window component to its owner: a slot holds one handler and the binding of the
// object the handler works on. The binding is revoked when that object goes, so an event raised
// afterwards finds nothing and is skipped; an unbound event gives 0.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class EventBinding {
 public:
  explicit EventBinding(void* target) : target_(target) {}
  EventBinding(const EventBinding&) = delete;
  EventBinding& operator=(const EventBinding&) = delete;

  static std::shared_ptr<EventBinding> Create(void* target) {
    return std::make_shared<EventBinding>(target);
  }

  void* Target() const;
  // True while the target lives; the call then counts as running until Release.
  bool Acquire();
  void Release();
  // The target is going: no call starts afterwards. Waits for calls running on other threads;
  // calls on this thread (a handler destroying its own target) are not waited for.
  void Revoke();

 private:
  mutable std::mutex lock_;
  std::condition_variable idle_;
  void* target_;
  std::vector<std::pair<std::thread::id, int>> running_;
};

using EventBindingPtr = std::shared_ptr<EventBinding>;

template <typename... Args>
class EventSlot {
 public:
  using Handler = std::function<int(Args...)>;

  EventSlot() = default;
  // Bindings are never copied with their component.
  EventSlot(const EventSlot&) {}
  EventSlot& operator=(const EventSlot&) { return *this; }

  void Bind(EventBindingPtr target, Handler handler, intptr_t extra = 0) {
    auto shared = handler ? std::make_shared<Handler>(std::move(handler)) : nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    binding_ = shared ? std::move(target) : nullptr;
    handler_ = std::move(shared);
    extra_ = extra;
  }
  void Unbind() { Bind(nullptr, nullptr); }
  bool IsBound() const {
    std::lock_guard<std::mutex> guard(lock_);
    return handler_ != nullptr;
  }
  // The value chosen at binding time.
  intptr_t Extra() const {
    std::lock_guard<std::mutex> guard(lock_);
    return extra_;
  }

  // Calls the handler and returns its result; 0 when nothing is bound or its target is gone.
  int Raise(Args... args) const {
    EventBindingPtr binding;
    std::shared_ptr<Handler> handler;
    {
      std::lock_guard<std::mutex> guard(lock_);
      binding = binding_;
      handler = handler_;
    }
    if (!handler || !binding || !binding->Acquire()) return 0;
    struct Releaser {
      EventBinding* b;
      ~Releaser() { b->Release(); }
    } releaser{binding.get()};
    return (*handler)(args...);
  }

 private:
  mutable std::mutex lock_;
  EventBindingPtr binding_;
  std::shared_ptr<Handler> handler_;
  intptr_t extra_ = 0;
};
