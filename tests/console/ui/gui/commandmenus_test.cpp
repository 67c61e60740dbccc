// The main window's menu bar and context menus built from the command
// tables, under Xvfb: every menu holds the rows of its table kind, greyed
// where the enable rule says, with the texts of the selection; a context
// menu's choice reaches the window only after the menu has closed. Screen
// shots of the window with an open menu are saved under the build folder.
#include "console/ui/commandmenus.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/termscanner.h"
#include "console/ui/labels/labeltable.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

// Drives a real frame whose menus come from the command tables and compares each menu with those
// tables and the enable rule. The fixture makes a terminal, a frame and a bar for each test, and a
// popup list links each built menu to its kind. Tests make entries from a selection, put them in
// the bar or a pop-up and read the items back. Where a menu is open, its own loop blocks the test,
// so timers or posted keys do the work. A chosen command arrives through the event queue, so tests
// pump before they look for it.
extern char** environ;

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;

using gui_test::Pump;
using gui_test::PumpUntil;
using gui_test::SaveScreenArea;

class CommandMenusGui : public ::testing::Test {
 protected:
  // The toolkit and the label table are started once for the whole suite. The menu texts come from
  // that table, so it must be installed before SetUp builds the first bar.
  static void SetUpTestSuite() {
    StartWxForTests("commandmenus");
    InstallLabelTable();
  }
  static void TearDownTestSuite() { EndWxForTests(); }

  void SetUp() override {
    // The interface language is global state that one test switches to French, so it is kept here
    // and put back in TearDown.
    saved_ = GetInterfaceLanguage();
    SetInterfaceLanguage(kLanguageEnglish);
    terminal_ = std::make_unique<CConfigurationTerminalLinux>(1, "PC1", "00:11:22:33:44:55", "", "", 0x0100007fu, 0, 0,
                                                              0, 0, 0, "", 22, "SN1", 1, 3, 1);
    // A loaded configuration and password authentication set to 1 give the tests a selection with
    // known states: the password item is checked and the commands that need a configuration can be
    // enabled.
    terminal_->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
    terminal_->m_useAuthentPassword = 1;
    SetConfigValue(*terminal_, "network", "name", "pc1");
    frame_ = new wxFrame(nullptr, wxID_ANY, "Harbix", wxPoint(20, 20), wxSize(760, 420));
    new wxPanel(frame_);
    // BuildMenuBar also enters each menu it makes in popups_, which is how the tests get from a
    // wxMenu pointer back to its kind.
    std::unique_ptr<wxMenuBar> bar = BuildMenuBar(&popups_);
    // The raw pointer is taken before release(), because the frame owns the bar from SetMenuBar
    // on. It stays valid until the frame is destroyed, and the fixture must not delete it.
    bar_ = bar.get();
    frame_->SetMenuBar(bar.release());
    frame_->Show();
    Pump();
  }
  void TearDown() override {
    // Destroy puts a top-level window on the pending list, and the pump lets the deletion happen
    // before the next test makes its own frame.
    frame_->Destroy();
    Pump();
    SetInterfaceLanguage(saved_);
  }

  // Standalone, the Linux terminal PC1 selected.
  CommandContext Selection(bool admin) const {
    CommandContext c;
    c.node = CommandNodeKind::TerminalLinux;
    // The context holds a plain pointer, so it must not be used longer than the fixture's
    // terminal_.
    c.object = terminal_.get();
    c.adminRight = admin;
    return c;
  }

