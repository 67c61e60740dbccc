// The template commands that speak to the fleet server, without a display:
// a recording window whose session is logged in to the stand-in fleet server
// (one for the suite); what the handlers ask of the window and the requests
// the stand-in received are checked. The requests run on a worker: the
// answers arrive only when the test runs what the worker posted.
#include "console/app/commands/templatecommands.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/commandhandlers.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "fleetserversuite.h"
#include "net/restsession.h"
#include "recordingcommandwindow.h"
#include "scopedenvironment.h"
#include "tests/peers/fleet_server.h"

namespace HARBIX_TEST_FILE {

namespace {

using commands_test::CRecordingCommandWindow;

using label_text::Label;

// The report of L666's refused removal, with the server's text.
bool IsRemovalFailure(const std::string& call) {
  return call.rfind("server failure: ", 0) == 0 &&
         call.find("Unable to remove template for terminal 'L666'") != std::string::npos &&
         call.find("Refused <by> policy & rules") != std::string::npos;
}

class TemplateCommandsServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallLabelTable();
    s_server = fleet_test::StartSuiteFleetServer("harbix-templatecmds", s_folder);
  }
  static void TearDownTestSuite() { fleet_test::StopSuiteFleetServer(s_server, s_folder); }
  void SetUp() override {
    SetInterfaceLanguage(kLanguageEnglish);
    home_ = window_.Add(CommandNodeKind::Home, std::make_unique<CConfigurationGroup>(1, "Fleet", "", 0, 0, "", "", 0));
    site_ = window_.Add(CommandNodeKind::Group,
                        std::make_unique<CConfigurationGroup>(10, "Site A", "", 0, 0, "", "", 0), home_);
    first_ = AddLinux(43, "L43", site_);
    windows_ = window_.Add(
        CommandNodeKind::TerminalWindows,
        std::make_unique<CConfigurationTerminalWindows>(42, "W42", "00:11:22:33:44:42", "", "", inet_addr("127.0.0.1"),
                                                        0, 0, inet_addr("255.0.0.0"), 0, 0, 443, 0, 10, 0),
        site_);
    sub_ = window_.Add(CommandNodeKind::Group, std::make_unique<CConfigurationGroup>(11, "Back", "", 0, 0, "", "", 0),
                       site_);
    AddLinux(44, "L44", sub_);
    second_ = AddLinux(41, "L41", site_);
    templ_ = window_.Add(CommandNodeKind::Template, std::make_unique<CConfigurationTemplate>(3, "Kiosk"), site_);
    folder_ = fleet_test::MakeTestFolder(s_folder, env_);
    if (!s_server->Started()) return;  // the standalone cases need no server
    std::string error;
    ASSERT_TRUE(fleet_test::LogInToFleetServer(*window_.session, *s_server, &error)) << error;
    seen_ = s_server->Requests().size();
  }
  void TearDown() override { env_.Restore(); }

