// The configuration tab container and the page base under Xvfb: a real
// fleet tree and container in a frame, with two test pages bound to values
// of real terminal configurations. Loads show values and post nothing;
// changes post command 105 through the container to the window; stores
// reach only the terminal the page was loaded from and only after a change;
// greyed tabs cannot be selected; pages run in the fixed order.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabdialog.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/appender.h"
#include "logging/logfactory.h"
#include "tests/console/ui/gui/tabtestfleet.h"
#include "tests/console/ui/gui/valuespage.h"
#include "tests/support/registryfolder.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace tabs_test;
using gui_test::Pump;
using gui_test::PumpUntil;

// Records the page logger's lines with their levels.
class RecordingAppender : public CAppenderSkeleton {
 public:
  RecordingAppender() : CAppenderSkeleton("TabPagesTest", LOG_LEVEL_TRACE, APPENDER_KIND_NULL) {}
  const char* GetClassName() const override { return "RecordingAppender"; }
  void Write(const std::string& text, CLoggingEvent* event) override {
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.emplace_back(event != nullptr ? event->level : -1, line);
  }
  std::vector<std::pair<int, std::string>> lines;
};

class TabContainerGui : public RegistryFolderTest {
 protected:
  TabContainerGui() : RegistryFolderTest("tabcontainer") {}
  static void SetUpTestSuite() {
    StartWxForTests("console_ui_gui_tests");
    InstallLabelTable();
  }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    // The settings and work files the pages touch stay in the test's folder.
    RegistryFolderTest::SetUp();
    Env().UseTemp();
    SetInterfaceLanguage(kLanguageEnglish);
    frame_ = new wxFrame(nullptr, wxID_ANY, "Tabs", wxDefaultPosition, wxSize(1100, 560));
    auto* panel = new wxPanel(frame_);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    tree_ = new CTreeCtrlGroupTerm(panel, 1000, wxDefaultPosition, wxSize(260, 500));
    tabs_ = new CTabCtrlConf(panel, 1001);
    sizer->Add(tree_, 0, wxEXPAND | wxALL, 4);
    sizer->Add(tabs_, 1, wxEXPAND | wxALL, 4);
    panel->SetSizer(sizer);
    frame_->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { commands_.push_back(event.GetId()); });
    CStringArray roots;
    tree_->Init(0, 1, roots, "Default group", "warning");
    tabs_->CreatePages(tree_, [this](TabPage page) -> std::unique_ptr<CTabDialog> {
      if (page == TabPage::Network) return std::make_unique<CValuesPage>("TabNetwork");
      if (page == TabPage::General) return std::make_unique<CValuesPage>("TabGeneral");
      return nullptr;
    });
    network_ = dynamic_cast<CValuesPage*>(tabs_->GetPage(TabPage::Network));
    general_ = dynamic_cast<CValuesPage*>(tabs_->GetPage(TabPage::General));
    ASSERT_NE(network_, nullptr);
    ASSERT_NE(general_, nullptr);

    fleet_ = InsertTabTestFleet(tree_, "win-d", false);
    SetConfigValue(*Terminal(fleet_.a), "basic", "tcheck", "1");
    SetConfigValue(*Terminal(fleet_.a), "basic", "tyn", "y");
    SetConfigValue(*Terminal(fleet_.a), "basic", "tedit", "\"hello world\"");
    SetConfigValue(*Terminal(fleet_.b), "basic", "tedit", "bee");
    frame_->Show();
    Pump();
  }

  void TearDown() override {
    if (frame_ != nullptr) frame_->Destroy();
    Pump();
    RegistryFolderTest::TearDown();
  }

  CConfigurationTerminal* Terminal(const wxTreeItemId& item) const {
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }
  // Selects the item and loads its kind, as the main window does.
  void Select(const wxTreeItemId& item) {
    tree_->SelectItem(item);
    if (tree_->IsTerminalLinux(item)) tabs_->LoadConfigTerminalLinux(Terminal(item), 1);
    if (tree_->IsTerminalWindows(item)) tabs_->LoadConfigTerminalWindows(Terminal(item), 1);
    if (tree_->IsGroup(item)) tabs_->LoadConfigGroup(dynamic_cast<CConfigurationGroup*>(tree_->GetItemObject(item)));
    if (tree_->IsTemplate(item))
      tabs_->LoadConfigTemplate(dynamic_cast<CConfigurationTemplate*>(tree_->GetItemObject(item)));
    if (tree_->IsHomeItem(item)) tabs_->DisableAllTabs();
    Pump();
  }
  int Posted105() const { return static_cast<int>(std::count(commands_.begin(), commands_.end(), 105)); }
  std::vector<int> EnabledTabs() const {
    std::vector<int> enabled;
    for (int i = 0; i < static_cast<int>(tabs_->GetPageCount()); ++i) enabled.push_back(tabs_->IsTabEnabled(i));
    return enabled;
  }

  wxFrame* frame_ = nullptr;
  CTreeCtrlGroupTerm* tree_ = nullptr;
  CTabCtrlConf* tabs_ = nullptr;
  CValuesPage* network_ = nullptr;
  CValuesPage* general_ = nullptr;
  TabTestFleet fleet_;
  std::vector<int> commands_;
};

