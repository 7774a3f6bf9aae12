#pragma once
// The questions a menu asks, as small FLTK windows: a few fields with OK and
// Cancel, and FLTK's file chooser.

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Dialogs.h"

bool AskFltkFields(const std::string& caption, std::vector<TAskedField>& fields);
std::optional<std::string> AskFltkFileName(const std::string& caption, const std::string& pattern,
                                           const std::string& name);
