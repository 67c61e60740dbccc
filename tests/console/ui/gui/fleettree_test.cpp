// The fleet tree and the search results tree under Xvfb: a tree of a few
// dozen terminals filled through the add operations, sorted, refreshed from
// the status words, searched, renamed through the label-edit events, dragged,
// moved and emptied; the search tree fed from the GUI thread and from a scan
// thread. Message boxes go to a recorder, so nothing waits for a click. A
// screenshot of both trees is saved under the build folder for review.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commonlib/base/cstringex.h"
#include "commonlib/datetimeex.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/treectrltermsearch.h"
#include "programs.h"
#include "registryfolder.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;

using gui_test::Pump;
using gui_test::PumpUntil;

constexpr DWORD kNow = 1'800'000'000;

std::string Mac(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "00:1A:2B:00:%02X:%02X", (n >> 8) & 0xFF, n & 0xFF);
  return text;
}

std::uint32_t Ip(int n) { return htonl(0x0A000000u | static_cast<std::uint32_t>(n)); }

std::unique_ptr<CConfigurationTerminalLinux> Linux(DWORD id, const std::string& name, int n, DWORD model = 1) {
  return std::make_unique<CConfigurationTerminalLinux>(id, name, Mac(n), "", "", Ip(n), 0, 0, inet_addr("255.0.0.0"), 0,
                                                       0, "", 22, "SN" + std::to_string(n), model, 4, 2);
}

std::unique_ptr<CConfigurationTerminalWindows> Windows(DWORD id, const std::string& name, int n) {
  return std::make_unique<CConfigurationTerminalWindows>(id, name, Mac(n), "", "", Ip(n), 0, 0, inet_addr("255.0.0.0"),
                                                         0, 0, 9000, WINDOWS_TERMINAL_MODEL, 10, 0);
}

// A frame holding the fleet tree (and the search tree), with the message
// boxes, the login requests and the label-edit notices recorded.
struct CFleetWindow {
  wxFrame* frame = nullptr;
  CTreeCtrlGroupTerm* tree = nullptr;
  CTreeCtrlTermSearch* search = nullptr;
  std::vector<std::string> messages;
  std::vector<int> commands;

  CFleetWindow() {
    frame = new wxFrame(nullptr, wxID_ANY, "Fleet", wxDefaultPosition, wxSize(1000, 600));
    auto* panel = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    tree = new CTreeCtrlGroupTerm(panel, 1000, wxDefaultPosition, wxSize(380, 560));
    search = new CTreeCtrlTermSearch(panel, 1168, wxDefaultPosition, wxSize(580, 560));
    sizer->Add(tree, 2, wxEXPAND | wxALL, 4);
    sizer->Add(search, 3, wxEXPAND | wxALL, 4);
    panel->SetSizer(sizer);
    tree->SetClock([] { return kNow; });
    tree->SetMessageBox([this](const std::string& text, const std::string& caption, long) {
      messages.push_back(caption + ": " + text);
    });
    tree->SetMainWindow(frame);
    frame->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { commands.push_back(event.GetId()); });
    // What the main window does with an accepted label edit.
    tree->Bind(wxEVT_TVN_DD_ENDLABELEDIT,
               [this](CTreeDDEvent& event) { tree->RenameItem(event.GetItem(), event.GetText()); });
    CStringArray roots{"/srv/virtual"};
    tree->Init(0, 1, roots, "Default group", "warning");
    search->Init();
    frame->Show();
    Pump();
  }
  ~CFleetWindow() {
    frame->Destroy();
    Pump();
  }

  wxTreeItemId Home() const { return tree->GetHomeItem(); }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(Home(), cookie); c.IsOk(); c = tree->GetNextChild(Home(), cookie)) {
      out.push_back(tree->GetItemText(c).utf8_string());
    }
    return out;
  }
  wxTreeItemId AddLinux(std::unique_ptr<CConfigurationTerminalLinux> t, int initialLoad = 1) {
    int changed = -1;
    wxTreeItemId item = tree->AddTerminalLinux(0, initialLoad, std::move(t), Home(), &changed);
    return item;
  }
  // A few dozen terminals of several kinds and states.
  void Fill() {
    const char* shops[] = {"Kiosk", "caisse", "Bureau", "accueil", "Atelier", "stock"};
    for (int i = 0; i < 30; ++i) {
      auto t = Linux(100 + i, std::string(shops[i % 6]) + "-" + std::to_string(10 + i), i + 1);
      if (i % 5 == 0) {
        t->m_templateName = "Caisses";
        t->m_configToSend = i % 10 == 0 ? "cfg" : "";
        t->m_lastHeartbeat = "2027-01-15 08:00:00";
      }
      if (i % 7 == 0) t->m_networkName = "NET" + std::to_string(i);
      AddLinux(std::move(t));
    }
    for (int i = 0; i < 6; ++i) {
      int changed = 0;
      tree->AddTerminalWindows(0, 1, Windows(200 + i, "Win-" + std::to_string(i), 100 + i), Home(), &changed);
    }
    tree->SortChildren(Home(), 0);
    tree->Expand(Home());
  }
};

// The roads into a label edit of the tree: a click on the selected item,
// Edition > Rename (the menu), F2 on the focused item.
enum class LabelEditRoad { Click, Menu, F2 };
void StartLabelEditBy(CFleetWindow& w, const wxTreeItemId& item, LabelEditRoad road) {
  switch (road) {
    case LabelEditRoad::Click: {
      // The mouse on the selected item's label, down and up: the toolkit
      // opens its editor a moment later.
      wxRect label;
      ASSERT_TRUE(w.tree->GetBoundingRect(item, label, true));
      const wxPoint at(label.x + label.width / 2, label.y + label.height / 2);
      for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent click(type);
        click.SetPosition(at);
        click.SetEventObject(w.tree);
        click.SetLeftDown(type == wxEVT_LEFT_DOWN);
        w.tree->GetEventHandler()->ProcessEvent(click);
        Pump();
      }
      break;
    }
    case LabelEditRoad::Menu: w.tree->StartLabelEdit(item); break;
    case LabelEditRoad::F2: {
      wxKeyEvent f2(wxEVT_KEY_DOWN);
      f2.m_keyCode = WXK_F2;
      f2.SetEventObject(w.tree);
      w.tree->GetEventHandler()->ProcessEvent(f2);
      break;
    }
  }
}