TEST_F(TabContainerGui, FifteenTabsWithTheirCaptionsAndPageNames) {
  ASSERT_EQ(tabs_->GetPageCount(), static_cast<size_t>(kTabPageCount));
  for (const TabPageInfo& info : TabPagesInDisplayOrder()) {
    const int index = TabIndexOf(info.page);
    EXPECT_EQ(tabs_->GetTabText(index), GetLabelText(kLanguageEnglish, 0, info.captionLabel));
    CTabDialog* page = tabs_->GetPage(info.page);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(tabs_->FindTab(page), index);
    EXPECT_EQ(tabs_->GetTabPage(index), page);
    EXPECT_STREQ(page->GetTabName(), info.tabName);
    EXPECT_EQ(page->GetTabContainer(), tabs_);
    EXPECT_TRUE(tabs_->IsTabEnabled(index));
  }
  EXPECT_EQ(tabs_->GetTabText(TabIndexOf(TabPage::Packages)), "Packages && Tasks");
  EXPECT_EQ(tabs_->GetTabText(99), "[NoText]");
  EXPECT_EQ(tabs_->GetSelection(), 0);
  EXPECT_TRUE(tabs_->GetPage(TabPage::Welcome)->IsShown());
  EXPECT_FALSE(network_->IsShown());
  // A page created before any load: no notification goes anywhere.
  EXPECT_EQ(network_->IsChangeNotifyEnable(), 0);
  EXPECT_EQ(network_->NotifyConfigChanged("x"), 0);
}

TEST_F(TabContainerGui, SelectedObjectGreysTheTabsByItsKind) {
  const std::vector<int> all(kTabPageCount, 1);
  std::vector<int> none(kTabPageCount, 0);
  none[0] = 1;
  std::vector<int> windows = none;
  for (TabPage p : {TabPage::General, TabPage::IceWM, TabPage::Network, TabPage::Proxy}) windows[TabIndexOf(p)] = 1;
  Select(fleet_.w);
  EXPECT_EQ(EnabledTabs(), windows);
  Select(fleet_.a);
  EXPECT_EQ(EnabledTabs(), all);
  Select(fleet_.group);
  EXPECT_EQ(EnabledTabs(), none);
  Select(fleet_.a);
  Select(fleet_.templ);
  EXPECT_EQ(EnabledTabs(), none);
  Select(fleet_.a);
  Select(tree_->GetHomeItem());
  EXPECT_EQ(EnabledTabs(), none);
}

