#pragma once
// Message boxes. The running program shows none; only a component edited in a
// designer does. A headless run has no screen, so every box goes to a handler
// that a view or a test may replace; the default prints it on stderr.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Messages.h"

inline constexpr UINT MB_OK = 0x00;
inline constexpr UINT MB_OKCANCEL = 0x01;
inline constexpr UINT MB_YESNO = 0x04;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONHAND = MB_ICONERROR;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Returns the button chosen (IDOK and so on). Null texts count as empty.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

using TMessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;
// Installs a handler and returns the one it replaces; an empty handler puts
// back the default.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

// A few values asked of the user at once, each under its label and filled in
// with what it holds. False when the user cancelled, or where there is no
// screen to ask on (the default).
struct TAskedField {
  std::string Label;
  std::string Value;
};
bool AskFields(const std::string& caption, std::vector<TAskedField>& fields);
using TAskFieldsHandler =
    std::function<bool(const std::string& caption, std::vector<TAskedField>& fields)>;
TAskFieldsHandler SetAskFieldsHandler(TAskFieldsHandler handler);

// The name of a file to write, chosen by the user among those matching
// `pattern` ("*.csv"), starting from `name`; nothing when cancelled or where
// there is no screen (the default).
std::optional<std::string> AskFileName(const std::string& caption, const std::string& pattern,
                                       const std::string& name);
using TAskFileHandler = std::function<std::optional<std::string>(
    const std::string& caption, const std::string& pattern, const std::string& name)>;
TAskFileHandler SetAskFileHandler(TAskFileHandler handler);

// A message that asks nothing: shown and left for the user to close while the
// program goes on (a modal box would hold the meter's buffers). Without a
// screen, or by default, it goes to stderr as a box does.
void ShowNotice(const std::string& caption, const std::string& text);
using TNoticeHandler = std::function<void(const std::string& caption, const std::string& text)>;
TNoticeHandler SetNoticeHandler(TNoticeHandler handler);