  CommandNode AddLinux(DWORD id, const std::string& name, CommandNode parent, int osMinor = 2) {
    auto terminal =
        std::make_unique<CConfigurationTerminalLinux>(id, name, "00:11:22:33:44:55", "", "", inet_addr("127.0.0.1"), 0,
                                                      0, inet_addr("255.0.0.0"), 0, 0, "", 9, "", 0, 6, osMinor);
    return window_.Add(CommandNodeKind::TerminalLinux, std::move(terminal), parent);
  }
  CConfigurationTemplate* Template() const { return window_.Object<CConfigurationTemplate>(templ_); }
  CConfigurationTerminal* Terminal(CommandNode node) const { return window_.Object<CConfigurationTerminal>(node); }
  // Standalone: the template's folder below the test's, holding its
  // configuration (and its kind, when given).
  void WriteTemplateFolder(const std::string& kind = {}) {
    ASSERT_TRUE(CRegistrySettings::SetUserTemplatesConfigDir(folder_ + "/templates"));
    std::filesystem::create_directories(Template()->GetTemplateDir());
    CConfigTreeItem config;
    config.SetVariable("network", "name", "kiosk");
    std::string error;
    ASSERT_TRUE(SaveConfigTreeJSON(&error, config, Template()->GetConfigurationFile(), 1)) << error;
    if (!kind.empty()) std::ofstream(Template()->GetTemplateDir() + "/termtype.txt") << kind << "\n";
  }
  // What a worker posted, run as the window's thread would (false when
  // nothing came within a minute).
  bool Answered() {
    if (!window_.WaitForPosted()) return false;
    window_.RunPosted();
    return true;
  }
  // The terminals whose template the stand-in was asked to set since the
  // last call, in order: "id?reboot=yes|no".
  std::vector<std::string> NewApplications() {
    std::vector<std::string> applied;
    static const std::regex put(R"re(PUT /api/v2/terminals/(\d+)/template/3\?reboot=(\w+))re");
    for (const std::string& request : NewRequests()) {
      std::smatch match;
      if (std::regex_match(request, match, put)) applied.push_back(match[1].str() + "?reboot=" + match[2].str());
    }
    return applied;
  }
  static std::string Question(UINT label, const std::string& first, const std::string& second,
                              const std::string& third = {}) {
    return "html question " + Label(122) + ": " +
           FormatLabelText(kLanguageEnglish, 0, label, first.c_str(), second.c_str(), third.c_str());
  }
  // The stand-in answers the held request, and holds no later one.
  void ReleaseHeld() {
    std::filesystem::remove(s_folder + "/server/hold.txt");
    CRestSession release;
    fleet_test::UseFleetServer(release, *s_server);
    CJSonItem reply;
    std::string error;
    ASSERT_TRUE(RestGetNoAuth(release, nullptr, "/test/release", reply, &error)) << error;
  }
  // The template removals the stand-in received since the last call, in
  // order: the terminals' ids.
  std::vector<std::string> NewRemovals() {
    std::vector<std::string> ids;
    static const std::regex removal(R"re(DELETE /api/v2/terminals/(\d+)/template)re");
    for (const std::string& request : NewRequests()) {
      std::smatch match;
      if (std::regex_match(request, match, removal)) ids.push_back(match[1].str());
    }
    return ids;
  }
  // Every request the stand-in received since the last call, as "METHOD
  // path".
  std::vector<std::string> NewRequests() {
    const std::string fresh = fleet_test::RequestsSince(*s_server, seen_);
    std::vector<std::string> requests;
    static const std::regex request(R"re("method": "(\w+)", "path": "([^"]+)")re");
    for (auto it = std::sregex_iterator(fresh.begin(), fresh.end(), request); it != std::sregex_iterator(); ++it)
      requests.push_back((*it)[1].str() + " " + (*it)[2].str());
    return requests;
  }
  void RequireServer() const {
    if (!s_server->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << s_server->Problem();
  }
  bool Run(int command, CommandNode node) { return FindCommandHandler(command)->handler(window_, command, node); }

  static std::string s_folder;
  static FleetServerPeer* s_server;
  ScopedEnvironmentVariables env_;
  CRecordingCommandWindow window_;
  CommandNode home_ = 0, site_ = 0, first_ = 0, windows_ = 0, sub_ = 0, second_ = 0, templ_ = 0;
  size_t seen_ = 0;
  std::string folder_;
};
std::string TemplateCommandsServer::s_folder;
FleetServerPeer* TemplateCommandsServer::s_server = nullptr;

// The commands have their handler in the table, as template commands.
TEST_F(TemplateCommandsServer, TheServerCommandsAreTemplateHandlers) {
  for (int command : {kCmdRemoveTemplate, kCmdGroupRemoveTemplate, kCmdDeleteTemplate, kCmdApplyTemplate,
                      kCmdGroupApplyTemplate, kCmdGroupsListApplyTemplate}) {
    const CommandHandlerRow* row = FindCommandHandler(command);
    ASSERT_NE(row, nullptr) << command;
    EXPECT_EQ(row->family, CommandFamily::Template) << command;
    EXPECT_NE(row->handler, nullptr) << command;
  }
}

// Standalone mode keeps no template on a terminal: either command only
// warns, and nothing reaches the server.
TEST_F(TemplateCommandsServer, StandaloneModeOnlyWarns) {
  const std::string warning = "box " + Label(123) + ": " + Label(80);
  for (const auto& [command, node] : {std::pair{kCmdRemoveTemplate, first_}, std::pair{kCmdGroupRemoveTemplate, site_},
                                      std::pair{kCmdGroupRemoveTemplate, home_}}) {
    window_.calls.clear();
    EXPECT_TRUE(Run(command, node));
    EXPECT_EQ(window_.calls, std::vector<std::string>{warning}) << command;
  }
  if (s_server->Started()) {
    EXPECT_TRUE(NewRemovals().empty());
  }
}

// A node the command does not act on is taken and does nothing, in either
// mode (the group command's standalone warning comes first, as the window
// gave it).
TEST_F(TemplateCommandsServer, OtherNodesDoNothing) {
  RequireServer();
  window_.clientServer = true;
  for (const auto& [command, node] :
       {std::pair{kCmdRemoveTemplate, windows_}, std::pair{kCmdRemoveTemplate, site_},
        std::pair{kCmdRemoveTemplate, templ_}, std::pair{kCmdRemoveTemplate, CommandNode{0}},
        std::pair{kCmdGroupRemoveTemplate, first_}, std::pair{kCmdGroupRemoveTemplate, templ_}}) {
    EXPECT_TRUE(Run(command, node)) << command;
    EXPECT_TRUE(window_.calls.empty()) << command << ": " << window_.calls.front();
  }
  EXPECT_TRUE(NewRemovals().empty());
}

TEST_F(TemplateCommandsServer, TerminalTemplateIsTakenOffThenTheTreeReloaded) {
  RequireServer();
  window_.clientServer = true;
  EXPECT_TRUE(Run(kCmdRemoveTemplate, first_));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewRemovals(), std::vector<std::string>{"43"});
  EXPECT_EQ(window_.calls, std::vector<std::string>{"reload tree"});
}

// Asked first (No by default); then the group's own Linux terminals, in
// tree order: not its Windows terminal, not its sub-group's.
TEST_F(TemplateCommandsServer, GroupTemplateRemovalIsConfirmedThenRunsOnTheGroupsLinuxTerminals) {
  RequireServer();
  window_.clientServer = true;
  const std::string question =
      "confirm " + Label(122) + ": " + FormatLabelText(kLanguageEnglish, 0, 83, "Site A") + " [No]";
  EXPECT_TRUE(Run(kCmdGroupRemoveTemplate, site_));  // answered No
  EXPECT_EQ(window_.calls, std::vector<std::string>{question});
  EXPECT_TRUE(NewRemovals().empty());

  window_.calls.clear();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdGroupRemoveTemplate, site_));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewRemovals(), (std::vector<std::string>{"43", "41"}));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{question, "reload tree"}));
}