TEST_F(TabContainerGui, LoadShowsTheValuesAndPostsNothing) {
  Select(fleet_.a);
  EXPECT_EQ(network_->m_check->Get3StateValue(), wxCHK_CHECKED);
  EXPECT_TRUE(network_->m_yn->GetValue());
  EXPECT_EQ(network_->m_edit->GetValue(), "hello world");
  EXPECT_TRUE(network_->m_edit->IsEnabled());
  EXPECT_EQ(network_->IsEditable(), 1);
  EXPECT_EQ(network_->GetObjectType(), static_cast<DWORD>(CONFIG_TYPE_TERMINAL_LINUX));
  EXPECT_EQ(network_->IsChangeNotifyEnable(), 1);
  EXPECT_EQ(network_->IsConfigurationChanged(), 0);
  // The reset's edit change and the load's "LoadConfigEnd" reported nothing.
  EXPECT_GE(network_->names.size(), 2u);
  EXPECT_EQ(network_->names.back(), "LoadConfigEnd");
  EXPECT_TRUE(std::all_of(network_->results.begin(), network_->results.end(), [](int r) { return r == 0; }));
  EXPECT_EQ(Posted105(), 0);

  // A value "1 " or "01" is not a checked box; "Y" is not "y".
  SetConfigValue(*Terminal(fleet_.b), "basic", "tcheck", "1 ");
  SetConfigValue(*Terminal(fleet_.b), "basic", "tyn", "Y");
  Select(fleet_.b);
  EXPECT_EQ(network_->m_check->Get3StateValue(), wxCHK_UNCHECKED);
  EXPECT_FALSE(network_->m_yn->GetValue());
  EXPECT_EQ(network_->m_edit->GetValue(), "bee");
  SetConfigValue(*Terminal(fleet_.b), "basic", "tcheck", "01");
  Select(fleet_.b);
  EXPECT_EQ(network_->m_check->Get3StateValue(), wxCHK_UNCHECKED);
}

TEST_F(TabContainerGui, AChangeIsPostedThroughTheContainerAndStoredIntoItsTerminal) {
  Select(fleet_.a);
  // A store with nobody's change writes nothing.
  SetConfigValue(*Terminal(fleet_.a), "basic", "tedit", "changed elsewhere");
  tabs_->LoadConfigTerminalLinux(Terminal(fleet_.a), 0);
  EXPECT_EQ(Value(*Terminal(fleet_.a), "tedit"), "changed elsewhere");

  network_->UserTypes("typed by the user");
  ASSERT_FALSE(network_->results.empty());
  EXPECT_EQ(network_->results.back(), 1);
  EXPECT_EQ(network_->names.back(), "OnEnChangeEdit");
  EXPECT_EQ(network_->IsConfigurationChanged(), 1);
  // Posted, not sent: nothing has arrived yet.
  EXPECT_EQ(Posted105(), 0);
  ASSERT_TRUE(PumpUntil([&] { return Posted105() == 1; }));
  Pump();
  EXPECT_EQ(Posted105(), 1);

  // Indeterminate counts as checked.
  network_->m_check->Set3StateValue(wxCHK_UNDETERMINED);
  network_->m_yn->SetValue(false);
  tabs_->LoadConfigTerminalLinux(Terminal(fleet_.a), 0);
  EXPECT_EQ(Value(*Terminal(fleet_.a), "tedit"), ToConfigValue("typed by the user"));
  EXPECT_EQ(Value(*Terminal(fleet_.a), "tcheck"), "1");
  EXPECT_EQ(Value(*Terminal(fleet_.a), "tyn"), "n");
  // The store left the page's flags as they were.
  EXPECT_EQ(network_->IsConfigurationChanged(), 1);
  EXPECT_EQ(network_->IsChangeNotifyEnable(), 1);
  // A store into another terminal writes nothing there.
  tabs_->LoadConfigTerminalLinux(Terminal(fleet_.b), 0);
  EXPECT_EQ(Value(*Terminal(fleet_.b), "tedit"), "bee");
  EXPECT_EQ(Value(*Terminal(fleet_.b), "tcheck"), "");
}

TEST_F(TabContainerGui, ATerminalNotReadOrBusyShowsResetDisabledPagesThatNeverStore) {
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "busy" : "not read");
    CConfigurationTerminal* c = Terminal(fleet_.c);
    if (busy) {
      c->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
      c->SetStatusBit(STATUS_BIT_BUSY, 1);
    }
    SetConfigValue(*c, "basic", "tedit", "kept");
    Select(fleet_.a);
    network_->UserTypes("edit of a");
    Pump();
    const int before = Posted105();
    Select(fleet_.c);
    EXPECT_EQ(network_->IsEditable(), 0);
    EXPECT_EQ(network_->IsConfigurationChanged(), 0);
    EXPECT_FALSE(network_->m_edit->IsEnabled());
    EXPECT_FALSE(network_->m_check->IsEnabled());
    EXPECT_EQ(network_->m_edit->GetValue(), "");
    // A page that re-enables a control and lets it be changed: the change is
    // neither reported nor stored.
    network_->m_edit->Enable();
    network_->UserTypes("typed into an unread page");
    EXPECT_EQ(network_->results.back(), 0);
    tabs_->LoadConfigTerminalLinux(c, 0);
    Pump();
    EXPECT_EQ(Value(*c, "tedit"), "kept");
    EXPECT_EQ(Value(*c, "tcheck"), "");
    EXPECT_EQ(Posted105(), before);
    c->SetStatusBit(STATUS_BIT_BUSY, 0);
  }
}

