// The main window's group, move and application commands under Xvfb, in
// both modes. In client-server mode the window's session is logged in on
// the fleet-server stand-in (TLS on 127.0.0.1), which records every request:
// adding, editing and removing a group, moving terminals, templates and
// groups and reassigning terminals send exactly their requests, a refusal
// of the server leaves the tree as it was and shows the server's text, a
// lost session asks for a new login and shows nothing. In standalone mode
// the same commands change the tree only. The expert mode takes the
// setting's password, the preferences are stored, the other mode starts the
// program again. Dialogs and message boxes go to recorders.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "commonlib/serveraddress.h"
#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configmap.h"
#include "console/model/configobjects.h"
#include "console/operations/sshproxysettings.h"
#include "console/settings/registrysettings.h"
#include "console/ui/choosegroupslistdlg.h"
#include "console/ui/folderpropertiesdlg.h"
#include "console/ui/getpassworddlg.h"
#include "console/ui/infoproxydlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/preferencesdlg.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/textdlg.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/userpassworddlg.h"
#include "net/restsession.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/support/fleetserversuite.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;
using gui_test::Pump;

using label_text::Label;

// Types the text into the dialog's text field.
void TypeInto(wxWindow* dialog, int id, const std::string& text) {
  static_cast<wxTextCtrl*>(dialog->FindWindow(id))->SetValue(wxString::FromUTF8(text));
}
// Presses the dialog's button.
void Press(wxWindow* dialog, int id) {
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(dialog->FindWindow(id));
  dialog->FindWindow(id)->ProcessWindowEvent(click);
}

struct Request {
  std::string method, path, body;
};

std::unique_ptr<CConfigurationTerminalLinux> Terminal(DWORD id, const std::string& name, const std::string& mac) {
  return std::make_unique<CConfigurationTerminalLinux>(id, name, mac, "", "", 0, 0, 0, 0, 0, 0, "", 22, "", 0, 6, 2);
}

class MainWindowGroupsGui : public MainWindowTestBase {
 protected:
  MainWindowGroupsGui() : MainWindowTestBase("harbix-groups") {}
  static void SetUpTestSuite() {
    MainWindowTestBase::SetUpTestSuite();
    server_ = fleet_test::StartSuiteFleetServer("harbix-groups-server", serverFolder_);
  }
  static void TearDownTestSuite() { fleet_test::StopSuiteFleetServer(server_, serverFolder_); }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    if (!server_->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << server_->Problem();
    RegistryFolderTest::SetUp();
    ResetConsoleState();
    ResetConnections();
  }
  void TearDown() override {
    MainWindowTestBase::TearDown();
    g_bClientServerMode = 0;
    g_bQelTermAdmin = 0;
    SetSSHAndVNCProxies(0, "", "", "", "", "", "");
  }

