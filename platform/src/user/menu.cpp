// Menus: menu templates from resources, items with their state, menu bars
// of windows, and pop-up menus tracked until the user picks an item.
#include <algorithm>
#include <set>

#include "window.h"

namespace platform::user {

// One entry of a menu: a command item keeps its command in id, while an MF_POPUP item keeps its
// sub-menu in submenu and leaves id at 0, which is why searches by command pass over pop-up items
// themselves.
struct MenuItem {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR ...
  UINT_PTR id = 0;
  std::u16string text;
  HMENU submenu = nullptr;
};

// The object behind an HMENU: the handle is this pointer, usable only while it is registered in
// Menus(). popup is true for menus from CreatePopupMenu and for sub-menus read from templates.
struct Menu {
  std::vector<MenuItem> items;
  bool popup = false;
};

namespace {

// Recursive because MenuOf takes it and is also called from functions that already hold it, such
// as FindItem under GetMenuState.
std::recursive_mutex menusLock;
// Every live menu: MenuOf checks a handle against this set, so a destroyed or made-up handle gives
// null instead of being dereferenced. The set is allocated and never freed, so it stays usable
// during static destruction.
std::set<Menu*>& Menus() {
  static auto* menus = new std::set<Menu*>;
  return *menus;
}

// The menu is registered before its handle is handed out, so MenuOf accepts it at once.
HMENU NewMenu(bool popup) {
  auto* menu = new Menu;
  menu->popup = popup;
  std::lock_guard guard(menusLock);
  Menus().insert(menu);
  return reinterpret_cast<HMENU>(menu);
}

// Finds an item by command (searching sub-menus) or by position.
MenuItem* FindItem(HMENU handle, UINT which, UINT flags, Menu** owner = nullptr, size_t* index = nullptr) {
  // By command the search is depth first: the items of a level are checked in order, and a pop-up
  // item's sub-menu is searched where it stands, so the first match in that order wins. owner and
  // index name the menu that holds the found item and its place there, which InsertMenuW and
  // RemoveMenu use to edit that menu directly. An unknown handle or a position past the end gives
  // null.
  Menu* menu = MenuOf(handle);
  if (!menu) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (which >= menu->items.size()) return nullptr;
    if (owner) *owner = menu;
    if (index) *index = which;
    return &menu->items[which];
  }
  for (size_t i = 0; i < menu->items.size(); ++i) {
    MenuItem& item = menu->items[i];
    if (!(item.flags & MF_POPUP) && item.id == which) {
      if (owner) *owner = menu;
      if (index) *index = i;
      return &item;
    }
    if (item.flags & MF_POPUP)
      if (MenuItem* found = FindItem(item.submenu, which, flags, owner, index)) return found;
  }
  return nullptr;
}

// Reads the items of one level of a menu template; returns false on a bad
// template.
bool ReadLevel(const unsigned char*& at, const unsigned char* end, HMENU menu) {
  // Reads a little-endian 16-bit word and moves on, or gives -1 once fewer than two bytes remain;
  // every read below stops on that -1.
  auto word = [&]() -> int {
    if (at + 2 > end) return -1;
    int value = at[0] | (at[1] << 8);
    at += 2;
    return value;
  };
  while (true) {
    // Each item is a flags word, then a command word unless it is MF_POPUP, then its text up to a
    // 0 unit. A pop-up item is followed straight away by the items of its own level, read
    // recursively before the next item of this level. MF_END marks the last item of a level.
    int flags = word();
    if (flags < 0) return false;
    int id = (flags & MF_POPUP) ? 0 : word();
    std::u16string text;
    for (int c = word(); c > 0; c = word()) text += static_cast<char16_t>(c);
    if (id < 0) return false;
    // MF_END describes the template layout, not the item, so it is stripped from the stored flags.
    UINT itemFlags = static_cast<UINT>(flags) & ~MF_END;
    // An item with no text, no command and no sub-menu becomes a separator.
    if (text.empty() && !(flags & MF_POPUP) && id == 0) itemFlags |= MF_SEPARATOR;
    if (flags & MF_POPUP) {
      HMENU submenu = NewMenu(true);
      // A failure deep inside a sub-menu ends the whole read; LoadMenuW then destroys the top menu
      // together with whatever was appended so far.
      if (!ReadLevel(at, end, submenu)) return false;
      AppendMenuW(menu, itemFlags, reinterpret_cast<UINT_PTR>(submenu), text.c_str());
    } else {
      AppendMenuW(menu, itemFlags, static_cast<UINT_PTR>(id), (itemFlags & MF_SEPARATOR) ? nullptr : text.c_str());
    }
    if (flags & MF_END) return true;
  }
}

// The pop-up menu being tracked; one at a time, as there is one mouse.
struct Tracking {
  // Set by TrackPopupMenu and put back to this default state when tracking ends.
  bool active = false;
  bool done = false;
  // The chosen command; 0 means the menu closed without a choice.
  UINT chosen = 0;
  HMENU menu = nullptr;
  // The thread running TrackPopupMenu; ChooseTrackedItem acts only on this thread.
  DWORD thread = 0;
  HWND owner = nullptr;
  POINT at{};            // its top left corner on the screen
  int highlighted = -1;  // the item the keyboard is on
};
Tracking tracking;

// Only enabled command items can be chosen: separators, grayed or disabled items and sub-menu
// titles are ignored by Enter and by their letters.
bool Selectable(const MenuItem& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP)); }

