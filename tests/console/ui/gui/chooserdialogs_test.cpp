// The chooser dialogs and the about and help boxes under Xvfb, on a small
// fleet built with the model's classes: each opens filled from its members,
// is driven through its controls' events, hands its results back after OK
// and leaves them alone on Cancel. The links open through a recording shell
// (nothing is started). One screenshot per dialog is saved under the build
// folder for review.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/aboutdlg.h"
#include "console/ui/choosegroupslistdlg.h"
#include "console/ui/choosenamespacesdlg.h"
#include "console/ui/choosetemplatedlg.h"
#include "console/ui/chooseterminaldlg.h"
#include "console/ui/choosetermtypeosdlg.h"
#include "console/ui/grouplistdlg.h"
#include "console/ui/helpdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/choosetermtypeosrules.h"
#include "tests/console/ui/gui/dialogdriver.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;

using namespace dialog_test;

// A click on an item's check box, or the space bar on it.
void ClickCheck(wxTreeCtrl* tree, const wxTreeItemId& item) {
  // The event goes straight to the tree's handler with its item already set, so no screen position
  // is involved and the item need not be visible. MouseClickCheck covers the route that starts
  // from coordinates.
  wxTreeEvent event(wxEVT_TREE_STATE_IMAGE_CLICK, tree, item);
  tree->GetEventHandler()->ProcessEvent(event);
  Pump();
}
void SpaceOn(wxTreeCtrl* tree, const wxTreeItemId& item) {
  // The key event built below names no item, so the focus has to be on the wanted row first;
  // otherwise the space bar would act on whichever row had it before.
  tree->SetFocusedItem(item);
  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = WXK_SPACE;
  wxTreeEvent event(wxEVT_TREE_KEY_DOWN, tree);
  // A tree key event carries the original key event inside it, and the key code is read from
  // there. Without this the tree would see a key press with no key.
  event.SetKeyEvent(key);
  tree->GetEventHandler()->ProcessEvent(event);
  Pump();
}

// A mouse click on the check box of an item, at the point where the tree
// finds its state icon.
bool MouseClickCheck(wxTreeCtrl* tree, const wxTreeItemId& item) {
  // Returns false when no click could be delivered: the tree gives no rectangle for an item that
  // is not visible, for example under a collapsed parent, or no point left of the label hits the
  // state icon. True means only that the click was sent, so the caller must still check the
  // resulting state.
  wxRect text;
  if (!tree->GetBoundingRect(item, text, true)) return false;
  // Starts one pixel left of the label and walks towards the left edge at half the row's height.
  // Asking the tree at each pixel avoids relying on icon widths or indentation, which depend on
  // the platform and theme.
  for (int x = text.x - 1; x >= 0; --x) {
    const wxPoint at(x, text.y + text.height / 2);
    int flags = 0;
    if (tree->HitTest(at, flags) != item || (flags & wxTREE_HITTEST_ONITEMSTATEICON) == 0) continue;
    // A real click is a press followed by a release, so both are sent, in that order, at the same
    // point. The left button is marked as held during the press only.
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent event(type);
      event.SetEventObject(tree);
      event.SetPosition(at);
      event.SetLeftDown(type == wxEVT_LEFT_DOWN);
      tree->GetEventHandler()->ProcessEvent(event);
    }
    Pump();
    return true;
  }
  return false;
}

// The item of a path of texts from the top level.
wxTreeItemId FindItem(wxTreeCtrl* tree, std::vector<std::string> texts) {
  // Goes down one level for each text, comparing whole labels among direct children only. With
  // equal labels the first one wins, and an empty path gives the root itself.
  wxTreeItemId item = tree->GetRootItem();
  for (const std::string& text : texts) {
    wxTreeItemIdValue cookie;
    wxTreeItemId child = tree->GetFirstChild(item, cookie);
    while (child.IsOk() && tree->GetItemText(child).utf8_string() != text) child = tree->GetNextChild(item, cookie);
    // This invalid id is how a missing path is reported. Callers test it with IsOk(), also to
    // prove that an entry is not offered.
    if (!child.IsOk()) return child;
    item = child;
  }
  return item;
}

