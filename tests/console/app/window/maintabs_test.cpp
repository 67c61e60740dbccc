// The main window and its tab container under Xvfb: what the selection of
// each kind of fleet object does to the tabs, the store into the terminal
// that loses the selection, the change command of a page marking the
// selected terminal changed, and the timer's reload that waits while the
// terminal is marked changed. The Network page is a test page bound to real
// configuration values.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "console/ui/tabctrlconf.h"
#include "console/ui/treectrlgroupterm.h"
#include "registryfolder.h"
#include "tests/console/ui/gui/valuespage.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace {

using namespace std::chrono_literals;
using namespace tabs_test;
using gui_test::Pump;
using gui_test::PumpUntil;

std::string Mac(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "00:1A:2B:00:%02X:%02X", (n >> 8) & 0xFF, n & 0xFF);
  return text;
}

std::unique_ptr<CConfigurationTerminalLinux> Linux(DWORD id, const std::string& name, int n) {
  return std::make_unique<CConfigurationTerminalLinux>(id, name, Mac(n), "", "", htonl(0x0A000000u | n), 0, 0,
                                                       inet_addr("255.0.0.0"), 0, 0, "", 22, "SN" + std::to_string(n),
                                                       1, 4, 2);
}

std::unique_ptr<CConfigurationTerminalWindows> Windows(DWORD id, const std::string& name, int n) {
  return std::make_unique<CConfigurationTerminalWindows>(id, name, Mac(n), "", "", htonl(0x0A000000u | n), 0, 0,
                                                         inet_addr("255.0.0.0"), 0, 0, 9000, WINDOWS_TERMINAL_MODEL, 10,
                                                         0);
}

class MainWindowTabsGui : public RegistryFolderTest {
 protected:
  MainWindowTabsGui() : RegistryFolderTest("harbix-main-tabs") {}
  static void SetUpTestSuite() {
    StartWxForTests("console_app_window_tests");
    InstallLabelTable();
  }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    SetInterfaceLanguage(kLanguageEnglish);
    g_bStopThreads = 0;
    g_bClientServerMode = 0;
    g_bQelTermAdmin = 0;
  }
  void TearDown() override {
    if (window_ != nullptr) {
      window_->Close(true);
      PumpUntil([&] { return ended_; });
    }
    Pump();
    g_bStopThreads = 0;
  }

  // The window with two read Linux terminals (a, b), an unread one (c), a
  // read Windows terminal (w), a group and a template under Home.
  void Open(bool testPage = true) {
    CHarbixDlg::Options options;
    options.title = "Harbix - tabs [window test]";
    options.messageBox = [](const std::string&, const std::string&, long) { return static_cast<int>(wxNO); };
    options.ended = [this] {
      ended_ = true;
      window_ = nullptr;
    };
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
    const wxTreeItemId home = tree_->GetHomeItem();
    a_ = tree_->InsertTerminalItem(Linux(101, "term-a", 1), home);
    b_ = tree_->InsertTerminalItem(Linux(102, "term-b", 2), home);
    c_ = tree_->InsertTerminalItem(Linux(103, "term-c", 3), home);
    w_ = tree_->InsertTerminalItem(Windows(104, "win-w", 4), home);
    group_ = tree_->InsertGroupItem(std::make_unique<CConfigurationGroup>(7, "Shops", "", 0, 0, "", "", 0), home);
    template_ = tree_->InsertTemplateItem(std::make_unique<CConfigurationTemplate>(12, "Office"), home);
    for (wxTreeItemId item : {a_, b_, w_}) Terminal(item)->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
    SetConfigValue(*Terminal(a_), "basic", "tedit", "alpha");
    SetConfigValue(*Terminal(b_), "basic", "tedit", "bee");
    SetConfigValue(*Terminal(w_), "basic", "tedit", "windows");
    page_ = dynamic_cast<CValuesPage*>(tabs_->GetPage(TabPage::Network));
    window_->Show();
    Pump();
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
    for (wxTreeItemId item : {a_, b_, c_, w_})
      if (Terminal(item)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED)) return true;
    return false;
  }

  CHarbixDlg* window_ = nullptr;
  CTreeCtrlGroupTerm* tree_ = nullptr;
  CTabCtrlConf* tabs_ = nullptr;
  CValuesPage* page_ = nullptr;
  wxTreeItemId a_, b_, c_, w_, group_, template_;
  bool ended_ = false;
};

