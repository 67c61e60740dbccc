// The Menus and Remote connections pages under Xvfb, in the real tab
// container beside a fleet tree: a newer-layout Linux terminal is loaded,
// a template is added and put in the menu and on the desktop, an ICA
// application is deleted (its connection file's mirror goes, and the
// Remote connections page drops it), an application is copied, zero-client
// mode is switched on, and the store is read back from the configuration.
// Screenshots of both pages are saved under the build folder for review.
#include "console/ui/menuctrls.h"
#include "console/ui/tabs/tabmenus.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/treectrl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "commonlib/labeltext.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/menuprograms.h"
#include "console/operations/mirrorfiles.h"
#include "console/ui/applicationdlg.h"
#include "console/ui/grouppropertiesdlg.h"
#include "tests/console/ui/gui/dialogdriver.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/listctrlappmenus.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabremoteconnections.h"
#include "console/ui/thinappicadlg.h"
#include "console/ui/treectrlmenus.h"
#include "console/ui/thinapprdpdlg.h"
#include "console/ui/thinappvmwareviewdlg.h"
#include "console/ui/editfiledlg.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/ui/gui/pagecontrols.h"
#include "tests/console/ui/tabgeneralfixtures.h"
#include "tests/support/registryfolder.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::SaveScreenshot;

// A newer-layout terminal with a start menu, a folder and desktop icons.
const std::string kTerminal = tabgeneral_test::ReadFixture("linux-newmenu-page.tcl", "menus");

class TabMenusGui : public RegistryFolderTest {
 protected:
  TabMenusGui() : RegistryFolderTest("tabmenus") {}
  static void SetUpTestSuite() {
    StartWxForTests("console_ui_gui_tests");
    InstallLabelTable();
  }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    Env().UseTemp();
    SetInterfaceLanguage(kLanguageEnglish);
    frame_ = new wxFrame(nullptr, wxID_ANY, "Menus", wxDefaultPosition, wxSize(1100, 660));
    auto* panel = new wxPanel(frame_);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    tree_ = new CTreeCtrlGroupTerm(panel, 1000, wxDefaultPosition, wxSize(200, 600));
    tabs_ = new CTabCtrlConf(panel, 1001);
    sizer->Add(tree_, 0, wxEXPAND | wxALL, 4);
    sizer->Add(tabs_, 1, wxEXPAND | wxALL, 4);
    panel->SetSizer(sizer);
    frame_->Bind(wxEVT_MENU, [](wxCommandEvent&) {});
    tree_->SetMessageBox([](const std::string&, const std::string&, long) {});
    CStringArray roots;
    tree_->Init(0, 1, roots, "Default group", "warning");
    tabs_->CreatePages(tree_, nullptr);
    menus_ = dynamic_cast<CTabMenus*>(tabs_->GetPage(TabPage::Menus));
    remote_ = dynamic_cast<CTabRemoteConnections*>(tabs_->GetPage(TabPage::RemoteConnections));
    ASSERT_NE(menus_, nullptr);
    ASSERT_NE(remote_, nullptr);
    CTabMenus::Hooks hooks;
    hooks.message = [this](const CDialogMessage& m) {
      messages_.push_back(m.text);
      return IDYES;
    };
    menus_->SetHooks(hooks);

    auto t =
        std::make_unique<CConfigurationTerminalLinux>(1, "Shop 12", "00:11:22:33:44:01", "", "", inet_addr("10.0.0.1"),
                                                      0, 0, inet_addr("255.255.255.0"), 0, 0, "", 22, "SN-1", 3, 4, 0);
    std::string err;
    ASSERT_EQ(SetConfigTreeFromTCL(&err, t->GetConfigTree(), kTerminal), 1) << err;
    t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
    terminal_ = t.get();
    int changed = -1;
    const wxTreeItemId item = tree_->AddTerminalLinux(0, 1, std::move(t), tree_->GetHomeItem(), &changed);
    tree_->SelectAndShow(item);
    frame_->Show();
    Pump();
  }

  void TearDown() override {
    if (frame_ != nullptr) frame_->Destroy();
    Pump();
    RegistryFolderTest::TearDown();
  }

  void Load() {
    tabs_->LoadConfigTerminalLinux(terminal_, 1);
    Pump();
  }
  void Store() {
    tabs_->LoadConfigTerminalLinux(terminal_, 0);
    Pump();
  }
  // Hooks whose message boxes are recorded in messages_ and answered.
  CTabMenus::Hooks RecordingHooks(int answer) {
    CTabMenus::Hooks hooks;
    hooks.message = [this, answer](const CDialogMessage& m) {
      messages_.push_back(m.text);
      return answer;
    };
    return hooks;
  }
  // The terminal becomes an older-layout one (RDP, View and ICA
  // applications), with its mirror folders.
  void UseOlderLayout() {
    ASSERT_TRUE(terminal_->CreateTerminalDirs());
    terminal_->GetConfigTree() = CConfigTreeItem();
    std::string err;
    ASSERT_EQ(SetConfigTreeFromTCL(&err, terminal_->GetConfigTree(),
                                   tabgeneral_test::ReadFixture("linux-os4-menus.tcl", "menus")),
              1)
        << err;
  }
  int AppRow(const std::string& file) {
    for (int r = 0; r < menus_->AppList()->Rows().Count(); ++r)
      if (menus_->AppList()->Rows().GetMenuItem(r)->File == file) return r;
    return -1;
  }
  std::string Value(const std::string& ns, const std::string& var) { return GetConfigValue(*terminal_, ns, var, 1); }

  wxFrame* frame_ = nullptr;
  CTreeCtrlGroupTerm* tree_ = nullptr;
  CTabCtrlConf* tabs_ = nullptr;
  CTabMenus* menus_ = nullptr;
  CTabRemoteConnections* remote_ = nullptr;
  CConfigurationTerminalLinux* terminal_ = nullptr;
  std::vector<std::string> messages_;
};

}  // namespace