// A small fleet: Site A (Floor 1 with Room 3, Floor 2) and Site B (left out
// of the reassignment), two templates, four terminals, one configuration.
struct CSmallFleet {
  CSmallFleet() {
    // Parent paths are joined with tabs: Room 3 gets "Site A\tFloor 1". The groups chooser gives
    // its paths back with slashes, while the destination group list keeps the tabs.
    auto group = [&](DWORD id, const char* name, DWORD ignore, const std::string& parentPath) {
      groups.push_back(std::make_unique<CConfigurationGroup>(id, name, "", 0, 0, "", "", ignore));
      // Tree handles are made up as 100 plus the id, so Floor 1 is 102 and Site B is 105. The
      // handle has to be set before the record is made on the next line, because the dialogs
      // return it from the record as hItem.
      groups.back()->m_treeItem = 100 + id;
      records.push_back(MakeFleetGroup(*groups.back(), parentPath));
    };
    group(1, "Site A", 0, "");
    group(2, "Floor 1", 0, "Site A");
    group(3, "Room 3", 0, "Site A\tFloor 1");
    group(4, "Floor 2", 0, "Site A");
    // The only group with a non-zero ignore value; in exclusion mode this is the one expected to
    // start checked.
    group(5, "Site B", 1, "");
    templates.push_back(std::make_unique<CConfigurationTemplate>(12, "Office"));
    templates.push_back(std::make_unique<CConfigurationTemplate>(7, "Kiosk"));
    // Office comes first here, but the groups chooser is expected to list Kiosk first. Index 1 in
    // the choosers' lists is therefore Office, with id 12.
    templateEntries = {FormatTemplateEntry(*templates[0], "Site A"), FormatTemplateEntry(*templates[1], "Site B")};
    auto linuxTerminal = [&](DWORD id, const char* name, DWORD model, int major, int minor, const char* heartbeat) {
      auto t = std::make_unique<CConfigurationTerminalLinux>(
          id, name, "00:11:22:33:44:0" + std::to_string(id), "", "", inet_addr("10.0.0.1") + (id << 24), 0, 0,
          inet_addr("255.255.255.0"), 0, 0, "", 22, "SN" + std::to_string(id), model, major, minor);
      t->m_lastHeartbeat = heartbeat;
      // Terminal handles start at 201 and group handles at 101, so the two ranges stay apart in
      // this fleet.
      t->m_treeItem = 200 + id;
      terminals.push_back(std::move(t));
    };
    // The characters <, > and & must come through unchanged in the terminal list. The name also
    // sorts after "Desk 07", since '0' comes before '<', which makes the row order differ from the
    // order of creation.
    linuxTerminal(1, "Desk <12> & co", 3, 6, 8, "2026-12-13 18:02:11");
    linuxTerminal(2, "Desk 07", 3, 6, 8, "2026-12-12 09:15:00");
    // Differs from the two terminals above in both model and OS version, while those two share
    // theirs. The type and OS chooser thus has duplicates to merge as well as distinct values to
    // list.
    linuxTerminal(3, "Kiosk hall", 1, 5, 12, "2026-12-13 07:00:42");
    CConfigTreeItem& config = terminals[0]->GetConfigTree();
    // AddChild returns the child as stored in the tree, so the variables that follow land in the
    // configuration itself and not in the temporary passed in.
    CConfigTreeItem* basic = config.AddChild(CConfigTreeItem(CConfigTreeItem::Namespace, "basic"));
    // The namespace chooser must show this value as asterisks, never as text.
    basic->AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "vncpasswd", "secret"));
    basic->AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "lang", "fr"));
    CConfigTreeItem* network = config.AddChild(CConfigTreeItem(CConfigTreeItem::Namespace, "network"));
    // This variable is expected to be missing from the namespace chooser's tree, although it is
    // part of the configuration.
    network->AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "name", "T1"));
    network->AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "dhcp", "yes"));
    // Two sub-namespaces with separate variables let a test empty one of them while the other
    // still holds a choice.
    CConfigTreeItem* ica = config.AddChild(CConfigTreeItem(CConfigTreeItem::Namespace, "ica"));
    CConfigTreeItem* client = ica->AddChild(CConfigTreeItem(CConfigTreeItem::Namespace, "client"));
    client->AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "a", "1"));
    client->AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "b", "2"));
    ica->AddChild(CConfigTreeItem(CConfigTreeItem::Namespace, "server"))
        ->AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "c", "3"));
    config.AddChild(CConfigTreeItem(CConfigTreeItem::Namespace, "apps"))
        ->AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "app1", "browser"));
    config.AddChild(CConfigTreeItem(CConfigTreeItem::Namespace, "cron"))
        ->AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "job", "0 1 * * * sync"));
    // Two entries are marked f and one d; the files tree is expected to show two rows, without the
    // d entry.
    files = {"/config/a.conf;f;644;root", "/config/scripts;d;755;root", "/config/b.conf;f;600;root"};
  }
  // Stands in for the lookup the terminal chooser needs. An unknown handle gives null, which the
  // test with item 999 depends on. The pointer stays owned by the fleet.
  const CConfigurationTerminal* TerminalOf(std::uintptr_t item) const {
    for (const auto& t : terminals) {
      if (t->m_treeItem == item) return t.get();
    }
    return nullptr;
  }
  std::vector<std::unique_ptr<CConfigurationGroup>> groups;
  CFleetGroupArray records;
  std::vector<std::unique_ptr<CConfigurationTemplate>> templates;
  CStringArray templateEntries;
  std::vector<std::unique_ptr<CConfigurationTerminalLinux>> terminals;
  CStringArray files;
};