TEST_F(MainWindowTabsGui, EachKindOfSelectionGreysTheTabsByTheTable) {
  Open();
  ASSERT_NE(page_, nullptr);
  const std::vector<int> all(kTabPageCount, 1);
  std::vector<int> onlyWelcome(kTabPageCount, 0);
  onlyWelcome[0] = 1;
  std::vector<int> windows = onlyWelcome;
  for (TabPage p : {TabPage::General, TabPage::IceWM, TabPage::Network, TabPage::Proxy}) windows[TabIndexOf(p)] = 1;
  Select(a_);
  EXPECT_EQ(EnabledTabs(), all);
  EXPECT_EQ(page_->m_edit->GetValue(), "alpha");
  Select(w_);
  EXPECT_EQ(EnabledTabs(), windows);
  EXPECT_EQ(page_->m_edit->GetValue(), "windows");
  Select(group_);
  EXPECT_EQ(EnabledTabs(), onlyWelcome);
  EXPECT_FALSE(page_->m_edit->IsEnabled());
  Select(a_);
  Select(template_);
  EXPECT_EQ(EnabledTabs(), onlyWelcome);
  EXPECT_FALSE(page_->m_edit->IsEnabled());
  Select(a_);
  Select(tree_->GetHomeItem());
  EXPECT_EQ(EnabledTabs(), onlyWelcome);
  // Home calls no page: the values of a stay shown (disabled tabs).
  EXPECT_EQ(page_->m_edit->GetValue(), "alpha");
}

