// Posting between processes: a message reaches the listener of its address when the listener's
// thread dispatches; a post to nobody fails; peers are checked for the same user.
#include "reader/message_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/core/runtime.h"
#include "platform/core/text.h"
#include "reader/reader_protocol.h"
#include "support/qt_app.h"
#include "support/scoped_state.h"
#include "support/temp_dir.h"

namespace {

TEST(MessageChannel, DeliversPostsAndFailsWithoutListener) {
  EnsureQtApp();
  TempDir dir;
  ScopedHook runtimeFolder(SetReaderRuntimeFolderForTest, dir.text());
  std::vector<std::pair<int32_t, int64_t>> got;
  {
    MessageListener listener(4242, [&](int32_t code, int64_t value) {
      got.push_back({code, value});
    });
    ASSERT_TRUE(listener.Listening());
    EXPECT_TRUE(PostProcessMessage(4242, 3, 0x7FFFFFFF12LL));
    EXPECT_TRUE(PostProcessMessage(4242, 2, -1));
    EXPECT_FALSE(PostProcessMessage(4243, 2, 0));
    EXPECT_FALSE(PostProcessMessage(0, 2, 0));
    // A bound only against a hang: a loaded machine may dispatch late.
    for (int i = 0; i < 4000 && got.size() < 2; ++i) {
      PumpMessages();
      usleep(5000);
    }
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::pair<int32_t, int64_t>{3, 0x7FFFFFFF12LL}));
  EXPECT_EQ(got[1], (std::pair<int32_t, int64_t>{2, -1}));
  // The listener is gone: its socket went with it.
  EXPECT_FALSE(PostProcessMessage(4242, 1, 0));
}

// Peers that connect and say nothing must not hold up the thread that dispatches: each is read
// only when it has sent something, and dropped when it stays silent.
TEST(MessageChannel, SilentPeersDoNotDelayAMessage) {
  EnsureQtApp();
  TempDir dir;
  ScopedHook runtimeFolder(SetReaderRuntimeFolderForTest, dir.text());
  std::vector<std::pair<int32_t, int64_t>> got;
  MessageListener listener(4244, [&](int32_t code, int64_t value) {
    got.push_back({code, value});
  });
  ASSERT_TRUE(listener.Listening());
  const std::string path = TextToUtf8(MessageSocketPath(4244));
  std::vector<int> silent;
  for (int i = 0; i < 50; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::memcpy(sa.sun_path, path.data(), path.size());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    silent.push_back(fd);
  }
  // Let the listener take the silent connections first.
  for (int i = 0; i < 10; ++i) {
    PumpMessages();
    usleep(2000);
  }
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PostProcessMessage(4244, 2, 7));
  while (got.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    PumpMessages();
    usleep(1000);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::pair<int32_t, int64_t>{2, 7}));
  // A blocking read of 500 ms per silent peer would take 25 s; any non-blocking read is far
  // below this generous bound.
  EXPECT_LT(took, std::chrono::seconds(5));
  for (int fd : silent) close(fd);
}

TEST(MessageChannel, HearsOnlyPeersOfTheSameUser) {
  EXPECT_TRUE(PeerAllowed(1000, 1000));
  EXPECT_FALSE(PeerAllowed(1001, 1000));
  EXPECT_FALSE(PeerAllowed(0, 1000));
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_TRUE(SocketPeerAllowed(pair[0]));
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