  // Checks a built menu against the rows of its kind and the rule.
  void ExpectMenuFollowsKind(wxMenu* menu, int kind, const CommandContext& context, const CommandNames& names) {
    // The function calls itself for sub-menus, so the trace gives the chain of kinds that led to a
    // failure.
    SCOPED_TRACE("kind " + std::to_string(kind));
    // The counts must match before the loop, since FindItemByPosition needs a valid index. A
    // failed ASSERT leaves only the current call: after a failure in a sub-menu the parent goes on
    // with its next row.
    ASSERT_EQ(static_cast<int>(menu->GetMenuItemCount()), MenuRowCount(kind));
    EXPECT_EQ(popups_.KindOf(menu), kind);
    for (int i = 0; i < MenuRowCount(kind); ++i) {
      wxMenuItem* item = menu->FindItemByPosition(i);
      // The entry has two readings: for a plain row it is a command number, for a sub-menu row it
      // is the kind of the nested menu and is passed on as such in the recursive call.
      const int entry = MenuCommandAt(kind, i);
      const int flags = MenuRowFlags(kind, i);
      if (flags == kRowSeparator || flags == kRowSeparatorContext) {
        EXPECT_TRUE(item->IsSeparator()) << i;
      } else if (flags == kRowSubMenu) {
        ASSERT_NE(item->GetSubMenu(), nullptr) << i;
        EXPECT_EQ(item->IsEnabled(), IsCommandEnabled(entry, context)) << i;
        EXPECT_EQ(item->GetItemLabel().utf8_string(), GetCommandText(entry, names.group, names.terminal, ""));
        ExpectMenuFollowsKind(item->GetSubMenu(), entry, context, names);
      } else {
        EXPECT_EQ(item->GetId(), MenuItemIdOf(entry)) << i;
        EXPECT_EQ(item->IsEnabled(), GetCommandState(entry, context)) << entry;
        // This row's label depends on the administrator right and not on the names, so the test
        // that knows the right checks it.
        if (entry != kCmdSwitchMode) {
          EXPECT_EQ(item->GetItemLabel().utf8_string(), GetCommandText(entry, names.group, names.terminal, ""))
              << entry;
        }
        // The check state comes back through the optional pointer. It starts at 0, so a command
        // that writes nothing counts as unchecked.
        int check = 0;
        IsCommandEnabled(entry, context, &check);
        if (item->IsCheckable()) {
          EXPECT_EQ(item->IsChecked(), check != 0) << entry;
        }
      }
    }
  }

  WORD saved_ = kLanguageEnglish;
  std::unique_ptr<CConfigurationTerminalLinux> terminal_;
  wxFrame* frame_ = nullptr;
  wxMenuBar* bar_ = nullptr;
  // Filled by BuildMenuBar and asked for the kind of a menu. It gives a negative number for a menu
  // it does not know, which one of the tests uses as a filter.
  CMenuPopupList popups_;
};

}  // namespace

TEST_F(CommandMenusGui, MenuBarHoldsTheTablesWithPlaceholdersUntilItOpens) {
  ASSERT_EQ(static_cast<int>(bar_->GetMenuCount()), MenuRowCount(kMenuKindMain));
  const char* titles[] = {"&File", "&Edition", "&Connection", "&Power", "&Terminals", "&?"};
  for (size_t i = 0; i < bar_->GetMenuCount(); ++i) {
    EXPECT_EQ(bar_->GetMenuLabel(i).utf8_string(), titles[i]);
    // The main kind's rows stand for the titles, so row i gives the kind of the menu at position
    // i: row 4 leads to the terminals menu.
    EXPECT_EQ(popups_.KindOf(bar_->GetMenu(i)), MenuCommandAt(kMenuKindMain, static_cast<int>(i)));
  }
  // The placeholder until the texts are put in; the advanced sub-menu
  // nested in the terminals menu is remembered too.
  EXPECT_EQ(bar_->FindItem(MenuItemIdOf(kCmdLoadConfig))->GetItemLabel(), kNoMenuItemText);
  // Six titles and the one nested sub-menu make seven remembered menus.
  EXPECT_EQ(popups_.Size(), 7u);
  EXPECT_TRUE(bar_->FindItem(MenuItemIdOf(kCmdPasswordAuth))->IsCheckable());
}