  // The window in the mode; in client-server mode its session is logged in
  // as the administrator.
  void Open(bool clientServer) {
    g_bClientServerMode = clientServer ? 1 : 0;
    CHarbixDlg::Options options;
    options.title = "Harbix - groups [window test]";
    options.notices = &notices_;
    options.noServerSessionWork = true;
    // A lost session asks for a new login: answered as the administrator,
    // on the stand-in.
    ASSERT_TRUE(CRegistrySettings::SetUserServerHostName(server_->Url()));
    ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(server_->CaFile()));
    options.loginDialog = [](CUserPasswordDlg& dialog) {
      dialog.m_strUserName = "admin";
      dialog.m_strPassword = "s3cret:pw";
      return static_cast<int>(IDOK);
    };
    RecordMessageBoxes(options);
    options.launcher = [this](const std::vector<std::string>& argv, std::string* error) {
      launched_.push_back(argv);
      if (!launchError_.empty()) *error = launchError_;
      return launchError_.empty();
    };
    options.dialogRequest = [this](CommandDialogRequest& request) -> std::optional<bool> {
      if (IsBoxOrWindowDialog(request)) return std::nullopt;
      if (auto* password = std::get_if<CommandPasswordRequest>(&request)) {
        passwordCaptions_.push_back(password->caption);
        password->password = passwordAnswer_;
        return true;
      }
      ++dialogs_;
      return answerRequest_ ? answerRequest_(request) : std::optional<bool>(false);
    };
    options.dialog = [this](CHarbixDialog& dialog) {
      ++dialogs_;
      return answerDialog_ ? answerDialog_(dialog) : static_cast<int>(IDCANCEL);
    };
    options.wallClock = [this] { return std::chrono::system_clock::now() + clockShift_; };
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
    if (clientServer) {
      CRestSession& session = window_->RestSession();
      fleet_test::UseFleetServer(session, *server_);
      bool admin = false;
      std::string error;
      ASSERT_TRUE(RestLogin(session, nullptr, "admin", "s3cret:pw", admin, &error)) << error;
      g_bQelTermAdmin = admin ? 1 : 0;
    }
    messages_.clear();
    mark_ = Lines().size();
    logins_ = window_->GetLoginRequestCount();
  }

  // A lost session is followed by the new login only.
  static void ExpectOnlyTheLogin(const std::vector<Request>& requests) {
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method + " " + requests[0].path, "GET /api/v2/auth/login");
  }
  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::istringstream in(server_->Requests());
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    return lines;
  }
  // The requests received since the window opened (or the last call).
  std::vector<Request> NewRequests() {
    const std::vector<std::string> lines = Lines();
    std::vector<Request> out;
    for (std::size_t i = mark_; i < lines.size(); ++i) {
      CJSonItem entry(lines[i].c_str());
      out.push_back({entry.GetString("method"), entry.GetString("path"), entry.GetString("body")});
    }
    mark_ = lines.size();
    return out;
  }

  wxTreeItemId AddGroup(DWORD id, const std::string& name, const wxTreeItemId& parent) {
    return tree_->InsertGroupItem(std::make_unique<CConfigurationGroup>(id, name, "", 0, 0, "", "", 0),
                                  parent.IsOk() ? parent : tree_->GetHomeItem());
  }
  wxTreeItemId AddTerminal(DWORD id, const std::string& name, const std::string& mac, const wxTreeItemId& parent) {
    return tree_->InsertTerminalItem(Terminal(id, name, mac), parent.IsOk() ? parent : tree_->GetHomeItem());
  }
  wxTreeItemId AddTemplate(DWORD id, const std::string& name, const wxTreeItemId& parent) {
    return tree_->InsertTemplateItem(std::make_unique<CConfigurationTemplate>(id, name), parent);
  }
  // Runs a command as the context menu of the node would, and waits for
  // the fleet server's answers it asked for.
  void Run(int command, const wxTreeItemId& node) {
    if (node.IsOk()) tree_->SelectItem(node);
    window_->SetCommandItem(node);
    window_->OnCommand(command);
    WaitForAnswers();
  }
  void WaitForAnswers() {
    EXPECT_TRUE(gui_test::PumpUntil([&] { return window_->GetPendingAnswers() == 0; }));
    Pump();
    // A login that a lost session asked for ends too: its request runs
    // away from the window.
    EXPECT_TRUE(gui_test::PumpUntil([] { return !CHarbixDlg::IsLoginRunning(); }));
  }
  // Drops the item on the destination as the tree's drag and drop does,
  // and waits for the answer: the moved item under the destination, or
  // none when it stayed where it was.
  wxTreeItemId Drop(const wxTreeItemId& item, const wxTreeItemId& destination) {
    const std::string name = tree_->GetItemObject(item)->GetName();
    window_->OnTreeItemDropped(item, destination);
    WaitForAnswers();
    return Find(destination, name);
  }
  std::string Text(const wxTreeItemId& item) const { return tree_->GetItemText(item).utf8_string(); }
  bool Holds(const wxTreeItemId& parent, const std::string& name) const {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree_->GetFirstChild(parent, cookie); child.IsOk();
         child = tree_->GetNextChild(parent, cookie))
      if (tree_->GetItemObject(child)->GetName() == name) return true;
    return false;
  }
  wxTreeItemId Find(const wxTreeItemId& parent, const std::string& name) const {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree_->GetFirstChild(parent, cookie); child.IsOk();
         child = tree_->GetNextChild(parent, cookie))
      if (tree_->GetItemObject(child)->GetName() == name) return child;
    return wxTreeItemId();
  }
  void ExpireSession() {
    std::string error;
    CJSonItem reply;
    RestGet(window_->RestSession(), nullptr, "/test/expire", reply, &error);
    NewRequests();
  }

  static FleetServerPeer* server_;
  static std::string serverFolder_;
  CAppOperationNotices notices_;
  std::size_t mark_ = 0;
  int logins_ = 0;
  std::vector<std::vector<std::string>> launched_;
  std::string launchError_;
  std::vector<std::string> passwordCaptions_;
  std::string passwordAnswer_;
  // Answers the commands' dialogs other than the password (nothing: the
  // real one opens), Cancel when empty; answerDialog_ the window's own.
  std::function<std::optional<bool>(CommandDialogRequest&)> answerRequest_;
  std::function<int(CHarbixDialog&)> answerDialog_;
  int dialogs_ = 0;
  std::chrono::minutes clockShift_{0};
};

FleetServerPeer* MainWindowGroupsGui::server_ = nullptr;
std::string MainWindowGroupsGui::serverFolder_;

// ---- client-server mode ----