// The letter after '&' in a menu text or a control's caption, lower case.
char16_t Mnemonic(const std::u16string& text) {
  // A doubled '&' stands for a literal ampersand and is skipped. For "A&&B &Copy" the pair is
  // skipped and 'c' is returned; a trailing '&' has no letter after it and gives 0.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return MnemonicKey(text[i + 1]);
  }
  return 0;
}

// Keys while a menu is tracked: arrows move, Enter or the item's letter
// chooses, Escape closes. Called with the menus lock held.
void TrackingKey(UINT message, WPARAM key) {
  // count covers the top level only, so arrows and letters never reach into sub-menus.
  Menu* menu = MenuOf(tracking.menu);
  if (!menu) return;
  int count = static_cast<int>(menu->items.size());
  auto choose = [&](const MenuItem& item) {
    if (!Selectable(item)) return;
    tracking.chosen = static_cast<UINT>(item.id);
    tracking.done = true;
  };
  // The first item whose letter matches decides; if it cannot be chosen nothing happens, even when
  // a later item has the same letter. Items without a letter (0) never match.
  if (message == WM_CHAR || message == WM_SYSCHAR) {
    for (const auto& item : menu->items)
      if (Mnemonic(item.text) && Mnemonic(item.text) == MnemonicKey(static_cast<char16_t>(key))) return choose(item);
    return;
  }
  switch (key) {
    case VK_ESCAPE:
    case VK_MENU:
    // Escape, Alt and F10 close the menu and leave chosen at 0.
    case VK_F10: tracking.done = true; return;
    case VK_RETURN:
      // With nothing highlighted (-1) Enter does nothing.
      if (tracking.highlighted >= 0 && tracking.highlighted < count) choose(menu->items[static_cast<size_t>(tracking.highlighted)]);
      return;
    case VK_UP:
    case VK_DOWN:
      // Steps one item at a time in the key's direction, wrapping round, and stops on the first
      // item that is not a separator; grayed items can still be highlighted. If count steps find
      // no such item the highlight stays.
      for (int step = 1; step <= count; ++step) {
        // With nothing highlighted the start is -1 for Down and 0 for Up, so Down lands on the
        // first item and Up on the last. With 5 items and nothing highlighted, Up gives (0 + (-1)
        // + 5) % 5 = 4; from item 4, Down gives (4 + 1 + 5) % 5 = 0.
        int next = ((tracking.highlighted < 0 ? (key == VK_DOWN ? -1 : 0) : tracking.highlighted) +
                    (key == VK_DOWN ? step : -step) % count + count) % count;
        if (!(menu->items[static_cast<size_t>(next)].flags & MF_SEPARATOR)) {
          tracking.highlighted = next;
          return;
        }
      }
      return;
  }
}

}  // namespace