class FleetTreeGui : public RegistryFolderTest {
 protected:
  FleetTreeGui() : RegistryFolderTest("fleettree") {}
  static void SetUpTestSuite() {
    StartWxForTests("console_ui_gui_tests");
    InstallLabelTable();
    SetInterfaceLanguage(kLanguageEnglish);
    wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { EndWxForTests(); }
  void SetUp() override {
    RegistryFolderTest::SetUp();
    SetClientServerMode(false);
  }
  void TearDown() override {
    SetClientServerMode(false);
    RegistryFolderTest::TearDown();
  }
};

TEST_F(FleetTreeGui, FreshTreeShowsOneBoldHomeItem) {
  CFleetWindow w;
  ASSERT_TRUE(w.Home().IsOk());
  EXPECT_EQ(w.tree->GetItemText(w.Home()), "Home (0)");
  EXPECT_TRUE(w.tree->GetItemBold(w.Home()));
  EXPECT_EQ(w.tree->GetItemImage(w.Home()), kFleetIconHome);
  EXPECT_EQ(w.tree->GetSelectedObject(), nullptr);
  EXPECT_TRUE(w.tree->IsGroup(w.Home()));
  EXPECT_TRUE(w.tree->IsDefaultGroupItem(w.Home()));
  EXPECT_EQ(w.tree->GetHomeName(), "Home");
  EXPECT_EQ(w.tree->GetVirtualTermRoots(), (CStringArray{"/srv/virtual"}));
  // Groups and templates get no items.
  CConfigurationGroup group(7, "Shop", "", 0, 0, "", "", 0);
  int changed = 5;
  EXPECT_EQ(w.tree->GetDefaultGroupItem(1, 0, &group, w.Home(), &changed), w.Home());
  EXPECT_EQ(changed, 5);
  CConfigurationTemplate tpl(3, "Tpl");
  EXPECT_FALSE(w.tree->AddTemplate(1, 0, &tpl, w.Home(), &changed).IsOk());
  EXPECT_EQ(w.tree->GetChildrenCount(w.Home(), true), 0u);
  // Label editing never starts on Home.
  w.tree->StartLabelEdit(w.Home());
  EXPECT_FALSE(w.tree->IsEditingLabel());
  std::string next;
  EXPECT_EQ(w.tree->GetNextTemplateIdText(next), 1);
  EXPECT_EQ(next, "000001");
  CStringArray templates;
  w.tree->ListTemplates(templates, wxTreeItemId());
  EXPECT_TRUE(templates.empty());
}

// The Home caption counts the terminals the tree holds: a terminal a scan
// or an import inserts adds one, one it finds again adds none, a deletion
// takes one off; a group of its own adds nothing.
TEST_F(FleetTreeGui, HomeCaptionCountsTheTerminalsItHolds) {
  CFleetWindow w;
  const wxTreeItemId first = w.AddLinux(Linux(301, "Scan-1", 31), 0);
  EXPECT_EQ(w.tree->GetItemText(w.Home()), "Home (1)");
  int changed = 0;
  w.tree->AddTerminalWindows(0, 0, Windows(302, "Scan-2", 32), w.Home(), &changed);
  EXPECT_EQ(w.tree->GetItemText(w.Home()), "Home (2)");
  // Under a group below Home.
  const wxTreeItemId shop =
      w.tree->InsertGroupItem(std::make_unique<CConfigurationGroup>(11, "Shop", "", 0, 0, "", "", 0), w.Home());
  const wxTreeItemId third = w.tree->AddTerminalLinux(0, 0, Linux(303, "Scan-3", 33), shop, &changed);
  w.tree->AddTerminalLinux(0, 0, Linux(304, "Scan-4", 34), shop, &changed);
  EXPECT_EQ(w.tree->GetItemText(w.Home()), "Home (4)");
  // Found again by its id under another parent: moved, counted once.
  w.tree->GetItemObject(third)->m_placed = 0;
  w.tree->AddTerminalLinux(0, 0, Linux(303, "Scan-3", 33), w.Home(), &changed);
  EXPECT_EQ(w.tree->GetItemText(w.Home()), "Home (4)");

  w.tree->DeleteTerminalItem(first);
  EXPECT_EQ(w.tree->GetItemText(w.Home()), "Home (3)");
  w.tree->DeleteItemBranch(shop);  // with its one terminal left
  EXPECT_EQ(w.tree->GetItemText(w.Home()), "Home (2)");
  w.tree->SetHomeName("Fleet");
  EXPECT_EQ(w.tree->GetItemText(w.Home()), "Fleet (2)");
}

TEST_F(FleetTreeGui, WalksListGroupsAndTemplatesDepthFirst) {
  CFleetWindow w;
  // The console places no groups or templates; the walks still know them.
  wxTreeItemId shop =
      w.tree->InsertGroupItem(std::make_unique<CConfigurationGroup>(11, "Shop", "", 0, 0, "", "", 1), w.Home());
  ASSERT_TRUE(shop.IsOk());
  EXPECT_EQ(w.tree->GetItemText(shop), "Shop (0)");
  EXPECT_EQ(w.tree->GetItemImage(shop), kFleetIconGroup);
  wxTreeItemId floor =
      w.tree->InsertGroupItem(std::make_unique<CConfigurationGroup>(12, "Floor 1", "", 0, 0, "", "", 0), shop);
  w.tree->InsertTemplateItem(std::make_unique<CConfigurationTemplate>(41, "Tills"), floor);
  w.tree->InsertTemplateItem(std::make_unique<CConfigurationTemplate>(7, "Office"), w.Home());
  int changed = 0;
  wxTreeItemId busy = w.tree->AddTerminalLinux(0, 1, Linux(1, "busy", 1), floor, &changed);
  auto* busyTerminal = static_cast<CConfigurationTerminal*>(w.tree->GetItemObject(busy));
  busyTerminal->SetStatusBit(STATUS_BIT_BUSY, 1);

  CTreeCtrlGroupTerm::CGroupArray groups;
  w.tree->CollectGroups(groups, wxTreeItemId(), "");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].path, "Shop");
  EXPECT_EQ(groups[0].ignoreReassignIP, 1u);
  EXPECT_EQ(groups[1].path, "Shop\tFloor 1");
  EXPECT_EQ(groups[1].item, floor);
  CStringArray templates;
  w.tree->ListTemplates(templates, wxTreeItemId());
  EXPECT_EQ(templates, (CStringArray{"Office [Home]|000007", "Tills [Floor 1]|000041"}));
  std::string next;
  w.tree->GetNextTemplateIdText(next);
  EXPECT_EQ(next, "000042");
  EXPECT_EQ(w.tree->FindTemplateUnder(wxTreeItemId(), "TILLS"), w.tree->FindTemplateByName("tills"));
  EXPECT_EQ(w.tree->FindGroupChildByName("shop"), shop);
  EXPECT_FALSE(w.tree->FindGroupChildByName("floor 1").IsOk());
  EXPECT_EQ(w.tree->CountLinuxTerminals(wxTreeItemId()), 1);
  EXPECT_TRUE(w.tree->HasBusyChild(floor));
  EXPECT_FALSE(w.tree->HasBusyChild(shop));  // grandchildren are not looked at
  // Renaming a group rewrites its caption.
  w.tree->SetGroupName(shop, "Shop A");
  EXPECT_EQ(w.tree->GetItemText(shop), "Shop A (0)");
  // Deleting a branch frees every object in it; the busy terminal only once
  // its operation let go of it.
  const int terminals = GetLiveTerminalObjectCount();
  const int templatesAlive = GetLiveTemplateObjectCount();
  w.tree->DeleteItemBranch(shop);
  EXPECT_EQ(GetLiveTemplateObjectCount(), templatesAlive - 1);
  EXPECT_FALSE(w.tree->FindTerminalByName("busy").IsOk());
  EXPECT_FALSE(w.tree->Objects().Contains(busyTerminal));
  EXPECT_EQ(w.tree->GetRetiredObjectCount(), 1u);
  EXPECT_EQ(GetLiveTerminalObjectCount(), terminals);
  busyTerminal->SetStatusBit(STATUS_BIT_BUSY, 0);
  EXPECT_EQ(w.tree->FreeRetiredObjects(), 0u);
  EXPECT_EQ(GetLiveTerminalObjectCount(), terminals - 1);
}

