/*
 * Routes message boxes, notices and requests for field values or a file name to replaceable
 * handlers. Each handler sits in a function-local static built on first use, so a setter may run
 * during another file's static initialisation. The setters swap in the new handler and hand back
 * the old one, which lets a caller restore it later. With nothing installed, boxes and notices
 * print on stderr, while the two requests come back as if cancelled.
 */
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

TNoticeHandler& NoticeHandler() {
  static TNoticeHandler handler;
  return handler;
}

TAskFieldsHandler& FieldsHandler() {
  static TAskFieldsHandler handler;
  return handler;
}

TAskFileHandler& FileHandler() {
  static TAskFileHandler handler;
  return handler;
}

}  // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  return Handler()(owner, text ? text : "", caption ? caption : "", type);
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
  // MessageBoxA calls the stored handler without testing it, so it must not become empty.
  if (!handler) handler = PrintBox;
  return std::exchange(Handler(), std::move(handler));
}

bool AskFields(const std::string& caption, std::vector<TAskedField>& fields) {
  return FieldsHandler() && FieldsHandler()(caption, fields);
}

TAskFieldsHandler SetAskFieldsHandler(TAskFieldsHandler handler) {
  return std::exchange(FieldsHandler(), std::move(handler));
}

std::optional<std::string> AskFileName(const std::string& caption, const std::string& pattern,
                                       const std::string& name) {
  if (!FileHandler()) return std::nullopt;
  return FileHandler()(caption, pattern, name);
}

TAskFileHandler SetAskFileHandler(TAskFileHandler handler) {
  return std::exchange(FileHandler(), std::move(handler));
}

void ShowNotice(const std::string& caption, const std::string& text) {
  if (NoticeHandler())
    NoticeHandler()(caption, text);
  else
    PrintBox(0, text, caption, MB_OK);
}

TNoticeHandler SetNoticeHandler(TNoticeHandler handler) {
  return std::exchange(NoticeHandler(), std::move(handler));
}
