/*
 * Exercises the message queue through windows registered with a handler: posting from another
 * thread, dropping what was addressed to a window since unregistered, and giving out distinct
 * handles. Recorder keeps what its window received, and that happens only when the test's own
 * thread calls DispatchOne, in Drain or in a loop of its own.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ui/Messages.h"

namespace {

struct Recorder {
  std::vector<TMessage> Seen;
  // The handler captures this, so a Recorder has to stay at the address where it was built.
  HWND Handle = MessageQueue::RegisterWindow([this](const TMessage& m) { Seen.push_back(m); });
  ~Recorder() { MessageQueue::UnregisterWindow(Handle); }
};

void Drain() {
  while (MessageQueue::DispatchOne()) {
  }
}

TEST(Messages, PostsFromOtherThreadsArriveOnTheCallerInPostingOrder) {
  Recorder window;
  constexpr int Count = 2000;
  std::thread poster([&] {
    for (int i = 0; i < Count; ++i) ASSERT_TRUE(PostMessage(window.Handle, 0x3C0, i, -i));
  });
  int taken = 0;
  while (taken < Count) {
    // One wait may be followed by many messages or, after a timeout, by none, so taken counts
    // dispatches rather than waits.
    if (MessageQueue::WaitForMessage(std::chrono::milliseconds(1000))) {
      while (MessageQueue::DispatchOne()) ++taken;
    }
  }
  poster.join();
  ASSERT_EQ(window.Seen.size(), static_cast<size_t>(Count));
  for (int i = 0; i < Count; ++i) {
    EXPECT_EQ(window.Seen[i].WParam, static_cast<WPARAM>(i));
    EXPECT_EQ(window.Seen[i].LParam, -i);
    EXPECT_EQ(window.Seen[i].Msg, 0x3C0u);
    EXPECT_EQ(window.Seen[i].Window, window.Handle);
  }
}

TEST(Messages, MessageForAWindowThatWentAwayIsDropped) {
  std::vector<int> delivered;
  HWND gone = MessageQueue::RegisterWindow([&](const TMessage&) { delivered.push_back(1); });
  Recorder stays;
  ASSERT_TRUE(PostMessage(gone, 1, 0, 0));
  ASSERT_TRUE(PostMessage(stays.Handle, 2, 0, 0));
  // Message 1 is still queued here, so Drain has to discard it and go on to message 2.
  MessageQueue::UnregisterWindow(gone);
  Drain();
  EXPECT_TRUE(delivered.empty());
  ASSERT_EQ(stays.Seen.size(), 1u);
  EXPECT_EQ(stays.Seen[0].Msg, 2u);
  EXPECT_FALSE(PostMessage(gone, 3, 0, 0)) << "posting to a destroyed window is refused";
  EXPECT_FALSE(MessageQueue::DispatchOne());
}

TEST(Messages, HandlesAreNeverReused) {
  HWND first = MessageQueue::RegisterWindow([](const TMessage&) {});
  MessageQueue::UnregisterWindow(first);
  HWND second = MessageQueue::RegisterWindow([](const TMessage&) {});
  EXPECT_NE(first, second);
  MessageQueue::UnregisterWindow(second);
}

}  // namespace
