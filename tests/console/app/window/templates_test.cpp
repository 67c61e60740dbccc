// The main window's template commands under Xvfb, against the fleet-server
// stand-in over TLS on 127.0.0.1: applying a template to a terminal, a
// group or chosen groups, removing templates, uploading an imported
// archive and exporting a server template each send exactly their REST
// calls; failures show their texts, names from outside are escaped in the
// HTML questions, and a lost session asks for the login. In standalone
// mode an import takes a new template folder and never an existing one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <zip.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/operations/operationshost.h"
#include "console/operations/scripttransport.h"
#include "console/operations/templatefiles.h"
#include "console/operations/termconnection.h"
#include "console/settings/registrysettings.h"
#include "console/ui/choosegroupslistdlg.h"
#include "console/ui/choosenamespacesdlg.h"
#include "console/ui/choosetemplatedlg.h"
#include "console/ui/filedialogs.h"
#include "console/ui/gettextdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/userpassworddlg.h"
#include "console/ui/wndtip.h"
#include "net/restsession.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/peers/linux_terminal.h"
#include "tests/support/fleetserversuite.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using gui_test::Pump;
using gui_test::PumpUntil;

using label_text::Label;

struct Request {
  std::string method;
  std::string path;
  std::string body;
};

class MainWindowTemplatesGui : public MainWindowTestBase {
 protected:
  MainWindowTemplatesGui() : MainWindowTestBase("harbix-templates") {}
  static void SetUpTestSuite() {
    MainWindowTestBase::SetUpTestSuite();
    // Nothing else here assigns s_folder, and ServerFile() builds its paths on it, so the server
    // has to be started before a test writes or removes a control file. A server that did not
    // start is noticed in ClientServer(), not here, so the standalone tests run without it.
    s_server = fleet_test::StartSuiteFleetServer("harbix-templates-server", s_folder);
  }
  static void TearDownTestSuite() { fleet_test::StopSuiteFleetServer(s_server, s_folder); }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    ResetConsoleState();
    Env().SetEnv("APPDATA", At("appdata"));
    ASSERT_TRUE(CRegistrySettings::SetUserTemplatesConfigDir(Env().MakeFolder("templates")));
    // Each test begins in standalone mode; those that need the server switch over in
    // ClientServer().
    SetClientServerMode(false);
    g_bQelTermAdmin = 1;
    // The control files lie in the server's folder, which outlives a single test. A refusal, a
    // hold or a canned reply left by one test would otherwise change the answers the next one
    // gets.
    for (const char* name : {"refuse.txt", "hold.txt", "template.json", "templatepost.json"})
      fs::remove(ServerFile(name));
  }
  // The mode and administrator flags are globals of the program, so without this reset a test that
  // logged in would hand client-server mode on to whatever runs after it.
  void TearDown() override {
    MainWindowTestBase::TearDown();
    g_bClientServerMode = 0;
    SetClientServerMode(false);
    g_bQelTermAdmin = 0;
  }

  static std::string ServerFile(const std::string& name) { return s_folder + "/server/" + name; }

  // Opens the window with a hook in place of each dialog. The hooks capture `this` and read the
  // answer fields when a dialog is asked for, so a test may set or change those fields after
  // Open() and between two commands. With recordBoxes false the message boxes are not recorded,
  // and a question comes up as a real box.
  void Open(bool recordBoxes = true) {
    host_ = std::make_unique<COperationsHost>(adapter_, COperationsHostParts());
    CHarbixDlg::Options options;
    options.title = "Harbix - templates [window test]";
    options.operationsHost = host_.get();
    options.notices = &notices_;
    options.noServerSessionWork = true;
    // The hook only counts and loads nothing, so the items a test inserted stay valid across
    // commands. The count also serves as the sign that a command has run to its end.
    options.treeReload = [this] { ++reloads_; };
    // A lost session asks for a new login: answered as the administrator,
    // on the stand-in.
    if (s_server != nullptr && s_server->Started()) {
      CRegistrySettings::SetUserServerHostName(s_server->Url());
      CRegistrySettings::SetUserRootCertPath(s_server->CaFile());
    }
    options.loginDialog = [](CUserPasswordDlg& dialog) {
      dialog.m_strUserName = "admin";
      dialog.m_strPassword = "s3cret:pw";
      return static_cast<int>(IDOK);
    };
    if (recordBoxes) RecordMessageBoxes(options);
    // Stands in for the command dialogs. The request is a variant, so one branch at most applies.
    // True stands for OK with the fields filled in, false for Cancel, and nullopt is returned for
    // a kind of request that is not handled here.
    options.dialogRequest = [this](CommandDialogRequest& request) -> std::optional<bool> {
      if (auto* choice = std::get_if<CommandTemplateChoice>(&request)) {
        // The node is looked up by the template's id written with six digits: a template added
        // with id 5 is chosen as "000005". An empty chosenTemplate_ cancels the dialog.
        choice->templateNode = TemplateNodeOf(*window_->Tree(), chosenTemplate_);
        choice->restart = reboot_ != 0;
        choice->subGroups = subGroups_ != 0;
        return !chosenTemplate_.empty();
      }
      if (auto* choice = std::get_if<CommandGroupsTemplateChoice>(&request)) {
        choice->templateNode = TemplateNodeOf(*window_->Tree(), chosenTemplate_);
        choice->restart = reboot_ != 0;
        // The outer loop runs over the offered groups, so the result keeps their order and not
        // that of chosenGroups_. With "Site A" and "Other" wanted and "Other" offered first,
        // "Other" comes out first. A wanted path that is not offered is dropped.
        for (const CChosenGroup& group : choice->offered)
          for (const std::string& wanted : chosenGroups_)
            if (group.path == wanted) choice->groups.push_back(group);
        return true;
      }
      if (auto* choice = std::get_if<CommandNamespacesRequest>(&request)) {
        choice->files->clear();  // no file ticked
        return namespacesAnswer_ == IDOK;
      }
      if (auto* text = std::get_if<CommandTextRequest>(&request)) {
        // Each request for a text uses up one name. An empty queue cancels, so a command that asks
        // again after a name it refuses comes to an end instead of asking forever.
        if (names_.empty()) return false;
        text->text = names_.front();
        names_.pop_front();
        return true;
      }
      if (auto* file = std::get_if<CommandFileRequest>(&request)) {
        // The name proposed by the command is kept before the answer is given, so that a test can
        // check it even though chosenFile_ decides the path. An empty chosenFile_ cancels.
        proposedNames_.push_back(file->fileName);
        file->path = chosenFile_;
        return !chosenFile_.empty();
      }
      return std::nullopt;
    };
    options.fetchTip = [this](CWndTip& tip) {
      // The tip is noted as it stands at this moment. One that is hidden, or that has no line or
      // more than one, is recorded as "(not shown)", which makes a comparison with the expected
      // text fail.
      tips_.push_back(tip.IsShown() && tip.Lines().size() == 1 ? tip.Lines()[0].text : std::string("(not shown)"));
      gui_test::SaveScreenshot(tip.GetWindow(), "template_fetch_tip");
    };
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
  }

  // Client-server mode, logged in to the stand-in.
  bool ClientServer() {
    // False tells the caller to skip its test. The skip can't be made here, because GTEST_SKIP
    // returns without a value and so does not fit a function that returns bool.
    if (s_server == nullptr || !s_server->Started()) return false;
    g_bClientServerMode = 1;
    SetClientServerMode(true);
    CRestSession& session = window_->RestSession();
    fleet_test::UseFleetServer(session, *s_server);
    bool admin = false;
    std::string error;
    EXPECT_TRUE(RestLogin(session, nullptr, "admin", "s3cret:pw", admin, &error)) << error;
    // Counted after the login, so that the login's own request is not among the calls a test
    // compares.
    skipRequests_ = Requests().size();
    return true;
  }
  // The requests since the login, but the tree's own.
  std::vector<Request> Requests() const {
    std::vector<Request> out;
    std::istringstream lines(s_server->Requests());
    for (std::string line; std::getline(lines, line);) {
      CJSonItem item(line.c_str());
      Request r{item.GetString("method"), item.GetString("path"), item.GetString("body")};
      // These requests would land between the calls a test compares word for word. skipRequests_
      // counts the entries left after this filter, so the count and the list in NewCalls() must
      // both come from this method.
      if (r.path.find("/tree") != std::string::npos || r.path.find("/lastserverupdate") != std::string::npos) continue;
      out.push_back(r);
    }
    return out;
  }
  std::vector<std::string> NewCalls() const {
    // Gives the calls from index skipRequests_ on as "METHOD path", the query included. A test
    // with several steps sets skipRequests_ to Requests().size() before a new step, so that only
    // that step's calls are listed.
    std::vector<std::string> calls;
    const std::vector<Request> all = Requests();
    for (size_t i = skipRequests_; i < all.size(); ++i) calls.push_back(all[i].method + " " + all[i].path);
    return calls;
  }
  // The log must hold at least one request, as back() on an empty vector is undefined.
  Request LastRequest() const { return Requests().back(); }
  // Nothing left in the client-server templates' work folder.
  bool WorkFolderEmpty() const {
    // A missing folder counts as empty, and it is looked for first because is_empty throws on a
    // path that does not exist. The result is also true before a worker has begun, so a wait has
    // to combine it with a sign that the request was sent.
    const std::string root = At("temp/Harbix/TemplatesConfig");
    return !fs::exists(root) || fs::is_empty(root);
  }

  wxTreeItemId AddGroup(DWORD id, const std::string& name, const wxTreeItemId& parent) {
    return tree_->InsertGroupItem(std::make_unique<CConfigurationGroup>(id, name, "", 0, 0, "", "", 0), parent);
  }
  wxTreeItemId AddLinux(DWORD id, const std::string& name, const wxTreeItemId& parent, int major = 5, int minor = 0) {
    // The last pair of the address is 10 plus the id, so id 12 gives "...:44:22". Ids up to 89
    // keep it at two digits and keep the addresses of one test apart.
    auto terminal = std::make_unique<CConfigurationTerminalLinux>(
        id, name, "00:11:22:33:44:" + std::to_string(10 + id), "", "", inet_addr("127.0.0.1"), 0, 0,
        inet_addr("255.0.0.0"), 0, 0, "", 22, "", 0, major, minor);
    return tree_->InsertTerminalItem(std::move(terminal), parent);
  }
  wxTreeItemId AddWindows(DWORD id, const std::string& name, const wxTreeItemId& parent) {
    // The fifth pair is 55 here and 44 in AddLinux(), so a Windows and a Linux terminal never get
    // the same address, whatever their ids.
    auto terminal = std::make_unique<CConfigurationTerminalWindows>(
        id, name, "00:11:22:33:55:" + std::to_string(10 + id), "", "", inet_addr("127.0.0.1"), 0, 0,
        inet_addr("255.0.0.0"), 0, 0, 1, WINDOWS_TERMINAL_MODEL, 10, 0);
    return tree_->InsertTerminalItem(std::move(terminal), parent);
  }
  wxTreeItemId AddTemplate(DWORD id, const std::string& name) {
    return tree_->InsertTemplateItem(std::make_unique<CConfigurationTemplate>(id, name), tree_->GetHomeItem());
  }
  CConfigurationTerminal* Terminal(const wxTreeItemId& item) const {
    // Null for a group or a template. The tests use the result without a check, so they pass only
    // items made by AddLinux() or another terminal insert.
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }
  void Run(int command, const wxTreeItemId& item) {
    // OnCommand() receives nothing but the command's number, so the item has to be set before it.
    // The single Pump() handles what is already queued; a test that needs a server's answer waits
    // with RunUntil() or PumpUntil().
    window_->SetCommandItem(item);
    window_->OnCommand(command);
    Pump();
  }
  // Runs the command, then lets the window work until `answered` holds:
  // the server's answer comes back later, on the window's thread.
  void RunUntil(int command, const wxTreeItemId& item, const std::function<bool()>& answered) {
    window_->SetCommandItem(item);
    window_->OnCommand(command);
    // A failed ASSERT in a helper returns from the helper only, and the test goes on with its next
    // line. The condition must not hold before the command is run, which is why the tests wait for
    // an exact new count such as reloads_ == 2.
    ASSERT_TRUE(PumpUntil(answered)) << command;
  }

  static inline FleetServerPeer* s_server = nullptr;
  static inline std::string s_folder;
  CAppOperationNotices notices_;
  COperationNoticeAdapter adapter_{notices_};
  std::unique_ptr<COperationsHost> host_;
  std::vector<std::string> tips_;
  std::string chosenTemplate_;
  std::vector<std::string> chosenGroups_;
  // Non-zero answers the restart choice with yes, which shows in the calls as "?reboot=yes"; zero
  // gives "?reboot=no".
  int reboot_ = 0;
  int reloads_ = 0;
  int subGroups_ = 0;
  std::string chosenFile_;
  std::vector<std::string> proposedNames_;
  // Index into Requests() of the first entry that NewCalls() reports.
  size_t skipRequests_ = 0;
  int namespacesAnswer_ = IDOK;
  // Answers for the text dialog, taken from the front.
  std::deque<std::string> names_;
};