// A refusal is reported through the window with the server's text and ends
// the run: no later terminal is asked for, the tree is not reloaded. (The
// stand-in refuses every request on object 666.)
TEST_F(TemplateCommandsServer, ARefusalIsReportedAndEndsTheRun) {
  RequireServer();
  window_.clientServer = true;
  const CommandNode refused = AddLinux(666, "L666", home_);
  AddLinux(45, "L45", home_);
  EXPECT_TRUE(Run(kCmdRemoveTemplate, refused));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewRemovals(), std::vector<std::string>{"666"});
  ASSERT_EQ(window_.calls.size(), 1u);
  EXPECT_TRUE(IsRemovalFailure(window_.calls[0])) << window_.calls[0];

  window_.calls.clear();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdGroupRemoveTemplate, home_));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewRemovals(), std::vector<std::string>{"666"});
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_TRUE(IsRemovalFailure(window_.calls[1])) << window_.calls[1];
}

// ---- template deletion ----

// Confirmed (Yes by default); the server deletes it, then its node goes. A
// refusal keeps the node.
TEST_F(TemplateCommandsServer, ClientServerDeletionAsksTheServerFirst) {
  RequireServer();
  window_.clientServer = true;
  const std::string question = "confirm " + Label(122) + ": Are you sure you want to delete template 'Kiosk' ?";
  EXPECT_TRUE(Run(kCmdDeleteTemplate, templ_));  // answered No
  EXPECT_EQ(window_.calls, std::vector<std::string>{question});
  EXPECT_TRUE(NewRequests().empty());

  window_.calls.clear();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdDeleteTemplate, templ_));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewRequests(), std::vector<std::string>{"DELETE /api/v2/templates/3"});
  EXPECT_EQ(window_.calls, (std::vector<std::string>{question, "remove node Kiosk"}));

  const CommandNode kept =
      window_.Add(CommandNodeKind::Template, std::make_unique<CConfigurationTemplate>(666, "Kept"));
  window_.calls.clear();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdDeleteTemplate, kept));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewRequests(), std::vector<std::string>{"DELETE /api/v2/templates/666"});
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_EQ(window_.calls[1].rfind("server failure: ", 0), 0u) << window_.calls[1];
  EXPECT_NE(window_.calls[1].find("Unable to delete template 'Kept' ("), std::string::npos) << window_.calls[1];
}

