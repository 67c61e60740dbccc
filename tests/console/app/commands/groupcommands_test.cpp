// The group, move and application commands without a display: a recording
// window whose session is logged in to the stand-in fleet server (one for
// the suite). The fleet-server requests run away from the calling thread;
// their answers reach the window only through the bodies the test runs
// (RunPosted), so what the handler did before and after the answer is
// checked apart, with the requests the stand-in received.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/applicationcommands.h"
#include "console/app/commands/commandhandlers.h"
#include "console/app/commands/groupcommands.h"
#include "console/app/commands/movecommands.h"
#include "console/model/configobjects.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "fleetserversuite.h"
#include "recordingcommandwindow.h"
#include "scopedenvironment.h"
#include "tests/peers/fleet_server.h"

namespace HARBIX_TEST_FILE {

namespace {

using commands_test::CRecordingCommandWindow;

using label_text::Label;
std::string ErrorLabel(UINT id, const std::string& name, const std::string& error = std::string()) {
  return FormatLabelText(kLanguageEnglish, 3, id, name.c_str(), error.c_str());
}

struct Request {
  std::string line;  // "METHOD path" (path without /api/v2)
  std::string body;
};

CGroupProperties Properties(const std::string& name) {
  CGroupProperties properties;
  properties.name = name;
  properties.timeRange = "08:00-12:00";
  properties.maxTerminals = 12;
  properties.maxBandwidth = 300;
  properties.ipRanges = "10.0.0.1-10.0.0.99";
  properties.rootPassword = "labpw";
  return properties;
}

class GroupCommandsServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallLabelTable();
    s_server = fleet_test::StartSuiteFleetServer("harbix-groupcmds", s_folder);
  }
  static void TearDownTestSuite() { fleet_test::StopSuiteFleetServer(s_server, s_folder); }
  void SetUp() override {
    SetInterfaceLanguage(kLanguageEnglish);
    home_ = window_.Add(CommandNodeKind::Home, std::make_unique<CConfigurationGroup>(1, "Fleet", "", 0, 0, "", "", 0));
    site_ = window_.Add(CommandNodeKind::Group,
                        std::make_unique<CConfigurationGroup>(10, "Site A", "", 0, 0, "", "", 0), home_);
    first_ = AddLinux(43, "L43", site_);
    sub_ = window_.Add(CommandNodeKind::Group, std::make_unique<CConfigurationGroup>(11, "Back", "", 0, 0, "", "", 0),
                       site_);
    inner_ = AddLinux(44, "L44", sub_);
    templ_ = window_.Add(CommandNodeKind::Template, std::make_unique<CConfigurationTemplate>(3, "Kiosk"), site_);
    refused_ = window_.Add(CommandNodeKind::Group,
                           std::make_unique<CConfigurationGroup>(666, "Kept", "", 0, 0, "", "", 0), home_);
    window_.defaultGroup = home_;
    fleet_test::MakeTestFolder(s_folder, env_);
    if (!s_server->Started()) return;  // the standalone cases need no server
    std::string error;
    ASSERT_TRUE(fleet_test::LogInToFleetServer(*window_.session, *s_server, &error)) << error;
    seen_ = s_server->Requests().size();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove(s_folder + "/server/refuse.txt", ec);
    std::filesystem::remove(s_folder + "/server/hold.txt", ec);
    env_.Restore();
  }