TEST_F(MainWindowTemplatesGui, ApplyToATerminalPutsTheTemplateOnTheServer) {
  Open();
  if (!ClientServer()) GTEST_SKIP() << "fleet server stand-in unavailable";
  // Both names carry HTML characters, so that a name put into the question unescaped would show up
  // as markup in the recorded text.
  const wxTreeItemId terminal = AddLinux(12, "Kiosk<12>", tree_->GetHomeItem());
  AddTemplate(5, "<b>Evil</b> & co");
  chosenTemplate_ = "000005";
  reboot_ = 1;
  // No: nothing is sent.
  Run(kCmdApplyTemplate, terminal);
  ASSERT_EQ(messages_.size(), 1u);
  // Names from outside are shown as text in the HTML question.
  EXPECT_NE(messages_[0].find("<b>'&lt;b&gt;Evil&lt;/b&gt; &amp; co'</b>"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("<b>'Kiosk&lt;12&gt;'</b>"), std::string::npos) << messages_[0];
  // No is the default button, so that pressing Enter on the question does not apply the template.
  EXPECT_EQ(styles_[0] & wxNO_DEFAULT, wxNO_DEFAULT);
  EXPECT_TRUE(NewCalls().empty());
  answers_ = {wxYES};
  RunUntil(kCmdApplyTemplate, terminal, [&] { return reloads_ == 1; });
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"PUT /api/v2/terminals/12/template/5?reboot=yes"});
  // The template and the restart choice travel in the path and the query; the body is an empty
  // JSON object.
  const CJSonItem body(LastRequest().body.c_str());
  EXPECT_TRUE(body.IsObject());
  EXPECT_EQ(body.GetCount(), 0);
  // One question from each of the two runs: success shows no box of its own.
  EXPECT_EQ(messages_.size(), 2u);

  // The server refuses: label 128 with its text, as a warning.
  std::ofstream(ServerFile("refuse.txt")) << "PUT /terminals/12/template/5?reboot=no\n";
  // The refusal is written for "reboot=no", so the choice has to change with it; with "yes" the
  // call would not match that line.
  reboot_ = 0;
  answers_ = {wxYES};
  // The third box is this run's question and the fourth the failure. Waiting for the fourth is
  // needed because a refused call on a single terminal reloads nothing, as the next line checks.
  RunUntil(kCmdApplyTemplate, terminal, [&] { return messages_.size() == 4; });
  EXPECT_EQ(reloads_, 1);
  ASSERT_EQ(messages_.size(), 4u);
  EXPECT_NE(messages_[3].find("Unable to set template"), std::string::npos) << messages_[3];
  EXPECT_NE(messages_[3].find("refused by test"), std::string::npos) << messages_[3];
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with label 120 and a colon.
  EXPECT_EQ(messages_[3].rfind(Label(120) + ": ", 0), 0u);

  // The session is gone: the login is asked for, with its notice only.
  window_->RestSession().SetSessionId("");
  answers_ = {wxYES};
  const int logins = window_->GetLoginRequestCount();
  Run(kCmdApplyTemplate, terminal);
  // The result is left unchecked here because the next comparison covers both cases: no login
  // asked for and more than one.
  PumpUntil([&] { return window_->GetLoginRequestCount() > logins; });
  EXPECT_EQ(window_->GetLoginRequestCount(), logins + 1);
  ASSERT_EQ(messages_.size(), 6u);  // the question and the login's notice
  EXPECT_NE(messages_[5].find(Label(94)), std::string::npos) << messages_[5];
}

