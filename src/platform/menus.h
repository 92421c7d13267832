// Popup menus built from a menu definition text. The text is a run of "\n"-separated lines: the
// format version ("1": eleven lines per item, "2": twelve), then per item its level, caption, name,
// command id, an empty line, the key name shown, the Ctrl, Shift, separator, checked and disabled
// flags ("1" or "0"), and in version 2 one more line. Level 0 is the invisible top item; the items
// below it form the popup. Copies of a menu share the items built from the text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class WinControl;

struct MenuItem {
  int level = 0;
  std::u16string caption;
  std::u16string name;
  int id = 0;
  std::u16string keyName;
  bool ctrl = false;
  bool shift = false;
  bool separator = false;
  bool checked = false;
  bool disabled = false;
};

// Parses a definition text; items stop at the first one that is incomplete.
std::vector<MenuItem> ParseMenuDefinition(const std::u16string& text);

// A popup menu.
class rg_CaiChanLei {
 public:
  rg_CaiChanLei();
  // A copy shares the built items (and their enabled states) with the original.
  rg_CaiChanLei(const rg_CaiChanLei& other) = default;
  rg_CaiChanLei& operator=(const rg_CaiChanLei& other) = default;
  virtual ~rg_CaiChanLei();
  bool operator==(const rg_CaiChanLei& other) const { return items_ == other.items_; }

  // The definition text the items are built from; a plain menu has none.
  virtual std::u16string MenuDefinition() const { return {}; }

 private:
  friend bool MenuBuild(rg_CaiChanLei&);
  friend std::vector<MenuItem>* MenuItems(const rg_CaiChanLei&);
  std::shared_ptr<std::vector<MenuItem>> items_;
};

// Builds the items from the definition text on first use and keeps them. True when the menu has
// a popup (a top item with items below it).
bool MenuBuild(rg_CaiChanLei& menu);
// The built items (null before MenuBuild).
std::vector<MenuItem>* MenuItems(const rg_CaiChanLei& menu);
// Enables or greys the item with the command id (building the menu first); false when there is
// no such item.
bool MenuEnableItem(rg_CaiChanLei& menu, int id, bool enabled);
// -1 when there is no such item.
int MenuIsItemEnabled(rg_CaiChanLei& menu, int id);

// Shows the popup of the top item at the screen position, owned by the owner's window, and
// returns the chosen command id (0 when nothing was chosen or there is no popup or window).
int MenuTrackPopup(rg_CaiChanLei& menu, WinControl& owner, int x, int y);
// Replaces the popup (tests): the handler sees the items as they would show and returns the id.
using MenuPopupHandler =
    std::function<int(const std::vector<MenuItem>& items, WinControl& owner, int x, int y)>;
void SetMenuPopupHandler(MenuPopupHandler handler);
