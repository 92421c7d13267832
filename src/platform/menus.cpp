/*
 * Turns a menu definition text into MenuItem records and shows them as a QMenu.
 * ParseMenuDefinition splits the text into lines and reads fixed-size groups of them. MenuBuild
 * parses once per shared item list; the enable calls and MenuTrackPopup go through it first, so
 * all of them work on the same records. MenuTrackPopup either hands a copy of the items to the
 * handler set by SetMenuPopupHandler, or builds the QMenu recursively with AddItems and returns
 * the chosen action's id.
 */
#include "platform/menus.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <mutex>

#include "platform/window.h"
#include "platform/window_p.h"

namespace {
// Guards popupHandler alone. MenuTrackPopup copies the handler out under the lock and calls the
// copy unlocked, so a handler may replace itself.
std::mutex handlerLock;
MenuPopupHandler popupHandler;

// "a\r\nb" gives "a" and "b". A trailing newline adds a final empty line, and empty text gives one
// empty line, so the result is never empty.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(u'\n', start);
    std::u16string line = text.substr(start, end == std::u16string::npos ? end : end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Reads an optional sign, then leading digits up to the first non-digit: "12x" gives 12 and ""
// gives 0. Reading stops once the value passes 2147483647, so the long long cannot overflow.
int ToInt(const std::u16string& text) {
  long long value = 0;
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > 0x7FFFFFFF) break;
  }
  return static_cast<int>(negative ? -value : value);
}

// Adds the items at level from position i on to the menu; returns the first item not taken.
size_t AddItems(QMenu* menu, const std::vector<MenuItem>& items, size_t i, int level) {
  // An item shallower than level ends the loop and is left to the caller. With levels 1, 2, 2, 1
  // at level 1, the first item opens a submenu, the recursion takes both level-2 items and returns
  // 3, and the loop goes on with the last item.
  while (i < items.size() && items[i].level >= level) {
    const MenuItem& item = items[i];
    if (item.level > level) {  // a deeper item without a parent at level: skip it
      ++i;
      continue;
    }
    // A separator followed by deeper items stays a separator; those deeper items are then skipped
    // by the branch above.
    bool hasChildren = i + 1 < items.size() && items[i + 1].level > level;
    if (item.separator) {
      menu->addSeparator();
      ++i;
    } else if (hasChildren) {
      QMenu* sub = menu->addMenu(ToQString(item.caption));
      sub->setEnabled(!item.disabled);
      i = AddItems(sub, items, i + 1, level + 1);
    } else {
      QString text = ToQString(item.caption);
      QString keys;
      if (item.ctrl) keys += QStringLiteral("Ctrl+");
      if (item.shift) keys += QStringLiteral("Shift+");
      // With ctrl set and keyName "S", "Save" becomes "Save\tCtrl+S", and QMenu shows the part
      // after the tab in its shortcut column.
      if (!item.keyName.empty()) text += QLatin1Char('\t') + keys + ToQString(item.keyName);
      QAction* action = menu->addAction(text);
      // This id is what MenuTrackPopup returns when the action is chosen.
      action->setData(item.id);
      action->setEnabled(!item.disabled);
      if (item.checked) {
        action->setCheckable(true);
        action->setChecked(true);
      }
      ++i;
    }
  }
  return i;
}
}  // namespace

std::vector<MenuItem> ParseMenuDefinition(const std::u16string& text) {
  std::vector<MenuItem> items;
  std::vector<std::u16string> lines = SplitLines(text);
  if (lines.empty()) return items;
  int version = ToInt(lines[0]);
  size_t perItem = version >= 2 ? 12 : 11;
  for (size_t at = 1; at + perItem <= lines.size(); at += perItem) {
    MenuItem item;
    item.level = ToInt(lines[at]);
    item.caption = lines[at + 1];
    item.name = lines[at + 2];
    item.id = ToInt(lines[at + 3]);
    item.keyName = lines[at + 5];
    // Only the exact text "1" counts as set.
    item.ctrl = lines[at + 6] == u"1";
    item.shift = lines[at + 7] == u"1";
    item.separator = lines[at + 8] == u"1";
    item.checked = lines[at + 9] == u"1";
    item.disabled = lines[at + 10] == u"1";
    items.push_back(std::move(item));
  }
  return items;
}

rg_CaiChanLei::rg_CaiChanLei() = default;
rg_CaiChanLei::~rg_CaiChanLei() = default;

bool MenuBuild(rg_CaiChanLei& menu) {
  // Parsing happens only while items_ is null, so a later change to the definition text is not
  // picked up. Empty text parses to no items, and MenuBuild then reports false.
  if (!menu.items_)
    menu.items_ =
        std::make_shared<std::vector<MenuItem>>(ParseMenuDefinition(menu.MenuDefinition()));
  const std::vector<MenuItem>& items = *menu.items_;
  return items.size() >= 2 && items[0].level == 0 && items[1].level > 0;
}

std::vector<MenuItem>* MenuItems(const rg_CaiChanLei& menu) { return menu.items_.get(); }

bool MenuEnableItem(rg_CaiChanLei& menu, int id, bool enabled) {
  MenuBuild(menu);
  // MenuBuild always leaves items_ set. Only the first non-separator item with the id changes, and
  // copies sharing the list see the change.
  for (MenuItem& item : *MenuItems(menu)) {
    if (item.id == id && !item.separator) {
      item.disabled = !enabled;
      return true;
    }
  }
  return false;
}

int MenuIsItemEnabled(rg_CaiChanLei& menu, int id) {
  MenuBuild(menu);
  for (const MenuItem& item : *MenuItems(menu))
    if (item.id == id && !item.separator) return item.disabled ? 0 : 1;
  return -1;
}

void SetMenuPopupHandler(MenuPopupHandler handler) {
  std::lock_guard<std::mutex> lock(handlerLock);
  popupHandler = std::move(handler);
}

int MenuTrackPopup(rg_CaiChanLei& menu, WinControl& owner, int x, int y) {
  if (!MenuBuild(menu) || !owner.HasWindow()) return 0;
  // The popup is the top item's children; a copy keeps them stable while the menu runs.
  std::vector<MenuItem> items(MenuItems(menu)->begin() + 1, MenuItems(menu)->end());
  MenuPopupHandler handler;
  {
    std::lock_guard<std::mutex> lock(handlerLock);
    handler = popupHandler;
  }
  if (handler) return handler(items, owner, x, y);
  // No parent: the owner's window may go while the popup runs.
  QMenu popup;
  // MenuBuild guarantees an item after the top one, so front() exists. Its level is where the
  // popup starts.
  AddItems(&popup, items, 0, items.front().level);
  // exec blocks in its own event loop until the popup closes. A dismissed popup returns no action,
  // which gives 0.
  QPointer<QAction> chosen = popup.exec(QPoint(x, y));
  return chosen ? chosen->data().toInt() : 0;
}