// The request waits on a worker: the command returns while the stand-in
// holds its reply, the window goes on handling its events, and the reload
// follows the reply.
TEST_F(MainWindowTemplatesGui, ApplyWaitsForTheServerOffTheWindowsThread) {
  Open();
  if (!ClientServer()) GTEST_SKIP() << "fleet server stand-in unavailable";
  const wxTreeItemId terminal = AddLinux(12, "K12", tree_->GetHomeItem());
  AddTemplate(5, "Kiosk");
  chosenTemplate_ = "000005";
  // Written before the command is run, so that the request is held from its arrival on. The line
  // leaves out the "/api/v2" that the logged path carries.
  std::ofstream(ServerFile("hold.txt")) << "PUT /terminals/12/template/5?reboot=no\n";
  answers_ = {wxYES};
  Run(kCmdApplyTemplate, terminal);
  EXPECT_EQ(reloads_, 0);
  bool ranMeanwhile = false;
  // The queued call runs only when the window's thread gets back to its event loop. Had the
  // command waited for the held reply, the flag would still be false after Pump().
  wxTheApp->CallAfter([&] { ranMeanwhile = true; });
  Pump();
  EXPECT_TRUE(ranMeanwhile);
  EXPECT_EQ(reloads_, 0);
  fs::remove(ServerFile("hold.txt"));
  // The release goes over a session of its own, since the window's request is still unanswered. It
  // is logged like any other request, which is why it stands second in the expected calls.
  CRestSession release;
  fleet_test::UseFleetServer(release, *s_server);
  CJSonItem reply;
  std::string error;
  ASSERT_TRUE(RestGetNoAuth(release, nullptr, "/test/release", reply, &error)) << error;
  ASSERT_TRUE(PumpUntil([&] { return reloads_ == 1; }));
  EXPECT_EQ(NewCalls(),
            (std::vector<std::string>{"PUT /api/v2/terminals/12/template/5?reboot=no", "GET /api/v2/test/release"}));
  EXPECT_EQ(messages_.size(), 1u);  // the question only
}

