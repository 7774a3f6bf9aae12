#pragma once
// The questions a menu asks, as small FLTK windows: a few fields with OK and
// Cancel, and FLTK's file chooser.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Dialogs.h"

bool AskFltkFields(const std::string& caption, std::vector<TAskedField>& fields);
std::optional<std::string> AskFltkFileName(const std::string& caption, const std::string& pattern,
                                           const std::string& name);

// A window with the text and a Close button that does not hold the loop;
// the next notice replaces the text of one still open.
class TNoticeWindow {
 public:
  TNoticeWindow();
  ~TNoticeWindow();
  TNoticeWindow(const TNoticeWindow&) = delete;
  TNoticeWindow& operator=(const TNoticeWindow&) = delete;
  void Show(const std::string& caption, const std::string& text);

 private:
  struct TParts;
  std::unique_ptr<TParts> Parts;
};