TEST_F(MainWindowGroupsGui, GroupCommandsSendTheirRequests) {
  Open(true);
  const wxTreeItemId site = AddGroup(10, "Site", {});

  // Add: the dialog's fields go to POST /groups with the parent's id.
  answerRequest_ = [](CommandDialogRequest& request) -> std::optional<bool> {
    auto& folder = std::get<CGroupProperties>(request);
    EXPECT_TRUE(folder.clientServer);
    folder.name = "Lab";
    folder.timeRange = "08:00-12:00";
    folder.maxTerminals = 12;
    folder.rootPassword = "labpw";
    return true;
  };
  Run(kCmdAddGroup, site);
  std::vector<Request> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/v2/groups");
  CJSonItem added(requests[0].body.c_str());
  EXPECT_EQ(added.GetInt("groupId"), -1);
  EXPECT_EQ(added.GetInt("parentGroupId"), 10);
  EXPECT_EQ(added.GetString("name"), "Lab");
  EXPECT_EQ(added.GetInt("updateMaxTerminal"), 12);
  EXPECT_TRUE(messages_.empty());

  // Adding on the default group (Home) is refused before any dialog.
  const int shown = dialogs_;
  Run(kCmdAddGroup, tree_->GetHomeItem());
  EXPECT_EQ(dialogs_, shown);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Unable to add a group on default group"), std::string::npos) << messages_[0];
  EXPECT_TRUE(NewRequests().empty());
  messages_.clear();

  // Edit: PUT /groups/10; the untouched password field says so.
  answerRequest_ = [](CommandDialogRequest& request) -> std::optional<bool> {
    auto& asked = std::get<CGroupProperties>(request);
    EXPECT_EQ(asked.name, "Site");
    EXPECT_EQ(asked.rootPassword, "[!!PasswordNotChanged!!]");
    // The real dialog as the user sees it, filled with the group's values;
    // the new values typed in.
    wxTheApp->CallAfter([] {
      auto* folder = ShownDialog<CFolderPropertiesDlg>();
      ASSERT_NE(folder, nullptr);
      EXPECT_EQ(folder->m_strName, "Site");
      EXPECT_FALSE(gui_test::SaveScreenshot(folder, "group_edit_dialog").empty());
      TypeInto(folder, CFolderPropertiesDlg::IDC_FOLDER_NAME, "Site North");
      TypeInto(folder, CFolderPropertiesDlg::IDC_FOLDER_BANDWIDTH, "500");
      TypeInto(folder, CFolderPropertiesDlg::IDC_FOLDER_IPRANGES, "10.0.0.1-10.0.0.99");
      Press(folder, IDOK);
    });
    return std::nullopt;
  };
  Run(kCmdEditGroup, site);
  requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].path, "/api/v2/groups/10");
  CJSonItem edited(requests[0].body.c_str());
  EXPECT_EQ(edited.GetInt("groupId"), 10);
  EXPECT_EQ(edited.GetInt("parentGroupId"), 999999);
  EXPECT_EQ(edited.GetString("name"), "Site North");
  ASSERT_TRUE(edited.IsBool("rootPasswordChanged"));
  EXPECT_FALSE(edited.GetBool("rootPasswordChanged"));
  auto* group = dynamic_cast<CConfigurationGroup*>(tree_->GetItemObject(site));
  EXPECT_EQ(group->GetName(), "Site North");
  EXPECT_EQ(group->m_updateMaxBandwidth, 500u);
  EXPECT_EQ(group->m_ipRange, "10.0.0.1-10.0.0.99");
  EXPECT_NE(Text(site).find("Site North"), std::string::npos) << Text(site);

  // Remove after the confirmation: DELETE /groups/10, and the branch goes.
  const wxTreeItemId inside = AddTerminal(5, "T5", "00:11:22:33:44:05", site);
  ASSERT_TRUE(inside.IsOk());
  answers_ = {wxYES};
  Run(kCmdRemoveGroup, site);
  requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "DELETE");
  EXPECT_EQ(requests[0].path, "/api/v2/groups/10");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            Label(122) + ": Are you sure you want to remove group 'Site North' and all associated terminals ?");
  EXPECT_FALSE(Holds(tree_->GetHomeItem(), "Site North"));
  EXPECT_FALSE(tree_->FindTerminalByMAC("00:11:22:33:44:05").IsOk());
  EXPECT_EQ(window_->GetLoginRequestCount(), logins_);
}

TEST_F(MainWindowGroupsGui, HomeIsEditedOnTheServer) {
  // Client-server: the Home node (the default group) is edited through the
  // group 999999; a new root password is said to be changed.
  Open(true);
  const wxTreeItemId home = tree_->GetHomeItem();
  ASSERT_TRUE(home.IsOk());
  ASSERT_TRUE(tree_->IsDefaultGroupItem(home));
  answerRequest_ = [](CommandDialogRequest& request) -> std::optional<bool> {
    auto& folder = std::get<CGroupProperties>(request);
    EXPECT_EQ(folder.rootPassword, "[!!PasswordNotChanged!!]");
    folder.name = "Head office";
    folder.maxTerminals = 12;
    folder.rootPassword = "n3w-root";
    return true;
  };
  Run(kCmdEditGroup, home);
  EXPECT_EQ(dialogs_, 1);
  std::vector<Request> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method + " " + requests[0].path, "PUT /api/v2/groups/999999");
  CJSonItem body(requests[0].body.c_str());
  EXPECT_EQ(body.GetString("name"), "Head office");
  EXPECT_EQ(body.GetInt("updateMaxTerminal"), 12);
  ASSERT_TRUE(body.IsBool("rootPasswordChanged"));
  EXPECT_TRUE(body.GetBool("rootPasswordChanged"));
  EXPECT_EQ(tree_->GetHomeName(), "Head office");
  EXPECT_NE(Text(home).find("Head office"), std::string::npos) << Text(home);
}

TEST_F(MainWindowGroupsGui, StandaloneHomeIsNotEdited) {
  g_bQelTermAdmin = 1;
  Open(false);
  Run(kCmdEditGroup, tree_->GetHomeItem());
  EXPECT_EQ(dialogs_, 0);
}

TEST_F(MainWindowGroupsGui, ServerRefusalAndLostSession) {
  Open(true);
  const wxTreeItemId refused = AddGroup(666, "Kept<b>", {});
  answers_ = {wxYES};
  Run(kCmdRemoveGroup, refused);
  std::vector<Request> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/v2/groups/666");
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_NE(messages_[1].find("Unable to delete group 'Kept<b>' ("), std::string::npos) << messages_[1];
  EXPECT_NE(messages_[1].find("Refused <by> policy & rules"), std::string::npos) << messages_[1];
  // A refusal is an error box.
  EXPECT_EQ(messages_[1].rfind(Label(120) + ": ", 0), 0u) << messages_[1];
  EXPECT_TRUE(Holds(tree_->GetHomeItem(), "Kept<b>"));
  EXPECT_EQ(window_->GetLoginRequestCount(), logins_);

  // The session gone: a new login is asked for, whose notice says the
  // removal was not made.
  messages_.clear();
  ExpireSession();
  const wxTreeItemId other = AddGroup(12, "Other", {});
  answers_ = {wxYES};
  Run(kCmdRemoveGroup, other);
  // The session knew it was gone: nothing but the new login reached the
  // server, and the login came with its notice.
  ExpectOnlyTheLogin(NewRequests());
  ASSERT_EQ(messages_.size(), 2u);  // the confirmation and the login's notice
  EXPECT_NE(messages_[1].find(Label(94)), std::string::npos) << messages_[1];
  const size_t notDone = messages_[1].find(Label(1125) + "\n- ");
  EXPECT_NE(notDone, std::string::npos) << messages_[1];
  EXPECT_NE(messages_[1].find("Unable to delete group 'Other' (", notDone), std::string::npos) << messages_[1];
  EXPECT_TRUE(Holds(tree_->GetHomeItem(), "Other"));
  EXPECT_EQ(window_->GetLoginRequestCount(), logins_ + 1);
}