// One wx application serves the whole suite, while googletest builds a new fixture, and so a new
// fleet, link record and dialog list, for each test. Only the interface language and the control
// shell outlive a test, which is why SetUp and TearDown both set them.
class ChooserDialogsGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The application has to exist before a window can be created. The image handlers are
    // registered as well because wxImage can write only the formats that have a handler, and the
    // tests save screenshots.
    StartWxForTests("console_ui_gui_tests");
    InstallLabelTable();
    wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { EndWxForTests(); }
  void SetUp() override {
    SetInterfaceLanguage(kLanguageEnglish);
    // Starts from the default shell and replaces only its open call. The replacement stores the
    // target and reports success, so a clicked link behaves as if it had opened.
    ControlShell shell = DefaultControlShell();
    shell.open = [this](const std::string& target, const std::string&, std::string*) {
      opened.push_back(target);
      return true;
    };
    SetControlShell(shell);
  }
  void TearDown() override {
    // The recording shell captured this fixture, so it has to be removed before the fixture is
    // destroyed; a later call would otherwise write through a dangling pointer.
    SetControlShell(DefaultControlShell());
    SetInterfaceLanguage(kLanguageEnglish);
  }

  // A dialog shown without a modal loop; destroyed at the end of the test.
  template <typename Dialog>
  Dialog* Open(Dialog* dialog) {
    // Takes ownership before showing, so the dialog is destroyed even when an assertion ends the
    // test early. wx windows are released with Destroy() and not with delete. The dialog's input
    // members must be set before this call; after OK or Cancel it is only hidden, so its results
    // can still be read.
    dialogs.emplace_back(dialog, [](wxDialog* d) { d->Destroy(); });
    dialog->Show();
    Pump();
    return dialog;
  }

  // Members are destroyed in reverse order, so Destroy() is called on the dialogs while the fleet,
  // which the terminal lookup refers to, still exists.
  CSmallFleet fleet;
  std::vector<std::string> opened;
  std::vector<std::unique_ptr<wxDialog, void (*)(wxDialog*)>> dialogs;
};

// ---- groups chooser ----

TEST_F(ChooserDialogsGui, GroupsChooserImportsATemplateIntoCheckedGroups) {
  auto* dlg = new CChooseGroupsListDlg(nullptr);
  dlg->m_astrTemplates = fleet.templateEntries;
  dlg->m_aGroups = fleet.records;
  Open(dlg);
  EXPECT_EQ(dlg->GetTitle().utf8_string(), "Choose a group");
  EXPECT_EQ(TextOf(dlg, CChooseGroupsListDlg::IDC_REBOOT), "Reboot terminal after configuration template importation");
  EXPECT_EQ(TextOf(dlg, IDOK), "&OK");
  EXPECT_FALSE(Shown(dlg, CChooseGroupsListDlg::IDC_EXCLUSION_NOTE));
  auto* templates = static_cast<wxChoice*>(dlg->FindWindow(CChooseGroupsListDlg::IDC_TEMPLATES));
  ASSERT_EQ(templates->GetCount(), 2u);
  EXPECT_EQ(templates->GetString(0).utf8_string(), "Kiosk [Site B]");
  EXPECT_EQ(templates->GetSelection(), 0);
  CCheckTreeCtrl* tree = dlg->Tree();
  EXPECT_EQ(tree->GetCount(), 5u);
  const wxTreeItemId siteA = FindItem(tree, {"Site A"});
  const wxTreeItemId room3 = FindItem(tree, {"Site A", "Floor 1", "Room 3"});
  ASSERT_TRUE(room3.IsOk());
  // Goes through the real mouse route once. Checking Site A must also check its descendants, shown
  // here by Room 3 two levels down.
  ASSERT_TRUE(MouseClickCheck(tree, siteA));
  EXPECT_TRUE(tree->IsItemChecked(siteA));
  EXPECT_TRUE(tree->IsItemChecked(room3));
  // Unchecking leaves the sub-groups; the space bar works as a click.
  SpaceOn(tree, siteA);
  EXPECT_FALSE(tree->IsItemChecked(siteA));
  EXPECT_TRUE(tree->IsItemChecked(room3));
  ChooseEntry(templates, 1);
  gui_test::SaveScreenshot(dlg, "choose_groups_dialog");
  PressAndPump(dlg, IDOK);
  EXPECT_EQ(dlg->GetReturnCode(), IDOK);
  EXPECT_FALSE(dlg->IsShown());
  // The id comes back as text padded with zeros to six digits: Office has id 12, which gives
  // "000012".
  EXPECT_EQ(dlg->m_strTemplateId, "000012");
  EXPECT_EQ(dlg->m_bReboot, 0);
  // Checking Site A marked four groups and the space bar cleared Site A alone. That leaves Floor
  // 1, Room 3 and Floor 2 in tree order, and Site B was never touched.
  ASSERT_EQ(dlg->m_aSelectedGroups.size(), 3u);
  EXPECT_EQ(dlg->m_aSelectedGroups[0].strPath, "Site A/Floor 1");
  EXPECT_EQ(dlg->m_aSelectedGroups[0].hItem, 102u);
  EXPECT_EQ(dlg->m_aSelectedGroups[1].strPath, "Site A/Floor 1/Room 3");
  EXPECT_EQ(dlg->m_aSelectedGroups[2].nId, 4);
}