  CommandNode AddLinux(DWORD id, const std::string& name, CommandNode parent) {
    auto terminal =
        std::make_unique<CConfigurationTerminalLinux>(id, name, "00:11:22:33:44:55", "", "", inet_addr("127.0.0.1"), 0,
                                                      0, inet_addr("255.0.0.0"), 0, 0, "", 9, "", 0, 6, 2);
    return window_.Add(CommandNodeKind::TerminalLinux, std::move(terminal), parent);
  }
  // Every request the stand-in received since the last call (the login's
  // aside).
  std::vector<Request> NewRequests() {
    std::istringstream fresh(fleet_test::RequestsSince(*s_server, seen_));
    std::vector<Request> requests;
    for (std::string line; std::getline(fresh, line);) {
      if (line.empty()) continue;
      CJSonItem entry(line.c_str());
      std::string path = entry.GetString("path");
      if (path.rfind("/api/v2", 0) == 0) path = path.substr(7);
      requests.push_back({entry.GetString("method") + " " + path, entry.GetString("body")});
    }
    return requests;
  }
  std::vector<std::string> NewRequestLines() {
    std::vector<std::string> lines;
    for (const Request& request : NewRequests()) lines.push_back(request.line);
    return lines;
  }
  // The server refuses ("METHOD path") or holds the request until released.
  void Refuse(const std::string& request) const { std::ofstream(s_folder + "/server/refuse.txt") << request << "\n"; }
  void Hold(const std::string& request) const { std::ofstream(s_folder + "/server/hold.txt") << request << "\n"; }
  void Release() {
    CJSonItem reply;
    std::string error;
    CRestSession other;
    fleet_test::UseFleetServer(other, *s_server);
    EXPECT_TRUE(RestGetNoAuth(other, nullptr, "/test/release", reply, &error)) << error;
  }
  void RequireServer() {
    if (!s_server->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << s_server->Problem();
    window_.clientServer = true;
  }
  bool Run(int command, CommandNode node) { return FindCommandHandler(command)->handler(window_, command, node); }
  // The answer of the one request the command started, run as the window's
  // thread would.
  void Answer() {
    ASSERT_TRUE(window_.WaitForPosted());
    EXPECT_EQ(window_.RunPosted(), 1);
  }
  // The calls since the last look.
  std::vector<std::string> NewCalls() {
    std::vector<std::string> calls(window_.calls.begin() + static_cast<long>(std::min(looked_, window_.calls.size())),
                                   window_.calls.end());
    looked_ = window_.calls.size();
    return calls;
  }
  static bool IsFailure(const std::string& call, const std::string& text) {
    return call.rfind("server failure: ", 0) == 0 && call.find(text) != std::string::npos;
  }

  static std::string s_folder;
  static FleetServerPeer* s_server;
  ScopedEnvironmentVariables env_;
  CRecordingCommandWindow window_;
  CommandNode home_ = 0, site_ = 0, first_ = 0, sub_ = 0, inner_ = 0, templ_ = 0, refused_ = 0;
  size_t seen_ = 0;
  size_t looked_ = 0;
};
std::string GroupCommandsServer::s_folder;
FleetServerPeer* GroupCommandsServer::s_server = nullptr;

// No application command is left to the window.
TEST(ApplicationFamily, EveryRowHasItsHandler) {
  for (const CommandHandlerRow& row : CommandHandlerRows()) {
    if (row.family == CommandFamily::Application) {
      EXPECT_NE(row.handler, nullptr) << row.command;
    }
  }
}

// ---- adding a group ----

TEST_F(GroupCommandsServer, StandaloneAddPlacesTheGroupAndReopensOnAKnownName) {
  // "site a" names a group already (case ignored): label 130, the dialog
  // again with what was typed; then a new name is placed.
  window_.groupAnswers = {Properties("site a"), Properties("Lab")};
  EXPECT_TRUE(Run(kCmdAddGroup, site_));
  const std::vector<std::string> calls = NewCalls();
  ASSERT_EQ(calls.size(), 4u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0], "group dialog []");
  // An error's box: captioned as one.
  EXPECT_EQ(calls[1], "box " + Label(120) + ": " + ErrorLabel(130, "site a"));
  EXPECT_EQ(calls[2], "group dialog [site a]");
  EXPECT_EQ(calls[3].rfind("add group Lab (id ", 0), 0u) << calls[3];
  EXPECT_NE(calls[3].find(") under Site A"), std::string::npos) << calls[3];
  auto* added = window_.Object<CConfigurationGroup>(window_.ChildrenOf(site_).back());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->m_updateTimeRange, "08:00-12:00");
  EXPECT_EQ(added->m_updateMaxTerminals, 12u);
  EXPECT_EQ(added->m_ipRange, "10.0.0.1-10.0.0.99");
  if (s_server->Started()) {
    EXPECT_TRUE(NewRequests().empty());
  }
}

// Refused before any dialog on the default group (also the Home node when
// no node is given); under a terminal the name is refused and the dialog
// comes again; Cancel ends.
TEST_F(GroupCommandsServer, AddRefusesTheDefaultGroupAndANodeThatIsNoGroup) {
  const std::string refused = "box " + Label(120) + ": " + FormatLabelText(kLanguageEnglish, 3, 132);
  for (CommandNode node : {home_, CommandNode{0}}) {
    EXPECT_TRUE(Run(kCmdAddGroup, node));
    EXPECT_EQ(NewCalls(), std::vector<std::string>{refused});
  }
  window_.groupAnswers = {Properties("Lab")};
  EXPECT_TRUE(Run(kCmdAddGroup, first_));
  EXPECT_EQ(NewCalls(),
            (std::vector<std::string>{"group dialog []", "box " + Label(120) + ": " + ErrorLabel(131, "Lab", ""),
                                      "group dialog [Lab]"}));
}