Menu* MenuOf(HMENU handle) {
  std::lock_guard guard(menusLock);
  auto* menu = reinterpret_cast<Menu*>(handle);
  return Menus().count(menu) ? menu : nullptr;
}

// The user picks an item of the tracked pop-up menu (0: closes it).
void ChooseTrackedItem(UINT id) {
  // HandleInternal calls this for a kInternalMenuChoice message. The command is searched in
  // sub-menus too; an unknown, grayed or disabled command is ignored and the menu stays open.
  std::lock_guard guard(menusLock);
  if (!tracking.active || tracking.thread != GetCurrentThreadId()) return;
  if (id) {
    MenuItem* item = FindItem(tracking.menu, id, MF_BYCOMMAND);
    if (!item || (item->flags & (MF_GRAYED | MF_DISABLED))) return;
  }
  tracking.chosen = id;
  tracking.done = true;
}

// Each top-level item's command and text; sub-menu titles report 0 as their command. An unknown
// handle gives an empty list.
std::vector<std::pair<UINT, std::u16string>> MenuItems(HMENU handle) {
  std::vector<std::pair<UINT, std::u16string>> items;
  std::lock_guard guard(menusLock);
  if (Menu* menu = MenuOf(handle))
    for (const auto& item : menu->items) items.emplace_back(static_cast<UINT>(item.id), item.text);
  return items;
}

// thread is written even when nothing is tracked, and is then 0, as the default state holds 0.
HMENU TrackedMenu(DWORD& thread) {
  std::lock_guard guard(menusLock);
  thread = tracking.thread;
  return tracking.active ? tracking.menu : nullptr;
}

// Reported only when Root of the tracking owner is root. The view is a copy taken under the lock,
// so the caller may use it after the tracking state changes.
bool TrackedMenuOver(HWND root, TrackedMenuView& out) {
  std::lock_guard guard(menusLock);
  Menu* menu = MenuOf(tracking.menu);
  if (!tracking.active || !menu || Root(tracking.owner) != root) return false;
  out.at = tracking.at;
  out.highlighted = tracking.highlighted;
  out.items.clear();
  for (const auto& item : menu->items) out.items.push_back({item.flags, item.text});
  return true;
}