TEST_F(ChooserDialogsGui, GroupsChooserButtonsSubGroupBoxAndCancel) {
  auto* dlg = new CChooseGroupsListDlg(nullptr);
  dlg->m_astrTemplates = fleet.templateEntries;
  dlg->m_aGroups = fleet.records;
  Open(dlg);
  auto* noSub = static_cast<wxCheckBox*>(dlg->FindWindow(CChooseGroupsListDlg::IDC_NO_SUB_GROUPS));
  EXPECT_EQ(noSub->GetLabel().utf8_string(), "Don't select\nsub groups");
  // SetValue() sends no check box event, so the dialog has to look at the box itself when the
  // group is clicked.
  noSub->SetValue(true);
  const wxTreeItemId floor1 = FindItem(dlg->Tree(), {"Site A", "Floor 1"});
  ClickCheck(dlg->Tree(), floor1);
  EXPECT_TRUE(dlg->Tree()->IsItemChecked(floor1));
  EXPECT_FALSE(dlg->Tree()->IsItemChecked(FindItem(dlg->Tree(), {"Site A", "Floor 1", "Room 3"})));
  // The sub-group box is still ticked here, yet all five groups must be checked: it limits the
  // spread of a single click, not this button.
  PressAndPump(dlg, CChooseGroupsListDlg::IDC_SELECT_ALL);
  EXPECT_EQ(dlg->Choice().CheckedGroups().size(), 5u);
  PressAndPump(dlg, CChooseGroupsListDlg::IDC_UNSELECT_ALL);
  EXPECT_TRUE(dlg->Choice().CheckedGroups().empty());
  // Everything is checked again and a marker is put in the result, so that Cancel has a real
  // choice to drop and a value to leave alone.
  PressAndPump(dlg, CChooseGroupsListDlg::IDC_SELECT_ALL);
  dlg->m_strTemplateId = "unchanged";
  PressAndPump(dlg, IDCANCEL);
  EXPECT_EQ(dlg->GetReturnCode(), IDCANCEL);
  EXPECT_FALSE(dlg->IsShown());
  EXPECT_EQ(dlg->m_strTemplateId, "unchanged");
  EXPECT_TRUE(dlg->m_aSelectedGroups.empty());
}

TEST_F(ChooserDialogsGui, GroupsChooserExclusionModeShowsOnlyTheGroups) {
  // A dialog in the normal mode stays open as the reference for the height and label position
  // compared below.
  auto* full = new CChooseGroupsListDlg(nullptr);
  full->m_astrTemplates = fleet.templateEntries;
  full->m_aGroups = fleet.records;
  Open(full);
  auto* dlg = new CChooseGroupsListDlg(nullptr);
  dlg->m_aGroups = fleet.records;
  dlg->m_bGroupsOnly = 1;
  Open(dlg);
  for (int hidden : {CChooseGroupsListDlg::IDC_TEMPLATE_LABEL, CChooseGroupsListDlg::IDC_TEMPLATES,
                     CChooseGroupsListDlg::IDC_NO_SUB_GROUPS, CChooseGroupsListDlg::IDC_REBOOT}) {
    EXPECT_FALSE(Shown(dlg, hidden)) << hidden;
  }
  EXPECT_TRUE(Shown(dlg, CChooseGroupsListDlg::IDC_EXCLUSION_NOTE));
  EXPECT_EQ(TextOf(dlg, CChooseGroupsListDlg::IDC_EXCLUSION_NOTE), "Selected groups will be ignored");
  EXPECT_LT(dlg->GetSize().y, full->GetSize().y);
  // The group groups label takes the template label's place.
  EXPECT_LE(dlg->FindWindow(CChooseGroupsListDlg::IDC_GROUPS_LABEL)->GetPosition().y,
            full->FindWindow(CChooseGroupsListDlg::IDC_TEMPLATE_LABEL)->GetPosition().y);
  // Site B, left out of the reassignment, starts checked; a top-level
  // group comes back with its id.
  EXPECT_TRUE(dlg->Tree()->IsItemChecked(FindItem(dlg->Tree(), {"Site B"})));
  gui_test::SaveScreenshot(dlg, "choose_groups_exclusion_dialog");
  // OK is pressed without touching the tree, so the result is the set that was checked at the
  // start: the ignored group alone.
  PressAndPump(dlg, IDOK);
  ASSERT_EQ(dlg->m_aSelectedGroups.size(), 1u);
  EXPECT_EQ(dlg->m_aSelectedGroups[0].nId, 5);
  EXPECT_EQ(dlg->m_aSelectedGroups[0].hItem, 105u);
  // With no template to choose, the id is 4294967295, the largest 32-bit unsigned value.
  EXPECT_EQ(dlg->m_strTemplateId, "4294967295");
}

// ---- namespace chooser ----

CChooseNamespacesDlg* FillNamespaces(CChooseNamespacesDlg* dlg, const CSmallFleet& fleet) {
  // Uses the first terminal because it is the only one given a configuration. The dialog is
  // returned so that the call can be nested inside Open(), which needs the members filled first.
  const CConfigurationTerminal& t = *fleet.terminals[0];
  // The dialog gets its own copy, since OK rewrites m_treeConfig with the chosen part. The Cancel
  // test can then compare it with the untouched tree of the fleet.
  dlg->m_treeConfig.Copy(t.GetConfigTree());
  dlg->m_astrFiles = fleet.files;
  dlg->m_strTermType = t.GetModelName();
  dlg->m_strOSMajor = std::to_string(t.m_osMajor);
  dlg->m_strOSMinor = std::to_string(t.m_osMinor);
  // The titles are looked up in the language current at this call, so a test in another language
  // has to switch before filling the dialog.
  dlg->m_strConfigTitle = GetLabelText(GetInterfaceLanguage(), 0, 62);
  dlg->m_strFilesTitle = GetLabelText(GetInterfaceLanguage(), 0, 63);
  return dlg;
}