TEST_F(TabContainerGui, GroupTemplateAndHomePostNothing) {
  for (wxTreeItemId item : {fleet_.group, fleet_.templ, tree_->GetHomeItem()}) {
    Select(fleet_.a);
    Select(item);
    EXPECT_FALSE(network_->m_edit->IsEnabled());
    EXPECT_EQ(network_->m_edit->GetValue(), "");
    network_->m_edit->Enable();
    network_->UserTypes("typed while no terminal is selected");
    EXPECT_EQ(network_->results.back(), 0);
    EXPECT_EQ(network_->IsConfigurationChanged(), 0);
  }
  Pump();
  EXPECT_EQ(Posted105(), 0);
  // Nor does a page whose notifications are muted.
  Select(fleet_.a);
  network_->SetChangeNotifyEnable(0);
  network_->UserTypes("muted");
  EXPECT_EQ(network_->results.back(), 0);
  Pump();
  EXPECT_EQ(Posted105(), 0);
}

TEST_F(TabContainerGui, PagesAreStoredInTheFixedOrderSoTheLaterPageWins) {
  Select(fleet_.a);
  // Network comes before General in the call order.
  general_->UserTypes("from general");
  network_->UserTypes("from network");
  tabs_->LoadConfigTerminalLinux(Terminal(fleet_.a), 0);
  EXPECT_EQ(Value(*Terminal(fleet_.a), "tedit"), "from general");
}

TEST_F(TabContainerGui, OnlyCommand105IsForwardedToTheWindow) {
  EXPECT_TRUE(tabs_->OnCommand(105));
  EXPECT_FALSE(tabs_->OnCommand(42));
  EXPECT_EQ(Posted105(), 0);
  ASSERT_TRUE(PumpUntil([&] { return Posted105() == 1; }));
  // Another command sent to the container goes its usual way, once.
  auto* other = new wxCommandEvent(wxEVT_MENU, 42);
  tabs_->GetEventHandler()->QueueEvent(other);
  ASSERT_TRUE(PumpUntil([&] { return std::count(commands_.begin(), commands_.end(), 42) == 1; }));
  Pump();
  EXPECT_EQ(Posted105(), 1);
  EXPECT_EQ(std::count(commands_.begin(), commands_.end(), 42), 1);
}

TEST_F(TabContainerGui, AGreyedTabCannotBeSelectedAndASelectedOneStays) {
  const int menus = TabIndexOf(TabPage::Menus);
  const int general = TabIndexOf(TabPage::General);
  Select(fleet_.a);
  tabs_->SetSelection(menus);
  Pump();
  ASSERT_EQ(tabs_->GetSelection(), menus);
  // A Windows terminal greys Menus, which stays selected and shown.
  Select(fleet_.w);
  EXPECT_FALSE(tabs_->IsTabEnabled(menus));
  EXPECT_EQ(tabs_->GetSelection(), menus);
  EXPECT_TRUE(tabs_->GetPage(TabPage::Menus)->IsShown());
  tabs_->SetSelection(general);
  Pump();
  EXPECT_EQ(tabs_->GetSelection(), general);
  EXPECT_TRUE(general_->IsShown());
  EXPECT_FALSE(tabs_->GetPage(TabPage::Menus)->IsShown());
  // Coming back to the greyed tab is refused.
  tabs_->SetSelection(menus);
  Pump();
  EXPECT_EQ(tabs_->GetSelection(), general);
  EXPECT_TRUE(general_->IsShown());
  EXPECT_FALSE(tabs_->GetPage(TabPage::Menus)->IsShown());
  tabs_->SelectPage(tabs_->GetPage(TabPage::Menus));
  EXPECT_EQ(tabs_->GetSelection(), general);
  tabs_->SwitchPage(general, menus);
  EXPECT_EQ(tabs_->GetSelection(), general);
  tabs_->SelectPage(network_);
  EXPECT_EQ(tabs_->GetSelection(), TabIndexOf(TabPage::Network));
  EXPECT_TRUE(network_->IsShown());
  EXPECT_FALSE(general_->IsShown());
}