TEST_F(GroupCommandsServer, ClientServerAddAsksTheServerThenPlacesTheGroupWithItsId) {
  RequireServer();
  window_.groupAnswers = {Properties("Lab")};
  EXPECT_TRUE(Run(kCmdAddGroup, site_));
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"group dialog [] client-server"});
  Answer();
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"add group Lab (id 42) under Site A"});
  const std::vector<Request> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].line, "POST /groups");
  CJSonItem body(requests[0].body.c_str());
  EXPECT_EQ(body.GetInt("groupId"), -1);
  EXPECT_EQ(body.GetInt("parentGroupId"), 10);
  EXPECT_EQ(body.GetString("name"), "Lab");
  EXPECT_EQ(body.GetInt("updateMaxTerminal"), 12);
}

// A refusal is reported with the server's text and places nothing; the
// dialog does not come again.
TEST_F(GroupCommandsServer, ClientServerAddRefusedLeavesTheTree) {
  RequireServer();
  Refuse("POST /groups");
  window_.groupAnswers = {Properties("Lab"), Properties("Other")};
  const size_t children = window_.ChildrenOf(site_).size();
  EXPECT_TRUE(Run(kCmdAddGroup, site_));
  Answer();
  const std::vector<std::string> calls = NewCalls();
  ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
  EXPECT_TRUE(IsFailure(calls[1], "Unable to add group 'Lab' (")) << calls[1];
  EXPECT_TRUE(IsFailure(calls[1], "refused by test")) << calls[1];
  EXPECT_EQ(window_.ChildrenOf(site_).size(), children);
  EXPECT_EQ(NewRequestLines(), std::vector<std::string>{"POST /groups"});
}

// ---- editing a group ----

TEST_F(GroupCommandsServer, StandaloneEditRenamesOnlyAndLeavesHomeAlone) {
  CGroupProperties edited = Properties("Hall");
  window_.groupAnswers = {edited};
  EXPECT_TRUE(Run(kCmdEditGroup, site_));
  EXPECT_EQ(NewCalls(), (std::vector<std::string>{"group dialog [Site A]", "group name Site A -> Hall"}));
  ASSERT_EQ(window_.groupDialogs.size(), 1u);
  EXPECT_EQ(window_.groupDialogs[0].rootPassword, "[!!PasswordNotChanged!!]");
  EXPECT_EQ(window_.Object<CConfigurationGroup>(site_)->m_updateTimeRange, "");
  // Home is edited on the server only; other nodes are no group.
  for (CommandNode node : {home_, first_, templ_, CommandNode{0}}) EXPECT_TRUE(Run(kCmdEditGroup, node));
  EXPECT_TRUE(NewCalls().empty());
  if (s_server->Started()) {
    EXPECT_TRUE(NewRequests().empty());
  }
}

TEST_F(GroupCommandsServer, ClientServerEditAppliesTheFieldsOnceTheServerAgreed) {
  RequireServer();
  window_.defaultGroup = 0;
  window_.groupAnswers = {Properties("Site North")};
  EXPECT_TRUE(Run(kCmdEditGroup, sub_));
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"group dialog [Back] client-server"});
  auto* group = window_.Object<CConfigurationGroup>(sub_);
  EXPECT_EQ(group->m_ipRange, "");  // nothing before the answer
  Answer();
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"group name Back -> Site North"});
  EXPECT_EQ(group->m_updateTimeRange, "08:00-12:00");
  EXPECT_EQ(group->m_updateMaxTerminals, 12u);
  EXPECT_EQ(group->m_updateMaxBandwidth, 300u);
  EXPECT_EQ(group->m_ipRange, "10.0.0.1-10.0.0.99");
  const std::vector<Request> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].line, "PUT /groups/11");
  CJSonItem body(requests[0].body.c_str());
  EXPECT_EQ(body.GetInt("parentGroupId"), 10);
  EXPECT_TRUE(body.GetBool("rootPasswordChanged"));

  // The Home node: the group 999999 under no parent; its maximum shown as
  // the machine's default when it has none; the password untouched.
  CGroupProperties home = Properties("Head office");
  home.rootPassword = "[!!PasswordNotChanged!!]";
  window_.groupAnswers = {home};
  EXPECT_TRUE(Run(kCmdEditGroup, home_));
  ASSERT_EQ(window_.groupDialogs.size(), 2u);
  EXPECT_EQ(window_.groupDialogs[1].maxTerminals, static_cast<unsigned>(CGroupEntity::GetDefaultUpdateMaxTerminal()));
  Answer();
  const std::vector<Request> homeRequests = NewRequests();
  ASSERT_EQ(homeRequests.size(), 1u);
  EXPECT_EQ(homeRequests[0].line, "PUT /groups/999999");
  EXPECT_FALSE(CJSonItem(homeRequests[0].body.c_str()).GetBool("rootPasswordChanged"));
  EXPECT_EQ(window_.Object<CConfigurationGroup>(home_)->GetName(), "Head office");
}