TEST_F(FleetTreeGui, FilledTreeSortsRefreshesAndSearches) {
  CFleetWindow w;
  w.Fill();
  ASSERT_EQ(w.tree->GetChildrenCount(w.Home(), false), 36u);
  EXPECT_EQ(w.tree->GetTerminalCount(), 36);
  // Sorted by name without case.
  std::vector<std::string> names;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = w.tree->GetFirstChild(w.Home(), cookie); c.IsOk(); c = w.tree->GetNextChild(w.Home(), cookie)) {
    names.push_back(w.tree->GetItemObject(c)->GetName());
  }
  for (size_t i = 1; i < names.size(); ++i) {
    EXPECT_LT(cstr::CompareNoCase(names[i - 1], names[i]), 0) << names[i - 1] << " / " << names[i];
  }
  EXPECT_EQ(names.front(), "accueil-13");
  // Captions carry the template state and the network mark.
  wxTreeItemId kiosk = w.tree->FindTerminalByName("Kiosk-10");
  ASSERT_TRUE(kiosk.IsOk());
  EXPECT_EQ(w.tree->GetItemText(kiosk), "Kiosk-10 [T:Caisses] [R]");
  EXPECT_EQ(w.tree->GetItemText(w.tree->FindTerminalByName("stock-15")), "stock-15 [A:Caisses]");
  EXPECT_EQ(w.tree->GetItemText(w.tree->FindTerminalByName("caisse-17")), "caisse-17 [R]");

  // Status icons from the status words.
  auto* busy = static_cast<CConfigurationTerminal*>(w.tree->GetItemObject(kiosk));
  busy->SetStatusBit(STATUS_BIT_BUSY, 1);
  busy->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  wxTreeItemId upItem = w.tree->FindTerminalByName("caisse-11");
  auto* up = static_cast<CConfigurationTerminal*>(w.tree->GetItemObject(upItem));
  up->SetStatusBit(STATUS_BIT_UP, 1);
  up->SetStatusBit(STATUS_BIT_PING, 1);
  up->SetStatusBit(STATUS_BIT_SYS_CHANGED, 1);
  EXPECT_EQ(w.tree->RefreshStatusIcons(w.tree->GetRootItem()), 1);
  EXPECT_EQ(w.tree->GetItemImage(kiosk), kFleetIconBusy);
  EXPECT_EQ(w.tree->GetItemImage(kiosk, wxTreeItemIcon_Selected), kFleetIconBusy);
  EXPECT_EQ(w.tree->GetItemImage(upItem), kFleetIconUp);
  EXPECT_EQ(w.tree->GetItemImage(w.tree->FindTerminalByName("Bureau-12")), kFleetIconNoStatus);
  // The system-changed bit is consumed once; in standalone mode it marks the terminal.
  EXPECT_FALSE(up->HasStatusBit(STATUS_BIT_SYS_CHANGED));
  EXPECT_EQ(w.tree->GetItemText(upItem), "caisse-11*");
  EXPECT_EQ(w.tree->RefreshStatusIcons(w.tree->GetRootItem()), 0);
  EXPECT_TRUE(w.tree->HasBusyChild(w.Home()));
  EXPECT_TRUE(w.tree->IsBusy(kiosk));

  // Searches over the identity fields, each terminal once, in object order.
  std::vector<wxTreeItemId> found;
  w.tree->SearchTerminals("kiosk*", found);
  EXPECT_EQ(found.size(), 5u);
  found.clear();
  w.tree->SearchTerminals("10.0.0.3", found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(w.tree->GetItemText(found[0]), "Bureau-12");
  found.clear();
  w.tree->SearchTerminals("*:00:02", found);
  ASSERT_EQ(found.size(), 1u);
  found.clear();
  w.tree->SearchTerminals("", found);  // no filter: every terminal
  EXPECT_EQ(found.size(), 36u);
  w.tree->SelectAndShow(found[20]);
  EXPECT_EQ(w.tree->GetSelection(), found[20]);
  EXPECT_TRUE(w.tree->IsSelectedTerminal());
  // A found terminal is shown at the top of the view.
  wxTreeItemId fifth = w.tree->FindTerminalByName("Atelier-14");
  w.tree->SelectAndShow(fifth);
  Pump();
  EXPECT_EQ(w.tree->GetFirstVisibleItem(), fifth);

  // Walks and lists.
  std::vector<std::string> lines;
  w.tree->ExportTerminalList(lines, w.tree->GetRootItem());
  EXPECT_EQ(lines.size(), 30u);
  for (const std::string& line : lines) EXPECT_NE(line.find(";Home;"), std::string::npos) << line;
  CStringArray models, versions;
  w.tree->CollectModelsAndVersions(models, versions, wxTreeItemId());
  EXPECT_EQ(models.size(), 2u);
  EXPECT_EQ(versions, (CStringArray{"4.2", "10.0"}));
  EXPECT_EQ(w.tree->CountLinuxTerminals(wxTreeItemId()), 30);
  CTreeCtrlGroupTerm::CGroupArray groups;
  w.tree->CollectGroups(groups, wxTreeItemId(), "");
  EXPECT_TRUE(groups.empty());
  EXPECT_FALSE(w.tree->FindGroupChildByName("Home").IsOk());
}