TEST_F(TabMenusGui, LoadEditDeleteAndStoreThroughBothPages) {
  ASSERT_TRUE(terminal_->CreateTerminalDirs());
  std::string mirror;
  ASSERT_FALSE(WriteMirrorFileLines(*terminal_, mirror, "/config/desk.ica", {"[WFClient]", "Version=2"}).empty());
  Load();
  EXPECT_EQ(menus_->AppList()->GetItemCount(), 5);
  EXPECT_EQ(menus_->TemplateList()->GetItemCount(), 14);
  EXPECT_EQ(menus_->QuickList()->GetItemCount(), 2);
  EXPECT_EQ(menus_->MenuTree()->GetCount(), 5u);
  EXPECT_EQ(remote_->List()->GetItemCount(), 2);  // the ICA and the Remmina applications

  tabs_->SelectPage(menus_);
  Pump();
  SaveScreenshot(frame_, "tabmenus_page");
  tabs_->SelectPage(remote_);
  Pump();
  SaveScreenshot(frame_, "tabremoteconnections_page");
  tabs_->SelectPage(menus_);
  Pump();

  // The generic template becomes an application with a desktop file of its
  // own, in the menu and on the desktop.
  int templ = -1;
  for (int r = 0; r < menus_->Rules().Templates().Count(); ++r)
    if (menus_->Rules().Templates().GetTemplate(r)->File == "templateapp.desktop") templ = r;
  CTabMenus::Hooks hooks = RecordingHooks(IDYES);
  int editorAnswer = IDCANCEL;
  hooks.applicationDialog = [&editorAnswer](CApplicationDlg& dialog) {
    dialog.m_strTitle = "My tool";
    return editorAnswer;
  };
  menus_->SetHooks(hooks);
  EXPECT_EQ(menus_->AddFromTemplate(templ), -1);  // the editor was cancelled: no new row
  EXPECT_EQ(menus_->AppList()->GetItemCount(), 5);
  editorAnswer = IDOK;
  // Dragged from the template list onto the application list.
  menus_->TemplateList()->SelectOnly(templ);
  menus_->StartDrag(menus_->TemplateList());
  ASSERT_TRUE(menus_->DropAt(menus_->AppList()->GetScreenRect().GetPosition() + wxPoint(40, 60)));
  const int row = menus_->AppList()->GetItemCount() - 1;
  EXPECT_EQ(menus_->AppList()->GetItemCount(), 6);
  EXPECT_EQ(menus_->AppList()->GetItemText(row), "My tool");
  menus_->AddStartupMenu(row);
  // Firefox dragged onto the folder Work becomes its first entry.
  wxTreeCtrl* tree = menus_->MenuTree();
  wxTreeItemId work;
  for (wxTreeItemId id = tree->GetFirstVisibleItem(); id.IsOk(); id = tree->GetNextVisible(id))
    if (tree->GetItemText(id) == "Work") work = id;
  ASSERT_TRUE(work.IsOk());
  wxRect rect;
  ASSERT_TRUE(tree->GetBoundingRect(work, rect, true));
  menus_->AppList()->SelectOnly(AppRow("firefox.desktop"));
  menus_->StartDrag(menus_->AppList());
  ASSERT_TRUE(menus_->DropAt(tree->ClientToScreen(rect.GetPosition() + wxPoint(4, rect.height / 2))));
  EXPECT_TRUE(menus_->AddToQuickLaunch(row));
  EXPECT_EQ(menus_->QuickList()->GetItemCount(), 3);

  // Deleting the ICA application: asked, its mirror goes, both pages drop it.
  menus_->DeleteApplication(AppRow("desk.desktop"));
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(mirror));
  EXPECT_EQ(remote_->List()->GetItemCount(), 1);
  EXPECT_EQ(menus_->QuickList()->GetItemCount(), 2);

  // A copy of Firefox keeps its command and gets its own names.
  ASSERT_TRUE(menus_->CopyApplication(AppRow("firefox.desktop")));
  EXPECT_GE(AppRow("firefox1.desktop"), 0);

  Store();
  EXPECT_EQ(Value("menu", "layout"), "firefox.desktop separator menu0 app1.desktop");  // nothing selected: last
  EXPECT_EQ(Value("menu/menu0", "layout"), "firefox.desktop rem1.desktop");
  EXPECT_EQ(Value("desktop", "apps"), "firefox.desktop app1.desktop");
  CStringArray programs;
  GetMenuPrograms(*terminal_, 1, programs);
  EXPECT_EQ(programs.size(), 4u);
}

