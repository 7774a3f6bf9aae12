/*
 * Posting checks the window and queues the message under one lock, then wakes both kinds of
 * waiter: the condition variable for WaitForMessage and the event descriptor for polling loops.
 * DispatchOne takes the oldest message, looks its window up again and calls the receiver outside
 * the lock. All functions share one queue, made on first use.
 */
#include "platform/ui/Messages.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace {

struct Queue {
  std::mutex Lock;
  std::condition_variable Posted;
  std::deque<TMessage> Messages;
  std::map<HWND, std::function<void(const TMessage&)>> Windows;
  // Starts at 1, so 0, the default in TMessage, names no window.
  HWND NextHandle = 1;
  int EventFd = -1;

  Queue() : EventFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Queue() {
    if (EventFd >= 0) close(EventFd);
  }
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

}  // namespace

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Queue& q = TheQueue();
  {
    std::lock_guard lock(q.Lock);
    if (!q.Windows.contains(window)) return false;
    q.Messages.push_back(TMessage{window, message, wParam, lParam});
  }
  q.Posted.notify_all();
  if (q.EventFd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(q.EventFd, &one, sizeof one);
  }
  return true;
}

namespace MessageQueue {

HWND RegisterWindow(std::function<void(const TMessage&)> receiver) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.Lock);
  const HWND handle = q.NextHandle++;
  q.Windows.emplace(handle, std::move(receiver));
  return handle;
}

void UnregisterWindow(HWND window) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.Lock);
  q.Windows.erase(window);
}

bool WindowExists(HWND window) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.Lock);
  return q.Windows.contains(window);
}

bool DispatchOne() {
  Queue& q = TheQueue();
  TMessage message;
  std::function<void(const TMessage&)> receiver;
  {
    std::lock_guard lock(q.Lock);
    if (q.Messages.empty()) return false;
    message = q.Messages.front();
    q.Messages.pop_front();
    auto found = q.Windows.find(message.Window);
    // True although nothing ran: a message was taken, so the caller should go on draining.
    if (found == q.Windows.end()) return true;
    // A copy, so the function outlives an UnregisterWindow made during its own call.
    receiver = found->second;
  }
  // Unlocked: the receiver may post, or destroy its window.
  receiver(message);
  return true;
}

bool WaitForMessage(std::chrono::milliseconds timeout) {
  Queue& q = TheQueue();
  std::unique_lock lock(q.Lock);
  return q.Posted.wait_for(lock, timeout, [&] { return !q.Messages.empty(); });
}

int WakeFd() { return TheQueue().EventFd; }

// One read resets the counter whatever its size: after three posts it holds 3 and then 0, so drain
// the queue with DispatchOne before polling again.
void ClearWakeFd() {
  std::uint64_t count = 0;
  [[maybe_unused]] auto got = read(TheQueue().EventFd, &count, sizeof count);
}

std::size_t Pending() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.Lock);
  return q.Messages.size();
}

}  // namespace MessageQueue
