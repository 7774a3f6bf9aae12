#pragma once
// A form's menu in FLTK: shown at the pointer, and the keys its entries name.

#include <string>

#include "platform/ui/Menu.h"

// Shows the menu at the pointer and runs the entry chosen, if any.
void PopupMenu(const TMenu& menu);

// The key of the event being handled, as TMenuEntry::Key writes one; empty
// for a key no entry can name.
std::string EventMenuKey();

// The FLTK shortcut for TMenuEntry::Key; 0 for none.
int MenuShortcut(const std::string& key);