// A request still held by the server when the window closes: the exit
// waits for it (as it waits for the log-out), so no request is still inside
// the HTTP library once the window has ended and the run goes on to its end.
TEST_F(MainWindowTemplatesGui, ExitWaitsForARequestStillRunning) {
  Open();
  if (!ClientServer()) GTEST_SKIP() << "fleet server stand-in unavailable";
  const wxTreeItemId terminal = AddLinux(12, "K12", tree_->GetHomeItem());
  AddTemplate(5, "Kiosk");
  chosenTemplate_ = "000005";
  std::ofstream(ServerFile("hold.txt")) << "PUT /terminals/12/template/5?reboot=no\n";
  answers_ = {wxYES};
  Run(kCmdApplyTemplate, terminal);
  ASSERT_TRUE(PumpUntil([&] { return !NewCalls().empty(); }));
  EXPECT_EQ(CFleetServer::RunningRequests(), 1);
  // Closing with force set keeps a handler from refusing the close, so what delays the end below
  // is the request and not a veto.
  window_->Close(true);
  Pump();
  // Held: the window is off the screen, its end waits.
  EXPECT_FALSE(ended_);
  fs::remove(ServerFile("hold.txt"));
  CRestSession release;
  fleet_test::UseFleetServer(release, *s_server);
  CJSonItem reply;
  std::string error;
  ASSERT_TRUE(RestGetNoAuth(release, nullptr, "/test/release", reply, &error)) << error;
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_EQ(CFleetServer::RunningRequests(), 0);
  // The answer came after the window had begun to close: nothing reloads.
  EXPECT_EQ(reloads_, 0);
}

TEST_F(MainWindowTemplatesGui, ApplyToAGroupWalksItsFittingTerminals) {
  Open();
  if (!ClientServer()) GTEST_SKIP() << "fleet server stand-in unavailable";
  const wxTreeItemId site = AddGroup(10, "Site A", tree_->GetHomeItem());
  const wxTreeItemId floor = AddGroup(11, "Floor 1", site);
  AddLinux(21, "L21", site, 5, 0);
  AddLinux(22, "L22", site, 5, 1);  // does not fit ZazODMajor 5 with an empty minor
  AddWindows(23, "W23", site);
  AddLinux(24, "L24", floor, 5, 0);
  const wxTreeItemId templ = AddTemplate(6, "Kiosk");
  // The filter asks for major 5 and leaves the minor out, which fits 5.0 but not 5.1. Of the four
  // terminals 21 and 24 remain: 22 has the wrong minor, and 23 is a Windows terminal. 24 lies in
  // the subgroup, so it is reached only when subGroups_ is set.
  tree_->GetItemObject(templ)->GetConfigTree().SetVariable("Filter", "ZazODMajor", "5");
  chosenTemplate_ = "000006";

  subGroups_ = 0;
  answers_ = {wxYES};
  RunUntil(kCmdGroupApplyTemplate, site, [&] { return reloads_ == 1; });
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"PUT /api/v2/terminals/21/template/6?reboot=no"});

  // Moves the start of NewCalls() past the first walk, so that the second list holds the calls of
  // the second walk alone, terminal 21 included once more.
  skipRequests_ = Requests().size();
  subGroups_ = 1;
  answers_ = {wxYES};
  RunUntil(kCmdGroupApplyTemplate, site, [&] { return reloads_ == 2; });
  EXPECT_EQ(NewCalls(), (std::vector<std::string>{"PUT /api/v2/terminals/21/template/6?reboot=no",
                                                  "PUT /api/v2/terminals/24/template/6?reboot=no"}));
  EXPECT_NE(messages_.back().find(Label(79)), std::string::npos) << messages_.back();

  // The first refused request stops the walk.
  skipRequests_ = Requests().size();
  std::ofstream(ServerFile("refuse.txt")) << "PUT /terminals/21/template/6?reboot=no\n";
  answers_ = {wxYES};
  // The tree is loaded again after the refusal too.
  RunUntil(kCmdGroupApplyTemplate, site, [&] { return reloads_ == 3; });
  // 24 would have been next, with subGroups_ still set; its absence shows that the walk ended at
  // 21.
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"PUT /api/v2/terminals/21/template/6?reboot=no"});
  EXPECT_NE(messages_.back().find("Unable to set template"), std::string::npos) << messages_.back();
}

TEST_F(MainWindowTemplatesGui, ApplyToChosenGroupsTakesTheirLinuxTerminalsOnly) {
  Open();
  if (!ClientServer()) GTEST_SKIP() << "fleet server stand-in unavailable";
  const wxTreeItemId site = AddGroup(10, "Site A", tree_->GetHomeItem());
  const wxTreeItemId floor = AddGroup(11, "Floor 1", site);
  const wxTreeItemId other = AddGroup(12, "Other", tree_->GetHomeItem());
  AddLinux(31, "L31", site);
  AddWindows(32, "W32", site);
  AddLinux(33, "L33", floor);  // below a chosen group: not visited
  AddLinux(34, "L34", other);
  AddTemplate(7, "Kiosk");
  chosenTemplate_ = "000007";
  chosenGroups_ = {"Site A", "Other"};
  reboot_ = 1;
  answers_ = {wxYES};
  // No command item is set: the groups come from the dialog, which the hook answers from
  // chosenGroups_.
  window_->OnCommand(kCmdGroupsListApplyTemplate);
  ASSERT_TRUE(PumpUntil([&] { return reloads_ == 1; }));
  // The groups in the order the list gives them (the tree's).
  EXPECT_EQ(NewCalls(), (std::vector<std::string>{"PUT /api/v2/terminals/34/template/7?reboot=yes",
                                                  "PUT /api/v2/terminals/31/template/7?reboot=yes"}));
  ASSERT_FALSE(messages_.empty());
  EXPECT_NE(messages_[0].find("<b>[Other, Site A]</b>"), std::string::npos) << messages_[0];
}