TEST_F(FleetTreeGui, ReloadsUpdateOrReplaceTerminals) {
  CFleetWindow w;
  const int live = GetLiveTerminalObjectCount();
  wxTreeItemId first = w.AddLinux(Linux(5, "alpha", 5), 0);
  ASSERT_TRUE(first.IsOk());
  EXPECT_EQ(GetLiveTerminalObjectCount(), live + 1);
  // Same id under the same parent, not an initial load, not yet seen: the
  // item and object stay, the identity is updated, the count grows.
  w.tree->ClearSeenFlags();
  auto again = Linux(5, "alpha", 5);
  again->m_ip1 = "10.9.9.9";
  int changed = 0;
  wxTreeItemId second = w.tree->AddTerminalLinux(0, 0, std::move(again), w.Home(), &changed);
  EXPECT_EQ(second, first);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(static_cast<CConfigurationTerminal*>(w.tree->GetItemObject(first))->m_ip1, "10.9.9.9");
  EXPECT_EQ(GetLiveTerminalObjectCount(), live + 1);
  EXPECT_EQ(w.tree->GetTerminalCount(), 2);
  // The same id twice in one load: the first is seen, the second gets an item.
  wxTreeItemId third = w.AddLinux(Linux(5, "alpha", 5), 0);
  EXPECT_NE(third, first);
  EXPECT_EQ(w.tree->GetChildrenCount(w.Home(), false), 2u);

  // The same id under another parent: the old item and object go, a new
  // item comes under the new parent.
  wxTreeItemId other =
      w.tree->InsertGroupItem(std::make_unique<CConfigurationGroup>(30, "Other", "", 0, 0, "", "", 0), w.Home());
  w.tree->ClearSeenFlags();
  const int objectsBefore = GetLiveTerminalObjectCount();
  wxTreeItemId elsewhere = w.tree->AddTerminalLinux(0, 0, Linux(5, "alpha", 5), other, &changed);
  ASSERT_TRUE(elsewhere.IsOk());
  EXPECT_EQ(w.tree->GetItemParent(elsewhere), other);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(GetLiveTerminalObjectCount(), objectsBefore);    // one freed, one taken
  EXPECT_EQ(w.tree->GetChildrenCount(w.Home(), false), 2u);  // the other alpha and the group
  w.tree->DeleteItemBranch(other);
  third = w.tree->FindTerminalItemById(5, false);

  // A heart beat 14:59 old sets the Up bit; 15:00 does not.
  auto fresh = Linux(6, "fresh", 6);
  CDateTimeEx beat;
  beat.SetSecondsSince1970(kNow - (14 * 60 + 59));
  fresh->m_lastHeartbeat = beat.GetText();
  wxTreeItemId freshItem = w.AddLinux(std::move(fresh), 0);
  EXPECT_TRUE(w.tree->IsUp(freshItem));
  auto stale = Linux(7, "stale", 7);
  beat.SetSecondsSince1970(kNow - 15 * 60);
  stale->m_lastHeartbeat = beat.GetText();
  EXPECT_FALSE(w.tree->IsUp(w.AddLinux(std::move(stale), 0)));

  // A Windows terminal found by MAC is updated in place.
  int winChanged = 0;
  wxTreeItemId win = w.tree->AddTerminalWindows(0, 0, Windows(40, "win", 40), w.Home(), &winChanged);
  auto moved = Windows(41, "win", 40);
  moved->m_ip1 = "10.8.8.8";
  EXPECT_EQ(w.tree->AddTerminalWindows(0, 0, std::move(moved), w.Home(), &winChanged), win);
  EXPECT_EQ(winChanged, 1);
  // The other kind under the same identity: refused with a message, the object freed.
  const int before = GetLiveTerminalObjectCount();
  EXPECT_FALSE(w.tree->AddTerminalWindows(0, 0, Windows(42, "clash", 5), w.Home(), &winChanged).IsOk());
  EXPECT_EQ(GetLiveTerminalObjectCount(), before);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_NE(w.messages[0].find("Harbix: Terminal already exists as a non Windows terminal (alpha/"), std::string::npos)
      << w.messages[0];

  // Deleting an item frees its object and counts the terminal out.
  const int count = w.tree->GetTerminalCount();
  w.tree->DeleteTerminalItem(third);
  EXPECT_EQ(GetLiveTerminalObjectCount(), before - 1);
  EXPECT_EQ(w.tree->GetTerminalCount(), count - 1);
  EXPECT_FALSE(w.tree->FindTerminalItemById(5, false) == third);

  // Clearing keeps Home and one default-group object, however often.
  const int groups = GetLiveGroupObjectCount();
  w.tree->ClearTree();
  w.tree->ClearTree();
  EXPECT_EQ(w.tree->GetChildrenCount(w.Home(), true), 0u);
  EXPECT_EQ(GetLiveGroupObjectCount(), groups + 1);
  EXPECT_EQ(w.tree->FindGroupByName("default GROUP"), w.Home());
  EXPECT_EQ(w.tree->GetItemObject(w.Home())->GetName(), "Home");
}