TEST_F(TabMenusGui, ZeroClientModeHidesTheListsAndStoresTheKioskApplication) {
  Load();
  tabs_->SelectPage(menus_);
  Pump();
  tabs_test::ClickControl(menus_, IDC_MENUS_ZERO_CLIENT);
  EXPECT_FALSE(menus_->AppList()->IsShown());
  EXPECT_TRUE(menus_->FindWindow(IDC_MENUS_ZERO_CLIENT_APP)->IsShown());
  std::string title;
  menus_->Rules().Templates().GetTitleByFile("openkiosk.desktop", title);
  tabs_test::ChooseEntry(menus_, IDC_MENUS_ZERO_CLIENT_APP, title);
  SaveScreenshot(frame_, "tabmenus_zeroclient");
  Store();
  EXPECT_EQ(Value("icewm", "zeroclientmode"), "1");
  CStringArray programs;
  GetMenuPrograms(*terminal_, 1, programs);
  ASSERT_EQ(programs.size(), 4u);
  for (const std::string& app : programs) {
    const bool kiosk = Value("apps/" + app, "file") == "openkiosk.desktop";
    EXPECT_EQ(Value("apps/" + app, "kiosk"), kiosk ? "true" : "false") << app;
  }
  // Loaded again, the page is in zero-client mode with the choice shown.
  Load();
  EXPECT_FALSE(menus_->AppList()->IsShown());
  EXPECT_EQ(menus_->GetForm().kioskTitle, title);
}

TEST_F(TabMenusGui, EditingRenamesMenuNodesAndDesktopIconsAndRefreshesConnections) {
  ASSERT_TRUE(terminal_->CreateTerminalDirs());
  std::string mirror;
  ASSERT_FALSE(WriteMirrorFileLines(*terminal_, mirror, "/config/desk.ica", IcaTemplateLines("DESK")).empty());
  Load();
  CTabMenus::Hooks hooks;
  hooks.message = [](const CDialogMessage&) { return IDYES; };
  std::string title = "Web";
  hooks.applicationDialog = [&title](CApplicationDlg& dialog) {
    dialog.m_strTitle = title;
    return static_cast<int>(wxID_OK);
  };
  menus_->SetHooks(hooks);
  ASSERT_TRUE(menus_->EditApplication(AppRow("firefox.desktop")));
  EXPECT_EQ(menus_->MenuTree()->GetItemText(menus_->MenuTree()->GetFirstVisibleItem()), "Web");
  EXPECT_EQ(menus_->QuickList()->GetItemText(1), "Web");
  // Edited from the Remote connections page in the ICA editor: the
  // identifier (the entry's key) and its command stay; the power-off flag
  // shows and stays.
  remote_->List()->GetMenuItem(0)->Flags |= kMenuFlagShutdown;
  const std::string execBefore = remote_->List()->GetMenuItem(0)->Exec;
  hooks.icaDialog = [](CThinAppICADlg& dialog) {
    dialog_test::Open(dialog);
    EXPECT_TRUE(dynamic_cast<wxCheckBox*>(dialog_test::Item(&dialog, 1583))->GetValue());
    dialog_test::Type(&dialog, 1209, "Citrix desk");
    dialog_test::Press(&dialog, IDOK);
    return dialog.GetReturnCode();
  };
  menus_->SetHooks(hooks);
  remote_->List()->SelectOnly(0);
  remote_->EditSelected();
  EXPECT_EQ(remote_->List()->GetItemText(0), "Citrix desk");
  EXPECT_EQ(menus_->QuickList()->GetItemText(0), "Citrix desk");
  EXPECT_EQ(remote_->List()->GetMenuItem(0)->AppUniqueID, "app2");
  EXPECT_EQ(remote_->List()->GetMenuItem(0)->Exec, execBefore);
  EXPECT_TRUE(remote_->List()->GetMenuItem(0)->Flags & kMenuFlagShutdown);
  Store();
  EXPECT_EQ(Value("apps/app2", "name"), "Citrix desk");

  // A double-click on a menu node or a desktop row opens its application.
  Load();
  std::vector<std::string> opened;
  hooks.applicationDialog = [&opened](CApplicationDlg& dialog) {
    opened.push_back(dialog.m_strTitle);
    return static_cast<int>(IDCANCEL);
  };
  menus_->SetHooks(hooks);
  CTreeCtrlMenus* tree = menus_->MenuTree();
  wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, tree, tree->GetFirstVisibleItem());
  tree->GetEventHandler()->ProcessEvent(activated);
  wxListEvent row(wxEVT_LIST_ITEM_ACTIVATED, IDC_MENUS_QUICK);
  row.SetEventObject(menus_->QuickList());
  row.m_itemIndex = 1;
  menus_->QuickList()->GetEventHandler()->ProcessEvent(row);
  EXPECT_EQ(opened, (std::vector<std::string>{"Web", "Web"}));
  EXPECT_EQ(menus_->AppList()->GetSelectedItem(), AppRow("firefox.desktop"));
}

