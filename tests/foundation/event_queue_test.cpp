/*
 * Tests a queue whose pushes hand each item to one bound handler, and a guard that lets one runner
 * in while others leave a rerun request. Recorder captures every delivery and lets a case push
 * again from inside the handler. The tests check several behaviours: pushes made during a delivery
 * wait until the handler returns, come out in order, and collapse duplicates still waiting; the
 * handler gets a copy of the item; an exception does not stall the queue; concurrent pushers never
 * run the handler twice at once; and a copy made mid-delivery starts idle.
 */
#include "foundation/event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Item and Name convert between strings and byte buffers, so deliveries can be compared as
// readable names.
ByteBuffer Item(const std::string& s) { return ByteBuffer(s.begin(), s.end()); }
std::string Name(const ByteBuffer& b) { return std::string(b.begin(), b.end()); }

// Records deliveries; the test's reaction runs inside the handler, under the queue's lock.
struct Recorder {
  std::vector<std::string> delivered;
  // Receives the queue, the item's name and the 1-based delivery count, so a case can react to the
  // first delivery only.
  std::function<void(rg_DorvaneDuiLieLei&, const std::string&, int)> onDeliver;
  void Bind(rg_DorvaneDuiLieLei& queue) {
    queue.BindItemEvent([this](rg_DorvaneDuiLieLei& q, intptr_t, ByteBuffer& item) {
      delivered.push_back(Name(item));
      if (onDeliver) onDeliver(q, Name(item), static_cast<int>(delivered.size()));
    });
  }
};