// A click on the selected item opens the toolkit's editor by its own timer,
// a road that neither F2 nor Edition > Rename takes: every road starts from
// the name, without the marks the label adds, gives the item its label back
// when the edit ends, and stores what was typed as the name.
TEST_F(FleetTreeGui, EveryRoadIntoTheLabelEditStartsFromTheName) {
  CFleetWindow w;
  w.Fill();
  const wxTreeItemId item = w.tree->FindTerminalByName("Kiosk-10");
  ASSERT_TRUE(item.IsOk());
  // A standalone rename marks the terminal changed.
  w.tree->RenameItem(item, "Kiosk-10_X");
  ASSERT_EQ(w.tree->GetItemText(item), "Kiosk-10_X [T:Caisses] [R]*");
  w.tree->SelectItem(item);
  w.tree->SetFocusedItem(item);
  w.tree->SetFocus();
  Pump();

  using Road = LabelEditRoad;
  const auto start = [&](Road road) { StartLabelEditBy(w, item, road); };
  struct Case {
    Road road;
    const char* typed;  // appended to the editor's text; nullptr: cancelled
    const char* name;   // the name afterwards
  };
  const Case cases[] = {
      {Road::Click, "_Y", "Kiosk-10_X_Y"},  {Road::Click, nullptr, "Kiosk-10_X_Y"},
      {Road::Click, "", "Kiosk-10_X_Y"},    {Road::Menu, "_Z", "Kiosk-10_X_Y_Z"},
      {Road::F2, "_W", "Kiosk-10_X_Y_Z_W"}, {Road::F2, nullptr, "Kiosk-10_X_Y_Z_W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("road ") + std::to_string(static_cast<int>(c.road)) + " typed " +
                 (c.typed ? c.typed : "(cancel)"));
    const std::string before = w.tree->GetItemObject(item)->GetName();
    ASSERT_NO_FATAL_FAILURE(start(c.road));
    ASSERT_TRUE(PumpUntil([&] { return w.tree->IsEditingLabel() && w.tree->GetEditControl() != nullptr; }));
    wxTextCtrl* edit = w.tree->GetEditControl();
    EXPECT_EQ(edit->GetValue().utf8_string(), before);
    if (c.typed != nullptr) edit->AppendText(wxString::FromUTF8(c.typed));
    w.tree->EndEditLabel(item, c.typed == nullptr);
    Pump();
    EXPECT_FALSE(w.tree->IsEditingLabel());
    EXPECT_EQ(w.tree->GetItemObject(item)->GetName(), c.name);
    EXPECT_EQ(w.tree->GetItemText(item).utf8_string(), std::string(c.name) + " [T:Caisses] [R]*");
  }
}