// The same with the mouse: a click on a greyed tab leaves the selection.
TEST_F(TabContainerGui, ClickOnAGreyedTabKeepsThePreviousTab) {
  Select(fleet_.w);
  wxAuiTabCtrl* strip = nullptr;
  for (wxWindow* child : tabs_->GetChildren())
    if ((strip = dynamic_cast<wxAuiTabCtrl*>(child)) != nullptr) break;
  ASSERT_NE(strip, nullptr);
  auto tabCentre = [&](wxWindow* page) {
    for (size_t i = 0; i < strip->GetPageCount(); ++i)
      if (strip->GetPage(i).window == page)
        return strip->ClientToScreen(strip->GetPage(i).rect.GetPosition() + strip->GetPage(i).rect.GetSize() / 2);
    return wxPoint(-1, -1);
  };
  const wxPoint general = tabCentre(general_);
  const wxPoint menus = tabCentre(tabs_->GetPage(TabPage::Menus));
  ASSERT_NE(general, wxPoint(-1, -1));
  ASSERT_NE(menus, wxPoint(-1, -1));
  wxUIActionSimulator mouse;
  mouse.MouseMove(general);
  Pump();
  mouse.MouseClick();
  PumpUntil([&] { return tabs_->GetSelection() == TabIndexOf(TabPage::General); });
  if (tabs_->GetSelection() != TabIndexOf(TabPage::General)) GTEST_SKIP() << "the display took no mouse input";
  EXPECT_EQ(tabs_->GetHotTab(), TabIndexOf(TabPage::General));
  mouse.MouseMove(menus);
  Pump();
  // A greyed tab does not become the hot tab.
  EXPECT_EQ(tabs_->GetHotTab(), TabIndexOf(TabPage::General));
  mouse.MouseClick();
  Pump(30);
  EXPECT_EQ(tabs_->GetSelection(), TabIndexOf(TabPage::General));
  EXPECT_TRUE(general_->IsShown());
  EXPECT_FALSE(tabs_->GetPage(TabPage::Menus)->IsShown());
  gui_test::SaveScreenshot(frame_, "tab_container_windows_terminal");
}

TEST_F(TabContainerGui, ShowAndAlignControls) {
  Select(fleet_.a);
  network_->ShowControlsExcept(false, {kEdit});
  EXPECT_FALSE(network_->m_check->IsShown());
  EXPECT_FALSE(network_->m_yn->IsShown());
  EXPECT_TRUE(network_->m_edit->IsShown());
  network_->ShowControlsExcept(true, {});
  EXPECT_TRUE(network_->m_check->IsShown());
  network_->m_check->Move(10, 10);
  network_->m_yn->Move(40, 50);
  network_->m_edit->Move(100, 90);
  // Moves the edit by (left of the check box - left of the yes/no box).
  network_->AlignControls(kCheck, kCheckYN, {kEdit});
  EXPECT_EQ(network_->m_edit->GetPosition(), wxPoint(70, 90));
  EXPECT_EQ(network_->FindControl(kEdit), network_->m_edit);
  EXPECT_EQ(network_->FindControl(9999), nullptr);
}