TEST_F(MainWindowTemplatesGui, RemovingTemplatesDeletesTheAssignments) {
  Open();
  if (!ClientServer()) GTEST_SKIP() << "fleet server stand-in unavailable";
  const wxTreeItemId site = AddGroup(10, "Site A", tree_->GetHomeItem());
  const wxTreeItemId first = AddLinux(41, "L41", site);
  AddWindows(42, "W42", site);
  AddLinux(43, "L43", site);
  // Gives the terminal a template to take away. The reload hook only counts, so this name is still
  // there when the group command runs later.
  Terminal(first)->m_templateName = "Kiosk";
  RunUntil(kCmdRemoveTemplate, first, [&] { return reloads_ == 1; });
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"DELETE /api/v2/terminals/41/template"});
  // Removing from a single terminal asks no question, unlike the group command below.
  EXPECT_TRUE(messages_.empty());

  skipRequests_ = Requests().size();
  Run(kCmdGroupRemoveTemplate, site);  // answered No
  EXPECT_TRUE(NewCalls().empty());
  answers_ = {wxYES};
  RunUntil(kCmdGroupRemoveTemplate, site, [&] { return reloads_ == 2; });
  // 43 was never given a template name and still gets its DELETE; the Windows terminal 42 gets
  // none. 43 comes before 41 although 41 was added first.
  EXPECT_EQ(NewCalls(),
            (std::vector<std::string>{"DELETE /api/v2/terminals/43/template", "DELETE /api/v2/terminals/41/template"}));

  skipRequests_ = Requests().size();
  std::ofstream(ServerFile("refuse.txt")) << "DELETE /terminals/43/template\n";
  answers_ = {wxYES};
  const size_t shown = messages_.size();
  RunUntil(kCmdGroupRemoveTemplate, site, [&] { return messages_.size() == shown + 2; });  // question, failure
  // Unlike a refused template on a group, a refused removal does not reload the tree. The walk
  // stops as well: 41, next in line, gets no call.
  EXPECT_EQ(reloads_, 2);
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"DELETE /api/v2/terminals/43/template"});
  EXPECT_NE(messages_.back().find("Unable to remove template for terminal 'L43'"), std::string::npos)
      << messages_.back();
}

