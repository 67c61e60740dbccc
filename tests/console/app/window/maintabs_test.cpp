// The main window and its tab container under Xvfb: what the selection of
// each kind of fleet object does to the tabs, the store into the terminal
// that loses the selection, the change command of a page marking the
// selected terminal changed, and the timer's reload that waits while the
// terminal is marked changed. The Network page is a test page bound to real
// configuration values.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/rules/tabgeneralrules.h"
#include "console/ui/scrollingarea.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/console/ui/tabgeneralfixtures.h"
#include "tests/console/ui/gui/tabtestfleet.h"
#include "tests/console/ui/gui/valuespage.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;
using namespace tabs_test;
using gui_test::Pump;
using gui_test::PumpUntil;

class MainWindowTabsGui : public MainWindowTestBase {
 protected:
  MainWindowTabsGui() : MainWindowTestBase("harbix-main-tabs") {}

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    ResetConsoleGlobals();
  }

  // The window with two read Linux terminals (a, b), an unread one (c), a
  // read Windows terminal (w), a group and a template under Home.
  void Open(bool testPage = true) {
    CHarbixDlg::Options options;
    options.title = "Harbix - tabs [window test]";
    // Any message box is answered No: answers_ stays empty.
    RecordMessageBoxes(options);
    RecordEnd(options);
    if (testPage) {
      options.tabPages = [](TabPage page) -> std::unique_ptr<CTabDialog> {
        if (page == TabPage::Network) return std::make_unique<CValuesPage>("TabNetwork");
        return nullptr;
      };
    }
    window_ = new CHarbixDlg(std::move(options));
    ASSERT_TRUE(window_->OnInitDialog());
    tree_ = window_->Tree();
    tabs_ = window_->Tabs();
    fleet_ = InsertTabTestFleet(tree_, "win-w", true);
    SetConfigValue(*Terminal(fleet_.a), "basic", "tedit", "alpha");
    SetConfigValue(*Terminal(fleet_.b), "basic", "tedit", "bee");
    SetConfigValue(*Terminal(fleet_.w), "basic", "tedit", "windows");
    page_ = dynamic_cast<CValuesPage*>(tabs_->GetPage(TabPage::Network));
    ShowWindow();
  }

  CConfigurationTerminal* Terminal(const wxTreeItemId& item) const {
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }
  void Select(const wxTreeItemId& item) {
    tree_->SelectItem(item);
    Pump();
  }
  std::vector<int> EnabledTabs() const {
    std::vector<int> enabled;
    for (int i = 0; i < static_cast<int>(tabs_->GetPageCount()); ++i) enabled.push_back(tabs_->IsTabEnabled(i));
    return enabled;
  }
  bool AnyTerminalChanged() const {
    for (wxTreeItemId item : {fleet_.a, fleet_.b, fleet_.c, fleet_.w})
      if (Terminal(item)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED)) return true;
    return false;
  }

  CTabCtrlConf* tabs_ = nullptr;
  CValuesPage* page_ = nullptr;
  TabTestFleet fleet_;
};

TEST_F(MainWindowTabsGui, EachKindOfSelectionGreysTheTabsByTheTable) {
  Open();
  ASSERT_NE(page_, nullptr);
  const std::vector<int> all(kTabPageCount, 1);
  std::vector<int> onlyWelcome(kTabPageCount, 0);
  onlyWelcome[0] = 1;
  std::vector<int> windows = onlyWelcome;
  for (TabPage p : {TabPage::General, TabPage::IceWM, TabPage::Network, TabPage::Proxy}) windows[TabIndexOf(p)] = 1;
  Select(fleet_.a);
  EXPECT_EQ(EnabledTabs(), all);
  EXPECT_EQ(page_->m_edit->GetValue(), "alpha");
  Select(fleet_.w);
  EXPECT_EQ(EnabledTabs(), windows);
  EXPECT_EQ(page_->m_edit->GetValue(), "windows");
  Select(fleet_.group);
  EXPECT_EQ(EnabledTabs(), onlyWelcome);
  EXPECT_FALSE(page_->m_edit->IsEnabled());
  Select(fleet_.a);
  Select(fleet_.templ);
  EXPECT_EQ(EnabledTabs(), onlyWelcome);
  EXPECT_FALSE(page_->m_edit->IsEnabled());
  Select(fleet_.a);
  Select(tree_->GetHomeItem());
  EXPECT_EQ(EnabledTabs(), onlyWelcome);
  // Home shows nothing it cannot send: the values of a are gone.
  EXPECT_EQ(page_->m_edit->GetValue(), "");
  EXPECT_FALSE(page_->m_edit->IsEnabled());
  EXPECT_EQ(page_->IsEditable(), 0);
}

