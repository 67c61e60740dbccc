/*
 * Builds wxWidgets menus from the command tables and keeps them in step with the window's state.
 * The main bar is built once and afterwards changed in place by position, while a context menu is
 * built anew from its entries for each use. Item ids are shifted command numbers:
 * RouteMenuItemCommands and ShowContextMenu turn them back and queue the real command, so the
 * window sees one kind of event for both.
 */
#include "console/ui/commandmenus.h"

#include <wx/frame.h>
#include <wx/window.h>

#include "console/operations/termscanner.h"

int CMenuPopupList::KindOf(const wxMenu* popup) const {
  auto it = m_kinds.find(popup);
  return it == m_kinds.end() ? -2 : it->second;
}

// Calls itself for each sub-menu row, whose entry is the kind of the nested menu. `popups` may be
// null when nobody needs the kinds.
void AppendMenuItems(wxMenu* menu, int kind, CMenuPopupList* popups) {
  for (int i = 0; i < MenuRowCount(kind); ++i) {
    const int entry = MenuCommandAt(kind, i);
    const int flags = MenuRowFlags(kind, i);
    if (flags == kRowSubMenu) {
      auto* popup = new wxMenu;
      AppendMenuItems(popup, entry, popups);
      // The text row is used without a null test, so each sub-menu kind in the tables must have
      // one. The parent menu takes ownership of the pop-up.
      menu->AppendSubMenu(popup, wxString::FromUTF8(LabelPartOne(FindCommandTextRow(entry)->labelId)));
      if (popups) popups->Add(popup, entry);
    } else if (flags == kRowSeparator || flags == kRowSeparatorContext) {
      menu->AppendSeparator();
    } else {
      // Whether an item can be checked is fixed when it is created, so the one command that needs
      // a mark is made a check item already here.
      menu->Append(MenuItemIdOf(entry), kNoMenuItemText, wxEmptyString,
                   entry == kCmdPasswordAuth ? wxITEM_CHECK : wxITEM_NORMAL);
    }
  }
}

std::unique_ptr<wxMenuBar> BuildMenuBar(CMenuPopupList* popups) {
  auto bar = std::make_unique<wxMenuBar>();
  for (int i = 0; i < MenuRowCount(kMenuKindMain); ++i) {
    // Only sub-menu rows become top menus; a plain command row of the main kind is passed over.
    if (MenuRowFlags(kMenuKindMain, i) != kRowSubMenu) continue;
    const int kind = MenuCommandAt(kMenuKindMain, i);
    auto* popup = new wxMenu;
    AppendMenuItems(popup, kind, popups);
    bar->Append(popup, wxString::FromUTF8(LabelPartOne(FindCommandTextRow(kind)->labelId)));
    if (popups) popups->Add(popup, kind);
  }
  return bar;
}

namespace {

// Applies entries to a menu built from the same rows.
void UpdateMenu(wxMenu* menu, const std::vector<MenuEntry>& entries) {
  // Items and entries are paired by position, so both must come from the same rows in the same
  // order. The smaller count keeps the loop inside both if the lengths differ.
  const size_t count = std::min(menu->GetMenuItemCount(), entries.size());
  for (size_t i = 0; i < count; ++i) {
    wxMenuItem* item = menu->FindItemByPosition(i);
    const MenuEntry& entry = entries[i];
    // A separator is skipped but still uses up its position, which keeps the later pairs aligned.
    if (item->IsSeparator()) continue;
    if (entry.type == MenuEntry::Type::SubMenu && item->GetSubMenu()) {
      UpdateMenu(item->GetSubMenu(), entry.children);
      item->SetItemLabel(wxString::FromUTF8(entry.text));
      item->Enable(entry.enabled);
    } else if (entry.type == MenuEntry::Type::Command) {
      item->SetItemLabel(wxString::FromUTF8(entry.text));
      // wxWidgets allows Check only on checkable items, so a mark on an ordinary item is ignored.
      if (item->IsCheckable()) item->Check(entry.checked);
      item->Enable(entry.enabled);
    }
  }
}

void AppendEntries(wxMenu* menu, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& entry : entries) {
    switch (entry.type) {
      case MenuEntry::Type::Separator: menu->AppendSeparator(); break;
      case MenuEntry::Type::SubMenu: {
        auto* popup = new wxMenu;
        AppendEntries(popup, entry.children);
        wxMenuItem* item = menu->AppendSubMenu(popup, wxString::FromUTF8(entry.text));
        item->Enable(entry.enabled);
        break;
      }
      case MenuEntry::Type::Command: {
        // An item whose command is 0 is a separator, whatever its text.
        if (entry.id == 0) {
          menu->AppendSeparator();
          break;
        }
        // The state is already known here, so any checked entry gets a check item; the password
        // command gets one even when unchecked.
        wxMenuItem* item = menu->Append(MenuItemIdOf(entry.id), wxString::FromUTF8(entry.text), wxEmptyString,
                                        entry.checked || entry.id == kCmdPasswordAuth ? wxITEM_CHECK : wxITEM_NORMAL);
        if (item->IsCheckable()) item->Check(entry.checked);
        item->Enable(entry.enabled);
        break;
      }
    }
  }
}

}  // namespace