TEST_F(MainWindowTemplatesGui, ImportedArchiveIsUploadedToTheGroup) {
  Open();
  if (!ClientServer()) GTEST_SKIP() << "fleet server stand-in unavailable";
  const wxTreeItemId site = AddGroup(10, "Site A", tree_->GetHomeItem());
  // An archive made from a folder, as an export writes it.
  fs::create_directories(At("src"));
  CConfigTreeItem config;
  config.SetVariable("network", "dns", "10.0.0.1");
  std::string error;
  ASSERT_TRUE(SaveConfigTreeJSON(&error, config, At("src/template_configuration"), 1)) << error;
  std::ofstream(At("src/termtype.txt")) << "linux\n";
  // The name mirrors a path on the terminal with "~" in place of each "/", here /config/bg.png.
  std::ofstream(At("src/~config~bg.png")) << "png";
  ASSERT_TRUE(ZipTemplateFolder(At("src"), At("abc.zip"), &error)) << error;
  // The archive's file name without its ending becomes the template's name, "abc" in the request
  // below.
  chosenFile_ = At("abc.zip");
  Run(kCmdImportTemplate, site);
  // The upload runs on a worker from a folder of its own, removed once the
  // server answered.
  ASSERT_TRUE(PumpUntil([&] { return !NewCalls().empty() && WorkFolderEmpty(); }));
  ASSERT_EQ(NewCalls(), std::vector<std::string>{"POST /api/v2/templates"});
  CJSonItem body(LastRequest().body.c_str());
  EXPECT_EQ(body.GetInt("templateId"), -1);
  EXPECT_EQ(body.GetInt("groupId"), 10);
  EXPECT_EQ(body.GetString("templateName"), "abc");
  EXPECT_NE(body.GetString("content").find("10.0.0.1"), std::string::npos);
  CJSonItem objects(body, "TemplateObjects");
  // The two objects are termtype.txt and the picture. The configuration is not one of them: it
  // travels in "content".
  EXPECT_EQ(objects.GetCount(), 2);
  // The streamed part is evaluated only when the check fails, and then messages_ has an element,
  // so the index is valid.
  EXPECT_TRUE(messages_.empty()) << messages_[0];
  // The work folder went once the server had the template.
  EXPECT_FALSE(fs::exists(At("temp/Harbix/TemplatesConfig/000000")));
  EXPECT_TRUE(WorkFolderEmpty());

  // A name the server knows: label 58.
  skipRequests_ = Requests().size();
  std::ofstream(ServerFile("templatepost.json")) << R"({"id": 0, "alreadyExists": true})";
  Run(kCmdImportTemplate, site);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"POST /api/v2/templates"});
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Template 'abc' already exists"), std::string::npos) << messages_[0];

  // A hostile archive is refused before anything is sent.
  skipRequests_ = Requests().size();
  messages_.clear();
  {
    int zerr = 0;
    zip_t* archive = zip_open(At("bad.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
    ASSERT_NE(archive, nullptr);
    // libzip reads a buffer source when the archive is closed, and the 0 at the end of
    // zip_source_buffer keeps it from freeing the memory. The data therefore has to live until
    // zip_close() and must not come from a temporary.
    static const char kData[] = "x";
    zip_file_add(archive, "../../escape.txt", zip_source_buffer(archive, kData, 1, 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
  }
  chosenFile_ = At("bad.zip");
  Run(kCmdImportTemplate, site);
  // Checked straight after Run(), without a wait: the refusal comes within the command itself,
  // before a worker is started.
  EXPECT_TRUE(NewCalls().empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Refused zip entry"), std::string::npos) << messages_[0];
  // Two steps up from a work folder such as temp/Harbix/TemplatesConfig/000000 lead to
  // temp/Harbix, where the entry would have landed. The next line looks one level further up.
  EXPECT_FALSE(fs::exists(At("temp/Harbix/escape.txt")));
  EXPECT_FALSE(fs::exists(At("temp/escape.txt")));
}

TEST_F(MainWindowTemplatesGui, ExportFetchesTheServerTemplateIntoAnArchive) {
  Open();
  if (!ClientServer()) GTEST_SKIP() << "fleet server stand-in unavailable";
  const wxTreeItemId templ = AddTemplate(8, "Kiosk");
  // The reply holds what the checks below need: a stored VNC password for the notice, an object of
  // type 0 that goes into the archive, and one of type 3 that is left out of it.
  std::ofstream(ServerFile("template.json"))
      << R"({"data": {"templateId": 8, "templateName": "Kiosk", "content": "{\"network\": {\"vncpasswd\": \"{ENC}00\"}}",
      "TemplateObjects": [{"type": 0, "templateObjectName": "termtype.txt", "content": "bGludXgK",
                           "sum": "5bb062356cddb5d2c0ef41eb2660cb06"},
                          {"type": 3, "templateObjectName": "other", "content": "", "sum": ""}]}})";
  chosenFile_ = At("out.zip");
  Run(kCmdExportTemplate, templ);
  // The box is the last step of the export, so once it is there the archive is complete and can be
  // opened.
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"GET /api/v2/templates/8"});
  EXPECT_EQ(proposedNames_.back(), "Kiosk.zip");
  fs::create_directories(At("back"));
  std::string error;
  ASSERT_TRUE(UnzipTemplateArchive(At("out.zip"), At("back"), &error)) << error;
  EXPECT_TRUE(fs::exists(At("back/template_configuration")));
  EXPECT_TRUE(fs::exists(At("back/termtype.txt")));
  EXPECT_FALSE(fs::exists(At("back/other")));
  // The files fetched for the archive lay in a work folder named after the template's id, and it
  // is gone when the export ends.
  EXPECT_FALSE(fs::exists(At("temp/Harbix/TemplatesConfig/000008")));
  // Success, with the notice that the archive holds a recoverable password.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("has been succesfully exported"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find(kTemplatePasswordNotice), std::string::npos) << messages_[0];

  // An object name that leaves the folder: no archive, nothing outside.
  messages_.clear();
  // Three steps up from temp/Harbix/TemplatesConfig/000008 lead to temp, so the object would be
  // written as temp/evil.txt. The checks look there and one level higher.
  std::ofstream(ServerFile("template.json")) << R"({"data": {"templateId": 8, "templateName": "Kiosk", "content": "{}",
      "TemplateObjects": [{"type": 0, "templateObjectName": "../../../evil.txt", "content": "eA==",
                           "sum": "9dd4e461268c8034f5c8564e155c67a6"}]}})";
  chosenFile_ = At("evil.zip");
  Run(kCmdExportTemplate, templ);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_FALSE(fs::exists(At("evil.zip")));
  EXPECT_FALSE(fs::exists(At("temp/evil.txt")));
  EXPECT_FALSE(fs::exists(At("evil.txt")));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Refused template object name"), std::string::npos) << messages_[0];
}

// The server's template, held by the stand-in: the command has returned
// and the window's events go on (its timer ticks) until the release; the
// archive and its box come after.
TEST_F(MainWindowTemplatesGui, AHeldExportLeavesTheWindowRunning) {
  Open();
  if (!ClientServer()) GTEST_SKIP() << "fleet server stand-in unavailable";
  const wxTreeItemId templ = AddTemplate(8, "Kiosk");
  std::ofstream(ServerFile("hold.txt")) << "GET /templates/8\n";
  chosenFile_ = At("held.zip");
  int ticks = 0;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
  timer.Start(20);
  Run(kCmdExportTemplate, templ);
  ASSERT_TRUE(PumpUntil([&] { return !NewCalls().empty(); }));
  // Only ticks after the request has arrived count. Three more of them show that the event loop
  // runs while the reply is held, and not merely that it ran before.
  const int before = ticks;
  ASSERT_TRUE(PumpUntil([&] { return ticks >= before + 3; }));
  timer.Stop();
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(fs::exists(At("held.zip")));
  std::string error;
  // Lets the held reply go; until then neither the box nor the archive could exist, as the two
  // checks above confirm.
  ASSERT_TRUE(fleet_test::ReleaseHeldRequests(*s_server, ServerFile("hold.txt"), &error)) << error;
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_NE(messages_[0].find("has been succesfully exported"), std::string::npos) << messages_[0];
  EXPECT_TRUE(fs::exists(At("held.zip")));
}