// What a configuration page still shows or takes: a text that is not
// empty, a check box that is checked, a control that is enabled.
std::vector<std::string> PageLeftovers(wxWindow* page) {
  std::vector<std::string> left;
  std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
    for (wxWindow* child : w->GetChildren()) {
      const std::string name = std::to_string(child->GetId()) + " '" + child->GetLabel().utf8_string() + "'";
      bool input = false;
      if (auto* text = dynamic_cast<wxTextCtrl*>(child)) {
        input = true;
        if (!text->GetValue().empty()) left.push_back(name + " shows '" + text->GetValue().utf8_string() + "'");
      } else if (auto* combo = dynamic_cast<wxComboBox*>(child)) {
        input = true;
        if (!combo->GetValue().empty()) left.push_back(name + " shows '" + combo->GetValue().utf8_string() + "'");
      } else if (auto* check = dynamic_cast<wxCheckBox*>(child)) {
        input = true;
        if (check->Get3StateValue() != wxCHK_UNCHECKED) left.push_back(name + " is checked");
      } else if (dynamic_cast<wxChoice*>(child) != nullptr || dynamic_cast<wxRadioButton*>(child) != nullptr ||
                 dynamic_cast<wxButton*>(child) != nullptr || dynamic_cast<wxListCtrl*>(child) != nullptr ||
                 dynamic_cast<wxSpinCtrl*>(child) != nullptr) {
        input = true;
      }
      if (input && child->IsThisEnabled()) left.push_back(name + " is enabled");
      walk(child);
    }
  };
  walk(page);
  return left;
}

// With Home selected after a read Linux or Windows terminal, no real page
// shows a value of that terminal or takes typing: every control is reset
// and disabled.
TEST_F(MainWindowTabsGui, HomeLeavesEveryPageBlankAndDisabled) {
  Open(false);
  struct Case {
    const char* fixture;
    DWORD type;
    DWORD model;
  } cases[] = {{"linux-os4.tcl", CONFIG_TYPE_TERMINAL_LINUX, 5003},
               {"windows.json", CONFIG_TYPE_TERMINAL_WINDOWS, WINDOWS_TERMINAL_MODEL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    tabgeneral_test::FixtureTerminal made = tabgeneral_test::MakeFixtureTerminal(c.fixture, c.type, c.model);
    made.t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
    const wxTreeItemId item = tree_->InsertTerminalItem(std::move(made.t), tree_->GetHomeItem());
    Select(item);
    std::size_t shown = 0;
    for (TabPage page : TabDispatchOrder())
      if (IsTabEnabledFor(page, c.type == CONFIG_TYPE_TERMINAL_LINUX ? TabObjectKind::TerminalLinux
                                                                     : TabObjectKind::TerminalWindows))
        shown += PageLeftovers(tabs_->GetPage(page)).size();
    ASSERT_GT(shown, 0u) << "the terminal's values are on its pages";
    tabs_->SetSelection(TabIndexOf(TabPage::General));
    Pump();
    Select(tree_->GetHomeItem());
    for (TabPage page : TabDispatchOrder()) {
      CTabDialog* window = tabs_->GetPage(page);
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->IsEditable(), 0) << window->GetTabName();
      EXPECT_EQ(PageLeftovers(window), std::vector<std::string>{}) << window->GetTabName();
    }
    window_->Raise();
    window_->Update();
    Pump();
    gui_test::SaveScreenshot(window_, std::string("main_window_home_after_") + c.fixture);
  }
}

TEST_F(MainWindowTabsGui, AGreyedTabCannotBeSelected) {
  Open();
  const int menus = TabIndexOf(TabPage::Menus);
  const int network = TabIndexOf(TabPage::Network);
  Select(fleet_.w);
  tabs_->SetSelection(network);
  Pump();
  ASSERT_EQ(tabs_->GetSelection(), network);
  tabs_->SetSelection(menus);
  Pump();
  EXPECT_EQ(tabs_->GetSelection(), network);
  EXPECT_TRUE(page_->IsShown());
  EXPECT_FALSE(tabs_->GetPage(TabPage::Menus)->IsShown());
}

