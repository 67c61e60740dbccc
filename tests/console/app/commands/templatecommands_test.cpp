// The template commands that speak to the fleet server, without a display:
// a recording window whose session is logged in to the stand-in fleet server
// (one for the suite); what the handlers ask of the window and the requests
// the stand-in received are checked.
#include "console/app/commands/templatecommands.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/app/commands/commandhandlers.h"
#include "console/model/configobjects.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "fleetserversuite.h"
#include "recordingcommandwindow.h"
#include "scopedenvironment.h"
#include "tests/peers/fleet_server.h"

namespace {

using commands_test::CRecordingCommandWindow;

std::string Label(UINT id) { return GetLabelText(GetInterfaceLanguage(), 0, id); }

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
    fleet_test::UseFleetServer(*window_.session, *s_server);
    bool admin = false;
    std::string error;
    ASSERT_TRUE(RestLogin(*window_.session, nullptr, "admin", "s3cret:pw", admin, &error)) << error;
    seen_ = s_server->Requests().size();
  }
  void TearDown() override { env_.Restore(); }

  CommandNode AddLinux(DWORD id, const std::string& name, CommandNode parent) {
    auto terminal =
        std::make_unique<CConfigurationTerminalLinux>(id, name, "00:11:22:33:44:55", "", "", inet_addr("127.0.0.1"), 0,
                                                      0, inet_addr("255.0.0.0"), 0, 0, "", 9, "", 0, 6, 2);
    return window_.Add(CommandNodeKind::TerminalLinux, std::move(terminal), parent);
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
    const std::string all = s_server->Requests();
    const std::string fresh = all.substr(std::min(seen_, all.size()));
    seen_ = all.size();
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
TEST_F(TemplateCommandsServer, TheRemovalsAreTemplateHandlers) {
  for (int command : {kCmdRemoveTemplate, kCmdGroupRemoveTemplate, kCmdDeleteTemplate}) {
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
  EXPECT_EQ(NewRemovals(), std::vector<std::string>{"666"});
  ASSERT_EQ(window_.calls.size(), 1u);
  EXPECT_TRUE(IsRemovalFailure(window_.calls[0])) << window_.calls[0];

  window_.calls.clear();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdGroupRemoveTemplate, home_));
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
  EXPECT_EQ(NewRequests(), std::vector<std::string>{"DELETE /api/v2/templates/3"});
  EXPECT_EQ(window_.calls, (std::vector<std::string>{question, "remove node Kiosk"}));

  const CommandNode kept =
      window_.Add(CommandNodeKind::Template, std::make_unique<CConfigurationTemplate>(666, "Kept"));
  window_.calls.clear();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(Run(kCmdDeleteTemplate, kept));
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

}  // namespace