// Standalone: only the template's own folder goes, then its node; the
// server is not asked.
TEST_F(TemplateCommandsServer, StandaloneDeletionRemovesTheTemplatesOwnFolder) {
  ASSERT_TRUE(CRegistrySettings::SetUserTemplatesConfigDir(folder_ + "/templates"));
  auto* tpl = window_.Object<CConfigurationTemplate>(templ_);
  std::filesystem::create_directories(tpl->GetTemplateDir());
  std::ofstream(tpl->GetTemplateDir() + "/template_configuration") << "{}";
  const std::string other = folder_ + "/templates/000004/template_configuration";
  std::filesystem::create_directories(folder_ + "/templates/000004");
  std::ofstream(other) << "{}";
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdDeleteTemplate, templ_));
  EXPECT_FALSE(std::filesystem::exists(tpl->GetTemplateDir()));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_EQ(window_.calls.back(), "remove node Kiosk");
  EXPECT_EQ(window_.calls.size(), 2u);
  if (s_server->Started()) {
    EXPECT_TRUE(NewRequests().empty());
  }
}

// Only a template node is deleted.
TEST_F(TemplateCommandsServer, DeletionTakesOnlyATemplateNode) {
  window_.confirmAnswers = {true, true, true};
  for (CommandNode node : {first_, site_, home_, CommandNode{0}}) EXPECT_TRUE(Run(kCmdDeleteTemplate, node));
  EXPECT_TRUE(window_.calls.empty()) << window_.calls.front();
}

// ---- applying a template ----

// On a terminal: the chooser without its sub-groups box, then the HTML
// question with the names; Yes has the server give the terminal the
// template with the reboot choice, then the tree is loaded again. Cancel
// and No send nothing.
TEST_F(TemplateCommandsServer, ApplyToATerminalAsksTheServerThenReloadsTheTree) {
  RequireServer();
  window_.clientServer = true;
  EXPECT_TRUE(Run(kCmdApplyTemplate, first_));  // the chooser cancelled
  EXPECT_EQ(window_.calls, std::vector<std::string>{"template chooser"});

  const std::string question = Question(77, "Kiosk", "L43");
  window_.calls.clear();
  window_.templateChoice = CommandTemplateChoice{templ_, true, false};
  EXPECT_TRUE(Run(kCmdApplyTemplate, first_));  // answered No
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"template chooser", question}));
  EXPECT_EQ(window_.PostedCount(), 0);

  window_.calls.clear();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdApplyTemplate, first_));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewApplications(), std::vector<std::string>{"43?reboot=yes"});
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"template chooser", question, "reload tree"}));

  // Names from outside are text in the question.
  window_.calls.clear();
  Template()->SetName("<b>Evil</b> & co");
  EXPECT_TRUE(Run(kCmdApplyTemplate, first_));
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_NE(window_.calls[1].find("<b>'&lt;b&gt;Evil&lt;/b&gt; &amp; co'</b>"), std::string::npos) << window_.calls[1];
  EXPECT_TRUE(NewRequests().empty());
}