TEST_F(MainWindowTabsGui, APageChangeMarksTheSelectedTerminalChangedAndEnablesSending) {
  Open();
  Select(fleet_.a);
  window_->OnTimerTick();
  EXPECT_FALSE(window_->SendButton()->IsEnabled());
  page_->UserTypes("edited");
  ASSERT_EQ(page_->results.back(), 1);
  ASSERT_TRUE(PumpUntil([&] { return Terminal(fleet_.a)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  window_->OnTimerTick();
  EXPECT_TRUE(window_->SendButton()->IsEnabled());
  EXPECT_FALSE(Terminal(fleet_.b)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
}

TEST_F(MainWindowTabsGui, NothingIsMarkedWhileAGroupOrHomeIsSelectedOrDuringALoad) {
  Open();
  for (wxTreeItemId item : {fleet_.group, fleet_.templ, tree_->GetHomeItem()}) {
    Select(fleet_.a);
    Select(item);
    page_->m_edit->Enable();
    page_->UserTypes("typed with no terminal selected");
    EXPECT_EQ(page_->results.back(), 0);
  }
  // Loads raise edit changes (reset and filled values): none is reported.
  Select(fleet_.a);
  Select(fleet_.b);
  window_->ReloadTabs(fleet_.b);
  Pump();
  EXPECT_FALSE(AnyTerminalChanged());
}

TEST_F(MainWindowTabsGui, LeavingATerminalStoresThePagesIntoIt) {
  Open();
  Select(fleet_.a);
  page_->UserTypes("stored into a");
  Select(fleet_.b);
  EXPECT_EQ(Value(*Terminal(fleet_.a), "tedit"), "stored into a");
  EXPECT_EQ(page_->m_edit->GetValue(), "bee");
  // b left unchanged for the Windows terminal: nothing written into b.
  Select(fleet_.w);
  EXPECT_EQ(Value(*Terminal(fleet_.b), "tedit"), "bee");
  page_->UserTypes("stored into w");
  Select(fleet_.group);
  EXPECT_EQ(Value(*Terminal(fleet_.w), "tedit"), "stored into w");
  EXPECT_EQ(Value(*Terminal(fleet_.a), "tedit"), "stored into a");
}

TEST_F(MainWindowTabsGui, AnUnreadTerminalNeverGetsThePagesResetValues) {
  Open();
  Select(fleet_.c);
  EXPECT_FALSE(page_->m_edit->IsEnabled());
  // Even a control that a page enables again and that is changed.
  page_->m_edit->Enable();
  page_->UserTypes("typed into c");
  EXPECT_EQ(page_->results.back(), 0);
  Select(fleet_.a);
  Pump();
  EXPECT_EQ(Value(*Terminal(fleet_.c), "tedit"), "");
  EXPECT_FALSE(Terminal(fleet_.c)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  EXPECT_EQ(page_->m_edit->GetValue(), "alpha");
}

TEST_F(MainWindowTabsGui, TheTimerReloadsOnlyWhileTheTerminalIsNotMarkedChanged) {
  Open();
  Select(fleet_.c);
  window_->OnTimerTick();
  const int loads = tabs_->GetTerminalLoadCount();
  // The configuration of c has been read: the next tick shows it.
  SetConfigValue(*Terminal(fleet_.c), "basic", "tedit", "read at last");
  Terminal(fleet_.c)->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  window_->OnTimerTick();
  EXPECT_EQ(tabs_->GetTerminalLoadCount(), loads + 1);
  EXPECT_TRUE(page_->m_edit->IsEnabled());
  EXPECT_EQ(page_->m_edit->GetValue(), "read at last");
  // No change of the status word: no reload.
  window_->OnTimerTick();
  EXPECT_EQ(tabs_->GetTerminalLoadCount(), loads + 1);

  // An edit marks c changed; later status changes do not reload over it.
  page_->UserTypes("being edited");
  ASSERT_TRUE(PumpUntil([&] { return Terminal(fleet_.c)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  window_->OnTimerTick();
  Terminal(fleet_.c)->SetStatusBit(STATUS_BIT_UP, 1);
  window_->OnTimerTick();
  Terminal(fleet_.c)->SetStatusBit(STATUS_BIT_PING, 1);
  window_->OnTimerTick();
  EXPECT_EQ(tabs_->GetTerminalLoadCount(), loads + 1);
  EXPECT_EQ(page_->m_edit->GetValue(), "being edited");

  // Sent: the mark goes, the pages are loaded again.
  Terminal(fleet_.c)->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 0);
  window_->OnTimerTick();
  EXPECT_EQ(tabs_->GetTerminalLoadCount(), loads + 2);
  EXPECT_EQ(page_->m_edit->GetValue(), "read at last");
}

TEST_F(MainWindowTabsGui, AnEditOnTheGeneralPageIsMarkedAndStoredIntoItsTerminal) {
  Open(false);
  SetConfigValue(*Terminal(fleet_.a), "network", "domain", "a.example");
  SetConfigValue(*Terminal(fleet_.b), "network", "domain", "b.example");
  Select(fleet_.a);
  window_->OnTimerTick();
  tabs_->SetSelection(TabIndexOf(TabPage::General));
  Pump();
  auto* domain = dynamic_cast<wxTextCtrl*>(tabs_->GetPage(TabPage::General)->FindWindow(IDC_GENERAL_DOMAIN));
  ASSERT_NE(domain, nullptr);
  EXPECT_EQ(domain->GetValue(), "a.example");
  EXPECT_FALSE(window_->SendButton()->IsEnabled());
  // What the administrator types: a change event per edit.
  domain->SetValue("shop.example");
  ASSERT_TRUE(PumpUntil([&] { return Terminal(fleet_.a)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  window_->OnTimerTick();
  EXPECT_TRUE(window_->SendButton()->IsEnabled());
  // Leaving a: the edit goes into a, b is shown as it is, nothing else moves.
  Select(fleet_.b);
  EXPECT_EQ(GetConfigValue(*Terminal(fleet_.a), "network", "domain", 1), "shop.example");
  EXPECT_EQ(domain->GetValue(), "b.example");
  EXPECT_EQ(GetConfigValue(*Terminal(fleet_.b), "network", "domain", 1), "b.example");
  EXPECT_FALSE(Terminal(fleet_.b)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
}

TEST_F(MainWindowTabsGui, ScreenshotWithTheTabs) {
  Open(false);
  Select(fleet_.w);
  tabs_->SetSelection(TabIndexOf(TabPage::General));
  window_->Raise();
  window_->Refresh();
  window_->Update();
  Pump();
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window_tabs").empty());
}

// Every control of a page lies inside what the page shows, or the page
// scrolls to it; none is laid out at zero size. The controls that are
// hidden for the kind of terminal do not count.
std::vector<std::string> ControlsOutOfView(wxWindow* page) {
  std::vector<std::string> problems;
  wxScrolledWindow* scrolled = nullptr;
  std::function<void(wxWindow*)> find = [&](wxWindow* w) {
    for (wxWindow* child : w->GetChildren()) {
      if (scrolled == nullptr) scrolled = dynamic_cast<wxScrolledWindow*>(child);
      find(child);
    }
  };
  find(page);
  const wxRect shown = page->GetScreenRect();
  wxSize virtualSize = scrolled != nullptr ? scrolled->GetVirtualSize() : shown.GetSize();
  const bool scrolls = scrolled != nullptr &&
                       (virtualSize.x > scrolled->GetClientSize().x || virtualSize.y > scrolled->GetClientSize().y);
  std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
    for (wxWindow* child : w->GetChildren()) {
      if (!child->IsShown()) continue;
      const wxRect rect = child->GetScreenRect();
      const std::string name = std::to_string(child->GetId()) + " '" + child->GetLabel().utf8_string() + "'";
      if (rect.width <= 0 || rect.height <= 0) problems.push_back(name + " has no size");
      if (!scrolls && !shown.Contains(rect)) problems.push_back(name + " is cut off");
      walk(child);
    }
  };
  walk(page);
  // A page that scrolls shows its scroll bars, not only under the pointer.
  if (scrolls && !ScrollBarsAlwaysDrawn(scrolled)) problems.push_back("the page scrolls without a scroll bar in view");
  return problems;
}

// At the window's default size, General and Proxy of a Linux terminal show
// every control (screenshots under the build folder, for review).
TEST_F(MainWindowTabsGui, GeneralAndProxyShowEveryControlAtTheDefaultSize) {
  Open(false);
  EXPECT_EQ(window_->GetSize(), wxSize(1100, 720));
  Select(fleet_.a);
  window_->OnTimerTick();
  for (const auto& [page, name] :
       {std::pair{TabPage::General, "main_window_general"}, std::pair{TabPage::Proxy, "main_window_proxy"}}) {
    tabs_->SetSelection(TabIndexOf(page));
    window_->Raise();
    window_->Refresh();
    window_->Update();
    Pump();
    EXPECT_FALSE(gui_test::SaveScreenshot(window_, name).empty());
    EXPECT_EQ(ControlsOutOfView(tabs_->GetPage(page)), std::vector<std::string>{}) << name;
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