// A name typed with "*", the mark the captions add after the name of a
// terminal changed in this session, is refused on every road that renames
// a terminal: the name, its caption and the server stay as they were, with
// no mark ("Win*" would read as "Win" changed, at the next start), and one
// box says why. The same roads take a name without it.
TEST_F(FleetTreeGui, NoRoadTakesANameWithTheChangeMark) {
  CFleetWindow w;
  w.Fill();
  struct Server : IFleetRenameServer {
    // Asked on the tree's request thread, read by the test after the
    // answer.
    bool PutRename(const std::string& path, const std::string& name, std::string*) override {
      std::lock_guard<std::mutex> hold(lock);
      paths.push_back(path + "=" + name);
      return true;
    }
    bool IsLoggedIn() const override { return true; }
    std::vector<std::string> Paths() {
      std::lock_guard<std::mutex> hold(lock);
      return paths;
    }
    std::mutex lock;
    std::vector<std::string> paths;
  };
  auto server = std::make_shared<Server>();
  w.tree->SetRenameServer(server);
  // The label edit's roads, and the rename without an editor: Set host
  // name, and the window frame's tree.
  enum class Road { Click, Menu, F2, Direct };
  struct Case {
    Road road;
    bool clientServer;
    const char* terminal;
    const char* typed;
    const char* name;  // afterwards
  };
  const Case cases[] = {
      {Road::Click, false, "Win-2", "Win*", "Win-2"},
      {Road::Menu, false, "Win-2", "Win-2*", "Win-2"},
      {Road::F2, false, "Win-2", "*", "Win-2"},
      {Road::Direct, false, "Win-2", "W*n", "Win-2"},
      {Road::Menu, false, "Win-2", "Win-22", "Win-22"},
      {Road::Menu, true, "caisse-11", "caisse-11*", "caisse-11"},
      {Road::F2, true, "caisse-11", "caisse *", "caisse-11"},
      {Road::Direct, true, "caisse-11", "*caisse", "caisse-11"},
      {Road::F2, true, "Win-3", "Win*3", "Win-3"},
      {Road::F2, true, "caisse-11", "caisse-A", "caisse-A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal) + " road " + std::to_string(static_cast<int>(c.road)) + " typed " + c.typed);
    SetClientServerMode(c.clientServer);
    const wxTreeItemId item = w.tree->FindTerminalByName(c.terminal);
    ASSERT_TRUE(item.IsOk());
    CConfigurationObject* object = w.tree->GetItemObject(item);
    const int modified = object->m_modified;
    const size_t asked = server->Paths().size();
    w.tree->SelectItem(item);
    w.tree->SetFocusedItem(item);
    w.tree->SetFocus();
    Pump();
    if (c.road == Road::Direct) {
      w.tree->RenameItem(item, c.typed);
    } else {
      const LabelEditRoad edit = c.road == Road::Click  ? LabelEditRoad::Click
                                 : c.road == Road::Menu ? LabelEditRoad::Menu
                                                        : LabelEditRoad::F2;
      ASSERT_NO_FATAL_FAILURE(StartLabelEditBy(w, item, edit));
      ASSERT_TRUE(PumpUntil([&] { return w.tree->IsEditingLabel() && w.tree->GetEditControl() != nullptr; }));
      w.tree->GetEditControl()->SetValue(wxString::FromUTF8(c.typed));
      w.tree->EndEditLabel(item, false);
    }
    const bool taken = std::string(c.name) != c.terminal;
    // A name the server takes comes with its answer.
    if (taken && c.clientServer) PumpUntil([&] { return object->GetName() == c.name; });
    Pump();
    EXPECT_FALSE(w.tree->IsEditingLabel());
    EXPECT_EQ(object->GetName(), c.name);
    const std::string caption = w.tree->GetItemText(item).utf8_string();
    EXPECT_EQ(caption.rfind(c.name, 0), 0u) << caption;
    EXPECT_EQ(object->m_modified, taken && !c.clientServer ? 1 : modified);
    EXPECT_EQ(caption.back() == '*', object->m_modified != 0) << caption;
    EXPECT_EQ(server->Paths().size(), asked + (taken && c.clientServer ? 1 : 0));
    // A refused name is said once, with why.
    if (taken) {
      EXPECT_TRUE(w.messages.empty());
    } else {
      ASSERT_EQ(w.messages.size(), 1u);
      EXPECT_NE(w.messages[0].find(std::string("The name '") + c.typed + "' is not taken: \"*\" marks a change"),
                std::string::npos)
          << w.messages[0];
    }
    w.messages.clear();
  }
  EXPECT_EQ(server->Paths(), (std::vector<std::string>{"/terminals/101/rename=caisse-A"}));
}

TEST_F(FleetTreeGui, LabelEditsRenameTerminals) {
  CFleetWindow w;
  w.Fill();
  wxTreeItemId item = w.tree->FindTerminalByName("Kiosk-10");
  auto rename = [&](const wxTreeItemId& target, const std::string& text) {
    w.tree->StartLabelEdit(target);
    EXPECT_TRUE(w.tree->IsEditingLabel());
    ASSERT_NE(w.tree->GetEditControl(), nullptr);
    // The edit starts from the name, not the caption.
    EXPECT_EQ(w.tree->GetEditControl()->GetValue().utf8_string(), w.tree->GetItemObject(target)->GetName());
    w.tree->GetEditControl()->SetValue(wxString::FromUTF8(text));
    w.tree->EndEditLabel(target, false);
    Pump();
  };
  // Standalone: renamed locally with the modified mark, and re-sorted.
  rename(item, "Zone-99");
  EXPECT_EQ(w.tree->GetItemObject(item)->GetName(), "Zone-99");
  EXPECT_EQ(w.tree->GetItemText(item), "Zone-99 [T:Caisses] [R]*");
  EXPECT_EQ(w.Captions().back(), "Zone-99 [T:Caisses] [R]*");
  // The same name: nothing happens.
  EXPECT_EQ(w.tree->RenameItem(item, "Zone-99"), 0);
  // F2 on the focused item starts the edit; an emptied text keeps the name.
  wxTreeItemId bureau = w.tree->FindTerminalByName("Bureau-12");
  w.tree->SetFocusedItem(bureau);
  wxKeyEvent f2(wxEVT_KEY_DOWN);
  f2.m_keyCode = WXK_F2;
  f2.SetEventObject(w.tree);
  w.tree->GetEventHandler()->ProcessEvent(f2);
  ASSERT_TRUE(w.tree->IsEditingLabel());
  EXPECT_EQ(w.tree->GetEditControl()->GetValue(), "Bureau-12");
  w.tree->GetEditControl()->SetValue("   ");
  w.tree->EndEditLabel(bureau, false);
  Pump();
  EXPECT_EQ(w.tree->GetItemText(bureau), "Bureau-12");

  // Client-server mode: through the server, without the mark.
  SetClientServerMode(true);
  struct Server : IFleetRenameServer {
    // Asked on the tree's request thread, read by the test after the
    // answer.
    bool PutRename(const std::string& path, const std::string& name, std::string* error) override {
      paths.push_back(path + "=" + name);
      if (!accept) *error = "refused";
      if (!accept && dropLogin) loggedIn = false;
      return accept;
    }
    bool IsLoggedIn() const override { return loggedIn; }
    std::vector<std::string> paths;
    bool accept = true, dropLogin = false, loggedIn = true;
  };
  auto serverShared = std::make_shared<Server>();
  Server& server = *serverShared;
  w.tree->SetRenameServer(serverShared);
  wxTreeItemId other = w.tree->FindTerminalByName("caisse-11");
  rename(other, "Caisse-A");
  // The server is asked away from the GUI thread; the name comes with its
  // answer.
  PumpUntil([&] { return w.tree->GetItemText(other) == "Caisse-A"; });
  EXPECT_EQ(server.paths, (std::vector<std::string>{"/terminals/101/rename=Caisse-A"}));
  EXPECT_EQ(w.tree->GetItemText(other), "Caisse-A");
  // A Windows terminal takes the name without the server.
  wxTreeItemId win = w.tree->FindTerminalByName("Win-2");
  rename(win, "Win-Two");
  EXPECT_EQ(w.tree->GetItemText(win), "Win-Two");
  EXPECT_EQ(server.paths.size(), 1u);
  // Refused: the message, the old name.
  server.accept = false;
  rename(other, "Caisse-B");
  PumpUntil([&] { return !w.messages.empty(); });
  EXPECT_EQ(w.tree->GetItemText(other), "Caisse-A");
  ASSERT_EQ(w.messages.size(), 1u);
  // A refusal is an error box.
  EXPECT_NE(w.messages[0].find("Error: "), std::string::npos) << w.messages[0];
  EXPECT_NE(w.messages[0].find("Unable to rename terminal 'Caisse-A' to 'Caisse-B' (refused)"), std::string::npos);
  // The session gone: no message, a login request to the main window.
  server.dropLogin = true;
  rename(other, "Caisse-C");
  EXPECT_EQ(w.messages.size(), 1u);
  PumpUntil([&] { return !w.commands.empty(); });
  EXPECT_EQ(w.commands, (std::vector<int>{kCommandLoginAgain}));
  EXPECT_EQ(w.tree->GetItemText(other), "Caisse-A");
}

TEST_F(FleetTreeGui, DragFindsNoTargetAndMovesKeepObjects) {
  CFleetWindow w;
  w.Fill();
  wxTreeItemId item = w.tree->FindTerminalByName("Atelier-14");
  wxTreeItemId sibling = w.tree->FindTerminalByName("stock-15");
  wxRect rect;
  ASSERT_TRUE(w.tree->GetBoundingRect(item, rect, true));
  w.tree->OnBeginDrag(item, rect.GetPosition());
  ASSERT_TRUE(w.tree->IsDragging());
  // Home is the parent, every other terminal a sibling: no target anywhere.
  for (const wxTreeItemId& over : {w.Home(), sibling}) {
    wxRect r;
    w.tree->ScrollTo(over);
    ASSERT_TRUE(w.tree->GetBoundingRect(over, r, true));
    w.tree->OnDragMove(r.GetPosition() + wxPoint(4, 4));
    EXPECT_FALSE(w.tree->GetDragDropTarget().IsOk());
  }
  w.tree->CancelDrag();
  // A terminal of unknown type does not move.
  wxTreeItemId unknown = w.AddLinux(Linux(900, "mystery", 900, 0));
  w.tree->OnBeginDrag(unknown, wxPoint(1, 1));
  EXPECT_FALSE(w.tree->IsDragging());
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0], "Information: Warning: unable to move a terminal with an unknown type");
  EXPECT_FALSE(w.tree->CanDrag(w.Home()));

  // The base class's move keeps the object and points it at the new item.
  CConfigurationObject* object = w.tree->GetItemObject(item);
  const int live = GetLiveTerminalObjectCount();
  wxTreeItemId copy = w.tree->MoveItem(item, w.Home(), wxTreeItemId(), true);
  EXPECT_EQ(w.tree->GetItemObject(copy), object);
  EXPECT_EQ(object->m_treeItem, reinterpret_cast<std::uintptr_t>(copy.GetID()));
  EXPECT_EQ(GetLiveTerminalObjectCount(), live);
  EXPECT_EQ(w.tree->FindTerminalByName("Atelier-14"), copy);
}