// "Add a group..." on Home, the default group, in a tree that shows no
// other group (the tree places every group's terminals under Home): the
// box says why no group can be added, before any dialog, in both modes.
TEST_F(MainWindowGroupsGui, AddingAGroupWithNoGroupToAddUnderSaysWhy) {
  for (bool clientServer : {true, false}) {
    SCOPED_TRACE(clientServer);
    ended_ = false;
    Open(clientServer);
    AddTerminal(5, "T5", "00:11:22:33:44:05", {});
    const int shown = dialogs_;
    // From the main menu (no node: Home) and from Home's context menu.
    for (const wxTreeItemId& node : {wxTreeItemId(), tree_->GetHomeItem()}) {
      messages_.clear();
      Run(kCmdAddGroup, node);
      ASSERT_EQ(messages_.size(), 1u);
      // An error, captioned and marked as one: "Error", the error icon.
      EXPECT_EQ(messages_[0], Label(120) + ": " + FormatLabelText(GetInterfaceLanguage(), 3, 132) + "\n" + Label(1126));
      EXPECT_EQ(messages_[0].rfind("Error: [Error]", 0), 0u) << messages_[0];
      EXPECT_EQ(styles_.back(), wxOK | wxICON_ERROR);
    }
    EXPECT_EQ(dialogs_, shown);
    EXPECT_TRUE(NewRequests().empty());
    CloseWindow();
  }
}

// The terminal removal (32772) waits for the server away from the window:
// the item goes with the answer. An item that left the tree meanwhile is
// not looked at again, and no box comes.
TEST_F(MainWindowGroupsGui, TerminalRemovalGoesWithTheServersAnswer) {
  Open(true);
  const wxTreeItemId t5 = AddTerminal(5, "T5", "00:11:22:33:44:05", {});
  answers_ = {wxYES};
  Run(kCmdRemoveTerminal, t5);
  std::vector<Request> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method + " " + requests[0].path, "DELETE /api/v2/terminals/5");
  EXPECT_FALSE(tree_->FindTerminalByMAC("00:11:22:33:44:05").IsOk());
  ASSERT_EQ(messages_.size(), 1u);  // the question only

  // Held by the server: the window goes on meanwhile (its timer ticks).
  const wxTreeItemId t6 = AddTerminal(6, "T6", "00:11:22:33:44:06", {});
  std::ofstream(serverFolder_ + "/server/hold.txt") << "DELETE /terminals/6\n";
  answers_ = {wxYES};
  tree_->SelectItem(t6);
  window_->SetCommandItem(t6);
  window_->OnCommand(kCmdRemoveTerminal);
  EXPECT_EQ(window_->GetPendingAnswers(), 1);
  window_->OnTimerTick();
  Pump();
  EXPECT_EQ(window_->GetPendingAnswers(), 1);
  EXPECT_TRUE(tree_->FindTerminalByMAC("00:11:22:33:44:06").IsOk());
  // The item leaves the tree before the answer.
  tree_->DeleteTerminalItem(t6);
  const wxTreeItemId t7 = AddTerminal(7, "T7", "00:11:22:33:44:07", {});
  CRestSession release;
  fleet_test::UseFleetServer(release, *server_);
  CJSonItem reply;
  std::string error;
  ASSERT_TRUE(RestGetNoAuth(release, nullptr, "/test/release", reply, &error)) << error;
  WaitForAnswers();
  std::filesystem::remove(serverFolder_ + "/server/hold.txt");
  EXPECT_TRUE(tree_->FindTerminalByMAC("00:11:22:33:44:07").IsOk());
  EXPECT_EQ(tree_->GetItemObject(t7)->GetName(), "T7");
  EXPECT_EQ(messages_.size(), 2u);  // the two questions
  EXPECT_EQ(window_->GetLoginRequestCount(), logins_);
}

