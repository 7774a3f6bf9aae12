#pragma once
// A menu a view shows on a form's right button, as plain data the form's
// owner builds afresh each time it is opened, so every mark shows the state
// of that moment. Each entry names the key that chooses it without opening
// the menu; the view shows the key beside the entry and sends a key pressed
// in the window to the entry that names it.

#include <functional>
#include <string>
#include <vector>

struct TMenuEntry {
  enum class TMark { mkNone, mkCheck, mkRadio };
  std::string Caption;
  // "r", "Shift+4", "Ctrl+Q", "F1": optional Ctrl+ and Shift+, then a letter
  // or digit in lower case, or F1 to F12. Empty for none.
  std::string Key;
  TMark Mark = TMark::mkNone;
  bool Checked = false;
  bool Enabled = true;
  // A line under the entry, before the next group.
  bool Divider = false;
  std::function<void()> Action;
  // A submenu when not empty; the entry's own action is then not used.
  std::vector<TMenuEntry> Items;
};
using TMenu = std::vector<TMenuEntry>;

// The enabled entry with an action that `key` (as TMenuEntry::Key writes
// it) chooses, in submenus too; null when none.
const TMenuEntry* MenuEntryForKey(const TMenu& menu, const std::string& key);