TEST_F(GroupCommandsServer, ClientServerEditRefusedChangesNothing) {
  RequireServer();
  window_.groupAnswers = {Properties("Renamed")};
  EXPECT_TRUE(Run(kCmdEditGroup, refused_));
  Answer();
  const std::vector<std::string> calls = NewCalls();
  ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
  EXPECT_TRUE(IsFailure(calls[1], "Unable to edit group 'Kept' (")) << calls[1];
  auto* group = window_.Object<CConfigurationGroup>(refused_);
  EXPECT_EQ(group->GetName(), "Kept");
  EXPECT_EQ(group->m_ipRange, "");
  EXPECT_EQ(NewRequestLines(), std::vector<std::string>{"PUT /groups/666"});
}

// ---- removing a group ----

TEST_F(GroupCommandsServer, StandaloneRemovalIsConfirmedAndRefusedWhileABranchTerminalWorks) {
  window_.busyNodes = {inner_};
  EXPECT_TRUE(Run(kCmdRemoveGroup, site_));
  EXPECT_EQ(NewCalls(),
            std::vector<std::string>{"box " + Label(121) + ": " + ReplaceNamePlaceholder(Label(139), "Site A")});
  window_.busyNodes.clear();
  const std::string question =
      "confirm " + Label(122) + ": Are you sure you want to remove group 'Site A' and all associated terminals ?";
  EXPECT_TRUE(Run(kCmdRemoveGroup, site_));  // No
  EXPECT_EQ(NewCalls(), std::vector<std::string>{question});
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdRemoveGroup, site_));
  EXPECT_EQ(NewCalls(), (std::vector<std::string>{question, "remove branch Site A"}));
  EXPECT_FALSE(window_.HasNode(inner_));
  // Never Home, the default group or a node that is no group.
  window_.confirmAnswers = {true, true, true};
  for (CommandNode node : {home_, first_, CommandNode{0}}) EXPECT_TRUE(Run(kCmdRemoveGroup, node));
  EXPECT_TRUE(NewCalls().empty());
}

TEST_F(GroupCommandsServer, ClientServerRemovalWaitsForTheServer) {
  RequireServer();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdRemoveGroup, site_));
  EXPECT_EQ(NewCalls().size(), 1u);  // the question only
  EXPECT_TRUE(window_.HasNode(site_));
  Answer();
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"remove branch Site A"});
  EXPECT_EQ(NewRequestLines(), std::vector<std::string>{"DELETE /groups/10"});

  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdRemoveGroup, refused_));
  Answer();
  const std::vector<std::string> calls = NewCalls();
  ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
  EXPECT_TRUE(IsFailure(calls[1], "Unable to delete group 'Kept' (")) << calls[1];
  EXPECT_TRUE(window_.HasNode(refused_));
}

// A terminal of the branch started working while the server answered: the
// branch stays (its terminal is not freed under its operation).
TEST_F(GroupCommandsServer, ABranchThatStartedWorkingMeanwhileStays) {
  RequireServer();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdRemoveGroup, site_));
  window_.busyNodes = {inner_};
  Answer();
  const std::vector<std::string> calls = NewCalls();
  ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[1], "box " + Label(121) + ": " + ReplaceNamePlaceholder(Label(139), "Site A"));
  EXPECT_TRUE(window_.HasNode(inner_));
}

// ---- the requests run away from the calling thread ----

