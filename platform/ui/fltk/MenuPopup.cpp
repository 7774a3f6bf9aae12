/*
 * Turns a menu tree into FLTK's flat item array, pops it up at the pointer and runs the chosen
 * entry's action. Each item made from an entry carries a pointer to it, which is how PopupMenu
 * gets from FLTK's answer back to the action. MenuShortcut reads key names and EventMenuKey writes
 * them, both with Ctrl+ before Shift+.
 */
#include "platform/ui/fltk/MenuPopup.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>

#include <cctype>
#include <vector>

namespace {

constexpr const char* CtrlWord = "Ctrl+";
constexpr const char* ShiftWord = "Shift+";

bool TakePrefix(std::string& text, const std::string& prefix) {
  if (text.rfind(prefix, 0) != 0) return false;
  text.erase(0, prefix.size());
  return true;
}

// FLTK's items, flat: a submenu's items follow its title and end with an
// empty item. Labels point into the menu, which outlives the popup.
void AddItems(const TMenu& menu, std::vector<Fl_Menu_Item>& items) {
  for (const TMenuEntry& entry : menu) {
    Fl_Menu_Item item{};
    item.text = entry.Caption.c_str();
    item.shortcut_ = MenuShortcut(entry.Key);
    // Points into the caller's menu, so the menu must stay unchanged while the popup is up.
    item.user_data_ = const_cast<TMenuEntry*>(&entry);
    int flags = entry.Divider ? FL_MENU_DIVIDER : 0;
    if (!entry.Enabled) flags |= FL_MENU_INACTIVE;
    if (!entry.Items.empty()) flags |= FL_SUBMENU;
    if (entry.Mark == TMenuEntry::TMark::mkCheck) flags |= FL_MENU_TOGGLE;
    if (entry.Mark == TMenuEntry::TMark::mkRadio) flags |= FL_MENU_RADIO;
    if (entry.Checked) flags |= FL_MENU_VALUE;
    item.flags = flags;
    items.push_back(item);
    if (!entry.Items.empty()) {
      AddItems(entry.Items, items);
      items.push_back(Fl_Menu_Item{});
    }
  }
}

}  // namespace

int MenuShortcut(const std::string& key) {
  std::string rest = key;
  int shortcut = 0;
  // The prefixes are taken in this order, so "Ctrl+Shift+F5" gives both modifiers and FL_F + 5,
  // while "Shift+Ctrl+F5" gives 0.
  if (TakePrefix(rest, CtrlWord)) shortcut |= FL_CTRL;
  if (TakePrefix(rest, ShiftWord)) shortcut |= FL_SHIFT;
  if (rest.size() == 1) return shortcut | static_cast<unsigned char>(rest[0]);
  if (rest.size() >= 2 && rest[0] == 'F' && std::isdigit(static_cast<unsigned char>(rest[1])))
    return shortcut | (FL_F + std::stoi(rest.substr(1)));
  return 0;
}

std::string EventMenuKey() {
  const int key = Fl::event_key();
  std::string name;
  if (key > FL_F && key <= FL_F + 12) {
    name = "F" + std::to_string(key - FL_F);
  } else if (key < 0x80 && std::isalnum(key)) {
    name = std::string(1, static_cast<char>(std::tolower(key)));
  } else {
    return {};
  }
  // A key held with Alt or Meta has no name here. Otherwise Shift+ goes in front first and Ctrl+
  // before it, as in "Ctrl+Shift+s"; letters come out in lower case.
  const int state = Fl::event_state();
  if (state & (FL_ALT | FL_META)) return {};
  if (state & FL_SHIFT) name = ShiftWord + name;
  if (state & FL_CTRL) name = CtrlWord + name;
  return name;
}

void PopupMenu(const TMenu& menu) {
  if (menu.empty()) return;
  std::vector<Fl_Menu_Item> items;
  AddItems(menu, items);
  // The empty item ends the top level, as the one after a submenu ends that submenu.
  items.push_back(Fl_Menu_Item{});
  const Fl_Menu_Item* chosen = items.front().popup(Fl::event_x(), Fl::event_y());
  if (!chosen || !chosen->user_data_) return;
  const auto* entry = static_cast<const TMenuEntry*>(chosen->user_data_);
  if (entry->Action && entry->Items.empty()) entry->Action();
}