// A refusal is reported with the server's text (label 128) and the tree is
// not loaded again; a template not in the tree is told before anything.
TEST_F(TemplateCommandsServer, ApplyToATerminalReportsARefusal) {
  RequireServer();
  window_.clientServer = true;
  const CommandNode refused = AddLinux(666, "L666", site_);
  window_.templateChoice = CommandTemplateChoice{templ_, false, false};
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdApplyTemplate, refused));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewApplications(), std::vector<std::string>{"666?reboot=no"});
  ASSERT_EQ(window_.calls.size(), 3u);
  EXPECT_EQ(window_.calls[2].rfind("server failure: ", 0), 0u) << window_.calls[2];
  EXPECT_NE(window_.calls[2].find("Unable to set template 'Kiosk' for terminal 'L666'"), std::string::npos);
  EXPECT_NE(window_.calls[2].find("Refused <by> policy & rules"), std::string::npos) << window_.calls[2];

  window_.calls.clear();
  window_.templateChoice = CommandTemplateChoice{0, false, false};
  EXPECT_TRUE(Run(kCmdApplyTemplate, first_));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"template chooser", "box Harbix: " + Label(73)}));
  EXPECT_TRUE(NewRequests().empty());
}

// A template whose filter does not take the terminal ends the command
// before the question: nothing is asked, nothing sent.
TEST_F(TemplateCommandsServer, ApplyToATerminalTheFilterRefusesDoesNothing) {
  RequireServer();
  window_.clientServer = true;
  struct Case {
    const char* termType;
    const char* major;
    const char* minor;
    bool fits;
  };
  const Case cases[] = {
      {"", "", "", true}, {"", "6", "2", true}, {"", "6", "", false}, {"", "5", "2", false}, {"other", "", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.termType) + "/" + c.major + "/" + c.minor);
    CConfigTreeItem& filter = Template()->GetConfigTree();
    filter = CConfigTreeItem();
    filter.SetVariable("Filter", "TermType", c.termType);
    filter.SetVariable("Filter", "ZazODMajor", c.major);
    filter.SetVariable("Filter", "ZazODMinor", c.minor);
    window_.calls.clear();
    window_.templateChoice = CommandTemplateChoice{templ_, false, false};
    window_.confirmAnswers = {true};
    EXPECT_TRUE(Run(kCmdApplyTemplate, first_));
    if (c.fits) {
      ASSERT_TRUE(Answered());
      EXPECT_EQ(NewApplications(), std::vector<std::string>{"43?reboot=no"});
    } else {
      EXPECT_EQ(window_.calls, std::vector<std::string>{"template chooser"});
      EXPECT_EQ(window_.PostedCount(), 0);
      EXPECT_TRUE(NewRequests().empty());
    }
  }
}

// On a group: the chooser with its sub-groups box; the group's terminals
// the filter takes, in tree order, and with sub-groups those below too.
TEST_F(TemplateCommandsServer, ApplyToAGroupWalksTheTerminalsTheFilterTakes) {
  RequireServer();
  window_.clientServer = true;
  AddLinux(45, "L45", site_, 3);  // 6.3: not taken
  Template()->GetConfigTree().SetVariable("Filter", "ZazODMajor", "6");
  Template()->GetConfigTree().SetVariable("Filter", "ZazODMinor", "2");
  window_.templateChoice = CommandTemplateChoice{templ_, false, false};
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdGroupApplyTemplate, site_));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewApplications(), (std::vector<std::string>{"43?reboot=no", "41?reboot=no"}));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"template chooser with sub-groups",
                                                     Question(78, "Kiosk", "Site A"), "reload tree"}));

  window_.calls.clear();
  window_.templateChoice = CommandTemplateChoice{templ_, true, true};
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdGroupApplyTemplate, site_));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewApplications(), (std::vector<std::string>{"43?reboot=yes", "44?reboot=yes", "41?reboot=yes"}));
  EXPECT_EQ(window_.calls[1], Question(78, "Kiosk", "Site A", Label(79)));
}