// The pointer out of the way, in the screen's bottom-right corner, and its
// move seen: the display is shared by the suites run on it one after the
// other, and a pointer one of them left over the tree would move the
// hover (hiding a tip shown for another item) or take the focus away.
void PointerAway() {
  wxUIActionSimulator mouse;
  const wxSize screen = wxGetDisplaySize();
  mouse.MouseMove(screen.x - 1, screen.y - 1);
  Pump();
}

TEST_F(FleetTreeGui, TipsShowBesideTheItem) {
  CFleetWindow w;
  PointerAway();
  auto t = Linux(1, "Shop <1> & \"co\"", 1);
  t->SetError("no route");
  wxTreeItemId item = w.AddLinux(std::move(t));
  w.tree->Expand(w.Home());
  Pump();
  const std::string html = w.tree->GetInfoTip(item, true);
  EXPECT_NE(html.find("<h2>Shop &lt;1&gt; &amp; &quot;co&quot;</h2>"), std::string::npos) << html;
  EXPECT_EQ(w.tree->GetInfoTip(w.Home(), false), "");  // a group tip is for client-server mode
  SetClientServerMode(true);
  EXPECT_NE(w.tree->GetInfoTip(w.Home(), false).find("MaxTerm : 25"), std::string::npos);
  SetClientServerMode(false);

  w.tree->ShowItemTip(item);
  Pump();
  EXPECT_TRUE(w.tree->GetItemTip().IsShown());
  EXPECT_EQ(w.tree->GetTipItem(), item);
  ASSERT_FALSE(w.tree->GetItemTip().Lines().empty());
  EXPECT_EQ(w.tree->GetItemTip().Lines()[0].text, "Shop <1> & \"co\" - [Error]");
  EXPECT_EQ(w.tree->GetItemTip().Lines().back().text, "Client error: no route");
  // The mouse resting on an item shows its tip; leaving the tree hides it.
  w.tree->ShowItemTip(wxTreeItemId());
  EXPECT_FALSE(w.tree->GetItemTip().IsShown());
  wxRect rect;
  ASSERT_TRUE(w.tree->GetBoundingRect(item, rect, true));
  wxMouseEvent motion(wxEVT_MOTION);
  motion.SetEventObject(w.tree);
  motion.SetPosition(rect.GetPosition() + wxPoint(3, rect.height / 2));
  w.tree->GetEventHandler()->ProcessEvent(motion);
  ASSERT_TRUE(PumpUntil([&] { return w.tree->GetItemTip().IsShown(); }));
  EXPECT_EQ(w.tree->GetTipItem(), item);
  wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
  leave.SetEventObject(w.tree);
  w.tree->GetEventHandler()->ProcessEvent(leave);
  EXPECT_FALSE(w.tree->GetItemTip().IsShown());
  // A click, a key (Escape), a context menu or the focus going elsewhere
  // takes the tip away at once, and one about to show stays away.
  const std::vector<std::pair<std::string, std::function<void()>>> putAways = {
      {"right click",
       [&] {
         wxMouseEvent press(wxEVT_RIGHT_DOWN);
         press.SetEventObject(w.tree);
         press.SetPosition(rect.GetPosition() + wxPoint(3, rect.height / 2));
         w.tree->GetEventHandler()->ProcessEvent(press);
       }},
      {"left click",
       [&] {
         wxMouseEvent press(wxEVT_LEFT_DOWN);
         press.SetEventObject(w.tree);
         press.SetPosition(rect.GetPosition() + wxPoint(3, rect.height / 2));
         w.tree->GetEventHandler()->ProcessEvent(press);
       }},
      {"Escape",
       [&] {
         wxKeyEvent key(wxEVT_KEY_DOWN);
         key.SetEventObject(w.tree);
         key.m_keyCode = WXK_ESCAPE;
         w.tree->GetEventHandler()->ProcessEvent(key);
       }},
      {"context menu",
       [&] {
         wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, w.tree->GetId());
         menu.SetEventObject(w.tree);
         w.tree->GetEventHandler()->ProcessEvent(menu);
       }},
      {"focus lost",
       [&] {
         wxFocusEvent lost(wxEVT_KILL_FOCUS, w.tree->GetId());
         lost.SetEventObject(w.tree);
         w.tree->GetEventHandler()->ProcessEvent(lost);
       }},
  };
  for (const auto& putAway : putAways) {
    w.tree->ShowItemTip(item);
    ASSERT_TRUE(w.tree->GetItemTip().IsShown());
    putAway.second();
    EXPECT_FALSE(w.tree->GetItemTip().IsShown()) << putAway.first;
    // The pointer resting on another item and back starts the tip's delay;
    // the put-away cancels it.
    w.tree->GetEventHandler()->ProcessEvent(leave);
    w.tree->GetEventHandler()->ProcessEvent(motion);
    ASSERT_TRUE(w.tree->IsTipPending());
    putAway.second();
    EXPECT_FALSE(w.tree->IsTipPending()) << putAway.first;
  }
  w.tree->ShowItemTip(item);
  // Deleting the item takes its tip away.
  w.tree->DeleteTerminalItem(item);
  EXPECT_FALSE(w.tree->GetItemTip().IsShown());
}