// The Remote connections page's own buttons: a new ICA connection gets a
// desktop file of its own and the editor's title as title and identifier;
// an identifier another application (not a connection) holds is refused;
// a cancelled RDP connection leaves nothing on either page.
TEST_F(TabMenusGui, ConnectionsAreAddedCheckedAgainstEveryApplicationAndCancelled) {
  ASSERT_TRUE(terminal_->CreateTerminalDirs());
  Load();
  tabs_->SelectPage(remote_);
  Pump();
  EXPECT_TRUE(remote_->FindWindow(IDC_REMOTE_ADD_ICA)->IsEnabled());
  EXPECT_TRUE(remote_->FindWindow(IDC_REMOTE_ADD_RDP)->IsEnabled());
  const int apps = menus_->AppList()->GetItemCount();
  const int connections = remote_->List()->GetItemCount();
  std::vector<std::string> typed = {"app1", "Host desk"};  // app1: Firefox's identifier
  CTabMenus::Hooks hooks = RecordingHooks(IDOK);
  hooks.icaDialog = [&](CThinAppICADlg& dialog) {
    dialog_test::Open(dialog);
    dialog_test::ChooseRadio(&dialog, 1380);  // a direct connection
    dialog_test::Type(&dialog, 1212, "ts1.corp.example");
    for (const std::string& title : typed) {
      dialog_test::Type(&dialog, 1209, title);
      dialog_test::Press(&dialog, IDOK);
      if (!dialog.IsShown()) break;
    }
    return dialog.GetReturnCode();
  };
  bool rdpOpened = false;
  hooks.rdpDialog = [&](CThinAppRDPDlg& dialog) {
    rdpOpened = true;
    dialog_test::Open(dialog);
    SaveScreenshot(&dialog, "tabremoteconnections_rdp_editor");
    dialog_test::Press(&dialog, IDCANCEL);
    return dialog.GetReturnCode();
  };
  menus_->SetHooks(hooks);
  tabs_test::ClickControl(remote_, IDC_REMOTE_ADD_ICA);
  ASSERT_EQ(messages_.size(), 1u) << "the identifier of another application";
  EXPECT_EQ(messages_[0], GetLabelText(kLanguageEnglish, 0, 213));
  ASSERT_EQ(remote_->List()->GetItemCount(), connections + 1);
  const CMenuItem* added = remote_->List()->GetMenuItem(remote_->List()->GetSelectedItem());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Title, "Host desk");
  EXPECT_EQ(added->AppUniqueID, "Host desk");
  EXPECT_EQ(added->File, "confile1.desktop");
  EXPECT_EQ(added->Exec, "/opt/Citrix/ICAClient/wfica /config/confile1.ica");
  EXPECT_TRUE(std::filesystem::exists(terminal_->GetMirrorFilePath("/config/confile1.ica")));
  EXPECT_EQ(menus_->AppList()->GetItemCount(), apps + 1);

  tabs_test::ClickControl(remote_, IDC_REMOTE_ADD_RDP);
  EXPECT_TRUE(rdpOpened);
  // Only connections have a connection editor.
  EXPECT_FALSE(menus_->EditConnection(menus_->AppList()->GetMenuItem(AppRow("firefox.desktop"))));
  EXPECT_EQ(messages_.back(), "Connection type '6' not supported");
  EXPECT_EQ(remote_->List()->GetItemCount(), connections + 1);
  EXPECT_EQ(menus_->AppList()->GetItemCount(), apps + 1);
  Store();
  EXPECT_EQ(Value("apps/app4", "exec"), "/opt/Citrix/ICAClient/wfica /config/confile1.ica");
  EXPECT_EQ(UnquoteValue(Value("apps/app4", "name")), "Host desk");
  EXPECT_EQ(Value("apps/app4", "file"), "confile1.desktop");
}

