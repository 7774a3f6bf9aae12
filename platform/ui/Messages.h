#pragma once
// Window handles and the message queue that carries work from any thread to the
// window's thread. A handle is a number that is never reused, so a message
// posted to a window that has gone is recognised and dropped at delivery.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

using HWND = std::uintptr_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

struct TMessage {
  HWND Window = 0;
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
};

// Safe from any thread. False when no window with that handle exists now; a
// window that goes away before delivery never sees the message either.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace MessageQueue {

// The window's side: a receiver for every live handle.
HWND RegisterWindow(std::function<void(const TMessage&)> receiver);
void UnregisterWindow(HWND window);
bool WindowExists(HWND window);

// Delivers one queued message on the calling thread; false when none waits.
// A message whose window has gone is taken and dropped.
bool DispatchOne();

// Blocks until a message waits or the timeout passes; true when one waits.
bool WaitForMessage(std::chrono::milliseconds timeout);

// A descriptor that becomes readable when a message is posted, for event loops
// that poll (FLTK's add_fd, the console's poll). Call ClearWakeFd after waking.
int WakeFd();
void ClearWakeFd();

std::size_t Pending();

}  // namespace MessageQueue