// The server holds the removal: the command has returned all the same, and
// the tree changes only when the window's thread runs the answer.
TEST_F(GroupCommandsServer, TheRequestRunsAwayFromTheCallingThread) {
  RequireServer();
  Hold("DELETE /groups/10");
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdRemoveGroup, site_));
  EXPECT_EQ(window_.PostedCount(), 0);
  EXPECT_TRUE(window_.HasNode(site_));
  Release();
  ASSERT_TRUE(window_.WaitForPosted());
  EXPECT_TRUE(window_.HasNode(site_));  // posted, not yet run
  EXPECT_EQ(window_.RunPosted(), 1);
  EXPECT_FALSE(window_.HasNode(site_));
}

// A node that left the tree before the answer is not touched: neither the
// removed group, nor the moved terminal, nor the edited group.
TEST_F(GroupCommandsServer, ANodeGoneBeforeTheAnswerIsLeftAlone) {
  RequireServer();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdRemoveGroup, sub_));
  window_.groupChoice = sub_;
  EXPECT_TRUE(Run(kCmdMoveTerminal, first_));
  window_.groupAnswers = {Properties("Renamed")};
  EXPECT_TRUE(Run(kCmdEditGroup, site_));
  ASSERT_TRUE(window_.WaitForPosted(3));
  window_.Remove(site_);
  NewCalls();
  EXPECT_EQ(window_.RunPosted(), 3);
  EXPECT_TRUE(NewCalls().empty());
}

// ---- moves ----

TEST_F(GroupCommandsServer, ClientServerMovesOfATerminalAndATemplate) {
  RequireServer();
  window_.groupChoice = sub_;
  EXPECT_TRUE(Run(kCmdMoveTerminal, first_));
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"group list"});
  Answer();
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"move L43 to Back"});
  EXPECT_EQ(window_.ParentOf(first_), sub_);
  EXPECT_TRUE(Run(kCmdMoveTemplate, templ_));
  Answer();
  EXPECT_EQ(NewCalls(), (std::vector<std::string>{"group list", "move Kiosk to Back"}));
  const std::vector<Request> requests = NewRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].line, "PUT /terminals/43/11");
  EXPECT_EQ(requests[1].line, "PUT /templates/3/11");
  EXPECT_EQ(requests[0].body, "");
  // Each command takes its own kind only; Cancel moves nothing.
  EXPECT_TRUE(Run(kCmdMoveTerminal, templ_));
  EXPECT_TRUE(Run(kCmdMoveTemplate, first_));
  EXPECT_TRUE(NewCalls().empty());
  window_.groupChoice = 0;
  EXPECT_TRUE(Run(kCmdMoveTerminal, first_));
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"group list"});
  EXPECT_TRUE(NewRequests().empty());
}

// Refused before any request: a template beside one of its name (case
// ignored), a group into its own branch, anything under a terminal. The
// server's refusal leaves the node where it was.
TEST_F(GroupCommandsServer, RefusedMovesLeaveTheTree) {
  RequireServer();
  window_.Add(CommandNodeKind::Template, std::make_unique<CConfigurationTemplate>(4, "kiosk"), sub_);
  StartMove(window_, templ_, sub_);
  EXPECT_EQ(NewCalls(),
            std::vector<std::string>{"box " + Label(120) + ": " + FormatLabelText(kLanguageEnglish, 0, 52, "Kiosk")});
  StartMove(window_, site_, sub_);
  StartMove(window_, sub_, first_);
  EXPECT_TRUE(NewCalls().empty());
  EXPECT_TRUE(NewRequests().empty());
  EXPECT_EQ(window_.PostedCount(), 0);

  const CommandNode kept = AddLinux(666, "T666", home_);
  StartMove(window_, kept, site_);
  Answer();
  const std::vector<std::string> calls = NewCalls();
  ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
  EXPECT_TRUE(IsFailure(calls[0], "Unable to move object 'T666' to 'Site A' (")) << calls[0];
  EXPECT_EQ(window_.ParentOf(kept), home_);
}

TEST_F(GroupCommandsServer, StandaloneMovesChangeTheTreeAtOnce) {
  StartMove(window_, sub_, home_);
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"move Back to Fleet"});
  EXPECT_EQ(window_.PostedCount(), 0);
  if (s_server->Started()) {
    EXPECT_TRUE(NewRequests().empty());
  }
}

// ---- reassignment ----