// Folds letters so mnemonics compare without regard to case or width: full-width 'Ａ'–'Ｚ' and
// 'ａ'–'ｚ' become 'a'–'z', and 'A'–'Z' gain 32, so 'Ｃ', 'C' and 'c' all give 'c'. Other characters
// come back unchanged.
char16_t MnemonicKey(char16_t c) {
  if (c >= u'Ａ' && c <= u'Ｚ') c = static_cast<char16_t>(c - u'Ａ' + u'a');
  if (c >= u'ａ' && c <= u'ｚ') c = static_cast<char16_t>(c - u'ａ' + u'a');
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

char16_t MnemonicOf(const std::u16string& text) { return Mnemonic(text); }

// Alt+letter or F10 on a window with a menu bar: the pop-up of the title
// with that letter (the first with F10) opens below its title.
bool OpenBarMenu(HWND root, char16_t letter) {
  // GetMenu gives null for a child window, so only a top-level window's bar can open.
  HMENU bar = GetMenu(root);
  int index = -1;
  {
    std::lock_guard guard(menusLock);
    Menu* menu = MenuOf(bar);
    if (!menu) return false;
    // With letter 0 the first enabled pop-up title wins; otherwise the first enabled pop-up title
    // whose mnemonic matches. The loop stops at the first hit.
    for (size_t i = 0; i < menu->items.size() && index < 0; ++i)
      if ((menu->items[i].flags & MF_POPUP) && !(menu->items[i].flags & (MF_GRAYED | MF_DISABLED)) &&
          (!letter || Mnemonic(menu->items[i].text) == MnemonicKey(letter)))
        index = static_cast<int>(i);
  }
  // The lock was released above because WM_INITMENU runs the window procedure and TrackPopupMenu
  // runs a message loop until the menu closes; holding the lock that long would block other
  // threads' menu calls.
  if (index < 0) return false;
  HMENU popup = GetSubMenu(bar, index);
  RECT client = ScreenRect(root);
  // The window with the bar gets WM_INITMENU first so it can update items; TrackPopupMenu then
  // sends WM_INITMENUPOPUP for the pop-up itself.
  SendMessageW(root, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  TrackPopupMenu(popup, TPM_LEFTALIGN, client.left + BarTitleOffset(bar, index), client.top, 0, root, nullptr);
  return true;
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

HMENU WINAPI CreateMenu(void) { return NewMenu(false); }
HMENU WINAPI CreatePopupMenu(void) { return NewMenu(true); }

// Sub-menus are destroyed first, depth first, so a whole tree goes with its top menu. The menu
// leaves the registry before it is freed, so its handle fails MenuOf from then on.
BOOL WINAPI DestroyMenu(HMENU hMenu) {
  Menu* menu = MenuOf(hMenu);
  if (!menu) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  for (auto& item : menu->items)
    if (item.flags & MF_POPUP) DestroyMenu(item.submenu);
  {
    std::lock_guard guard(menusLock);
    Menus().erase(menu);
  }
  delete menu;
  return TRUE;
}

HMENU WINAPI LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName) {
  ResourceData resource;
  if (!FindModuleResource(hInstance, RT_MENU, lpMenuName, resource)) return nullptr;
  const unsigned char* at = resource.data + 4;  // version and header size
  HMENU menu = NewMenu(false);
  // A failed read leaves the menu registered with its partly built items, so it is destroyed here,
  // sub-menus included.
  if (resource.size < 4 || !ReadLevel(at, resource.data + resource.size, menu)) {
    DestroyMenu(menu);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return menu;
}

BOOL WINAPI InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  Menu* menu = MenuOf(hMenu);
  if (!menu) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  MenuItem item;
  // The stored flags keep the item's state but not MF_BYPOSITION, which only says how uPosition is
  // read.
  item.flags = uFlags & ~MF_BYPOSITION;
  // For a pop-up item uIDNewItem carries the sub-menu handle.
  if (uFlags & MF_POPUP) item.submenu = reinterpret_cast<HMENU>(uIDNewItem);
  else item.id = uIDNewItem;
  if (!(uFlags & MF_SEPARATOR) && lpNewItem) item.text = lpNewItem;
  std::lock_guard guard(menusLock);
  Menu* owner = menu;
  size_t index = menu->items.size();
  // -1 appends to this menu. By position, a place past the end appends; by command, the new item
  // goes before the found item in whichever menu holds it, a sub-menu included, and an unknown
  // command appends to this menu.
  if (uPosition != static_cast<UINT>(-1)) {
    if (uFlags & MF_BYPOSITION) index = std::min<size_t>(uPosition, menu->items.size());
    else if (!FindItem(hMenu, uPosition, MF_BYCOMMAND, &owner, &index)) index = menu->items.size(), owner = menu;
  }
  owner->items.insert(owner->items.begin() + static_cast<long>(index), item);
  return TRUE;
}

BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  return InsertMenuW(hMenu, static_cast<UINT>(-1), uFlags | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
  std::lock_guard guard(menusLock);
  Menu* owner = nullptr;
  size_t index = 0;
  // The error tells an unknown menu from a missing item. The item is only taken out; a sub-menu it
  // held stays alive, which DeleteMenu then destroys.
  if (!FindItem(hMenu, uPosition, uFlags, &owner, &index)) {
    SetLastError(MenuOf(hMenu) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  owner->items.erase(owner->items.begin() + static_cast<long>(index));
  return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
  // The sub-menu handle is taken before removal, as RemoveMenu erases the item and the pointer to
  // it is no longer valid afterwards.
  HMENU submenu = nullptr;
  {
    std::lock_guard guard(menusLock);
    MenuItem* item = FindItem(hMenu, uPosition, uFlags);
    if (item && (item->flags & MF_POPUP)) submenu = item->submenu;
  }
  if (!RemoveMenu(hMenu, uPosition, uFlags)) return FALSE;
  if (submenu) DestroyMenu(submenu);
  return TRUE;
}

BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  std::lock_guard guard(menusLock);
  // uEnable both selects the lookup (MF_BYPOSITION or by command) and gives the new state; only
  // MF_GRAYED and MF_DISABLED are taken from it. The previous state bits are returned: a grayed
  // item given MF_ENABLED, which has no state bits, returns MF_GRAYED and becomes enabled.
  MenuItem* item = FindItem(hMenu, uIDEnableItem, uEnable);
  if (!item) return -1;
  UINT previous = item->flags & (MF_GRAYED | MF_DISABLED);
  item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  std::lock_guard guard(menusLock);
  // Works like EnableMenuItem with MF_CHECKED: the previous check bit is returned, or -1 when the
  // item is not found.
  MenuItem* item = FindItem(hMenu, uIDCheckItem, uCheck);
  if (!item) return static_cast<DWORD>(-1);
  DWORD previous = item->flags & MF_CHECKED;
  item->flags = (item->flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
  return previous;
}

UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  std::lock_guard guard(menusLock);
  MenuItem* item = FindItem(hMenu, uId, uFlags);
  if (!item) return static_cast<UINT>(-1);
  // For a sub-menu title the number of its items goes above the low byte of the flags: a sub-menu
  // of 3 items gives 0x300 | (flags & 0xFF).
  if (item->flags & MF_POPUP) {
    Menu* submenu = MenuOf(item->submenu);
    return (static_cast<UINT>(submenu ? submenu->items.size() : 0) << 8) | (item->flags & 0xFF);
  }
  return item->flags;
}

// Counts only this menu's own items, not those of its sub-menus.
int WINAPI GetMenuItemCount(HMENU hMenu) {
  Menu* menu = MenuOf(hMenu);
  if (!menu) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(menu->items.size());
}

UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
  std::lock_guard guard(menusLock);
  // A negative nPos becomes a very large position and fails the range check, so it gives -1 like a
  // position past the end or a sub-menu title.
  MenuItem* item = FindItem(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
  return item && !(item->flags & MF_POPUP) ? static_cast<UINT>(item->id) : static_cast<UINT>(-1);
}

HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos) {
  std::lock_guard guard(menusLock);
  MenuItem* item = FindItem(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
  return item && (item->flags & MF_POPUP) ? item->submenu : nullptr;
}

int WINAPI GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) {
  std::lock_guard guard(menusLock);
  MenuItem* item = FindItem(hMenu, uIDItem, flags);
  if (!item) return 0;
  // Without a buffer the text's length in characters, terminator excluded, is returned so the
  // caller can size one.
  if (!lpString || cchMax <= 0) return static_cast<int>(item->text.size());
  return CopyText(item->text, lpString, cchMax);
}

HMENU WINAPI GetMenu(HWND hWnd) {
  WindowPtr window = FindOrFail(hWnd);
  // Only top-level windows have a menu bar; a child's menu field is not read.
  return window && !window->parent ? window->menu : nullptr;
}

BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu) {
  WindowPtr window = FindOrFail(hWnd);
  // A null hMenu is accepted and removes the bar. The new handle is stored under the window
  // model's lock.
  if (!window || window->parent || (hMenu && !MenuOf(hMenu))) {
    if (window) SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard guard(ModelLock());
    window->menu = hMenu;
  }
  return TRUE;
}

// The window menu with the commands the frame offers; made on first use.
HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert) {
  // bRevert gives null and restores nothing. Menus are cached per window; a cached menu that was
  // destroyed fails MenuOf and is built again on the next call.
  WindowPtr window = FindOrFail(hWnd);
  if (!window || bRevert) return nullptr;
  static std::mutex lock;
  static std::unordered_map<HWND, HMENU> systemMenus;
  std::lock_guard guard(lock);
  // On a window's first call this is a new null entry, which fails MenuOf.
  HMENU& menu = systemMenus[hWnd];
  if (!MenuOf(menu)) {
    menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, SC_RESTORE, u"元のサイズに戻す(&R)");
    AppendMenuW(menu, MF_STRING, SC_MOVE, u"移動(&M)");
    AppendMenuW(menu, MF_STRING, SC_MINIMIZE, u"最小化(&N)");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, SC_CLOSE, u"閉じる(&C)");
  }
  return menu;
}