TEST_F(CommandMenusGui, EveryMenuFollowsItsRowsAndTheEnableRule) {
  // Both passes use the same bar, so the second also shows that an update replaces the states of
  // the first. The checks after the loop see the administrator's state, which was set last.
  for (bool admin : {false, true}) {
    SCOPED_TRACE(admin ? "administrator" : "user");
    const CommandContext context = Selection(admin);
    const CommandNames names{"", "PC1", ""};
    UpdateMainMenu(bar_, BuildMainMenuEntries(context, names));
    for (size_t i = 0; i < bar_->GetMenuCount(); ++i)
      ExpectMenuFollowsKind(bar_->GetMenu(i), MenuCommandAt(kMenuKindMain, static_cast<int>(i)), context, names);
    EXPECT_EQ(bar_->FindItem(MenuItemIdOf(kCmdSwitchMode))->GetItemLabel().utf8_string(),
              admin ? "Switch to &user mode..." : "Switch to e&xpert mode...");
    EXPECT_EQ(bar_->FindItem(MenuItemIdOf(kCmdEditConfig))->IsEnabled(), admin);
  }
  EXPECT_EQ(bar_->FindItem(MenuItemIdOf(kCmdSendConfig))->GetItemLabel().utf8_string(),
            "Send configuration to terminal 'PC1'");
  EXPECT_FALSE(bar_->FindItem(MenuItemIdOf(kCmdSendConfig))->IsEnabled());  // nothing changed yet
  EXPECT_TRUE(bar_->FindItem(MenuItemIdOf(kCmdPasswordAuth))->IsChecked());
  EXPECT_TRUE(bar_->FindItem(MenuItemIdOf(kCmdExportList))->IsEnabled());

  // Nothing selected: the terminal commands without a name, greyed.
  CommandContext none;
  UpdateMainMenu(bar_, BuildMainMenuEntries(none, {}));
  // Position 4 is the terminals menu and 6 is its kind. With empty names the label simply ends
  // after the word "terminal", as the next check shows.
  ExpectMenuFollowsKind(bar_->GetMenu(4), 6, none, {});
  EXPECT_EQ(bar_->FindItem(MenuItemIdOf(kCmdLoadConfig))->GetItemLabel().utf8_string(),
            "Load configuration of terminal ");
  EXPECT_FALSE(bar_->FindItem(MenuItemIdOf(kCmdLoadConfig))->IsEnabled());
  EXPECT_FALSE(bar_->FindItem(MenuItemIdOf(kCmdPasswordAuth))->IsChecked());

  // In French.
  SetInterfaceLanguage(kLanguageFrench);
  UpdateMainMenu(bar_, BuildMainMenuEntries(Selection(false), {"", "PC1", ""}));
  EXPECT_EQ(bar_->GetMenuLabel(0).utf8_string(), "&Fichier");
  EXPECT_EQ(bar_->FindItem(MenuItemIdOf(kCmdLoadConfig))->GetItemLabel().utf8_string(),
            "Charger la configuration du terminal 'PC1'");
}

// The result says whether the command is one of the scanner's, and the state comes back through
// the pointer. Before each successful call the variable holds the opposite of the expected value,
// so a call that wrote nothing would fail the check.
TEST_F(CommandMenusGui, ScannerCommandsFollowTheScanner) {
  CTerminalScanner scanner;  // idle
  bool state = false;
  ASSERT_TRUE(GetScanCommandState(kCmdScan, scanner, false, &state));
  EXPECT_TRUE(state);
  ASSERT_TRUE(GetScanCommandState(kCmdCancelScan, scanner, false, &state));
  EXPECT_FALSE(state);
  ASSERT_TRUE(GetScanCommandState(kCmdDeployAgent, scanner, true, &state));
  EXPECT_TRUE(state);
  // Set to true so that the refused command can be seen to leave the caller's value alone.
  state = true;
  EXPECT_FALSE(GetScanCommandState(kCmdLoadConfig, scanner, false, &state));
  EXPECT_TRUE(state);
}