TEST(EventQueue, ReentrantPushesAreDeliveredAfterTheHandlerInOrderAndCollapsed) {
  struct Case {
    const char* name;
    std::vector<std::string> first;        // pushed from outside
    std::vector<std::string> duringFirst;  // pushed by the handler of the first delivery
    std::vector<std::string> expected;
  };
  // In the third case, the second B is dropped when the first B goes out. The A pushed during A's
  // own delivery is still delivered.
  const Case cases[] = {
      // The second A was pushed after the first A's duplicate scan: delivered again, after B.
      {"ABA during first A", {"A"}, {"B", "A"}, {"A", "B", "A"}},
      // Both A wait behind C: the second is dropped when the first is delivered.
      {"AAB during C", {"C"}, {"A", "A", "B"}, {"C", "A", "B"}},
      {"BAB during A", {"A"}, {"B", "A", "B"}, {"A", "B", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rg_DorvaneDuiLieLei queue;
    Recorder rec;
    rec.onDeliver = [&](rg_DorvaneDuiLieLei& q, const std::string&, int n) {
      // Reacting only to delivery 1 keeps later deliveries from pushing again without end.
      if (n != 1) return;
      for (const auto& s : c.duringFirst) EventQueuePush(q, Item(s));
      // The handler's own pushes do not recurse: nothing else delivered yet.
      EXPECT_EQ(rec.delivered.size(), 1u);
      EXPECT_TRUE(q.IsDraining());
    };
    rec.Bind(queue);
    for (const auto& s : c.first) EventQueuePush(queue, Item(s));
    // The test checks this right after the outside push returns, so all deliveries, including the
    // reentrant ones, finish inside that one call.
    EXPECT_EQ(rec.delivered, c.expected);
    EXPECT_EQ(queue.PendingCount(), 0);
    EXPECT_FALSE(queue.IsDraining());
  }
}

// The 42 given to BindItemEvent comes back as the handler's user value.
TEST(EventQueue, CallerKeepsItsItemAndHandlerGetsACopy) {
  rg_DorvaneDuiLieLei queue;
  queue.BindItemEvent(
      [](rg_DorvaneDuiLieLei&, intptr_t user, ByteBuffer& item) {
        EXPECT_EQ(user, 42);
        item.assign(3, 'x');  // scribbling on the delivered copy touches nothing else
      },
      42);
  ByteBuffer mine = Item("row 1");
  EventQueuePush(queue, mine);
  EXPECT_EQ(Name(mine), "row 1");
}

TEST(EventQueue, WithoutHandlerItemsDisappear) {
  rg_DorvaneDuiLieLei queue;
  EventQueuePush(queue, Item("A"));
  EventQueuePush(queue, Item("B"));
  EXPECT_EQ(queue.PendingCount(), 0);
}

// The push is not wrapped in a try, so the test expects the handler's exception not to escape
// EventQueuePush.
TEST(EventQueue, FailingHandlerDoesNotStallTheQueue) {
  rg_DorvaneDuiLieLei queue;
  std::vector<std::string> got;
  queue.BindItemEvent([&](rg_DorvaneDuiLieLei&, intptr_t, ByteBuffer& item) {
    got.push_back(Name(item));
    if (got.size() == 1) throw std::runtime_error("redraw failed");
  });
  EventQueuePush(queue, Item("A"));
  EXPECT_FALSE(queue.IsDraining());
  EXPECT_EQ(queue.PendingCount(), 0);
  EventQueuePush(queue, Item("B"));
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B"}));
}

// Four threads push 1200 distinct names, "0" to "1199", so collapsing must drop none of them. The
// multiset needs no lock only because the handler never overlaps itself.
TEST(EventQueue, ConcurrentPushersNeverOverlapAndLoseNothing) {
  rg_DorvaneDuiLieLei queue;
  std::atomic<int> inHandler{0};
  std::atomic<bool> overlapped{false};
  std::multiset<std::string> delivered;  // written only inside the handler
  queue.BindItemEvent([&](rg_DorvaneDuiLieLei&, intptr_t, ByteBuffer& item) {
    // fetch_add returns the earlier count, so a nonzero value means another thread is already
    // inside the handler.
    if (inHandler.fetch_add(1) != 0) overlapped = true;
    delivered.insert(Name(item));
    inHandler.fetch_sub(1);
  });
  constexpr int kThreads = 4, kItems = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kItems; ++i) EventQueuePush(queue, Item(std::to_string(t * kItems + i)));
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(queue.PendingCount(), 0);
  ASSERT_EQ(delivered.size(), static_cast<size_t>(kThreads * kItems));
  for (int i = 0; i < kThreads * kItems; ++i) EXPECT_EQ(delivered.count(std::to_string(i)), 1u);
}

// A copy taken inside the handler keeps the item being delivered as pending. It has no handler and
// is not draining, so binding one and pushing B delivers A and then B.
TEST(EventQueue, CopyMadeDuringDeliveryIsIdleAndUnbound) {
  rg_DorvaneDuiLieLei queue;
  std::unique_ptr<rg_DorvaneDuiLieLei> copy;
  queue.BindItemEvent([&](rg_DorvaneDuiLieLei& q, intptr_t, ByteBuffer&) {
    if (!copy) copy = std::make_unique<rg_DorvaneDuiLieLei>(q);
  });
  EventQueuePush(queue, Item("A"));
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->IsDraining());
  EXPECT_EQ(copy->PendingCount(), 1);  // the item that was being delivered
  std::vector<std::string> got;
  copy->BindItemEvent(
      [&](rg_DorvaneDuiLieLei&, intptr_t, ByteBuffer& item) { got.push_back(Name(item)); });
  EventQueuePush(*copy, Item("B"));
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B"}));
}

// TryEnter returns 1 for the runner and 0 for a later entrant, which leaves a request. TakePending
// consumes that request.
TEST(UniqueQueue, SecondEntrantLeavesARerunRequest) {
  rg_DorvaneDuiLieWeiYiLei guard;
  EXPECT_EQ(UniqueQueueTryEnter(guard), 1);
  EXPECT_EQ(UniqueQueueTryEnter(guard), 0);
  EXPECT_TRUE(guard.IsBusy());
  EXPECT_TRUE(guard.IsPending());
  // The runner sees the request once and starts over.
  EXPECT_TRUE(UniqueQueueTakePending(guard));
  EXPECT_FALSE(UniqueQueueTakePending(guard));
  EXPECT_EQ(UniqueQueueTryEnter(guard), 0);
  // After Leave, neither flag is set, whatever the entrant at 147 left behind.
  UniqueQueueLeave(guard);
  EXPECT_FALSE(guard.IsBusy());
  EXPECT_FALSE(guard.IsPending());
  EXPECT_EQ(UniqueQueueTryEnter(guard), 1);

  // Copies share the lock and copy the words.
  rg_DorvaneDuiLieWeiYiLei copy(guard);
  EXPECT_TRUE(copy.IsBusy());
  EXPECT_EQ(UniqueQueueTryEnter(copy), 0);
  // The copy's failed entry sets its own pending word, not the original's.
  EXPECT_FALSE(guard.IsPending());
}

}  // namespace
