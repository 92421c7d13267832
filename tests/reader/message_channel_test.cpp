// Posting between processes: a message reaches the listener of its address when the listener's
// thread dispatches; a post to nobody fails; peers are checked for the same user.
#include "reader/message_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/runtime.h"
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
    for (int i = 0; i < 200 && got.size() < 2; ++i) {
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