TEST_F(ChooserDialogsGui, NamespaceChooserKeepsABranchThatStillHoldsChoices) {
  auto* dlg = Open(FillNamespaces(new CChooseNamespacesDlg(nullptr), fleet));
  EXPECT_EQ(dlg->GetTitle().utf8_string(), "Choose namespaces");
  EXPECT_EQ(TextOf(dlg, CChooseNamespacesDlg::IDC_FILTER_BOX), "Filter (optional)");
  EXPECT_EQ(TextOf(dlg, CChooseNamespacesDlg::IDC_TYPE_FILTER), "Apply only on type 'lrp3'");
  EXPECT_EQ(TextOf(dlg, CChooseNamespacesDlg::IDC_OS_FILTER), "Apply only on OS version '6.8'");
  EXPECT_EQ(TextOf(dlg, CChooseNamespacesDlg::IDC_CONFIG_TITLE), "Choose 'namespaces' to export: ");
  EXPECT_FALSE(Enabled(dlg, IDOK));
  wxTreeCtrl* tree = dlg->ConfigTree();
  EXPECT_TRUE(FindItem(tree, {"Basic parameters", "vncpasswd : ********"}).IsOk());
  EXPECT_FALSE(FindItem(tree, {"Network configuration", "name : T1"}).IsOk());
  EXPECT_TRUE(FindItem(tree, {"ZazOD menus configuration"}).IsOk());
  EXPECT_EQ(dlg->FilesTree()->GetCount(), 2u);  // the folder is not offered

  const wxTreeItemId ica = FindItem(tree, {"Citrix configuration"});
  const wxTreeItemId a = FindItem(tree, {"Citrix configuration", "client", "a : 1"});
  const wxTreeItemId c = FindItem(tree, {"Citrix configuration", "server", "c : 3"});
  // Checking a variable checks the branches above it as well: "a" is two levels below the top
  // branch, which is tested two lines down.
  ClickCheck(tree, a);
  EXPECT_TRUE(Enabled(dlg, IDOK));
  EXPECT_TRUE(dlg->ConfigTree()->IsItemChecked(ica));
  ClickCheck(tree, c);
  SpaceOn(tree, a);  // unchecking "a" empties "client" only
  EXPECT_FALSE(dlg->ConfigTree()->IsItemChecked(FindItem(tree, {"Citrix configuration", "client"})));
  EXPECT_TRUE(dlg->ConfigTree()->IsItemChecked(ica));
  EXPECT_TRUE(Enabled(dlg, IDOK));
  ClickCheck(dlg->FilesTree(), FindItem(dlg->FilesTree(), {"/config/b.conf"}));
  // Set without an event, so the filter reaches the result only because OK reads the box. It comes
  // back as the TermType variable of a Filter namespace.
  static_cast<wxCheckBox*>(dlg->FindWindow(CChooseNamespacesDlg::IDC_TYPE_FILTER))->SetValue(true);
  gui_test::SaveScreenshot(dlg, "choose_namespaces_dialog");
  PressAndPump(dlg, IDOK);
  EXPECT_EQ(dlg->GetReturnCode(), IDOK);
  const CConfigTreeItem& chosen = dlg->m_treeConfig;
  // Only Filter, placed first, and ica remain; untouched branches such as basic and network are
  // dropped. Inside ica, server stays with c while client is gone, because its last choice was
  // unchecked.
  ASSERT_EQ(chosen.GetChildCount(), 2);
  EXPECT_EQ(chosen.GetChild(0)->GetName(), "Filter");
  EXPECT_EQ(chosen.GetVariableValue("Filter", "TermType"), "lrp3");
  EXPECT_EQ(chosen.GetVariableValue("ica/server", "c"), "3");
  // This variable is not in the fleet's configuration; the dialog adds it to the exported branch.
  EXPECT_EQ(chosen.GetVariableValue("ica", "NSApplyMode"), "diff");
  EXPECT_EQ(chosen.FindNamespace("ica/client"), nullptr);
  // The result holds the full original entry, although the tree shows just the path.
  EXPECT_EQ(dlg->m_astrFiles, CStringArray{"/config/b.conf;f;600;root"});
  EXPECT_EQ(dlg->m_bHasIca, 1);
  EXPECT_EQ(dlg->m_bHasIcewm, 0);
}

TEST_F(ChooserDialogsGui, NamespaceChooserButtonsAndCancel) {
  auto* dlg = Open(FillNamespaces(new CChooseNamespacesDlg(nullptr), fleet));
  // The two trees are tried one after the other, each starting from nothing checked, to show that
  // a choice in either one is enough to enable OK.
  PressAndPump(dlg, CChooseNamespacesDlg::IDC_CONFIG_SELECT_ALL);
  EXPECT_TRUE(Enabled(dlg, IDOK));
  EXPECT_TRUE(dlg->ConfigTree()->IsItemChecked(FindItem(dlg->ConfigTree(), {"Basic parameters", "lang : fr"})));
  PressAndPump(dlg, CChooseNamespacesDlg::IDC_CONFIG_UNSELECT_ALL);
  EXPECT_FALSE(Enabled(dlg, IDOK));
  PressAndPump(dlg, CChooseNamespacesDlg::IDC_FILES_SELECT_ALL);
  EXPECT_TRUE(Enabled(dlg, IDOK));
  PressAndPump(dlg, CChooseNamespacesDlg::IDC_FILES_UNSELECT_ALL);
  EXPECT_FALSE(Enabled(dlg, IDOK));
  // Leaves a full selection in place, so the checks after Cancel would notice a result that had
  // been written back.
  PressAndPump(dlg, CChooseNamespacesDlg::IDC_CONFIG_SELECT_ALL);
  PressAndPump(dlg, IDCANCEL);
  EXPECT_EQ(dlg->GetReturnCode(), IDCANCEL);
  EXPECT_TRUE(dlg->m_treeConfig == fleet.terminals[0]->GetConfigTree());
  EXPECT_EQ(dlg->m_astrFiles, fleet.files);
}