TEST_F(FleetTreeGui, SearchTreeListsEachTerminalOncePerSearch) {
  CFleetWindow w;
  CTreeCtrlTermSearch& s = *w.search;
  ASSERT_TRUE(s.GetSearchesItem().IsOk());
  EXPECT_EQ(s.GetItemText(s.GetSearchesItem()), "Searches");
  EXPECT_EQ(s.GetItemMAC(s.GetSearchesItem()), "");
  // A terminal reported before any search is not lost.
  s.AddTerminal(*Linux(1, "early", 1), true, false, nullptr);
  EXPECT_EQ(s.CountChildren(s.GetSearchesItem()), 1u);

  wxTreeItemId first = s.AddSearch("Scan 10.0.0.1 - 10.0.0.40");
  EXPECT_EQ(s.GetItemMAC(first), "");
  auto known = Linux(2, "renamed", 2);
  auto fleet = Linux(2, "oldname", 3);
  s.AddTerminal(*known, false, false, fleet.get());
  s.AddTerminal(*known, false, false, fleet.get());
  ASSERT_EQ(s.CountChildren(first), 1u);
  wxTreeItemIdValue cookie;
  wxTreeItemId child = s.GetFirstChild(first, cookie);
  EXPECT_EQ(s.GetItemText(child),
            "renamed [ZazOd] - 10.0.0.2:22 (lrp1) - Old IP:10.0.0.3 - Old name:oldname "
            "{ZazOD:4.2}");
  EXPECT_EQ(s.GetItemImage(child), CTreeCtrlTermSearch::kImageKnownTerminal);
  EXPECT_EQ(s.GetItemMAC(child), Mac(2));
  EXPECT_TRUE(s.HasTerminal(Mac(2)));

  // A later search lists it again; scan threads hand terminals over.
  wxTreeItemId second = s.AddSearch("Broadcast");
  std::vector<std::thread> scans;
  for (int k = 0; k < 3; ++k) {
    scans.emplace_back([&s, k] {
      for (int n = 2; n < 12; ++n) s.AddTerminal(*Linux(n, "t" + std::to_string(n), n), n % 2 == 0, false, nullptr);
      (void)k;
    });
  }
  for (auto& scan : scans) scan.join();
  ASSERT_TRUE(PumpUntil([&] { return s.CountChildren(second) == 10u; }));
  Pump();
  EXPECT_EQ(s.CountChildren(second), 10u);
  EXPECT_EQ(s.CountChildren(first), 1u);
  EXPECT_EQ(s.GetFirstChild(s.GetSearchesItem(), cookie), second);  // newest search first
  wxTreeItemId win = s.GetFirstChild(second, cookie);
  EXPECT_TRUE(win.IsOk());
}

TEST_F(FleetTreeGui, ScreenshotOfTheFilledTrees) {
  CFleetWindow w;
  PointerAway();
  w.Fill();
  auto* busy = static_cast<CConfigurationTerminal*>(w.tree->GetItemObject(w.tree->FindTerminalByName("Kiosk-10")));
  busy->SetStatusBit(STATUS_BIT_BUSY, 1);
  auto* error = static_cast<CConfigurationTerminal*>(w.tree->GetItemObject(w.tree->FindTerminalByName("accueil-13")));
  error->SetError("unreachable");
  auto* up = static_cast<CConfigurationTerminal*>(w.tree->GetItemObject(w.tree->FindTerminalByName("caisse-11")));
  up->SetStatusBit(STATUS_BIT_UP, 1);
  auto* loaded = static_cast<CConfigurationTerminal*>(w.tree->GetItemObject(w.tree->FindTerminalByName("Bureau-12")));
  loaded->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  w.tree->RefreshStatusIcons(w.tree->GetRootItem());
  w.tree->SelectAndShow(w.Home());
  w.search->AddSearch("Scan 10.0.0.1 - 10.0.0.40");
  for (int n = 1; n < 8; ++n) {
    auto fleet = Linux(n, n == 3 ? "old-name" : "t" + std::to_string(n), n == 4 ? 99 : n);
    w.search->AddTerminal(*Linux(n, "t" + std::to_string(n), n), n > 5, false, n > 5 ? nullptr : fleet.get());
  }
  w.frame->Raise();
  w.frame->Refresh();
  w.frame->Update();
  Pump();

  // The tip of a terminal in error, as the mouse resting on it shows it;
  // taken first: a picture is taken by another program, whose late effects
  // on the windows (their stacking, the pointer's crossing) would put a tip
  // shown after it away.
  error->m_hostName = "accueil-13.shop.local";
  error->m_userName = "marie";
  w.tree->ShowItemTip(w.tree->FindTerminalByName("accueil-13"));
  Pump();
  ASSERT_TRUE(w.tree->GetItemTip().IsShown());
  w.tree->GetItemTip().GetWindow()->Raise();
  w.tree->GetItemTip().GetWindow()->Update();
  Pump();
  Pump();
  gui_test::SaveScreenshot(w.tree->GetItemTip().GetWindow(), "fleet_tree_tip");
  w.tree->ShowItemTip(wxTreeItemId());
  Pump();
  gui_test::SaveScreenshot(w.frame, "fleet_tree");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