TEST_F(CommandMenusGui, PopupMenuCarriesTheEntries) {
  ContextMenuRequest request;
  request.context = Selection(false);
  request.caption = "PC1";
  std::vector<MenuEntry> entries;
  ASSERT_TRUE(BuildContextMenuEntries(request, &entries));
  std::unique_ptr<wxMenu> menu = BuildPopupMenu(entries);
  // The menu must have one item for each entry, separators included, because the loop below pairs
  // them by position.
  ASSERT_EQ(menu->GetMenuItemCount(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    wxMenuItem* item = menu->FindItemByPosition(i);
    EXPECT_EQ(item->IsSeparator(), entries[i].type == MenuEntry::Type::Separator) << i;
    EXPECT_EQ(item->GetSubMenu() != nullptr, entries[i].type == MenuEntry::Type::SubMenu) << i;
    if (!item->IsSeparator()) {
      EXPECT_EQ(item->GetItemLabel().utf8_string(), entries[i].text);
      EXPECT_EQ(item->IsEnabled(), entries[i].enabled) << entries[i].text;
    }
  }
  wxMenuItem* connection = menu->FindItemByPosition(5);
  ASSERT_NE(connection->GetSubMenu(), nullptr);
  EXPECT_EQ(connection->GetItemLabel().utf8_string(), "&Connection");
  EXPECT_EQ(connection->GetSubMenu()->GetMenuItemCount(), 4u);  // 32770, 32775, 32821, 32828
  EXPECT_TRUE(menu->FindItem(MenuItemIdOf(kCmdPasswordAuth))->IsChecked());
  EXPECT_FALSE(menu->FindItem(MenuItemIdOf(kCmdEditConfig))->IsEnabled());
}

// The terminals menu open over the window (taken before any other pop-up
// of this suite has been shown).
TEST_F(CommandMenusGui, ScreenshotOfTheOpenTerminalsMenu) {
  UpdateMainMenu(bar_, BuildMainMenuEntries(Selection(false), {"", "PC1", ""}));
  frame_->Raise();
  frame_->SetFocus();
  frame_->Refresh();
  frame_->Update();
  Pump();
  // The terminals menu, opened as a pop-up under its title: the same pop-up
  // object the bar shows, so the same rows and states.
  std::unique_ptr<wxMenu> menu = BuildPopupMenu(BuildMainMenuEntries(Selection(false), {"", "PC1", ""})[4].children);
  // The timer waits for this flag, so that the picture is not taken before the menu is up.
  bool opened = false;
  frame_->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent&) { opened = true; });
  std::string shot;
  wxTimer timer;
  int ticks = 0, openTicks = 0;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    ++ticks;
    // Ticks are counted from the opening: at 100 ms a tick, the fifth comes about half a second
    // later, which leaves time for drawing. The counter passes 5 once, so there is one picture and
    // one Escape from this branch.
    if (opened && ++openTicks == 5) {
      wxRect area = frame_->GetScreenRect();
      // The open menu reaches beyond the frame, so the area is made larger downwards and to the
      // right.
      area.height += 260;
      area.width += 160;
      shot = SaveScreenArea(area, "terminals_menu");
      wxUIActionSimulator().Char(WXK_ESCAPE);
    }
    // A way out after about 20 seconds: if the menu does not report its opening, Escape is sent so
    // that the test does not hang in PopupMenu.
    if (ticks > 200) {
      timer.Stop();
      wxUIActionSimulator().Char(WXK_ESCAPE);
    }
  });
  timer.Start(100);
  // Blocks until the menu closes. What happens meanwhile is done by the timer, so it has to be
  // started first.
  frame_->PopupMenu(menu.get(), wxPoint(10, 0));
  timer.Stop();
  ASSERT_FALSE(shot.empty());
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

// The chosen command is queued to the window and runs once the menu has
// closed, not inside it.
TEST_F(CommandMenusGui, ContextMenuChoiceIsDispatchedAfterTheMenuClosed) {
  std::vector<MenuEntry> entries;
  ContextMenuRequest request;  // empty space: "Add a group...", separator, quit
  ASSERT_TRUE(BuildContextMenuEntries(request, &entries));
  int received = 0;
  bool menuOpenAtDispatch = false;
  bool menuOpen = false;
  frame_->Bind(wxEVT_MENU, [&](wxCommandEvent& e) {
    received = e.GetId();
    // Keeps what menuOpen was when the command arrived. By the time the test reads it the menu is
    // closed anyway, so the value has to be copied here.
    menuOpenAtDispatch = menuOpen;
  });
  frame_->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent&) { menuOpen = true; });
  frame_->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent&) { menuOpen = false; });
  frame_->Raise();
  frame_->SetFocus();
  Pump();

  // Inside the menu's own loop: take a picture, then choose the first item
  // with the keyboard.
  std::string shot;
  wxTimer timer;
  int ticks = 0;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // The third tick, about 300 ms after the start, gives the menu time to appear. Down marks the
    // first item and Return chooses it.
    if (++ticks == 3) {
      wxRect area = frame_->GetScreenRect();
      shot = SaveScreenArea(area, "context_menu");
      wxUIActionSimulator sim;
      sim.Char(WXK_DOWN);
      sim.Char(WXK_RETURN);
    }
    if (ticks > 200) {
      timer.Stop();
      wxUIActionSimulator().Char(WXK_ESCAPE);
    }
  });
  timer.Start(100);
  const wxPoint cursor(frame_->GetClientSize().x / 2, frame_->GetClientSize().y / 2);
  const int chosen = ShowContextMenu(frame_, entries, cursor);
  timer.Stop();
  // Zero means that nothing was chosen. The keys depend on the display, so this is a skip and not
  // a failure.
  if (chosen == 0) GTEST_SKIP() << "the pop-up menu took no keyboard input on this display";
  EXPECT_EQ(chosen, kCmdAddGroup);
  // No event has been pumped since the menu returned, so a number here would mean that the command
  // had run inside the menu's loop.
  EXPECT_EQ(received, 0) << "the command ran inside the menu";
  ASSERT_TRUE(PumpUntil([&] { return received != 0; }));
  EXPECT_EQ(received, kCmdAddGroup);
  EXPECT_FALSE(menuOpenAtDispatch);
  EXPECT_FALSE(shot.empty());
}