// The first refusal ends the walk: the terminals after it are not asked
// for, the failure is reported, and the tree is loaded again all the same.
TEST_F(TemplateCommandsServer, ApplyToAGroupStopsAtTheFirstRefusal) {
  RequireServer();
  window_.clientServer = true;
  AddLinux(666, "L666", sub_);
  window_.templateChoice = CommandTemplateChoice{templ_, false, true};
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdGroupApplyTemplate, site_));
  ASSERT_TRUE(Answered());
  // The Windows terminal too: the group's walk takes both kinds.
  EXPECT_EQ(NewApplications(),
            (std::vector<std::string>{"43?reboot=no", "42?reboot=no", "44?reboot=no", "666?reboot=no"}));
  ASSERT_EQ(window_.calls.size(), 4u);
  EXPECT_NE(window_.calls[2].find("Unable to set template 'Kiosk' for terminal 'L666'"), std::string::npos)
      << window_.calls[2];
  EXPECT_EQ(window_.calls[3], "reload tree");
}

// On chosen groups: each group's own Linux terminals, in the list's order;
// no sub-group, no Windows terminal; a group no longer in the tree is
// passed over. The question names the groups.
TEST_F(TemplateCommandsServer, ApplyToChosenGroupsTakesTheirOwnLinuxTerminals) {
  RequireServer();
  window_.clientServer = true;
  const CommandNode gone = window_.Add(CommandNodeKind::Group,
                                       std::make_unique<CConfigurationGroup>(12, "Gone", "", 0, 0, "", "", 0), home_);
  AddLinux(46, "L46", gone);
  window_.Remove(gone);
  EXPECT_TRUE(Run(kCmdGroupsListApplyTemplate, 0));  // cancelled
  EXPECT_EQ(window_.calls, std::vector<std::string>{"groups and template chooser"});

  window_.calls.clear();
  CommandGroupsTemplateChoice choice;
  choice.templateNode = templ_;
  choice.groups = {{sub_, 0, "Site A/Back"}, {gone, 0, "Gone"}, {site_, 0, "Site A"}};
  choice.restart = true;
  window_.groupsTemplateChoice = choice;
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdGroupsListApplyTemplate, 0));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewApplications(), (std::vector<std::string>{"44?reboot=yes", "43?reboot=yes", "41?reboot=yes"}));
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{"groups and template chooser", Question(76, "Kiosk", "Site A/Back, Gone, Site A"),
                                      "reload tree"}));

  // A refusal ends the run without a reload.
  window_.calls.clear();
  AddLinux(666, "L666", sub_);
  choice.groups = {{sub_, 0, "Site A/Back"}, {site_, 0, "Site A"}};
  window_.groupsTemplateChoice = choice;
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdGroupsListApplyTemplate, 0));
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewApplications(), (std::vector<std::string>{"44?reboot=yes", "666?reboot=yes"}));
  ASSERT_EQ(window_.calls.size(), 3u);
  EXPECT_EQ(window_.calls[2].rfind("server failure: ", 0), 0u) << window_.calls[2];
}