TEST_F(GroupCommandsServer, ReassignmentLeavesTheChosenGroupsAlone) {
  RequireServer();
  // A group still in the tree is named by its object, a gone one by its
  // path.
  window_.groupsChoice = std::vector<CChosenGroup>{{site_, 10, "/Fleet/Site A"}, {9999, 12, "/Fleet/Old<&>"}};
  EXPECT_TRUE(Run(kCmdReassignFromIps, 0));  // No
  std::vector<std::string> calls = NewCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "groups choice");
  EXPECT_EQ(calls[1].rfind("html question " + Label(122) + ": ", 0), 0u) << calls[1];
  EXPECT_NE(calls[1].find("<b>'Site A, Old&lt;&amp;&gt;'</b>"), std::string::npos) << calls[1];
  EXPECT_TRUE(NewRequests().empty());

  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdReassignFromIps, 0));
  NewCalls();
  Answer();
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"box " + Label(121) + ": " + Label(96)});
  const std::vector<Request> requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].line, "PUT /operations/terminalsreassigngroupfromip");
  CJSonItem ids(CJSonItem(requests[0].body.c_str()), "groupIdsToExclude");
  ASSERT_EQ(ids.GetCount(), 2);

  // None chosen: "[None]"; a refusal with the session open: label 95 in an
  // error box.
  Refuse("PUT /operations/terminalsreassigngroupfromip");
  window_.groupsChoice = std::vector<CChosenGroup>{};
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdReassignFromIps, 0));
  calls = NewCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[1].find("<b>'[None]'</b>"), std::string::npos) << calls[1];
  Answer();
  calls = NewCalls();
  ASSERT_EQ(calls.size(), 1u);
  const std::string form = FormatLabelText(kLanguageEnglish, 0, 95, "\x01");
  EXPECT_EQ(calls[0].rfind("box " + Label(120) + ": " + form.substr(0, form.find('\x01')), 0), 0u) << calls[0];
  EXPECT_NE(calls[0].find("refused by test"), std::string::npos) << calls[0];
  // Cancel asks nothing more.
  window_.groupsChoice.reset();
  EXPECT_TRUE(Run(kCmdReassignFromIps, 0));
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"groups choice"});
}

// ---- expert mode and the other mode ----

TEST_F(GroupCommandsServer, ExpertModeTakesTheMachinesPassword) {
  window_.selected = first_;
  window_.passwordAnswers = {{true, "&?TV?E&"}, {true, "&?tv?e&"}};
  const std::vector<std::string> around = {"save tabs L43", "password dialog " + Label(158)};
  EXPECT_TRUE(Run(kCmdSwitchMode, 0));
  EXPECT_EQ(NewCalls(), (std::vector<std::string>{around[0], around[1], "box " + Label(1) + ": " + Label(119),
                                                  "expert mode off", "reload tabs L43"}));
  EXPECT_TRUE(Run(kCmdSwitchMode, 0));
  EXPECT_EQ(NewCalls(), (std::vector<std::string>{around[0], around[1], "expert mode on", "reload tabs L43"}));
  EXPECT_TRUE(window_.administrator);
  // Off without a question; no tabs around another node.
  window_.selected = site_;
  EXPECT_TRUE(Run(kCmdSwitchMode, 0));
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"expert mode off"});
  // Cancel leaves it off.
  EXPECT_TRUE(Run(kCmdSwitchMode, 0));
  EXPECT_EQ(NewCalls(), (std::vector<std::string>{"password dialog " + Label(158), "expert mode off"}));
}

TEST_F(GroupCommandsServer, ClientServerExpertModeComesFromTheLoginOnly) {
  window_.clientServer = true;
  EXPECT_TRUE(Run(kCmdSwitchMode, 0));
  const std::vector<std::string> calls = NewCalls();
  ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0].rfind("box " + Label(121) + ": In client-server mode the expert mode comes with", 0), 0u);
  EXPECT_EQ(calls[1], "expert mode off");
}

TEST_F(GroupCommandsServer, TheOtherModeStartsTheProgramAgain) {
  constexpr int kRunOtherMode = 32811;
  EXPECT_TRUE(Run(kRunOtherMode, 0));
  EXPECT_EQ(NewCalls(), std::vector<std::string>{"start /usr/bin/env HARBIX_MODE=CLIENTSERVERMODE /opt/harbix/Harbix"});
  window_.clientServer = true;
  window_.startError = "No such file";
  EXPECT_TRUE(Run(kRunOtherMode, 0));
  EXPECT_EQ(NewCalls(), (std::vector<std::string>{
                            "start /usr/bin/env HARBIX_MODE=STANDALONEMODE /opt/harbix/Harbix",
                            "box " + Label(1) + ": Unable to execute the new instance of Harbix (No such file)"}));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
