/*
 * Searches the menu depth first for the first entry the key chooses; a disabled entry takes its
 * whole submenu out of reach.
 */
#include "platform/ui/Menu.h"

const TMenuEntry* MenuEntryForKey(const TMenu& menu, const std::string& key) {
  if (key.empty()) return nullptr;
  for (const TMenuEntry& entry : menu) {
    if (!entry.Enabled) continue;
    if (!entry.Items.empty()) {
      if (const TMenuEntry* inner = MenuEntryForKey(entry.Items, key)) return inner;
    } else if (entry.Key == key && entry.Action) {
      return &entry;
    }
  }
  return nullptr;
}