TEST_F(TabMenusGui, FoldersAreNamedCheckedAndRemovedWhenCancelled) {
  Load();
  std::string typed = "Bad/name";
  std::vector<std::string> refused;
  CTabMenus::Hooks hooks;
  hooks.message = [&refused](const CDialogMessage& m) {
    refused.push_back(m.text);
    return IDOK;
  };
  hooks.folderDialog = [&](CGroupPropertiesDlg& dialog) {
    dialog_test::Open(dialog);
    SaveScreenshot(&dialog, "grouppropertiesdlg");
    dialog_test::Type(&dialog, IDC_FOLDER_NAME, typed);
    dialog_test::Press(&dialog, IDOK);
    if (dialog.IsShown()) {  // refused: the dialog stays open
      typed = "Tools 2";
      dialog_test::Type(&dialog, IDC_FOLDER_NAME, typed);
      dialog_test::Press(&dialog, IDOK);
    }
    return dialog.IsShown() ? static_cast<int>(IDCANCEL) : static_cast<int>(IDOK);
  };
  menus_->SetHooks(hooks);
  const size_t before = menus_->MenuTree()->GetCount();
  menus_->AddStartupMenu(1);  // the "New folder" row
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("Folder name contains bad characters"), std::string::npos);
  EXPECT_EQ(menus_->MenuTree()->GetCount(), before + 1);
  ASSERT_NE(menus_->SelectedMenuNode(), nullptr);
  EXPECT_EQ(menus_->SelectedMenuNode()->Caption, "Tools 2");
  // A cancelled new folder goes again.
  hooks.folderDialog = [](CGroupPropertiesDlg&) { return static_cast<int>(IDCANCEL); };
  menus_->SetHooks(hooks);
  menus_->AddStartupMenu(1);
  EXPECT_EQ(menus_->MenuTree()->GetCount(), before + 1);
  Store();
  EXPECT_EQ(Value("menu", "layout"), "firefox.desktop separator menu0 menu1");
  EXPECT_EQ(UnquoteValue(Value("menu/menu1", "name")), "Tools 2");
}

// An older-layout terminal: an ICA template dragged into the applications
// writes its connection file to the mirror, opens in the ICA editor, whose
// file replaces it (what the next send puts on the terminal), and shows on
// the Remote connections page; a cancelled editor leaves nothing behind.
TEST_F(TabMenusGui, IcaTemplateOpensTheIcaEditorAndShowsAsConnection) {
  ASSERT_NO_FATAL_FAILURE(UseOlderLayout());
  Load();
  ASSERT_FALSE(menus_->Rules().NewMenu());
  const int before = remote_->List()->GetItemCount();
  const int apps = menus_->AppList()->GetItemCount();
  int templ = -1;
  for (int r = 0; r < menus_->Rules().Templates().Count(); ++r)
    if (menus_->Rules().Templates().GetTemplate(r)->AppUniqueID == "Application_Publiee_ICA") templ = r;
  ASSERT_GE(templ, 0);
  const std::string carried = terminal_->GetMirrorFilePath("/config/_template_pubapp.ica");
  std::string title = "Published";
  bool cancel = true;
  std::string shownHost;
  CTabMenus::Hooks hooks = RecordingHooks(IDOK);
  hooks.icaDialog = [&](CThinAppICADlg& dialog) {
    dialog_test::Open(dialog);
    EXPECT_TRUE(std::filesystem::exists(carried)) << "the template's file is in the mirror while the editor is open";
    shownHost = dialog_test::ValueOf(&dialog, 1375);
    SaveScreenshot(&dialog, "tabmenus_ica_editor");
    if (cancel) {
      dialog_test::Press(&dialog, IDCANCEL);
    } else {
      dialog_test::Type(&dialog, 1209, title);
      dialog_test::Press(&dialog, IDOK);
    }
    return dialog.GetReturnCode();
  };
  hooks.applicationDialog = [](CApplicationDlg&) -> int {
    ADD_FAILURE() << "an older-layout ICA application opens the ICA editor";
    return IDCANCEL;
  };
  menus_->SetHooks(hooks);
  tabs_->SelectPage(menus_);
  Pump();
  menus_->TemplateList()->SelectOnly(templ);
  menus_->StartDrag(menus_->TemplateList());
  EXPECT_FALSE(menus_->DropAt(menus_->AppList()->GetScreenRect().GetPosition() + wxPoint(40, 60)));
  EXPECT_EQ(shownHost, "BrowserAddress:80");
  EXPECT_EQ(menus_->AppList()->GetItemCount(), apps) << "a cancelled new application goes again";
  EXPECT_FALSE(std::filesystem::exists(carried)) << "with its connection file";

  cancel = false;
  menus_->TemplateList()->SelectOnly(templ);
  menus_->StartDrag(menus_->TemplateList());
  ASSERT_TRUE(menus_->DropAt(menus_->AppList()->GetScreenRect().GetPosition() + wxPoint(40, 60)));
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  const std::string written = terminal_->GetMirrorFilePath("/config/Published.ica");
  ASSERT_TRUE(std::filesystem::exists(written)) << written;
  EXPECT_FALSE(std::filesystem::exists(carried)) << "the editor's file replaces the template's";
  std::ifstream in(written);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "[WFClient]");
  EXPECT_EQ(remote_->List()->GetItemCount(), before + 1);
  EXPECT_EQ(menus_->AppList()->GetItemText(apps), "Published");
  Store();
  EXPECT_EQ(Value("icewm", EncodeConfigName("Application_Publiee_ICA", 1)),
            "prog Published citrix wfica /config/Published.ica");
  CStringArray files;
  GetRemoteConnectionFiles(*terminal_, files);
  EXPECT_NE(std::find(files.begin(), files.end(), "/config/Published.ica"), files.end());
}

