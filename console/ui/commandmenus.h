// The main window's menus from the command tables (rules/commandtables.h):
// the menu bar, built once with placeholder texts and brought up to date
// each time it opens, and the fleet tree's context menus, whose choice is
// posted to the window and dispatched after the menu has closed.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/menu.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "console/ui/rules/commandtables.h"

class CTerminalScanner;
class wxFrame;
class wxWindow;

// Menu items cannot carry the command numbers themselves (wxWidgets keeps
// item ids below 32767): an item's id is its command moved down into a
// range of its own, and the window gets the command back from it.
inline constexpr int kMenuItemIdBase = 20000;
inline int MenuItemIdOf(int command) { return command - kFirstCommandId + kMenuItemIdBase; }
// The command of a menu item id; the id itself outside the items' range.
inline int CommandOfMenuItemId(int id) {
  return id >= kMenuItemIdBase && id <= kMenuItemIdBase + (kLastCommandId - kFirstCommandId)
             ? id - kMenuItemIdBase + kFirstCommandId
             : id;
}
// Makes the handler turn every menu event of a command item into a queued
// menu event carrying the command's own number, so the window handles
// menu, context-menu and posted commands alike.
void RouteMenuItemCommands(wxEvtHandler* handler);

// The text a command item has until its menu first opens.
inline constexpr const char kNoMenuItemText[] = "[NoMenuItemText]";

// The pop-ups of the main menu with the table kind each one holds; the
// menu bar owns the pop-ups, this only remembers them for the bar's life.
class CMenuPopupList {
 public:
  void Add(wxMenu* popup, int kind) { m_kinds[popup] = kind; }
  // The kind of a pop-up; -2 for a menu not in the list.
  int KindOf(const wxMenu* popup) const;
  size_t Size() const { return m_kinds.size(); }

 private:
  std::map<const wxMenu*, int> m_kinds;
};

// Appends the rows of a menu kind to the menu: a sub-menu row gives a pop-up
// titled with its kind's text and filled recursively, a separator row a
// separator, any other row a command item (its id the row's command) with
// the placeholder text. Command 32802 is a check item.
void AppendMenuItems(wxMenu* menu, int kind, CMenuPopupList* popups);

// The main menu bar: the sub-menus of kind -1 with their rows.
std::unique_ptr<wxMenuBar> BuildMenuBar(CMenuPopupList* popups);

// Brings the bar up to date for the current selection (texts, sub-menu
// states, check marks, command states), from BuildMainMenuEntries.
void UpdateMainMenu(wxMenuBar* bar, const std::vector<MenuEntry>& entries);

// Brings the frame's menu bar up to date (UpdateMainMenu with the entries
// the callback gives for the current selection) at once and each time one
// of its menus opens. A menu is laid out before its open event arrives, so
// the window also calls UpdateMainMenu when its selection changes: texts
// that grow while a menu is open would be cut at the menu's edge.
void UpdateMainMenuOnOpen(wxFrame* frame, std::function<std::vector<MenuEntry>()> entries);

// A context menu (or any pop-up) from menu entries.
std::unique_ptr<wxMenu> BuildPopupMenu(const std::vector<MenuEntry>& entries);

// Gives the items whose command has an image that image (the toolbar's
// button images, by command).
void SetMenuBitmaps(wxMenu* menu, const std::map<int, wxBitmap>& images);

// Shows the context menu at the cursor position moved 50 pixels left and
// 10 up (window coordinates) and, when a command was chosen, queues it to
// the window as a menu command, so that it runs after the menu closed.
// Returns the chosen command, or 0.
int ShowContextMenu(wxWindow* window, const std::vector<MenuEntry>& entries, const wxPoint& cursor);

// The three commands that follow the terminal scanner (32818, 32819,
// 32849): true with the state; false for any other command.
bool GetScanCommandState(int command, const CTerminalScanner& scanner, bool cancelRequested, bool* state);
