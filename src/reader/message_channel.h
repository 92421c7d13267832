// Posting message 1991 between the tool and its reader process: a local socket per receiving
// process in the private runtime folder, named after the user and the receiver's address. Only
// peers of the same user are heard.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/window_handle.h"

// The address of this process in the exchange: its process id, which no other live process
// shares (window handles are numbered per process and would collide between two processes).
WindowHandle OwnProcessAddress();

// The socket path of an address; empty without a private folder.
std::u16string MessageSocketPath(WindowHandle address);

// Posts code and value to the process listening at address. True when it was handed over;
// false when nobody listens there (the receiver is gone). Never waits for the receiver's work.
[[nodiscard]] bool PostProcessMessage(WindowHandle address, int32_t code, int64_t value);

// Whether a peer's credentials may talk to us: the same user only.
bool PeerAllowed(uid_t peerUid, uid_t ownUid);
// The peer credential check on a connected local socket.
bool SocketPeerAllowed(int fd);

// Listens at an address; each message that arrives is handed to the receiver on the thread that
// created the listener, when that thread dispatches its events.
class MessageListener {
 public:
  using Receiver = std::function<void(int32_t code, int64_t value)>;
  MessageListener(WindowHandle address, Receiver receiver);
  ~MessageListener();
  MessageListener(const MessageListener&) = delete;
  MessageListener& operator=(const MessageListener&) = delete;
  bool Listening() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};