// A choice of the menu bar reaches the window under the command's own number.
TEST_F(CommandMenusGui, MenuBarChoiceCarriesTheCommandNumber) {
  // Menu items carry ids of their own, and this routing turns them into command numbers. The
  // handler below is bound to the range of command numbers, so it receives the translated event.
  RouteMenuItemCommands(frame_);
  std::vector<int> received;
  frame_->Bind(
      wxEVT_MENU, [&](wxCommandEvent& e) { received.push_back(e.GetId()); }, kFirstCommandId, kLastCommandId);
  wxCommandEvent choice(wxEVT_MENU, MenuItemIdOf(kCmdPreferences));
  choice.SetEventObject(bar_->GetMenu(0));
  frame_->GetEventHandler()->ProcessEvent(choice);
  EXPECT_TRUE(received.empty());  // queued, not run at once
  ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<int>{kCmdPreferences});
  // The last command must survive the way to an item id and back, and an id that is not a menu
  // item's, such as 1409, comes back unchanged.
  EXPECT_EQ(CommandOfMenuItemId(MenuItemIdOf(kLastCommandId)), kLastCommandId);
  EXPECT_EQ(CommandOfMenuItemId(1409), 1409);
}

// The bar's menus opened from the keyboard, one after the other: each one
// is brought up to date as it opens and holds the rows of its kind; a
// picture of each is saved.
TEST_F(CommandMenusGui, EveryMenuOfTheBarOpensUpToDate) {
  const CommandContext context = Selection(false);
  const CommandNames names{"", "PC1", ""};
  int updates = 0;
  UpdateMainMenuOnOpen(frame_, [&] {
    ++updates;
    return BuildMainMenuEntries(context, names);
  });
  std::vector<int> openedKinds;
  frame_->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
    // Without Skip the event would stop at this handler, and open handlers bound earlier to the
    // frame would not see it.
    e.Skip();
    if (e.GetMenu() && popups_.KindOf(e.GetMenu()) >= 0) openedKinds.push_back(popups_.KindOf(e.GetMenu()));
  });
  frame_->Raise();
  frame_->SetFocus();
  Pump();
  wxUIActionSimulator sim;
  sim.Char(WXK_F10);
  const size_t menus = bar_->GetMenuCount();
  size_t shots = 0;
  const bool done = PumpUntil([&] {
    // One picture for each opened menu. With shots at 1 and one kind recorded there is nothing new
    // yet, so the pump goes on until Right has opened the second menu.
    if (openedKinds.size() <= shots) return false;
    Pump();
    wxRect area = frame_->GetScreenRect();
    area.height += 200;
    const std::string name = "menu_" + std::to_string(shots) + ".png";
    SaveScreenArea(area, name.c_str());
    ++shots;
    if (shots == menus) {
      // The last menu is up: two Escapes close it and take the focus off the bar.
      sim.Char(WXK_ESCAPE);
      sim.Char(WXK_ESCAPE);
      return true;
    }
    sim.Char(WXK_RIGHT);
    return false;
  });
  // Skipped only if no menu opened at all. If some opened and the walk then stalled, the ASSERT
  // below fails.
  if (!done && openedKinds.empty()) GTEST_SKIP() << "the menu bar took no keyboard input on this display";
  ASSERT_TRUE(done);
  Pump();
  EXPECT_GE(updates, static_cast<int>(menus));
  std::vector<int> expected;
  for (size_t i = 0; i < menus; ++i) expected.push_back(MenuCommandAt(kMenuKindMain, static_cast<int>(i)));
  // Openings recorded after the first walk along the bar are cut off. The minimum keeps resize
  // from filling a short list with zeros, which would hide how many were really seen.
  openedKinds.resize(std::min(openedKinds.size(), menus));
  EXPECT_EQ(openedKinds, expected);
  for (size_t i = 0; i < menus; ++i)
    ExpectMenuFollowsKind(bar_->GetMenu(i), MenuCommandAt(kMenuKindMain, static_cast<int>(i)), context, names);
}

}  // namespace HARBIX_TEST_FILE
