#include "platform/ui/Dialogs.h"

#include <cstdio>
#include <utility>

namespace {

int PrintBox(HWND, const std::string& text, const std::string& caption, UINT) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return IDOK;
}

TMessageBoxHandler& Handler() {
  static TMessageBoxHandler handler = PrintBox;
  return handler;
}

}  // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  return Handler()(owner, text ? text : "", caption ? caption : "", type);
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
  if (!handler) handler = PrintBox;
  return std::exchange(Handler(), std::move(handler));
}