TEST_F(MainWindowGroupsGui, MovesAskTheServerFirst) {
  Open(true);
  const wxTreeItemId site = AddGroup(10, "Site", {});
  const wxTreeItemId lab = AddGroup(11, "Lab", {});
  const wxTreeItemId t1 = AddTerminal(5, "T1", "00:11:22:33:44:01", {});
  AddTemplate(4, "kiosk", lab);
  const wxTreeItemId kiosk = AddTemplate(3, "Kiosk", site);
  CConfigurationObject* terminal = tree_->GetItemObject(t1);

  // A terminal dropped on a group.
  window_->OnTreeItemDropped(t1, site);
  WaitForAnswers();
  std::vector<Request> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].path, "/api/v2/terminals/5/10");
  EXPECT_EQ(requests[0].body, "");
  const wxTreeItemId moved = Find(site, "T1");
  ASSERT_TRUE(moved.IsOk());
  EXPECT_EQ(tree_->GetItemObject(moved), terminal);  // the same object, at its new item
  EXPECT_EQ(terminal->m_treeItem, reinterpret_cast<std::uintptr_t>(moved.GetID()));
  EXPECT_EQ(tree_->GetSelection(), moved);

  // A template into a group holding one of that name (other case): refused
  // before any request.
  EXPECT_FALSE(Drop(kiosk, lab).IsOk());
  EXPECT_TRUE(NewRequests().empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            Label(120) + ": Unable to get a new template ID ('Kiosk' is already existing in destination group)");
  EXPECT_TRUE(Holds(site, "Kiosk"));
  messages_.clear();

  // A group under another; then the outer one into its own branch.
  const wxTreeItemId labMoved = Drop(lab, site);
  ASSERT_TRUE(labMoved.IsOk());
  requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/v2/groups/11/10");
  EXPECT_FALSE(Drop(site, labMoved).IsOk());
  EXPECT_TRUE(NewRequests().empty());
  EXPECT_TRUE(Holds(tree_->GetHomeItem(), "Site"));

  // The group list dialog of "Move terminal" (32801): the chosen group.
  answerRequest_ = [&](CommandDialogRequest& request) -> std::optional<bool> {
    auto& list = std::get<CommandGroupChoice>(request);
    EXPECT_EQ(list.offered.size(), 2u);
    for (const CChosenGroup& group : list.offered)
      if (group.id == 11) list.chosen = group.node;
    return true;
  };
  Run(kCmdMoveTerminal, moved);
  requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/v2/terminals/5/11");
  EXPECT_TRUE(Find(Find(site, "Lab"), "T1").IsOk());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindowGroupsGui, RefusedOrLostMoveLeavesTheTree) {
  Open(true);
  const wxTreeItemId site = AddGroup(10, "Site", {});
  const wxTreeItemId t = AddTerminal(666, "T666", "00:11:22:33:44:66", {});
  EXPECT_FALSE(Drop(t, site).IsOk());
  std::vector<Request> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/v2/terminals/666/10");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Unable to move object 'T666' to 'Site' ("), std::string::npos) << messages_[0];
  EXPECT_TRUE(Holds(tree_->GetHomeItem(), "T666"));

  messages_.clear();
  ExpireSession();
  const wxTreeItemId t2 = AddTerminal(7, "T7", "00:11:22:33:44:07", {});
  window_->OnTreeItemDropped(t2, site);
  WaitForAnswers();
  ExpectOnlyTheLogin(NewRequests());
  ASSERT_EQ(messages_.size(), 1u);  // the login's notice, with the move not made
  EXPECT_NE(messages_[0].find(Label(94)), std::string::npos) << messages_[0];
  // It lists an error: captioned and marked as one.
  EXPECT_EQ(messages_[0].rfind(Label(120) + ": ", 0), 0u) << messages_[0];
  EXPECT_EQ(styles_.back(), wxOK | wxICON_ERROR);
  const size_t notDone = messages_[0].find(Label(1125) + "\n- ");
  EXPECT_NE(notDone, std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("Unable to move object 'T7' to 'Site' (", notDone), std::string::npos) << messages_[0];
  EXPECT_TRUE(Holds(tree_->GetHomeItem(), "T7"));
  EXPECT_EQ(window_->GetLoginRequestCount(), logins_ + 1);
}

TEST_F(MainWindowGroupsGui, ReassignExcludesTheChosenGroups) {
  Open(true);
  ASSERT_EQ(g_bQelTermAdmin, 1);
  AddGroup(10, "<Site&\"A\">", {});
  AddGroup(11, "Lab", {});
  answerRequest_ = [](CommandDialogRequest& request) -> std::optional<bool> {
    EXPECT_EQ(std::get<CommandGroupsChoice>(request).offered.size(), 2u);
    // The real list in its groups-only mode, every group ticked.
    wxTheApp->CallAfter([] {
      auto* choose = ShownDialog<CChooseGroupsListDlg>();
      ASSERT_NE(choose, nullptr);
      EXPECT_TRUE(choose->m_bGroupsOnly);
      EXPECT_EQ(choose->m_aGroups.size(), 2u);
      Press(choose, CChooseGroupsListDlg::IDC_SELECT_ALL);
      Press(choose, IDOK);
    });
    return std::nullopt;
  };
  answers_ = {wxYES};
  Run(kCmdReassignFromIps, wxTreeItemId());
  std::vector<Request> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].path, "/api/v2/operations/terminalsreassigngroupfromip");
  CJSonItem body(requests[0].body.c_str());
  CJSonItem ids(body, "groupIdsToExclude");
  ASSERT_EQ(ids.GetCount(), 2);
  ASSERT_EQ(messages_.size(), 2u);
  // The confirmation is HTML: the server's names are escaped in it.
  EXPECT_NE(messages_[0].find("<b>'Lab, &lt;Site&amp;&quot;A&quot;&gt;'</b>"), std::string::npos) << messages_[0];
  EXPECT_EQ(messages_[1], Label(121) + ": Command successfully sent to Harbix server");

  // No group chosen: "[None]" in the confirmation, an empty list sent.
  messages_.clear();
  answerRequest_ = [](CommandDialogRequest& request) -> std::optional<bool> {
    std::get<CommandGroupsChoice>(request).chosen.clear();
    return true;
  };
  answers_ = {wxYES};
  Run(kCmdReassignFromIps, wxTreeItemId());
  requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(CJSonItem(CJSonItem(requests[0].body.c_str()), "groupIdsToExclude").GetCount(), 0);
  ASSERT_FALSE(messages_.empty());
  EXPECT_NE(messages_[0].find("<b>'[None]'</b>"), std::string::npos) << messages_[0];

  // No on the confirmation sends nothing.
  answers_ = {wxNO};
  Run(kCmdReassignFromIps, wxTreeItemId());
  EXPECT_TRUE(NewRequests().empty());
}