// The page logger's lines: each load and store at 700 with the changed
// flag at 800, each reported change at 600.
TEST_F(TabContainerGui, PageLoggerLines) {
  static RecordingAppender* const appender = [] {
    auto* a = new RecordingAppender();  // lives as long as the logger
    std::string error;
    a->Start(error);
    CTabDialog::Logger()->AddAppender(a);
    return a;
  }();
  CLogger* log = CTabDialog::Logger();
  ASSERT_NE(log, nullptr);
  EXPECT_STREQ(log->GetName(), "net.trevalo.Harbix.Client.TabConfig");
  const int level = log->GetLevel();
  log->SetLevel(LOG_LEVEL_TRACE);
  appender->lines.clear();
  tree_->SelectItem(fleet_.a);
  network_->LoadConfigTerminalLinux(Terminal(fleet_.a), 1);
  network_->UserTypes("logged");
  network_->LoadConfigTerminalLinux(Terminal(fleet_.a), 0);
  tree_->SelectItem(fleet_.w);
  network_->LoadConfigTerminalWindows(Terminal(fleet_.w), 1);
  log->SetLevel(level);
  const std::string label = Terminal(fleet_.a)->GetDisplayLabel();
  const std::vector<std::pair<int, std::string>> expected = {
      {700, "LoadConfigTerminalLinux-TabNetwork(terminal:term-a) Config-->Controls"},
      {800, "IsConfigurationChanged=No"},
      {600, "Terminal configuration changed for '" + label + "' in TabNetwork [OnEnChangeEdit]."},
      {700, "LoadConfigTerminalLinux-TabNetwork(terminal:term-a) Controls-->Config"},
      {800, "IsConfigurationChanged=Yes"},
      {700, "LoadConfigTerminalWindows-TabNetwork(terminal:win-d) Config-->Controls"},
      {800, "IsConfigurationChanged=Yes"},
  };
  std::vector<std::pair<int, std::string>> seen;
  for (const auto& line : appender->lines)
    if (line.second.find("TabNetwork") != std::string::npos || line.second.rfind("IsConfigurationChanged", 0) == 0)
      seen.push_back(line);
  EXPECT_EQ(seen, expected);
}

// The base's own operations: a page without values of its own.
TEST_F(TabContainerGui, DefaultOperationsOfThePageBase) {
  auto* page = new CTabDialog();
  page->SetTreeGroupTerm(tree_);
  ASSERT_TRUE(page->CreatePage(frame_));
  EXPECT_FALSE(page->CreatePage(frame_));
  EXPECT_FALSE(page->IsShown());
  EXPECT_STREQ(page->GetTabName(), "[TabDialog]");
  auto* box = new wxCheckBox(page, 6001, "Box");
  tree_->SelectItem(fleet_.w);
  // Windows: the protocol with no values; a read terminal enables.
  page->LoadConfigTerminalWindows(Terminal(fleet_.w), 1);
  EXPECT_TRUE(box->IsEnabled());
  EXPECT_EQ(page->IsChangeNotifyEnable(), 1);
  EXPECT_EQ(page->GetObjectType(), static_cast<DWORD>(CONFIG_TYPE_TERMINAL_WINDOWS));
  // The base's EnableControls reports nothing; a notification does.
  page->EnableControls("Box");
  EXPECT_EQ(page->IsConfigurationChanged(), 0);
  EXPECT_EQ(page->NotifyConfigChanged(nullptr), 1);
  EXPECT_EQ(page->IsConfigurationChanged(), 1);
  // Linux, group and template: disabled and reset, flags left as they were.
  page->LoadConfigTerminalLinux(Terminal(fleet_.a), 1);
  EXPECT_FALSE(box->IsEnabled());
  EXPECT_EQ(page->IsConfigurationChanged(), 1);
  EXPECT_EQ(page->IsChangeNotifyEnable(), 1);
  box->Enable();
  page->LoadConfigGroup(tree_->GetItemObject(fleet_.group), 1);
  EXPECT_FALSE(box->IsEnabled());
  box->Enable();
  page->LoadConfigTemplate(tree_->GetItemObject(fleet_.templ), 1);
  EXPECT_FALSE(box->IsEnabled());
  // A store into the Windows terminal disables the page's controls too.
  page->LoadConfigTerminalWindows(Terminal(fleet_.w), 1);
  ASSERT_TRUE(box->IsEnabled());
  page->LoadConfigTerminalWindows(Terminal(fleet_.w), 0);
  EXPECT_FALSE(box->IsEnabled());
  // Its change went to its parent window (no container set): the frame.
  ASSERT_TRUE(PumpUntil([&] { return Posted105() == 1; }));
  page->Destroy();
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