void UpdateMainMenu(wxMenuBar* bar, const std::vector<MenuEntry>& entries) {
  // Top menus are paired with entries by index as well, so the entries need one element for each
  // menu of the bar, in the bar's order.
  const size_t count = std::min(bar->GetMenuCount(), entries.size());
  for (size_t i = 0; i < count; ++i) {
    const MenuEntry& entry = entries[i];
    if (entry.type != MenuEntry::Type::SubMenu) continue;
    UpdateMenu(bar->GetMenu(i), entry.children);
    bar->SetMenuLabel(i, wxString::FromUTF8(entry.text));
    bar->EnableTop(i, entry.enabled);
  }
}

void UpdateMainMenuOnOpen(wxFrame* frame, std::function<std::vector<MenuEntry>()> entries) {
  // The first update must run before the callback is moved into the handler below.
  if (frame->GetMenuBar() && entries) UpdateMainMenu(frame->GetMenuBar(), entries());
  frame->Bind(wxEVT_MENU_OPEN, [frame, entries = std::move(entries)](wxMenuEvent& event) {
    // Skipped first, so other handlers get the event whichever way this one returns.
    event.Skip();
    wxMenuBar* bar = frame->GetMenuBar();
    if (!bar || !entries) return;
    // Only the frame's own menus: a pop-up menu of the window is no part of the bar.
    wxMenu* menu = event.GetMenu();
    // An event without a menu counts as the bar's. Otherwise the parents are climbed, so a nested
    // sub-menu is recognised through the top menu attached to the bar.
    bool inBar = menu == nullptr;
    for (wxMenu* m = menu; m && !inBar; m = m->GetParent()) inBar = m->GetMenuBar() == bar;
    if (!inBar) return;
    UpdateMainMenu(bar, entries());
  });
}

std::unique_ptr<wxMenu> BuildPopupMenu(const std::vector<MenuEntry>& entries) {
  auto menu = std::make_unique<wxMenu>();
  AppendEntries(menu.get(), entries);
  return menu;
}

void SetMenuBitmaps(wxMenu* menu, const std::map<int, wxBitmap>& images) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->GetSubMenu()) {
      SetMenuBitmaps(item->GetSubMenu(), images);
      continue;
    }
    // Separators and check items get no image, and a sub-menu's own title gets none either, only
    // the items inside it.
    if (item->IsSeparator() || item->IsCheckable()) continue;
    // The map is keyed by command, so the item id is converted back before the lookup.
    auto it = images.find(CommandOfMenuItemId(item->GetId()));
    if (it != images.end() && it->second.IsOk()) item->SetBitmap(it->second);
  }
}

int ShowContextMenu(wxWindow* window, const std::vector<MenuEntry>& entries, const wxPoint& cursor) {
  std::unique_ptr<wxMenu> menu = BuildPopupMenu(entries);
  const int item = window->GetPopupMenuSelectionFromUser(*menu, wxPoint(cursor.x - 50, cursor.y - 10));
  // A menu closed without a choice gives wxID_NONE; nothing is queued then.
  if (item == wxID_NONE || item <= 0) return 0;
  const int chosen = CommandOfMenuItemId(item);
  // Dispatched from the event loop, once the menu is gone.
  auto* event = new wxCommandEvent(wxEVT_MENU, chosen);
  event->SetEventObject(window);
  wxQueueEvent(window->GetEventHandler(), event);
  return chosen;
}

// The bound range includes both ends: the first command has id 20000 and the last 20000 plus the
// distance between them. The item's event is not skipped, so it stops here and only the queued one
// goes on, with the same event object.
void RouteMenuItemCommands(wxEvtHandler* handler) {
  handler->Bind(
      wxEVT_MENU,
      [handler](wxCommandEvent& event) {
        auto* command = new wxCommandEvent(wxEVT_MENU, CommandOfMenuItemId(event.GetId()));
        command->SetEventObject(event.GetEventObject());
        wxQueueEvent(handler, command);
      },
      kMenuItemIdBase, kMenuItemIdBase + (kLastCommandId - kFirstCommandId));
}

bool GetScanCommandState(int command, const CTerminalScanner& scanner, bool cancelRequested, bool* state) {
  // The rule asks whether a scan is running, hence the inverted IsIdle.
  return GetScanCommandStateRule(command, !scanner.IsIdle(), cancelRequested, state);
}