TEST_F(MainWindowGroupsGui, ExpertModeInClientServerModeComesFromTheLogin) {
  Open(true);
  ASSERT_EQ(g_bQelTermAdmin, 1);
  Run(kCmdSwitchMode, wxTreeItemId());
  EXPECT_EQ(g_bQelTermAdmin, 0);
  EXPECT_EQ(window_->GetStatusPartText(1), "");
  // Back on: no password opens it here.
  passwordAnswer_ = "&?tv?e&";
  Run(kCmdSwitchMode, wxTreeItemId());
  EXPECT_EQ(g_bQelTermAdmin, 0);
  EXPECT_TRUE(passwordCaptions_.empty());
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(MainWindowGroupsGui, ClientServerTemplateDeletion) {
  Open(true);
  const wxTreeItemId site = AddGroup(10, "Site", {});
  const wxTreeItemId kiosk = AddTemplate(3, "Kiosk", site);
  const wxTreeItemId kept = AddTemplate(666, "Kept", site);
  answers_ = {wxYES, wxYES};
  // The server answers later, on the window's thread.
  Run(kCmdDeleteTemplate, kiosk);
  ASSERT_TRUE(gui_test::PumpUntil([&] { return !Holds(site, "Kiosk"); }));
  Run(kCmdDeleteTemplate, kept);
  ASSERT_TRUE(gui_test::PumpUntil([&] { return messages_.size() == 3; }));
  const std::vector<Request> requests = NewRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "DELETE");
  EXPECT_EQ(requests[0].path, "/api/v2/templates/3");
  EXPECT_EQ(requests[1].path, "/api/v2/templates/666");
  EXPECT_FALSE(Holds(site, "Kiosk"));
  EXPECT_TRUE(Holds(site, "Kept"));  // the server refused
  ASSERT_EQ(messages_.size(), 3u);
  EXPECT_EQ(messages_[0], Label(122) + ": Are you sure you want to delete template 'Kiosk' ?");
  EXPECT_NE(messages_[2].find("Unable to delete template 'Kept' ("), std::string::npos) << messages_[2];
}

// ---- standalone mode ----

TEST_F(MainWindowGroupsGui, StandaloneTemplateCommands) {
  Open(false);
  ASSERT_TRUE(CRegistrySettings::SetUserTemplatesConfigDir(At("templates")));
  const wxTreeItemId site = AddGroup(10, "Site", {});
  const wxTreeItemId kiosk = AddTemplate(3, "Kiosk", site);
  auto* tpl = dynamic_cast<CConfigurationTemplate*>(tree_->GetItemObject(kiosk));
  std::string error;
  ASSERT_TRUE(tpl->LoadConfigurationText(R"({"kiosk":{"url":"http://x"}})", &error)) << error;
  std::filesystem::create_directories(tpl->GetTemplateDir());
  Write("templates/000003/template_configuration", "{}");
  const std::string other = At("templates/000004/template_configuration");
  std::filesystem::create_directories(At("templates/000004"));
  Write("templates/000004/template_configuration", "{}");

  std::string shown;
  answerRequest_ = [&](CommandDialogRequest& request) -> std::optional<bool> {
    auto& text = std::get<CommandTextShown>(request);
    shown = text.caption + "|" + text.heading + "|" + text.text;
    return true;
  };
  Run(kCmdDisplayTemplate, kiosk);
  EXPECT_EQ(shown.rfind("Display template configuration|Configuration template file datas|", 0), 0u) << shown;
  EXPECT_NE(shown.find("http://x"), std::string::npos) << shown;

  Run(kCmdOpenTemplateDir, kiosk);
  ASSERT_EQ(launched_.size(), 1u);
  EXPECT_EQ(launched_[0], (std::vector<std::string>{"xdg-open", At("templates/000003")}));

  answers_ = {wxYES};
  Run(kCmdDeleteTemplate, kiosk);
  EXPECT_FALSE(Holds(site, "Kiosk"));
  EXPECT_FALSE(std::filesystem::exists(At("templates/000003")));
  EXPECT_TRUE(std::filesystem::exists(other));  // only the template's own folder
  EXPECT_TRUE(NewRequests().empty());
}

TEST_F(MainWindowGroupsGui, StandaloneGroupsChangeTheTreeOnly) {
  Open(false);
  const wxTreeItemId site = AddGroup(10, "Site", {});
  const wxTreeItemId t1 = AddTerminal(5, "T1", "00:11:22:33:44:01", {});

  // A name that exists reopens the dialog after label 130.
  int asked = 0;
  answerRequest_ = [&](CommandDialogRequest& request) -> std::optional<bool> {
    auto& folder = std::get<CGroupProperties>(request);
    EXPECT_FALSE(folder.clientServer);
    if (++asked > 1) return false;
    folder.name = "site";
    return true;
  };
  Run(kCmdAddGroup, site);
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Group 'site' already exists"), std::string::npos) << messages_[0];
  messages_.clear();

  // Edit: the caption follows.
  answerRequest_ = [](CommandDialogRequest& request) -> std::optional<bool> {
    std::get<CGroupProperties>(request).name = "Hall";
    return true;
  };
  Run(kCmdEditGroup, site);
  EXPECT_NE(Text(site).find("Hall"), std::string::npos) << Text(site);

  // Move: the tree only.
  const wxTreeItemId moved = Drop(t1, site);
  ASSERT_TRUE(moved.IsOk());
  EXPECT_TRUE(Find(site, "T1").IsOk());
  window_->Refresh();
  window_->Update();
  Pump();
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "groups_after_move").empty());

  // Remove with a busy terminal deeper in the branch: refused, kept.
  const wxTreeItemId inner = AddGroup(11, "Inner", site);
  const wxTreeItemId busy = AddTerminal(6, "T6", "00:11:22:33:44:06", inner);
  auto* busyTerminal = dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(busy));
  busyTerminal->SetStatusBit(STATUS_BIT_BUSY, 1);
  answers_ = {wxYES};
  Run(kCmdRemoveGroup, site);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Actions are running on group"), std::string::npos) << messages_[0];
  EXPECT_TRUE(Holds(tree_->GetHomeItem(), "Hall"));
  busyTerminal->SetStatusBit(STATUS_BIT_BUSY, 0);
  messages_.clear();

  answers_ = {wxYES};
  Run(kCmdRemoveGroup, site);
  EXPECT_FALSE(Holds(tree_->GetHomeItem(), "Hall"));
  EXPECT_FALSE(tree_->FindTerminalByMAC("00:11:22:33:44:01").IsOk());
  EXPECT_TRUE(NewRequests().empty());
}