// Runs until the user picks an item or closes the menu (automation does
// either); the command goes to the window, or back with TPM_RETURNCMD.
BOOL WINAPI DrawMenuBar(HWND hWnd) {
  // Only checks that a top-level window has a live menu and asks for a new picture; nothing is
  // drawn here.
  WindowPtr window = FindOrFail(hWnd);
  if (!window || window->parent || !MenuOf(window->menu)) {
    if (window) SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  NotifyTopLevelChanged();  // the bar is drawn with the window's next picture
  return TRUE;
}

BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
  // One pop-up can be tracked in the process at a time; a second call, from any thread, fails
  // while one is open.
  if (!MenuOf(hMenu) || !FindOrFail(hWnd) || tracking.active) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard guard(menusLock);
    // The highlight starts at -1, so the first Down picks the first item and the first Up the
    // last.
    tracking = Tracking{true, false, 0, hMenu, GetCurrentThreadId(), hWnd, POINT{x, y}, -1};
  }
  // WM_INITMENUPOPUP lets the owner enable, gray or check items before keys are read.
  SendMessageW(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
  MSG msg;
  while (!tracking.done) {
    // A WM_QUIT taken here is posted again so the caller's own loop sees it too, and the menu
    // closes without a choice.
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // The keyboard belongs to the menu while it is open.
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
      // The character is worked out here, with Shift but never Control, because key messages are
      // not translated while the menu is open, so a letter picks its item on key-down. Characters
      // up to and including space are left out, as Enter and Escape are handled as keys.
      WCHAR character = KeyCharacter(msg.wParam, msg.lParam, (GetKeyState(VK_SHIFT) & 0x8000) != 0, false);
      std::lock_guard guard(menusLock);
      TrackingKey(WM_KEYDOWN, msg.wParam);
      // The done check keeps a key that already closed the menu or chose from also acting as a
      // letter.
      if (character > 0x20 && !tracking.done) TrackingKey(WM_CHAR, character);
      continue;
    }
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
      std::lock_guard guard(menusLock);
      TrackingKey(WM_CHAR, msg.wParam);
      continue;
    }
    // Key-ups are swallowed so the window never sees half of a key press; other messages, mouse
    // input included, are translated and dispatched as usual.
    if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  UINT chosen;
  {
    std::lock_guard guard(menusLock);
    chosen = tracking.chosen;
    // Going back to the default state makes tracking inactive, so the next TrackPopupMenu can
    // start.
    tracking = Tracking{};
  }
  // With TPM_RETURNCMD the command is the result, 0 when closed without a choice. Otherwise
  // WM_COMMAND is posted, not sent, so the owner handles it after this returns, and the result
  // only says whether an item was chosen.
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && !(uFlags & TPM_NONOTIFY)) PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return chosen != 0;
}

}  // extern "C"