// ---- template chooser ----

TEST_F(ChooserDialogsGui, TemplateChooserRunsModallyAndHandsBackTheChoice) {
  // Lives on the stack and does not go through Open(), because ShowModal() returns only once the
  // dialog is finished and its results can be read directly.
  CChooseTemplateDlg dlg(nullptr);
  dlg.m_astrTemplates = fleet.templateEntries;
  dlg.m_bSubGroups = 1;
  // The modal loop runs; a queued call makes the choices and presses OK.
  bool checked = false;
  // Has to be queued before ShowModal(), which blocks this function while its own event loop runs
  // the call. Capturing by reference works because these locals outlive that loop. The flag is set
  // before OK and proves afterwards that the checks inside really ran.
  wxTheApp->CallAfter([&] {
    EXPECT_EQ(dlg.GetTitle().utf8_string(), "Choose a configuration template");
    EXPECT_EQ(TextOf(&dlg, CChooseTemplateDlg::IDC_TEMPLATES_LABEL), "Available configuration templates: ");
    EXPECT_TRUE(static_cast<wxCheckBox*>(dlg.FindWindow(CChooseTemplateDlg::IDC_REBOOT))->IsChecked());
    EXPECT_TRUE(static_cast<wxCheckBox*>(dlg.FindWindow(CChooseTemplateDlg::IDC_SUB_GROUPS))->IsChecked());
    ChooseEntry(dlg.TemplateList(), 1);
    static_cast<wxCheckBox*>(dlg.FindWindow(CChooseTemplateDlg::IDC_SUB_GROUPS))->SetValue(false);
    gui_test::SaveScreenshot(&dlg, "choose_template_dialog");
    checked = true;
    PressAndPump(&dlg, IDOK);
  });
  EXPECT_EQ(dlg.ShowModal(), IDOK);
  EXPECT_TRUE(checked);
  EXPECT_EQ(dlg.m_strTemplateId, "000012");
  EXPECT_EQ(dlg.m_bReboot, 1);
  EXPECT_EQ(dlg.m_bSubGroups, 0);
}

TEST_F(ChooserDialogsGui, TemplateChooserHidesSubGroupsAndCancelChangesNothing) {
  auto* dlg = new CChooseTemplateDlg(nullptr);
  dlg->m_bHideSubGroups = 1;
  dlg->m_bSubGroups = 1;
  Open(dlg);
  EXPECT_FALSE(Shown(dlg, CChooseTemplateDlg::IDC_SUB_GROUPS));
  EXPECT_EQ(dlg->TemplateList()->GetCount(), 0u);
  // Changes a control before Cancel; the result members must still hold what they held at the
  // start.
  static_cast<wxCheckBox*>(dlg->FindWindow(CChooseTemplateDlg::IDC_REBOOT))->SetValue(false);
  PressAndPump(dlg, IDCANCEL);
  EXPECT_EQ(dlg->m_strTemplateId, "");
  EXPECT_EQ(dlg->m_bSubGroups, 1);
  // With no template, OK gives an id that names none.
  auto* empty = Open(new CChooseTemplateDlg(nullptr));
  PressAndPump(empty, IDOK);
  EXPECT_EQ(empty->m_strTemplateId, "4294967295");
}

// ---- terminal chooser ----

TEST_F(ChooserDialogsGui, TerminalChooserNeedsASelectedRow) {
  auto* dlg = new CChooseTerminalDlg(nullptr);
  dlg->m_terminalOf = [this](std::uintptr_t item) { return fleet.TerminalOf(item); };
  dlg->m_aItems = {201, 202, 203, 999};  // 999 holds no terminal
  Open(dlg);
  EXPECT_EQ(dlg->GetTitle().utf8_string(), "Choose a terminal");
  EXPECT_EQ(TextOf(dlg, CChooseTerminalDlg::IDC_TERMINALS_LABEL), "Terminals list:");
  CListCtrlEx2* list = dlg->List();
  wxListItem column;
  // The mask tells GetColumn() which fields to fetch; without the text flag the heading would not
  // be filled in.
  column.SetMask(wxLIST_MASK_TEXT);
  list->GetColumn(0, column);
  EXPECT_EQ(column.GetText().utf8_string(), "Terminal name");
  // Four items go in and three rows come out: the item whose lookup gives null is skipped.
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(0).utf8_string(), "Desk 07 [LastHeartBeat:2026-12-12 09:15:00]");
  EXPECT_EQ(list->GetItemText(1).utf8_string(), "Desk <12> & co [LastHeartBeat:2026-12-13 18:02:11]");
  EXPECT_FALSE(Enabled(dlg, IDOK));
  // OK and a double click do nothing without a selected row.
  PressAndPump(dlg, IDOK);
  EXPECT_TRUE(dlg->IsShown());
  list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  Pump();
  EXPECT_TRUE(Enabled(dlg, IDOK));
  gui_test::SaveScreenshot(dlg, "choose_terminal_dialog");
  // Imitates a double click on row 2. The event carries the row index itself, and the list is set
  // as its source so that handlers see it as coming from there.
  wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
  activate.SetEventObject(list);
  activate.m_itemIndex = 2;
  list->GetEventHandler()->ProcessEvent(activate);
  // Waits for the dialog to disappear instead of assuming that it closes within the event call.
  // Row 2 is "Kiosk hall", terminal 3, so the handle expected below is 200 + 3 = 203.
  ASSERT_TRUE(PumpUntil([&] { return !dlg->IsShown(); }));
  EXPECT_EQ(dlg->GetReturnCode(), IDOK);
  EXPECT_EQ(dlg->m_hSelItem, 203u);
}