namespace {

void Mouse(wxWindow* window, wxEventType type, const wxPoint& at) {
  wxMouseEvent event(type);
  event.SetEventObject(window);
  event.SetPosition(at);
  event.m_x = at.x;
  event.m_y = at.y;
  event.SetLeftDown(type == wxEVT_MOTION);
  window->GetEventHandler()->ProcessEvent(event);
}

wxTreeItemId ItemNamed(CTreeCtrlMenus* tree, const std::string& text) {
  for (wxTreeItemId id = tree->GetFirstVisibleItem(); id.IsOk(); id = tree->GetNextVisible(id))
    if (tree->GetItemText(id) == text) return id;
  return wxTreeItemId();
}

wxPoint Middle(CTreeCtrlMenus* tree, const wxTreeItemId& item) {
  wxRect r;
  EXPECT_TRUE(tree->GetBoundingRect(item, r, true));
  return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// Drags the item onto the target with the mouse, as the tree sees it.
void DragOnto(CTreeCtrlMenus* tree, const wxTreeItemId& item, const wxTreeItemId& target) {
  wxTreeEvent begin(wxEVT_TREE_BEGIN_DRAG, tree, item);
  begin.SetPoint(Middle(tree, item));
  tree->GetEventHandler()->ProcessEvent(begin);
  Mouse(tree, wxEVT_MOTION, Middle(tree, target));
  Mouse(tree, wxEVT_LEFT_UP, Middle(tree, target));
  Pump();
}

}  // namespace

// The start menu's own tree: icons by node kind and application type, a
// tip per node, and nodes dragged with the mouse under the drop rule.
TEST_F(TabMenusGui, MenuNodesShowIconsAndTipsAndMoveByDragging) {
  Load();
  tabs_->SelectPage(menus_);
  Pump();
  CTreeCtrlMenus* tree = menus_->MenuTree();
  const wxTreeItemId firefox = ItemNamed(tree, "Firefox");
  const wxTreeItemId desk = ItemNamed(tree, "Desk");
  const wxTreeItemId work = ItemNamed(tree, "Work");
  ASSERT_TRUE(firefox.IsOk() && desk.IsOk() && work.IsOk());
  EXPECT_TRUE(tree->IsBold(work));
  std::set<int> images;
  for (const wxTreeItemId& id : {firefox, desk, work, ItemNamed(tree, std::string(18, '-'))})
    images.insert(tree->GetItemImage(id));
  EXPECT_EQ(images.size(), 4u) << "browser, ICA, folder and separator each have an icon";
  EXPECT_EQ(CTreeCtrlMenus::GetItemTip(tree->GetNode(work), kLanguageEnglish), "Folder Work");
  EXPECT_EQ(CTreeCtrlMenus::GetItemTip(tree->GetNode(desk), kLanguageEnglish), "Application Desk");
  EXPECT_EQ(CTreeCtrlMenus::GetItemTip(tree->GetNode(ItemNamed(tree, std::string(18, '-'))), kLanguageEnglish),
            "Menu separator");
  // The tip shows when the mouse comes over a node.
  wxMouseEvent over(wxEVT_MOTION);
  over.SetPosition(Middle(tree, desk));
  over.m_x = over.GetPosition().x;
  over.m_y = over.GetPosition().y;
  over.SetEventObject(tree);
  tree->GetEventHandler()->ProcessEvent(over);
  ASSERT_NE(tree->GetToolTip(), nullptr);
  EXPECT_EQ(tree->GetToolTipText(), "Application Desk");

  // The first child onto its own folder: refused, nothing moves.
  DragOnto(tree, desk, work);
  EXPECT_EQ(tree->GetItemParent(ItemNamed(tree, "Desk")), ItemNamed(tree, "Work"));
  // Office onto Firefox (an application): after it, at the top.
  DragOnto(tree, ItemNamed(tree, "Office"), ItemNamed(tree, "Firefox"));
  EXPECT_EQ(tree->GetItemParent(ItemNamed(tree, "Office")), tree->GetRootItem());
  ASSERT_NE(menus_->SelectedMenuNode(), nullptr);
  EXPECT_EQ(menus_->SelectedMenuNode()->Caption, "Office");
  // Firefox onto the folder: its first entry.
  DragOnto(tree, ItemNamed(tree, "Firefox"), ItemNamed(tree, "Work"));
  EXPECT_EQ(tree->GetItemParent(ItemNamed(tree, "Firefox")), ItemNamed(tree, "Work"));
  Store();
  EXPECT_EQ(Value("menu", "layout"), "rem1.desktop separator menu0");
  EXPECT_EQ(Value("menu/menu0", "layout"), "firefox.desktop desk.desktop");
}

// An older-layout terminal: each application opens the editor of its type
// (rdesktop the RDP editor, vmware-view the View editor, wfica the ICA
// editor, and with Advanced the ICA file as text), and OK renames it.
TEST_F(TabMenusGui, EachApplicationTypeOpensItsEditor) {
  ASSERT_NO_FATAL_FAILURE(UseOlderLayout());
  std::string mirror;
  ASSERT_FALSE(WriteMirrorFileLines(*terminal_, mirror, "/config/desk.ica", IcaTemplateLines("DESK")).empty());
  Load();
  ASSERT_FALSE(menus_->Rules().NewMenu());
  std::string opened;
  auto confirm = [&opened](const char* name, wxDialog& dialog, const std::string& title) {
    opened = name;
    dialog_test::Open(dialog);
    dialog_test::Type(&dialog, 1209, title);
    dialog_test::Press(&dialog, IDOK);
    return dialog.GetReturnCode();
  };
  CTabMenus::Hooks hooks = RecordingHooks(IDOK);
  hooks.rdpDialog = [&](CThinAppRDPDlg& d) { return confirm("rdp", d, "Office 2"); };
  hooks.vmwareDialog = [&](CThinAppVMWareViewDlg& d) { return confirm("view", d, "View desk"); };
  hooks.icaDialog = [&](CThinAppICADlg& d) { return confirm("ica", d, "Desk 2"); };
  hooks.applicationDialog = [&opened](CApplicationDlg&) {
    opened = "general";
    return static_cast<int>(IDCANCEL);
  };
  hooks.editFileDialog = [&opened](CEditFileDlg& d) {
    opened = "file";
    EXPECT_NE(d.m_strText.find("Address=DESK"), std::string::npos) << d.m_strText;  // the file the editor wrote
    d.m_strText = "[WFClient]\nVersion=2\n";
    return static_cast<int>(IDOK);
  };
  menus_->SetHooks(hooks);
  auto rowOf = [this](const std::string& id) { return menus_->Rules().Apps().FindIndexByAppUniqueID(id); };
  const struct {
    const char* id;
    bool advanced;
    const char* editor;
    const char* title;
  } cases[] = {
      {"Office_RDP", false, "rdp", "Office 2"},
      {"VMware-View", false, "view", "View desk"},
      {"Desk", false, "ica", "Desk 2"},
      {"Desk", true, "file", "Desk 2"},
      {"VMware-View", true, "general", "View desk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.advanced ? " advanced" : ""));
    opened.clear();
    const int row = rowOf(c.id);
    ASSERT_GE(row, 0);
    menus_->EditApplication(row, false, c.advanced);
    EXPECT_EQ(opened, c.editor);
    EXPECT_EQ(menus_->Rules().Apps().GetMenuItem(rowOf(c.id))->Title, c.title);
  }
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(menus_->Rules().Apps().GetMenuItem(rowOf("Desk"))->Exec, "wfica /config/Desk_2.ica");
  const std::string text = terminal_->ReadLocalTerminalFile("/config/Desk_2.ica");
  EXPECT_NE(text.find("Version=2"), std::string::npos) << text;
  EXPECT_EQ(text.find("Address="), std::string::npos) << text;
  Store();
  EXPECT_EQ(Value("icewm", "Office_uscore_RDP").rfind("prog Office_space_2 rdp rdesktop", 0), 0u)
      << Value("icewm", "Office_uscore_RDP");
}

// Where a drag may drop: a template only on the applications; an
// application on the menu, and on the desktop only when the desktop does
// not hold it yet and has room (five icons in the newer layout).
TEST_F(TabMenusGui, DragsDropOnlyWhereThePageAcceptsThem) {
  Load();
  tabs_->SelectPage(menus_);
  Pump();
  wxWindow* apps = menus_->AppList();
  wxWindow* tree = menus_->MenuTree();
  wxWindow* quick = menus_->QuickList();
  EXPECT_EQ(menus_->DropTargetAt(quick->GetScreenRect().GetPosition() + wxPoint(30, 40)), quick);
  menus_->TemplateList()->SelectOnly(0);
  menus_->StartDrag(menus_->TemplateList());
  EXPECT_TRUE(menus_->CanDropOn(apps));
  EXPECT_FALSE(menus_->CanDropOn(tree));
  EXPECT_FALSE(menus_->CanDropOn(quick));
  EXPECT_FALSE(menus_->DropAt(quick->GetScreenRect().GetPosition() + wxPoint(30, 40)));
  menus_->AppList()->SelectOnly(AppRow("firefox.desktop"));  // already on the desktop
  menus_->StartDrag(menus_->AppList());
  EXPECT_TRUE(menus_->CanDropOn(tree));
  EXPECT_FALSE(menus_->CanDropOn(quick));
  EXPECT_FALSE(menus_->CanDropOn(apps));
  EXPECT_FALSE(menus_->DropAt(quick->GetScreenRect().GetPosition() + wxPoint(30, 40)));
  EXPECT_EQ(menus_->QuickList()->GetItemCount(), 2);
  menus_->AppList()->SelectOnly(AppRow("rem1.desktop"));
  menus_->StartDrag(menus_->AppList());
  EXPECT_TRUE(menus_->CanDropOn(quick));
  EXPECT_TRUE(menus_->DropAt(quick->GetScreenRect().GetPosition() + wxPoint(30, 40)));
  EXPECT_EQ(menus_->QuickList()->GetItemCount(), 3);
  // Full: five icons, Office not among them.
  auto& icons = menus_->Rules().QuickLaunch();
  icons.assign(kMaxDesktopIcons, menus_->AppList()->GetMenuItem(AppRow("desk.desktop")));
  menus_->AppList()->SelectOnly(AppRow("rem1.desktop"));
  menus_->StartDrag(menus_->AppList());
  EXPECT_FALSE(menus_->CanDropOn(quick));
  icons.pop_back();
  EXPECT_TRUE(menus_->CanDropOn(quick));
  menus_->AppList()->SelectOnly(0);  // the separator row: never an icon
  EXPECT_FALSE(menus_->CanDropOn(quick));
}

// The "ICA from a local file" template asks for the file: its lines go to
// the mirror and fill the editor; no file chosen, or one that cannot be
// read, and the new application goes again.
TEST_F(TabMenusGui, IcaFromALocalFileReadsTheChosenFile) {
  ASSERT_NO_FATAL_FAILURE(UseOlderLayout());
  Load();
  int templ = -1;
  for (int r = 0; r < menus_->Rules().Templates().Count(); ++r)
    if (menus_->Rules().Templates().GetTemplate(r)->AppUniqueID == "Application_ICA_depuis_un_fichier_local") templ = r;
  ASSERT_GE(templ, 0);
  const std::string local = At("office.ica");
  Write("office.ica",
        "[WFClient]\nHttpBrowserAddress=farm.corp.example\n\n[ApplicationServers]\nOffice=\n\n"
        "[Office]\nAddress=Office\nInitialProgram=#Office\n");
  std::string chosen;
  std::string shown;
  CTabMenus::Hooks hooks = RecordingHooks(IDOK);
  hooks.openIcaFile = [&chosen] { return chosen; };
  hooks.icaDialog = [&shown](CThinAppICADlg& dialog) {
    dialog_test::Open(dialog);
    shown = dialog_test::ValueOf(&dialog, 1375);
    dialog_test::Type(&dialog, 1209, "Office");
    dialog_test::Press(&dialog, IDOK);
    return dialog.GetReturnCode();
  };
  menus_->SetHooks(hooks);
  const int apps = menus_->AppList()->GetItemCount();
  for (const std::string& path : {std::string(), local + ".missing"}) {
    chosen = path;
    EXPECT_EQ(menus_->AddFromTemplate(templ), -1) << path;
    EXPECT_EQ(menus_->AppList()->GetItemCount(), apps);
  }
  chosen = local;
  const int row = menus_->AddFromTemplate(templ);
  ASSERT_GE(row, 0);
  EXPECT_EQ(shown, "farm.corp.example");
  EXPECT_EQ(menus_->AppList()->GetMenuItem(row)->Exec, "wfica /config/Office.ica");
  EXPECT_TRUE(std::filesystem::exists(terminal_->GetMirrorFilePath("/config/Office.ica")));
  EXPECT_FALSE(std::filesystem::exists(terminal_->GetMirrorFilePath("/config/_app_ica_from_file.ica")));
}

// Copying an application opens the copy's editor at once, as for an
// existing row: a cancel keeps the copy, an OK changes it.
TEST_F(TabMenusGui, CopyingAnApplicationOpensTheCopysEditor) {
  Load();
  CTabMenus::Hooks hooks = RecordingHooks(IDYES);
  std::vector<std::string> opened;
  int answer = IDCANCEL;
  hooks.applicationDialog = [&](CApplicationDlg& dialog) {
    opened.push_back(dialog.m_strTitle);
    dialog.m_strTitle = "Second browser";
    return answer;
  };
  menus_->SetHooks(hooks);
  const int rows = menus_->AppList()->GetItemCount();
  ASSERT_TRUE(menus_->CopyApplication(AppRow("firefox.desktop")));
  EXPECT_EQ(opened, (std::vector<std::string>{"Copy of Firefox"}));
  EXPECT_EQ(menus_->AppList()->GetItemCount(), rows + 1);
  EXPECT_EQ(menus_->AppList()->GetItemText(rows), "Copy of Firefox");
  answer = IDOK;
  ASSERT_TRUE(menus_->CopyApplication(AppRow("firefox.desktop")));
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(menus_->AppList()->GetItemCount(), rows + 2);
  EXPECT_EQ(menus_->AppList()->GetItemText(rows + 1), "Second browser");
}

// A start menu longer than the page reads is shown in part, the user is
// told, and a store leaves it as it is.
TEST_F(TabMenusGui, AStartMenuTooLongToReadIsToldAndKept) {
  std::string layout = "firefox.desktop";
  for (size_t i = 0; i < kMaxMenuListEntries; ++i) layout += " separator";
  SetConfigValue(*terminal_, "menu", "layout", layout);
  Load();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("The start menu of 'Shop 12' has more than 2000 entries"), std::string::npos)
      << messages_[0];
  menus_->AddStartupMenu(AppRow("firefox.desktop"));
  Store();
  EXPECT_EQ(Value("menu", "layout"), layout);
}

}  // namespace HARBIX_TEST_FILE