TEST_F(MainWindowGroupsGui, ExpertModeTakesTheSettingsPassword) {
  Open(false);
  passwordAnswer_ = "&?TV?E&";  // case matters
  Run(kCmdSwitchMode, wxTreeItemId());
  EXPECT_EQ(g_bQelTermAdmin, 0);
  ASSERT_EQ(passwordCaptions_.size(), 1u);
  EXPECT_EQ(passwordCaptions_[0], "Get password for expert mode");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(1) + ": Bad password");

  passwordAnswer_ = "&?tv?e&";
  Run(kCmdSwitchMode, wxTreeItemId());
  EXPECT_EQ(g_bQelTermAdmin, 1);
  EXPECT_EQ(window_->GetStatusPartText(1), "Mode expert");
  EXPECT_TRUE(tree_->IsAdministrator());
  Run(kCmdSwitchMode, wxTreeItemId());
  EXPECT_EQ(g_bQelTermAdmin, 0);
  EXPECT_EQ(window_->GetStatusPartText(1), "");

  // The machine's own password replaces the old one.
  ASSERT_TRUE(CRegistrySettings::SetMachineExpertModePassword("site-wide pass"));
  Run(kCmdSwitchMode, wxTreeItemId());
  EXPECT_EQ(g_bQelTermAdmin, 0);
  passwordAnswer_ = "site-wide pass";
  Run(kCmdSwitchMode, wxTreeItemId());
  EXPECT_EQ(g_bQelTermAdmin, 1);
}

TEST_F(MainWindowGroupsGui, PreferencesAreStored) {
  Open(false);
  answerDialog_ = [](CHarbixDialog& dialog) {
    auto& preferences = dynamic_cast<CPreferencesDlg&>(dialog);
    EXPECT_EQ(preferences.m_nAutoSaveMinutes, 0);
    preferences.m_nAutoSaveMinutes = 15;
    preferences.m_bTerminalsPing = 1;
    preferences.m_bAutoExpand = 0;
    preferences.m_nHideTermsOlderThan = 7;
    preferences.m_strWarningMessage = "Mind the users";
    preferences.m_nProxyType = 5;
    preferences.m_strProxyHostName = "proxy.test";
    preferences.m_strProxyPort = "1080";
    return static_cast<int>(IDOK);
  };
  const auto before = std::chrono::system_clock::now();
  Run(kCmdPreferences, wxTreeItemId());
  EXPECT_EQ(CRegistrySettings::GetUserTerminalsPing(), 1);
  EXPECT_EQ(CRegistrySettings::GetUserListGroupTermAutoExpand(), 0);
  EXPECT_EQ(CRegistrySettings::GetUserHideTermsOlderThan(), 7u);
  EXPECT_EQ(CRegistrySettings::GetUserRemoteControlWarningMessage(), "Mind the users");
  EXPECT_EQ(tree_->GetRemoteControlWarning(), "Mind the users");
  EXPECT_EQ(window_->GetAutoSaveMinutes(), 15);
  EXPECT_GE(window_->GetAutoSaveDeadline(), before + 15min);
  // Standalone: the SSH transport takes the new proxy.
  EXPECT_EQ(GetSSHProxySettings().sshProxyHost, "proxy.test");
  EXPECT_EQ(GetSSHProxySettings().sshProxyPort, "1080");

  // The interval back to 0 clears the deadline; Cancel stores nothing.
  answerDialog_ = [](CHarbixDialog& dialog) {
    auto& preferences = dynamic_cast<CPreferencesDlg&>(dialog);
    EXPECT_EQ(preferences.m_nAutoSaveMinutes, 15);
    EXPECT_EQ(preferences.m_bTerminalsPing, 1);
    preferences.m_nAutoSaveMinutes = 0;
    return static_cast<int>(IDOK);
  };
  Run(kCmdPreferences, wxTreeItemId());
  EXPECT_EQ(window_->GetAutoSaveMinutes(), 0);
  EXPECT_EQ(window_->GetAutoSaveDeadline(), std::chrono::system_clock::time_point{});
  answerDialog_ = [](CHarbixDialog& dialog) {
    dynamic_cast<CPreferencesDlg&>(dialog).m_bTerminalsPing = 0;
    return static_cast<int>(IDCANCEL);
  };
  Run(kCmdPreferences, wxTreeItemId());
  EXPECT_EQ(CRegistrySettings::GetUserTerminalsPing(), 1);
}