TEST_F(ChooserDialogsGui, TerminalChooserCancelKeepsTheItem) {
  auto* dlg = new CChooseTerminalDlg(nullptr);
  dlg->m_terminalOf = [this](std::uintptr_t item) { return fleet.TerminalOf(item); };
  dlg->m_aItems = {201, 202};
  Open(dlg);
  // A row is selected first, so a zero handle at the end shows that Cancel ignored it and not that
  // nothing was chosen.
  dlg->List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  Pump();
  PressAndPump(dlg, IDCANCEL);
  EXPECT_EQ(dlg->m_hSelItem, 0u);
}

// ---- type and OS chooser ----

TEST_F(ChooserDialogsGui, TypeAndOSChooserReturnsTheFilter) {
  auto* dlg = new CChooseTermTypeOSDlg(nullptr);
  // Each terminal adds its model and version to the lists. The first two are alike, so three
  // terminals give two types, and the entry for no filter brings the count to three.
  for (const auto& t : fleet.terminals) AddTerminalTypeAndOS(*t, dlg->m_astrTypes, dlg->m_astrOSVersions);
  Open(dlg);
  EXPECT_EQ(dlg->GetTitle().utf8_string(), "Choose type or OS for terminals");
  EXPECT_EQ(TextOf(dlg, CChooseTermTypeOSDlg::IDC_FILTER_BOX), "Optional filters");
  EXPECT_EQ(TextOf(dlg, CChooseTermTypeOSDlg::IDC_OS_LABEL), "ZazOD");
  ASSERT_EQ(dlg->Types()->GetCount(), 3u);
  EXPECT_EQ(dlg->Types()->GetString(0).utf8_string(), " *");
  EXPECT_EQ(dlg->Types()->GetSelection(), 0);
  // Entry 0 is the one for no filter, so 5.12 at index 1 comes ahead of 6.8 even though its
  // terminal was added last.
  EXPECT_EQ(dlg->OSVersions()->GetString(1).utf8_string(), "5.12");
  EXPECT_TRUE(static_cast<wxCheckBox*>(dlg->FindWindow(CChooseTermTypeOSDlg::IDC_SUB_GROUPS))->IsChecked());
  ChooseEntry(dlg->OSVersions(), 1);
  gui_test::SaveScreenshot(dlg, "choose_type_os_dialog");
  PressAndPump(dlg, IDOK);
  // Leaving the first entry selected gives an empty type, not the " *" shown in the list. The
  // chosen version 5.12 is split into "5" and "12".
  EXPECT_EQ(dlg->m_strTermType, "");
  EXPECT_EQ(dlg->m_strOSMajor, "5");
  EXPECT_EQ(dlg->m_strOSMinor, "12");
  EXPECT_EQ(dlg->m_bSubGroups, 1);

  auto* other = new CChooseTermTypeOSDlg(nullptr);
  // Reads the type list from the first dialog, which is hidden by now but still owned by the
  // fixture.
  other->m_astrTypes = dlg->m_astrTypes;
  other->m_strTermType = "before";
  Open(other);
  ChooseEntry(other->Types(), 2);
  PressAndPump(other, IDCANCEL);
  EXPECT_EQ(other->m_strTermType, "before");
}

// ---- destination group ----

TEST_F(ChooserDialogsGui, GroupListReturnsTheChosenPath) {
  auto* dlg = new CGroupListDlg(nullptr);
  dlg->m_aGroups = fleet.records;
  Open(dlg);
  EXPECT_EQ(dlg->GetTitle().utf8_string(), "Destination group choice");
  EXPECT_EQ(TextOf(dlg, CGroupListDlg::IDC_GROUPS_LABEL), "Groups &list: ");
  EXPECT_EQ(dlg->Tree()->GetCount(), 5u);
  EXPECT_FALSE(Enabled(dlg, IDOK));
  // Pressing OK with no group selected must leave the dialog open.
  PressAndPump(dlg, IDOK);
  EXPECT_TRUE(dlg->IsShown());
  // Here the groups are top-level rows labelled with their full path, tabs included. The path
  // given to FindItem therefore has one text and not three.
  const wxTreeItemId room3 = FindItem(dlg->Tree(), {"Site A\tFloor 1\tRoom 3"});
  ASSERT_TRUE(room3.IsOk());
  dlg->Tree()->SelectItem(room3);
  Pump();
  EXPECT_TRUE(Enabled(dlg, IDOK));
  gui_test::SaveScreenshot(dlg, "group_list_dialog");
  PressAndPump(dlg, IDOK);
  EXPECT_EQ(dlg->GetReturnCode(), IDOK);
  EXPECT_EQ(dlg->m_strGroupPath, "Site A\tFloor 1\tRoom 3");
  EXPECT_EQ(dlg->m_hGroupItem, 103u);

  auto* cancelled = new CGroupListDlg(nullptr);
  cancelled->m_aGroups = fleet.records;
  Open(cancelled);
  cancelled->Tree()->SelectItem(FindItem(cancelled->Tree(), {"Site B"}));
  Pump();
  PressAndPump(cancelled, IDCANCEL);
  EXPECT_EQ(cancelled->m_strGroupPath, "");
  EXPECT_EQ(cancelled->m_hGroupItem, 0u);
}