TEST_F(MainWindowTabsGui, AGreyedTabCannotBeSelected) {
  Open();
  const int menus = TabIndexOf(TabPage::Menus);
  const int network = TabIndexOf(TabPage::Network);
  Select(w_);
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
  Select(a_);
  window_->OnTimerTick();
  EXPECT_FALSE(window_->SendButton()->IsEnabled());
  page_->UserTypes("edited");
  ASSERT_EQ(page_->results.back(), 1);
  ASSERT_TRUE(PumpUntil([&] { return Terminal(a_)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  window_->OnTimerTick();
  EXPECT_TRUE(window_->SendButton()->IsEnabled());
  EXPECT_FALSE(Terminal(b_)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
}

TEST_F(MainWindowTabsGui, NothingIsMarkedWhileAGroupOrHomeIsSelectedOrDuringALoad) {
  Open();
  for (wxTreeItemId item : {group_, template_, tree_->GetHomeItem()}) {
    Select(a_);
    Select(item);
    page_->m_edit->Enable();
    page_->UserTypes("typed with no terminal selected");
    EXPECT_EQ(page_->results.back(), 0);
  }
  // Loads raise edit changes (reset and filled values): none is reported.
  Select(a_);
  Select(b_);
  window_->ReloadTabs(b_);
  Pump();
  EXPECT_FALSE(AnyTerminalChanged());
}

TEST_F(MainWindowTabsGui, LeavingATerminalStoresThePagesIntoIt) {
  Open();
  Select(a_);
  page_->UserTypes("stored into a");
  Select(b_);
  EXPECT_EQ(Value(*Terminal(a_), "tedit"), "stored into a");
  EXPECT_EQ(page_->m_edit->GetValue(), "bee");
  // b left unchanged for the Windows terminal: nothing written into b.
  Select(w_);
  EXPECT_EQ(Value(*Terminal(b_), "tedit"), "bee");
  page_->UserTypes("stored into w");
  Select(group_);
  EXPECT_EQ(Value(*Terminal(w_), "tedit"), "stored into w");
  EXPECT_EQ(Value(*Terminal(a_), "tedit"), "stored into a");
}

TEST_F(MainWindowTabsGui, AnUnreadTerminalNeverGetsThePagesResetValues) {
  Open();
  Select(c_);
  EXPECT_FALSE(page_->m_edit->IsEnabled());
  // Even a control that a page enables again and that is changed.
  page_->m_edit->Enable();
  page_->UserTypes("typed into c");
  EXPECT_EQ(page_->results.back(), 0);
  Select(a_);
  Pump();
  EXPECT_EQ(Value(*Terminal(c_), "tedit"), "");
  EXPECT_FALSE(Terminal(c_)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  EXPECT_EQ(page_->m_edit->GetValue(), "alpha");
}

TEST_F(MainWindowTabsGui, TheTimerReloadsOnlyWhileTheTerminalIsNotMarkedChanged) {
  Open();
  Select(c_);
  window_->OnTimerTick();
  const int loads = tabs_->GetTerminalLoadCount();
  // The configuration of c has been read: the next tick shows it.
  SetConfigValue(*Terminal(c_), "basic", "tedit", "read at last");
  Terminal(c_)->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  window_->OnTimerTick();
  EXPECT_EQ(tabs_->GetTerminalLoadCount(), loads + 1);
  EXPECT_TRUE(page_->m_edit->IsEnabled());
  EXPECT_EQ(page_->m_edit->GetValue(), "read at last");
  // No change of the status word: no reload.
  window_->OnTimerTick();
  EXPECT_EQ(tabs_->GetTerminalLoadCount(), loads + 1);

  // An edit marks c changed; later status changes do not reload over it.
  page_->UserTypes("being edited");
  ASSERT_TRUE(PumpUntil([&] { return Terminal(c_)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  window_->OnTimerTick();
  Terminal(c_)->SetStatusBit(STATUS_BIT_UP, 1);
  window_->OnTimerTick();
  Terminal(c_)->SetStatusBit(STATUS_BIT_PING, 1);
  window_->OnTimerTick();
  EXPECT_EQ(tabs_->GetTerminalLoadCount(), loads + 1);
  EXPECT_EQ(page_->m_edit->GetValue(), "being edited");

  // Sent: the mark goes, the pages are loaded again.
  Terminal(c_)->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 0);
  window_->OnTimerTick();
  EXPECT_EQ(tabs_->GetTerminalLoadCount(), loads + 2);
  EXPECT_EQ(page_->m_edit->GetValue(), "read at last");
}

TEST_F(MainWindowTabsGui, AnEditOnTheGeneralPageIsMarkedAndStoredIntoItsTerminal) {
  Open(false);
  SetConfigValue(*Terminal(a_), "network", "domain", "a.example");
  SetConfigValue(*Terminal(b_), "network", "domain", "b.example");
  Select(a_);
  window_->OnTimerTick();
  tabs_->SetSelection(TabIndexOf(TabPage::General));
  Pump();
  auto* domain = dynamic_cast<wxTextCtrl*>(tabs_->GetPage(TabPage::General)->FindWindow(IDC_GENERAL_DOMAIN));
  ASSERT_NE(domain, nullptr);
  EXPECT_EQ(domain->GetValue(), "a.example");
  EXPECT_FALSE(window_->SendButton()->IsEnabled());
  // What the administrator types: a change event per edit.
  domain->SetValue("shop.example");
  ASSERT_TRUE(PumpUntil([&] { return Terminal(a_)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  window_->OnTimerTick();
  EXPECT_TRUE(window_->SendButton()->IsEnabled());
  // Leaving a: the edit goes into a, b is shown as it is, nothing else moves.
  Select(b_);
  EXPECT_EQ(GetConfigValue(*Terminal(a_), "network", "domain", 1), "shop.example");
  EXPECT_EQ(domain->GetValue(), "b.example");
  EXPECT_EQ(GetConfigValue(*Terminal(b_), "network", "domain", 1), "b.example");
  EXPECT_FALSE(Terminal(b_)->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
}

TEST_F(MainWindowTabsGui, ScreenshotWithTheTabs) {
  Open(false);
  Select(w_);
  tabs_->SetSelection(TabIndexOf(TabPage::General));
  window_->Raise();
  window_->Refresh();
  window_->Update();
  Pump();
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window_tabs").empty());
}

}  // namespace