// The preferences keep the interval and its deadline; the fleet is written
// back only at an exit with Shift and Ctrl held, never by the timer.
TEST_F(MainWindowGroupsGui, TheSaveIntervalNeverWritesTheFleetByItself) {
  Open(false);
  int saves = 0;
  window_->SetTreeStateSaver([&saves] { ++saves; });
  const wxTreeItemId busy = AddTerminal(21, "T21", "00:11:22:33:44:21", wxTreeItemId());
  ASSERT_TRUE(busy.IsOk());
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(busy));
  answerDialog_ = [](CHarbixDialog& dialog) {
    dynamic_cast<CPreferencesDlg&>(dialog).m_nAutoSaveMinutes = 10;
    return static_cast<int>(IDOK);
  };
  Run(kCmdPreferences, wxTreeItemId());
  ASSERT_EQ(window_->GetAutoSaveMinutes(), 10);

  struct Step {
    int minutesLater;
    bool operationRunning;
    int savesAfter;
  };
  // Before the deadline, past it, past it while an operation runs, and
  // after it ended: nothing is written.
  const Step steps[] = {{9, false, 0}, {11, false, 0}, {15, false, 0}, {22, true, 0}, {23, false, 0}};
  for (const Step& step : steps) {
    clockShift_ = std::chrono::minutes(step.minutesLater);
    terminal->SetStatusBit(STATUS_BIT_BUSY, step.operationRunning ? 1 : 0);
    window_->OnTimerTick();
    EXPECT_EQ(saves, step.savesAfter) << "at +" << step.minutesLater << " min";
  }

  EXPECT_EQ(window_->GetAutoSaveMinutes(), 10);

  // An interval of 0 clears the deadline; still nothing is written.
  answerDialog_ = [](CHarbixDialog& dialog) {
    dynamic_cast<CPreferencesDlg&>(dialog).m_nAutoSaveMinutes = 0;
    return static_cast<int>(IDOK);
  };
  Run(kCmdPreferences, wxTreeItemId());
  clockShift_ = std::chrono::hours(10);
  window_->OnTimerTick();
  EXPECT_EQ(saves, 0);
}

TEST_F(MainWindowGroupsGui, TheSaveIntervalLeavesTheFleetMapAlone) {
  // The real saver: the fleet map stays as it was past the deadline.
  Open(false);
  ASSERT_TRUE(AddTerminal(22, "Kiosk 22", "00:11:22:33:44:22", wxTreeItemId()).IsOk());
  answerDialog_ = [](CHarbixDialog& dialog) {
    dynamic_cast<CPreferencesDlg&>(dialog).m_nAutoSaveMinutes = 1;
    return static_cast<int>(IDOK);
  };
  Run(kCmdPreferences, wxTreeItemId());
  CStringArray groups, terminals, templates;
  EnumConfigMapKey(groups, terminals, templates, "", kConfigMapDefaultGroup);
  EXPECT_TRUE(terminals.empty());
  clockShift_ = std::chrono::minutes(2);
  window_->OnTimerTick();
  EnumConfigMapKey(groups, terminals, templates, "", kConfigMapDefaultGroup);
  EXPECT_TRUE(terminals.empty());
}

TEST_F(MainWindowGroupsGui, ClientServerPreferencesKeepTheTransportsProxy) {
  Open(true);
  SetSSHAndVNCProxies(1, "server.given", "3128", "", "", "", "");
  answerDialog_ = [](CHarbixDialog& dialog) {
    auto& preferences = dynamic_cast<CPreferencesDlg&>(dialog);
    preferences.m_strProxyHostName = "mine.test";
    preferences.m_strServerHost = "https://127.0.0.1:1";
    return static_cast<int>(IDOK);
  };
  Run(kCmdPreferences, wxTreeItemId());
  EXPECT_EQ(GetSSHProxySettings().sshProxyHost, "server.given");
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "https://127.0.0.1:1");
  EXPECT_EQ(window_->GetStatusPartText(3), GetServerUrl());
  EXPECT_NE(GetServerUrl().find("127.0.0.1:1"), std::string::npos) << GetServerUrl();
  ParseServerURL(server_->Url());
}

TEST_F(MainWindowGroupsGui, OtherModeStartsTheProgramAgain) {
  Open(false);
  Run(32811, wxTreeItemId());
  ASSERT_EQ(launched_.size(), 1u);
  ASSERT_EQ(launched_[0].size(), 3u);
  EXPECT_EQ(launched_[0][0], "/usr/bin/env");
  EXPECT_EQ(launched_[0][1], "HARBIX_MODE=CLIENTSERVERMODE");
  EXPECT_EQ(std::filesystem::canonical(launched_[0][2]), std::filesystem::canonical("/proc/self/exe"));
  EXPECT_TRUE(messages_.empty());
  launchError_ = "No such file";
  Run(32811, wxTreeItemId());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], Label(1) + ": Unable to execute the new instance of Harbix (No such file)");
}

TEST_F(MainWindowGroupsGui, ProxyInfoListsTheTransportsProxies) {
  Open(false);
  SetSSHAndVNCProxies(5, "socks.test", "1080", "", "", "", "");
  SetConsoleGateway("gw.test", "8443");
  std::vector<std::string> shown;
  answerDialog_ = [&](CHarbixDialog& dialog) {
    auto& info = dynamic_cast<CInfoProxyDlg&>(dialog);
    shown = info.m_astrProxies;
    return static_cast<int>(IDOK);
  };
  Run(kCmdProxyInfo, wxTreeItemId());
  EXPECT_EQ(shown, (std::vector<std::string>{"Proxy SSH!socks.test:1080", "Harbix Gateway!gw.test:8443"}));
  SetConsoleGateway("", "");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