// ---- French ----

TEST_F(ChooserDialogsGui, FrenchTexts) {
  // Must come before the dialogs are built and filled, as their texts are taken in the current
  // language. TearDown sets English again for the tests that follow.
  SetInterfaceLanguage(kLanguageFrench);
  auto* dlg = new CChooseGroupsListDlg(nullptr);
  dlg->m_astrTemplates = fleet.templateEntries;
  dlg->m_aGroups = fleet.records;
  Open(dlg);
  EXPECT_EQ(dlg->GetTitle().utf8_string(), "Choisir un groupe");
  EXPECT_EQ(TextOf(dlg, IDCANCEL), "&Annuler");
  gui_test::SaveScreenshot(dlg, "choose_groups_dialog_fr");
  auto* names = Open(FillNamespaces(new CChooseNamespacesDlg(nullptr), fleet));
  EXPECT_TRUE(FindItem(names->ConfigTree(), {"Paramètres de base"}).IsOk());
  EXPECT_EQ(TextOf(names, CChooseNamespacesDlg::IDC_TYPE_FILTER), "Appliquer uniquement sur le type 'lrp3'");
  // The about box's version line is not a label: the same in French.
  auto* about = Open(new CAboutDlg(nullptr));
  EXPECT_EQ(about->GetTitle().utf8_string(), "À propos");
  EXPECT_EQ(TextOf(about, CAboutDlg::IDC_VERSION), "Harbix - QelTerm configuration version 3.3.0148");
}

// ---- about and help ----

TEST_F(ChooserDialogsGui, AboutBoxShowsTheVersionAndOpensItsLinks) {
  auto* dlg = Open(new CAboutDlg(nullptr));
  EXPECT_EQ(dlg->GetTitle().utf8_string(), "About");
  EXPECT_EQ(TextOf(dlg, CAboutDlg::IDC_VERSION), "Harbix - QelTerm configuration version 3.3.0148");
  EXPECT_EQ(dlg->WebLink()->GetLabel().utf8_string(), "Web site: https://www.trevalo.net/harbix");
  EXPECT_EQ(dlg->ContactLink()->GetLabel().utf8_string(), "Contact: harbix@trevalo.net");
  gui_test::SaveScreenshot(dlg, "about_dialog");
  // The links react to the release of the left button, so that event alone is sent to each. The
  // order of this loop is the order expected in the record.
  for (CHyperlink* link : {dlg->WebLink(), dlg->ContactLink()}) {
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(link);
    link->GetEventHandler()->ProcessEvent(up);
  }
  // These targets arrive wrapped in double quotes, unlike those of the help box. The parentheses
  // around the vector keep the macro from splitting its list at the comma.
  EXPECT_EQ(opened, (std::vector<std::string>{"\"https://www.trevalo.net/harbix\"", "\"mailto:harbix@trevalo.net\""}));
  PressAndPump(dlg, IDCANCEL);
  EXPECT_FALSE(dlg->IsShown());
}

TEST_F(ChooserDialogsGui, HelpBoxShowsTheLegendAndTheLettersInClientServerModeOnly) {
  auto* standalone = new CHelpDlg(nullptr);
  // The mode has to be chosen before opening, because it decides whether the template letters
  // appear and how tall the box becomes. The second dialog below uses the other mode, and the two
  // heights are compared.
  standalone->m_clientServer = false;
  Open(standalone);
  EXPECT_EQ(standalone->GetTitle().utf8_string(), "Help");
  EXPECT_EQ(TextOf(standalone, CHelpDlg::IDC_LEGEND_BOX), "Icons legend");
  EXPECT_EQ(TextOf(standalone, 1336), "Terminal is \"UP\"");
  EXPECT_EQ(TextOf(standalone, CHelpDlg::IDC_SUPPORT_BOX), "Support");
  EXPECT_FALSE(Shown(standalone, CHelpDlg::IDC_TEMPLATE_LETTERS));
  EXPECT_EQ(standalone->SupportMail()->GetText(), "Email: support@trevalo.net");
  EXPECT_EQ(standalone->SupportWeb()->GetText(), "WebSite: www.trevalo.net/support");

  auto* clientServer = new CHelpDlg(nullptr);
  clientServer->m_clientServer = true;
  Open(clientServer);
  EXPECT_TRUE(Shown(clientServer, CHelpDlg::IDC_TEMPLATE_LETTERS));
  EXPECT_GT(clientServer->GetSize().y, standalone->GetSize().y);
  gui_test::SaveScreenshot(clientServer, "help_dialog");
  // Only this dialog's links are clicked, so the record must hold exactly these two targets. What
  // is opened differs from the text shown on the links, so the labels and the targets are checked
  // separately.
  for (CStaticEx* link : {clientServer->SupportMail(), clientServer->SupportWeb()}) {
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(link);
    link->GetEventHandler()->ProcessEvent(up);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:support@trevalo.net", "https://www.trevalo.net/support/harbix"}));
  PressAndPump(clientServer, IDOK);
  EXPECT_EQ(clientServer->GetReturnCode(), IDOK);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
