#include "reader/message_channel.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <list>

#include "platform/core/text.h"
#include "reader/reader_protocol.h"

namespace {

constexpr size_t kFrameSize = 16;  // code (4), reserved (4), value (8), little-endian
// A peer sends its frame right after it connects; one that stays silent this long is dropped.
constexpr int kSilentPeerMs = 2000;
constexpr size_t kMaxConnections = 64;

std::string UserName() {
  if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
  return std::to_string(geteuid());
}

bool FillAddress(WindowHandle address, sockaddr_un& sa) {
  std::string path = TextToUtf8(MessageSocketPath(address));
  if (path.empty() || path.size() >= sizeof sa.sun_path) return false;
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  std::memcpy(sa.sun_path, path.data(), path.size());
  return true;
}

void SetTimeouts(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

}  // namespace

WindowHandle OwnProcessAddress() { return static_cast<WindowHandle>(getpid()); }

std::u16string MessageSocketPath(WindowHandle address) {
  std::u16string folder = ReaderRuntimeFolder();
  if (folder.empty()) return {};
  return folder + u"/" + Utf8ToText(UserName()) + u"-" +
         Utf8ToText(std::to_string(static_cast<int32_t>(address))) + u".sock";
}

bool PeerAllowed(uid_t peerUid, uid_t ownUid) { return peerUid == ownUid; }

bool SocketPeerAllowed(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return PeerAllowed(cred.uid, geteuid());
}

bool PostProcessMessage(WindowHandle address, int32_t code, int64_t value) {
  if (address == 0) return false;
  sockaddr_un sa;
  if (!FillAddress(address, sa)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  SetTimeouts(fd, 1000);
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && SocketPeerAllowed(fd)) {
    unsigned char frame[kFrameSize] = {};
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<unsigned char>(code >> (8 * i));
    for (int i = 0; i < 8; ++i) frame[8 + i] = static_cast<unsigned char>(value >> (8 * i));
    ok = send(fd, frame, kFrameSize, MSG_NOSIGNAL) == static_cast<ssize_t>(kFrameSize);
  }
  close(fd);
  return ok;
}

// A peer's frame arrives in pieces as the peer sends it; nothing here ever waits for a byte, so a
// peer that connects and stays silent costs the dispatching thread nothing.
struct MessageListener::Impl {
  struct Connection {
    int fd = -1;
    unsigned char frame[kFrameSize] = {};
    size_t got = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> idle;
  };

  int fd = -1;
  std::string path;
  Receiver receiver;
  std::unique_ptr<QSocketNotifier> notifier;
  std::list<Connection> connections;

  void Accept() {
    for (;;) {
      int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (peer < 0) return;
      // A peer of another user, or one past the limit of open connections, is dropped unheard.
      if (!SocketPeerAllowed(peer) || connections.size() >= kMaxConnections) {
        close(peer);
        continue;
      }
      Connection& c = connections.emplace_back();
      c.fd = peer;
      auto it = std::prev(connections.end());
      c.notifier = std::make_unique<QSocketNotifier>(peer, QSocketNotifier::Read);
      QObject::connect(c.notifier.get(), &QSocketNotifier::activated, [this, it] { Read(it); });
      c.idle = std::make_unique<QTimer>();
      c.idle->setSingleShot(true);
      QObject::connect(c.idle.get(), &QTimer::timeout, [this, it] { Drop(it); });
      c.idle->start(kSilentPeerMs);
    }
  }

  void Read(std::list<Connection>::iterator it) {
    Connection& c = *it;
    for (;;) {
      ssize_t n = recv(c.fd, c.frame + c.got, kFrameSize - c.got, 0);
      if (n > 0) {
        c.got += static_cast<size_t>(n);
        if (c.got < kFrameSize) continue;
        Deliver(c.frame);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;  // more later
      } else if (n < 0 && errno == EINTR) {
        continue;
      }
      // A whole frame, the peer's end, or an error: the connection is done.
      Drop(it);
      return;
    }
  }

  void Drop(std::list<Connection>::iterator it) {
    // The notifier or timer that called us is deleted later, once its signal has returned.
    it->notifier->setEnabled(false);
    it->notifier.release()->deleteLater();
    it->idle->stop();
    it->idle.release()->deleteLater();
    close(it->fd);
    connections.erase(it);
  }

  void Deliver(const unsigned char* frame) {
    uint32_t code = 0;
    uint64_t value = 0;
    for (int i = 0; i < 4; ++i) code |= static_cast<uint32_t>(frame[i]) << (8 * i);
    for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(frame[8 + i]) << (8 * i);
    // Handed over from a zero timer rather than inside the notifier: a receiver that waits
    // while dispatching (a whole visit) must not hold the notifier's dispatch open, or the
    // browser engine's own events stall behind it.
    Receiver r = receiver;
    QTimer::singleShot(0, notifier.get(), [r, code, value] {
      if (r) r(static_cast<int32_t>(code), static_cast<int64_t>(value));
    });
  }

  ~Impl() {
    for (Connection& c : connections) {
      c.notifier.reset();
      c.idle.reset();
      close(c.fd);
    }
  }
};

MessageListener::MessageListener(WindowHandle address, Receiver receiver) : d_(new Impl) {
  d_->receiver = std::move(receiver);
  sockaddr_un sa;
  if (!FillAddress(address, sa)) return;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  // A socket file left by a dead process of the same id is ours to replace (the folder is ours).
  unlink(sa.sun_path);
  mode_t old = umask(0077);
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  umask(old);
  if (!bound || listen(fd, 64) != 0) {
    close(fd);
    return;
  }
  d_->fd = fd;
  d_->path = sa.sun_path;
  d_->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  Impl* impl = d_.get();
  QObject::connect(d_->notifier.get(), &QSocketNotifier::activated, [impl] { impl->Accept(); });
}

MessageListener::~MessageListener() {
  d_->notifier.reset();
  if (d_->fd >= 0) {
    close(d_->fd);
    unlink(d_->path.c_str());
  }
}

bool MessageListener::Listening() const { return d_->fd >= 0; }