// Standalone: the template's configuration and folder go to the terminals
// the walk reaches; an update starts only where the template is for the
// terminal's kind (the Linux terminals here are busy, so none runs), and
// a single terminal of the other kind is told. Nothing reaches the server,
// the tree is not loaded again.
TEST_F(TemplateCommandsServer, StandaloneApplyGivesTheTerminalsTheTemplate) {
  ASSERT_NO_FATAL_FAILURE(WriteTemplateFolder());
  for (CommandNode node : {first_, second_}) Terminal(node)->SetStatusBit(STATUS_BIT_BUSY, 1);
  window_.templateChoice = CommandTemplateChoice{templ_, false, false};
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdGroupApplyTemplate, site_));
  for (CommandNode node : {first_, windows_, second_}) {
    EXPECT_EQ(Terminal(node)->m_templateConfig.GetVariableValue("network", "name"), "kiosk") << window_.CaptionOf(node);
    EXPECT_EQ(Terminal(node)->m_templateFilesFolder, Template()->GetTemplateDir()) << window_.CaptionOf(node);
  }
  // Not asked for the sub-group.
  const CommandNode below = window_.ChildrenOf(sub_)[0];
  EXPECT_EQ(Terminal(below)->m_templateConfig.GetChildCount(), 0);
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{"template chooser with sub-groups", Question(78, "Kiosk", "Site A")}));
  EXPECT_EQ(window_.PostedCount(), 0);

  window_.calls.clear();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdApplyTemplate, windows_));
  EXPECT_EQ(window_.calls.back(),
            "box " + Label(120) + ": Targeted terminal type is not Windows for 'Kiosk' template (TerminalLinux)");
  if (s_server->Started()) {
    EXPECT_TRUE(NewRequests().empty());
  }

  // A template without its configuration file: told, nothing else.
  window_.calls.clear();
  std::filesystem::remove(Template()->GetConfigurationFile());
  EXPECT_TRUE(Run(kCmdApplyTemplate, first_));
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{"template chooser", "box " + Label(120) + ": The configuration file '" +
                                                              Template()->GetConfigurationFile() +
                                                              "' doesn't exist in the template directory."}));
}

// The request runs on a worker: the handler returns while the stand-in
// still holds the reply, and the answer comes only through what the worker
// posted.
TEST_F(TemplateCommandsServer, TheRequestDoesNotRunOnTheCallingThread) {
  RequireServer();
  window_.clientServer = true;
  std::ofstream(s_folder + "/server/hold.txt") << "PUT /terminals/43/template/3?reboot=no\n";
  window_.templateChoice = CommandTemplateChoice{templ_, false, false};
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdApplyTemplate, first_));
  EXPECT_EQ(window_.PostedCount(), 0);
  EXPECT_EQ(window_.calls.size(), 2u);  // the chooser and the question only
  ASSERT_NO_FATAL_FAILURE(ReleaseHeld());
  ASSERT_TRUE(Answered());
  EXPECT_EQ(window_.calls.back(), "reload tree");
  EXPECT_EQ(NewApplications(), std::vector<std::string>{"43?reboot=no"});
}

// Nodes that go while the user answers or while the request runs are not
// touched: a terminal gone during the question gets nothing; a template
// node gone before the deletion's answer is not removed again; an answer
// reaches no terminal, it only reports or reloads.
TEST_F(TemplateCommandsServer, NodesGoneMeanwhileAreLeftAlone) {
  RequireServer();
  window_.clientServer = true;
  window_.templateChoice = CommandTemplateChoice{templ_, false, false};
  window_.confirmAnswers = {true};
  window_.whileDialogOpen = [&] { window_.Remove(first_); };
  EXPECT_TRUE(Run(kCmdApplyTemplate, first_));
  EXPECT_EQ(window_.calls.size(), 2u);
  EXPECT_EQ(window_.PostedCount(), 0);
  EXPECT_TRUE(NewRequests().empty());
  window_.whileDialogOpen = nullptr;

  window_.calls.clear();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdDeleteTemplate, templ_));
  window_.Remove(templ_);
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewRequests(), std::vector<std::string>{"DELETE /api/v2/templates/3"});
  ASSERT_EQ(window_.calls.size(), 1u);  // the question; no node removed
  EXPECT_EQ(window_.calls[0].rfind("confirm ", 0), 0u);

  window_.calls.clear();
  EXPECT_TRUE(Run(kCmdRemoveTemplate, second_));
  window_.Remove(site_);
  ASSERT_TRUE(Answered());
  EXPECT_EQ(NewRemovals(), std::vector<std::string>{"41"});
  EXPECT_EQ(window_.calls, std::vector<std::string>{"reload tree"});
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