TEST_F(MainWindowTemplatesGui, StandaloneImportNeverReplacesAnExistingTemplate) {
  Open();
  const std::string root = CRegistrySettings::GetUserTemplatesConfigDir();
  // Takes the first folder number with a file that is no valid configuration. The import has to go
  // to 000002, and the text "kept" shows whether the old file was touched.
  fs::create_directories(root + "/000001");
  std::ofstream(root + "/000001/template_configuration") << "kept";
  fs::create_directories(At("src"));
  CConfigTreeItem config;
  config.SetVariable("network", "dns", "10.0.0.1");
  std::string error;
  ASSERT_TRUE(SaveConfigTreeJSON(&error, config, At("src/template_configuration"), 1)) << error;
  ASSERT_TRUE(ZipTemplateFolder(At("src"), At("office.zip"), &error)) << error;
  chosenFile_ = At("office.zip");
  Run(kCmdImportTemplate, tree_->GetHomeItem());
  EXPECT_EQ(std::ifstream(root + "/000001/template_configuration").rdbuf() != nullptr, true);
  std::ifstream kept(root + "/000001/template_configuration");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
  EXPECT_TRUE(fs::exists(root + "/000002/template_configuration"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("has been succesfully imported"), std::string::npos) << messages_[0];

  // An archive without its configuration: label 53.
  messages_.clear();
  // The source folder is used again without its configuration, so the archive is sound as a zip
  // file and fails only for want of that file.
  fs::remove(At("src/template_configuration"));
  std::ofstream(At("src/readme.txt")) << "x";
  ASSERT_TRUE(ZipTemplateFolder(At("src"), At("noconf.zip"), &error)) << error;
  chosenFile_ = At("noconf.zip");
  Run(kCmdImportTemplate, tree_->GetHomeItem());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Unable to import template file"), std::string::npos) << messages_[0];
  // Nothing of a refused archive stays: not its files, not the folder made
  // for it.
  EXPECT_FALSE(fs::exists(root + "/000003"));
  // A damaged archive (a CRC error in its second entry) neither.
  messages_.clear();
  {
    int zerr = 0;
    zip_t* archive = zip_open(At("crc.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
    ASSERT_NE(archive, nullptr);
    static const std::string kConfig = "{\"config\":{}}";
    static const std::string kStored(2048, 'S');
    zip_file_add(archive, "template_configuration", zip_source_buffer(archive, kConfig.data(), kConfig.size(), 0), 0);
    const zip_int64_t stored = zip_file_add(archive, "b.bin", zip_source_buffer(archive, kStored.data(), 2048, 0), 0);
    ASSERT_GE(stored, 0);
    // Stored uncompressed, the 2048 bytes stand in the archive as they are, so the search below
    // can find them. Deflated, the run of equal letters would not appear in the file.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(stored), ZIP_CM_STORE, 0);
    ASSERT_EQ(zip_close(archive), 0);
    std::ifstream in(At("crc.zip"), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    const size_t at = bytes.find(kStored);
    ASSERT_NE(at, std::string::npos);
    // Changing one byte within the data leaves the archive's structure and lengths intact, so it
    // opens normally and the fault shows only in the checksum of the second entry. By then the
    // first entry may already be unpacked, which is why the new folder must be cleared away.
    bytes[at + 1000] = 'x';
    std::ofstream(At("crc.zip"), std::ios::binary | std::ios::trunc) << bytes;
  }
  chosenFile_ = At("crc.zip");
  Run(kCmdImportTemplate, tree_->GetHomeItem());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("CRC"), std::string::npos) << messages_[0];
  EXPECT_FALSE(fs::exists(root + "/000003"));
  // Goes through the whole folder, so that leftovers under some other name, such as a temporary
  // one, are caught too.
  for (const auto& entry : fs::directory_iterator(root))
    EXPECT_TRUE(entry.path().filename() == "000001" || entry.path().filename() == "000002") << entry.path();
  // Standalone: removing an assignment only warns.
  messages_.clear();
  const wxTreeItemId terminal = AddLinux(51, "L51", tree_->GetHomeItem());
  Terminal(terminal)->m_templateName = "Kiosk";
  Run(kCmdRemoveTemplate, terminal);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(Label(123) + ": ", 0), 0u) << messages_[0];
}

// A template made from a terminal's configuration, uploaded to its group:
// the terminal's own values become "$0", the VNC password its stored form,
// and the kind of terminal goes with it.
TEST_F(MainWindowTemplatesGui, TemplateFromATerminalIsUploadedToItsGroup) {
  Open();
  if (!ClientServer()) GTEST_SKIP() << "fleet server stand-in unavailable";
  const wxTreeItemId site = AddGroup(10, "Site A", tree_->GetHomeItem());
  const wxTreeItemId terminal = AddLinux(71, "L71", site);
  // The first name tried below is "taken" in small letters, so its refusal shows that names are
  // compared without regard to case.
  AddTemplate(3, "Taken");
  CConfigTreeItem& config = Terminal(terminal)->GetConfigTree();
  config.SetVariable("network", "ip", "10.0.0.71");
  config.SetVariable("network", "vncpasswd", "secret");
  config.SetVariable("network", "dns", "10.0.0.1");
  // The terminal knows the permissions of a file, but the hook ticks none, so the uploaded
  // configuration must not have an NSFilesPerms namespace at all.
  Terminal(terminal)->m_filePermissions = {"/config/a.conf;-rw-r--r--;root;root"};
  // No machine answers behind this terminal; the bit marks the configuration set above as already
  // loaded.
  Terminal(terminal)->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  names_ = {"taken", "Made"};
  Run(kCmdCreateTemplate, terminal);
  // The work folder is empty both before the upload starts and after it ends, so the sent request
  // is what tells the two apart.
  ASSERT_TRUE(PumpUntil([&] { return !NewCalls().empty() && WorkFolderEmpty(); }));
  ASSERT_EQ(NewCalls(), std::vector<std::string>{"POST /api/v2/templates"});
  ASSERT_EQ(messages_.size(), 1u);  // the taken name, asked again
  EXPECT_NE(messages_[0].find("Template 'taken' already exists"), std::string::npos) << messages_[0];
  CJSonItem body(LastRequest().body.c_str());
  EXPECT_EQ(body.GetInt("groupId"), 10);
  EXPECT_EQ(body.GetString("templateName"), "Made");
  CConfigTreeItem sent;
  std::string error;
  ASSERT_TRUE(ParseJSONConfiguration(&error, sent, body.GetString("content"))) << error;
  EXPECT_EQ(sent.GetVariableValueOrEmpty("network", "ip"), "$0");
  EXPECT_EQ(sent.GetVariableValueOrEmpty("network", "dns"), "10.0.0.1");
  // Only the start is compared, which is enough to show that "secret" was not sent as it was
  // typed.
  EXPECT_EQ(sent.GetVariableValueOrEmpty("network", "vncpasswd").rfind("{ENC}", 0), 0u);
  EXPECT_EQ(sent.FindNamespace("NSFilesPerms"), nullptr);
  CJSonItem objects(body, "TemplateObjects");
  // With no file ticked, the note of the terminal's kind is the only object.
  ASSERT_EQ(objects.GetCount(), 1);
  CJSonItem object;
  object.RefArrayItem(objects, 0);
  EXPECT_EQ(object.GetString("templateObjectName"), "termtype.txt");
  EXPECT_EQ(object.GetString("content"), "bGludXgK");

  // Cancel in the choice: nothing.
  skipRequests_ = Requests().size();
  namespacesAnswer_ = IDCANCEL;
  Run(kCmdCreateTemplate, terminal);
  EXPECT_TRUE(NewCalls().empty());
}

// A standalone template from the stand-in terminal: the ticked file is
// fetched into the template folder under its mirrored name, with its
// permissions and those of its folders.
TEST_F(MainWindowTemplatesGui, TemplateFromTheStandInTerminalCarriesItsFiles) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  peers::LinuxTerminal peer;
  std::string error;
  ASSERT_TRUE(peer.Start(&error)) << error;
  // The file is written on the peer's side, under the folder that stands for the terminal's root,
  // and must be there before the command fetches it.
  std::filesystem::create_directories(peer.HostPath("/config/cert/vpn"));
  std::ofstream(peer.HostPath("/config/cert/vpn/ca.crt")) << "CA CERT";
  ResetSSHTransport();
  Open();
  // Built by hand because AddLinux() always uses port 22, whereas the peer listens on a port of
  // its own.
  auto standIn = std::make_unique<CConfigurationTerminalLinux>(81, "T81", "00:11:22:33:44:81", "", "",
                                                               inet_addr("127.0.0.1"), 0, 0, inet_addr("255.255.255.0"),
                                                               0, 0, "", static_cast<WORD>(peer.Port()), "", 0, 6, 2);
  standIn->m_useAuthentPassword = 1;
  standIn->m_rootPassword = peer.RootPassword();
  standIn->m_newGeneration = 1;
  // Each entry reads path, mode as `ls` prints it, owner, group. The two folders are listed with
  // the file, since the template keeps their permissions as well.
  standIn->m_filePermissions = {"/config/cert;drwxr-xr-x;root;root", "/config/cert/vpn;drwx------;root;root",
                                "/config/cert/vpn/ca.crt;-rw-------;root;root"};
  standIn->GetConfigTree().SetVariable("openvpn", "ca", "ca.crt");
  const wxTreeItemId terminal = tree_->InsertTerminalItem(std::move(standIn), tree_->GetHomeItem());
  ASSERT_TRUE(Terminal(terminal)->CreateTerminalDirs());
  Terminal(terminal)->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  names_ = {"From terminal"};
  Run(kCmdCreateTemplate, terminal);
  // The files come on a worker; the configuration is written once they are
  // in.
  const std::string folder = CRegistrySettings::GetUserTemplatesConfigDir() + "/000001";
  // The wait also ends when a box appears, so that a failed fetch is reported at once with its
  // text by the next line instead of running into the time limit.
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(folder + "/template_configuration") || !messages_.empty(); }));
  EXPECT_TRUE(messages_.empty()) << messages_[0];
  // The tip stood while the one file was fetched.
  EXPECT_EQ(tips_, std::vector<std::string>{"Retrieving 1 file(s) from terminal..."});
  std::ifstream copied(folder + "/~config~cert~vpn~ca.crt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "CA CERT");
  CConfigTreeItem saved;
  ASSERT_TRUE(LoadConfigFile(&error, saved, folder + "/template_configuration", 1)) << error;
  // The letters become octal digits, three at a time after the first character: "rw-", "---",
  // "---" give 600, and for the folders "rwx", "r-x", "r-x" give 755. Files and folders are kept
  // in separate namespaces.
  EXPECT_EQ(saved.GetVariableValueOrEmpty("NSFilesPerms", "/config/cert/vpn/ca.crt"), "600;root;root");
  EXPECT_EQ(saved.GetVariableValueOrEmpty("NSDirsPerms", "/config/cert"), "755;root;root");
  EXPECT_EQ(saved.GetVariableValueOrEmpty("NSDirsPerms", "/config/cert/vpn"), "700;root;root");
  std::ifstream type(folder + "/termtype.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(type), {}), "linux\n");
}

// The real HTML question: looked at, then answered No.
TEST_F(MainWindowTemplatesGui, HtmlQuestionShowsTheNamesAsText) {
  // The boxes are not recorded here, so the command shows its real question and blocks in that
  // box's modal loop until `look` ends it.
  Open(false);
  const wxTreeItemId terminal = AddLinux(61, "Kiosk <61>", tree_->GetHomeItem());
  const wxTreeItemId templ = AddTemplate(9, "Office & <i>Co</i>");
  const auto* object = dynamic_cast<CConfigurationTemplate*>(tree_->GetItemObject(templ));
  // This test stays in standalone mode, so the template's configuration is a file on this machine
  // and has to be written before the template can be applied.
  fs::create_directories(object->GetTemplateDir());
  std::string error;
  CConfigTreeItem config;
  config.SetVariable("network", "dns", "10.0.0.1");
  ASSERT_TRUE(SaveConfigTreeJSON(&error, config, object->GetConfigurationFile(), 1)) << error;
  chosenTemplate_ = "000009";
  bool seen = false;
  // A std::function, because the code queues itself again by name until a modal dialog is found.
  // It refers to local variables, so it must not run after the test has returned.
  std::function<void()> look = [&] {
    wxDialog* box = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d != nullptr && d->IsModal()) box = d;
    if (box == nullptr) {
      wxTheApp->CallAfter(look);
      return;
    }
    seen = true;
    box->Update();
    gui_test::SaveScreenshot(box, "main_window_template_question");
    box->EndModal(wxID_NO);
  };
  // Queued before the command: Run() does not return while the box is open, so nothing after it
  // could answer the question. The box's modal loop handles the queued call.
  wxTheApp->CallAfter(look);
  Run(kCmdApplyTemplate, terminal);
  // Shows that a box really came up; without it the test would also pass if the command had asked
  // nothing.
  EXPECT_TRUE(seen);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
