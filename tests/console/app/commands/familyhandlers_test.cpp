// The package, list and tool command handlers without a display: a
// recording window gives them their nodes and answers their dialogs; what
// they ask of the window, the files they write and the runs they start are
// checked. Terminals here answer on no port: a run on them ends failed.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/base/paths.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/commandhandlers.h"
#include "console/app/commands/listcommands.h"
#include "console/app/commands/packagecommands.h"
#include "console/app/commands/terminalcommands.h"
#include "console/app/commands/toolcommands.h"
#include "console/model/configmap.h"
#include "console/model/configobjects.h"
#include "console/operations/groupactions.h"
#include "console/operations/packagedeploy.h"
#include "console/operations/terminallist.h"
#include "console/settings/registrysettings.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/labels/labeltable.h"
#include "recordingcommandwindow.h"
#include "tests/console/operations/package_test_util.h"
#include "tests/console/operations/terminal_peer_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using commands_test::CRecordingCommandWindow;
namespace fs = std::filesystem;

using label_text::Label;
std::string Format(UINT id, const std::string& a, const std::string& b = std::string(),
                   const std::string& c = std::string()) {
  return FormatLabelText(kLanguageEnglish, 0, id, a.c_str(), b.c_str(), c.c_str());
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FamilyHandlers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallLabelTable(); }
  void SetUp() override {
    SetInterfaceLanguage(kLanguageEnglish);
    home_ = window_.Add(CommandNodeKind::Home, std::make_unique<CConfigurationGroup>(1, "Fleet", "", 0, 0, "", "", 0));
    shops_ = window_.Add(CommandNodeKind::Group, std::make_unique<CConfigurationGroup>(7, "Shops", "", 0, 0, "", "", 0),
                         home_);
    kiosk_ = AddLinux(11, "Kiosk-1", "00:11:22:33:44:11", "10.0.0.11", shops_, 6, 2);
    windows_ = window_.Add(CommandNodeKind::TerminalWindows,
                           std::make_unique<CConfigurationTerminalWindows>(12, "Win-1", "00:11:22:33:44:12", "", "",
                                                                           inet_addr("10.0.0.12"), 0, 0,
                                                                           inet_addr("255.0.0.0"), 0, 0, 443, 0, 10, 0),
                           shops_);
    back_ = window_.Add(CommandNodeKind::Group, std::make_unique<CConfigurationGroup>(8, "Back", "", 0, 0, "", "", 0),
                        shops_);
    office_ = AddLinux(13, "Office-1", "00:11:22:33:44:13", "10.0.0.13", back_, 4, 2);
  }
  CommandNode AddLinux(DWORD id, const std::string& name, const std::string& mac, const std::string& address,
                       CommandNode parent, int major, int minor) {
    // Port 9 of the loopback address: nothing answers there.
    auto terminal = std::make_unique<CConfigurationTerminalLinux>(
        id, name, mac, "", "", inet_addr("127.0.0.1"), 0, 0, inet_addr("255.0.0.0"), 0, 0, "", 9, "", 0, major, minor);
    terminal->m_ip1 = address;
    return window_.Add(CommandNodeKind::TerminalLinux, std::move(terminal), parent);
  }
  std::string At(const std::string& name) const { return env_.Folder() + "/" + name; }

  termcmds_test::PeerEnvironment env_;
  CRecordingCommandWindow window_;
  CommandNode home_ = 0, shops_ = 0, kiosk_ = 0, windows_ = 0, back_ = 0, office_ = 0;
};

// ---- packages ----

// A package file: its name checked before its header, the header's
// question, the restart question, the filter; then the group's Linux
// terminals that the filter keeps get the run, followed in the status bar.
TEST_F(FamilyHandlers, APackageRunReachesTheFilteredLinuxTerminals) {
  const std::string file = At("vncserv.tpk");
  ASSERT_TRUE(package_test::WriteTpk(file, "vncserv", "Trevalo", "VNC server", 7));
  // A node that is no group does nothing.
  EXPECT_TRUE(RunGroupDeployPackage(window_, kCmdGroupDeployPackage, kiosk_));
  EXPECT_TRUE(window_.calls.empty());

  // Cancel in the file dialog, then No to the question: nothing starts.
  EXPECT_TRUE(RunGroupDeployPackage(window_, kCmdGroupDeployPackage, shops_));
  window_.fileAnswers = {{true, file}};
  EXPECT_TRUE(RunGroupDeployPackage(window_, kCmdGroupDeployPackage, shops_));
  ASSERT_EQ(window_.calls.size(), 3u);
  EXPECT_EQ(window_.calls[2],
            "confirm " + Label(122) + ": " +
                FormatLabelText(kLanguageEnglish, 0, 197, "vncserv", 7u, 3u, "Trevalo", "VNC server") + " [No]");
  EXPECT_TRUE(window_.packageRuns.empty());

  // Yes, no restart, the filter with the sub-groups: two Linux terminals.
  window_.calls.clear();
  window_.fileAnswers = {{true, file}};
  window_.confirmAnswers = {true, false};
  CPackageFilter filter;
  filter.subGroups = true;
  window_.packageFilter = filter;
  EXPECT_TRUE(RunGroupDeployPackage(window_, kCmdGroupDeployPackage, shops_));
  ASSERT_EQ(window_.calls.size(), 5u) << ::testing::PrintToString(window_.calls);
  EXPECT_EQ(window_.calls[2], "confirm " + Label(122) + ": " + Format(202, "vncserv"));
  EXPECT_EQ(window_.calls[3], "package filter Shops");
  EXPECT_EQ(window_.calls[4], "follow Package 'vncserv.tpk'");
  ASSERT_EQ(window_.packageRuns.size(), 1u);
  ASSERT_NE(window_.packageRuns[0], nullptr);
  EXPECT_EQ(window_.packageRuns[0]->Total(), 2);
  ASSERT_TRUE(window_.packageRuns[0]->WaitFinished(std::chrono::minutes(1)));
  EXPECT_EQ(window_.packageRuns[0]->Failed(), 2);

  // Without the sub-groups, only the group's own Linux terminal.
  window_.calls.clear();
  window_.fileAnswers = {{true, file}};
  window_.confirmAnswers = {true, false};
  window_.packageFilter = CPackageFilter();
  EXPECT_TRUE(RunGroupDeployPackage(window_, kCmdGroupDeployPackage, shops_));
  ASSERT_EQ(window_.packageRuns.size(), 2u);
  EXPECT_EQ(window_.packageRuns[1]->Total(), 1);
  ASSERT_TRUE(window_.packageRuns[1]->WaitFinished(std::chrono::minutes(1)));
}

// A critical package is a warning; a name the shell could misread, or a
// file that is no package, is refused before any question.
TEST_F(FamilyHandlers, CriticalAndRefusedPackages) {
  const std::string critical = At("kernel-6.1.tpk");
  ASSERT_TRUE(package_test::WriteTpk(critical, "kernel6", "Trevalo", "Kernel", 4));
  window_.fileAnswers = {{true, critical}};
  EXPECT_TRUE(RunGroupDeployPackage(window_, kCmdGroupDeployPackage, shops_));
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_EQ(window_.calls[1].rfind("warning " + Label(123) + ": ", 0), 0u) << window_.calls[1];

  const std::string badName = At("vnc serv;reboot.tpk");
  ASSERT_TRUE(package_test::WriteTpk(badName, "vncserv", "Trevalo", "VNC server", 7));
  const std::string notAPackage = At("broken.tpk");
  std::ofstream(notAPackage) << "not a package";
  for (const std::string& file : {badName, notAPackage}) {
    window_.calls.clear();
    window_.fileAnswers = {{true, file}};
    EXPECT_TRUE(RunGroupDeployPackage(window_, kCmdGroupDeployPackage, shops_));
    ASSERT_EQ(window_.calls.size(), 2u) << file;
    EXPECT_EQ(window_.calls[1].rfind("box " + Label(120) + ": ", 0), 0u) << window_.calls[1];
  }
  EXPECT_TRUE(window_.packageRuns.empty());
}

// The address dialog starts from the stored values, which are stored again
// (normalised) whatever the question's answer; Yes starts the run.
TEST_F(FamilyHandlers, ThePackageAddressIsStoredThenSet) {
  ASSERT_TRUE(CRegistrySettings::SetUserPackageURI("http://old.example/pkg/"));
  ASSERT_TRUE(CRegistrySettings::SetUserPackageForceUpdate(1));
  window_.packageAddress = std::make_pair(std::string(" http://repo.example/tpk "), false);
  window_.packageFilter = CPackageFilter();
  EXPECT_TRUE(RunGroupPackagesAddress(window_, kCmdGroupPackagesUrl, shops_));
  const std::string uri = NormalizePackageURI(" http://repo.example/tpk ");
  EXPECT_EQ(CRegistrySettings::GetUserPackageURI(), uri);
  EXPECT_EQ(CRegistrySettings::GetUserPackageForceUpdate(), 0);
  const std::vector<std::string> asked = {"package address dialog [http://old.example/pkg/] forced",
                                          "package filter Shops",
                                          "confirm " + Label(122) + ": " + Format(86, "Shops", uri) + " [No]"};
  EXPECT_EQ(window_.calls, asked);
  EXPECT_TRUE(window_.packageRuns.empty());

  window_.calls.clear();
  window_.confirmAnswers = {true};
  EXPECT_TRUE(RunGroupPackagesAddress(window_, kCmdGroupPackagesUrl, home_));
  EXPECT_EQ(window_.calls.back(), "follow Packages update URL");
  ASSERT_EQ(window_.packageRuns.size(), 1u);
  ASSERT_NE(window_.packageRuns[0], nullptr);
  // The Home node's own terminals: none directly under it.
  EXPECT_EQ(window_.packageRuns[0]->Total(), 0);
}

// ---- lists ----

// The export proposes a file named after the Home node, beside the
// program, and writes every Linux terminal with the group above it.
TEST_F(FamilyHandlers, TheExportWritesEveryLinuxTerminal) {
  EXPECT_TRUE(RunExportTerminalsList(window_, kCmdExportList, 0));
  ASSERT_EQ(window_.calls.size(), 1u);
  EXPECT_EQ(window_.calls[0],
            "save dialog " + Label(151) + " .csv in " + GetModuleFolder() + " as list_terms_Fleet.csv");
  const std::string file = At("fleet.csv");
  window_.calls.clear();
  window_.fileAnswers = {{true, file}};
  EXPECT_TRUE(RunExportTerminalsList(window_, kCmdExportList, 0));
  ASSERT_EQ(window_.calls.size(), 2u);
  // The box says what the list leaves out: the Windows terminal, the
  // password settings.
  EXPECT_EQ(window_.calls[1],
            "box " + GetExeFileName() + ": " + Format(228, file) + "\n" + Format(1141, "1") + "\n" + Label(1142));
  CTerminalList list;
  std::string error;
  ASSERT_TRUE(ReadTerminalListFile(file, list, &error)) << error;
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].name, "Kiosk-1");
  EXPECT_EQ(list.entries[0].group, "Shops");
  EXPECT_EQ(list.entries[1].name, "Office-1");
  EXPECT_EQ(list.entries[1].group, "Back");

  // A folder that is not there: the system's reason, in an error box.
  window_.calls.clear();
  window_.fileAnswers = {{true, At("missing/fleet.csv")}};
  EXPECT_TRUE(RunExportTerminalsList(window_, kCmdExportList, 0));
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_EQ(window_.calls[1].rfind("box " + Label(120) + ": ", 0), 0u) << window_.calls[1];
}

// The import: refused in client-server mode before any dialog; a file with
// a bad line names it and leaves the fleet; the fleet is replaced only
// after Yes.
TEST_F(FamilyHandlers, TheImportReplacesTheFleetOnlyAfterYes) {
  const std::string good = At("good.csv");
  std::ofstream(good) << kTerminalListHeader << "\r\n00:11:22:33:44:55;new;Shops;lrp1;10.0.0.5\r\n";
  const std::string bad = At("bad.csv");
  std::ofstream(bad) << kTerminalListHeader << "\r\n;four;fields;only\r\n";

  window_.clientServer = true;
  window_.fileAnswers = {{true, good}};
  EXPECT_TRUE(RunImportTerminalsList(window_, kCmdImportList, 0));
  EXPECT_EQ(window_.calls, std::vector<std::string>{"box Harbix: Fonctionality not implemented in C/S mode."});
  window_.clientServer = false;

  window_.calls.clear();
  window_.fileAnswers = {{true, bad}};
  EXPECT_TRUE(RunImportTerminalsList(window_, kCmdImportList, 0));
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_EQ(window_.calls[1].rfind("box " + Label(120) + ": " + Format(34, bad), 0), 0u) << window_.calls[1];

  window_.calls.clear();
  window_.fileAnswers = {{true, good}, {true, good}};
  EXPECT_TRUE(RunImportTerminalsList(window_, kCmdImportList, 0));
  window_.confirmAnswers = {true};
  EXPECT_TRUE(RunImportTerminalsList(window_, kCmdImportList, 0));
  // The question counts the fleet's terminals it removes (two Linux, one
  // Windows) and the list's it adds.
  const std::string question = Format(1143, "3", "1", "1") + "\n" + Label(153);
  const std::vector<std::string> expected = {"open dialog " + Label(151) + " .csv in " + GetModuleFolder() + " as ",
                                             "confirm " + Label(122) + ": " + question + " [No]",
                                             "open dialog " + Label(151) + " .csv in " + GetModuleFolder() + " as ",
                                             "confirm " + Label(122) + ": " + question + " [No]",
                                             "replace fleet from " + good + " with 1 terminal(s)",
                                             "box " + Label(121) + ": " + Label(152)};
  EXPECT_EQ(window_.calls, expected);
}

TEST_F(FamilyHandlers, LogFilesFollowedWithAltOrShift) {
  EXPECT_TRUE(RunOpenLogFiles(window_, kCmdShowLogs, 0));
  window_.alt = true;
  EXPECT_TRUE(RunOpenLogFiles(window_, kCmdShowLogs, 0));
  window_.alt = false;
  window_.shift = true;
  EXPECT_TRUE(RunOpenLogFiles(window_, kCmdShowLogs, 0));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"log files opened", "log files followed", "log files followed"}));
}

// ---- tools ----

// The token of the terminal's MAC address; its detail only with Shift held
// by the administrator; a typed MAC address that is none is an error.
TEST_F(FamilyHandlers, AdministrationTokens) {
  EXPECT_TRUE(RunAdminToken(window_, kCmdAdminToken, shops_));
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_TRUE(RunAdminToken(window_, kCmdAdminToken, kiosk_));
  window_.shift = true;
  EXPECT_TRUE(RunAdminToken(window_, kCmdAdminToken, kiosk_));
  window_.administrator = true;
  EXPECT_TRUE(RunAdminToken(window_, kCmdAdminToken, kiosk_));
  ASSERT_EQ(window_.calls.size(), 3u);
  const std::string tokenHead =
      "box " + Label(121) + ": " + Format(90, "\x01").substr(0, Format(90, "\x01").find('\x01'));
  EXPECT_EQ(window_.calls[0].rfind(tokenHead, 0), 0u) << window_.calls[0];
  EXPECT_EQ(window_.calls[1].rfind(tokenHead, 0), 0u) << window_.calls[1];
  EXPECT_NE(window_.calls[2].rfind(tokenHead, 0), 0u) << window_.calls[2];
  EXPECT_EQ(window_.calls[2].find('\r'), std::string::npos);

  window_.calls.clear();
  window_.shift = false;
  EXPECT_TRUE(RunTokenOfOtherTerminal(window_, kCmdTokenOtherTerminal, 0));
  window_.textAnswers = {{true, "not a mac"}, {true, "00:11:22:33:44:99"}};
  EXPECT_TRUE(RunTokenOfOtherTerminal(window_, kCmdTokenOtherTerminal, 0));
  EXPECT_TRUE(RunTokenOfOtherTerminal(window_, kCmdTokenOtherTerminal, 0));
  ASSERT_EQ(window_.calls.size(), 5u) << ::testing::PrintToString(window_.calls);
  EXPECT_EQ(window_.calls[0], "text dialog " + Label(39) + " / " + Label(40) + " []");
  EXPECT_EQ(window_.calls[2].rfind("box " + Label(120) + ": ", 0), 0u) << window_.calls[2];
  EXPECT_EQ(window_.calls[4].rfind(tokenHead, 0), 0u) << window_.calls[4];
}

// The information of a Linux terminal in its aligned form; a Windows
// terminal has none.
TEST_F(FamilyHandlers, TerminalInformationInTheAlignedForm) {
  EXPECT_TRUE(RunTerminalInformation(window_, kCmdSpecialInfo, windows_));
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_TRUE(RunTerminalInformation(window_, kCmdSpecialInfo, kiosk_));
  auto* terminal = window_.Object<CConfigurationTerminal>(kiosk_);
  EXPECT_EQ(window_.calls, std::vector<std::string>{"text dialog " + terminal->GetDisplayLabel() + " / "});
  ASSERT_EQ(window_.shownTexts.size(), 1u);
  EXPECT_EQ(window_.shownTexts[0], terminal->GetTerminalInfoHTML(0, 0));
  EXPECT_NE(window_.shownTexts[0].find("Terminal type\t\t\t: "), std::string::npos) << window_.shownTexts[0];
  EXPECT_NE(window_.shownTexts[0].find("\r\n"), std::string::npos);
}

// SSH on a Linux terminal, remote desktop on a Windows one, the folder of a
// virtual terminal; the other pairs do nothing.
TEST_F(FamilyHandlers, RemoteSessionsByKind) {
  for (const auto& [command, node] : std::vector<std::pair<int, CommandNode>>{{kCmdSshConnection, kiosk_},
                                                                              {kCmdRdpConnection, windows_},
                                                                              {kCmdSshConnection, windows_},
                                                                              {kCmdRdpConnection, kiosk_},
                                                                              {kCmdSshConnection, shops_}})
    EXPECT_TRUE(RunRemoteSession(window_, command, node));
  window_.Object<CConfigurationTerminal>(office_)->m_virtualFolder = At("virtual");
  EXPECT_TRUE(RunRemoteSession(window_, kCmdSshConnection, office_));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"ssh Kiosk-1", "rdp Win-1", "open " + At("virtual") + "/config"}));
}

// The agent deployment proposes its values; a missing agent file stops it;
// an installation is followed by a scan of the address, a failure is shown.
TEST_F(FamilyHandlers, AgentDeploymentThenAScan) {
  EXPECT_TRUE(RunDeployAgent(window_, kCmdDeployAgent, 0));
  EXPECT_EQ(window_.calls,
            std::vector<std::string>{"agent dialog 192.168.1.10 Administrator C:\\Program Files\\Trevalo\\QelTerm"});

  CAgentInstallRequest request;
  request.address = "10.1.2.3";
  request.user = "admin";
  request.folder = "C:\\Agent";
  request.localAgentPath = At("missing.exe");
  window_.agentAnswer = std::make_pair(request, std::string("pw"));
  window_.calls.clear();
  EXPECT_TRUE(RunDeployAgent(window_, kCmdDeployAgent, 0));
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_EQ(window_.calls[1], "box " + Label(120) + ": " + Format(35, At("missing.exe")));
  EXPECT_TRUE(window_.installPasswords.empty());

  window_.agentAnswer->first.localAgentPath = At("agent.exe");
  std::ofstream(At("agent.exe")) << "MZ";
  window_.calls.clear();
  EXPECT_TRUE(RunDeployAgent(window_, kCmdDeployAgent, 0));
  const std::vector<std::string> installed = {
      "agent dialog 192.168.1.10 Administrator C:\\Program Files\\Trevalo\\QelTerm",
      "install agent on 10.1.2.3 as admin from " + At("agent.exe"),
      "box " + Label(121) + ": QelTerm agent succesfully deployed on '10.1.2.3'.", "scan 10.1.2.3:443"};
  EXPECT_EQ(window_.calls, installed);
  EXPECT_EQ(window_.installPasswords, std::vector<std::string>{"pw"});

  window_.installError = "access denied";
  window_.calls.clear();
  EXPECT_TRUE(RunDeployAgent(window_, kCmdDeployAgent, 0));
  ASSERT_EQ(window_.calls.size(), 3u);
  EXPECT_EQ(window_.calls[2], "box " + Label(120) + ": access denied");
}

// The search proposes the last text and stores the new one; one terminal
// found is selected, several go through the chooser, none is a warning.
TEST_F(FamilyHandlers, SearchForATerminal) {
  ASSERT_TRUE(CRegistrySettings::SetUserTermNavSearchLast("Kiosk"));
  window_.textAnswers = {{true, "Office"}, {true, "-1"}, {true, "-1"}, {true, "nothing"}};
  EXPECT_TRUE(RunSearchTerminal(window_, kCmdSearchTree, shops_));
  EXPECT_EQ(CRegistrySettings::GetTermNavSearchLast(), "Office");
  EXPECT_TRUE(RunSearchTerminal(window_, kCmdSearchTree, home_));
  window_.chooserAnswer = office_;
  EXPECT_TRUE(RunSearchTerminal(window_, kCmdSearchTree, home_));
  EXPECT_TRUE(RunSearchTerminal(window_, kCmdSearchTree, shops_));
  const std::vector<std::string> expected = {"text dialog " + Format(224, "Shops") + " / " + Label(225) + " [Kiosk]",
                                             "select Office-1",
                                             "text dialog " + Format(224, "Fleet") + " / " + Label(225) + " [Office]",
                                             "terminal chooser Kiosk-1 Win-1 Office-1",
                                             "text dialog " + Format(224, "Fleet") + " / " + Label(225) + " [-1]",
                                             "terminal chooser Kiosk-1 Win-1 Office-1",
                                             "select Office-1",
                                             "text dialog " + Format(224, "Shops") + " / " + Label(225) + " [-1]",
                                             "box " + Label(227) + ": " + Format(226, "nothing", "Shops")};
  EXPECT_EQ(window_.calls, expected);
}

// Every terminal, group, package, list and tool command has its handler
// here, without the window.
TEST(CommandHandlerTable, TerminalGroupPackageListAndToolFamiliesHaveHandlers) {
  for (const CommandHandlerRow& row : CommandHandlerRows()) {
    if (row.family != CommandFamily::Terminal && row.family != CommandFamily::Group &&
        row.family != CommandFamily::Package && row.family != CommandFamily::List && row.family != CommandFamily::Tool)
      continue;
    EXPECT_NE(row.handler, nullptr) << row.command << " (" << CommandFamilyName(row.family) << ")";
  }
}

// "Use password authentication" opens with the password the terminal logs
// in with, in clear; OK without a change keeps the terminal's own password
// exactly as it was, which the saved fleet gives back.
TEST_F(FamilyHandlers, PasswordAuthenticationOpensWithTheRootPasswordAndKeepsIt) {
  auto* kiosk = window_.Object<CConfigurationTerminalLinux>(kiosk_);
  auto* office = window_.Object<CConfigurationTerminalLinux>(office_);
  kiosk->m_rootPassword = "own \"secret\" 7";
  ASSERT_TRUE(office->m_rootPassword.empty());  // never had a password
  const std::string fallback = office->GetRootPassword();
  for (CommandNode node : {kiosk_, office_}) {
    auto* terminal = window_.Object<CConfigurationTerminalLinux>(node);
    terminal->m_useAuthentPassword = 0;
    window_.passwordAnswers = {{true, terminal->GetRootPassword()}};  // OK, untouched
    EXPECT_TRUE(RunPasswordAuthentication(window_, kCmdPasswordAuth, node));
    EXPECT_EQ(terminal->m_useAuthentPassword, 1u);
  }
  EXPECT_EQ(window_.passwordsShown, (std::vector<std::string>{"own \"secret\" 7", fallback}));
  EXPECT_EQ(kiosk->m_rootPassword, "own \"secret\" 7");
  EXPECT_EQ(office->m_rootPassword, "");

  // Read back from the saved fleet.
  ASSERT_EQ(BeginConfigMapSave("Fleet"), 1);
  ASSERT_EQ(CreateConfigMapKey("", kConfigMapDefaultGroup), 1);
  ASSERT_EQ(kiosk->SaveLinuxToConfigMap(kConfigMapDefaultGroup), 1);
  std::unique_ptr<CConfigurationTerminalLinux> loaded;
  std::unique_ptr<CConfigurationTerminalWindows> unused;
  ASSERT_EQ(LoadTerminalFromConfigMap(loaded, unused, kConfigMapDefaultGroup, kiosk->m_mac1), 1);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->m_rootPassword, "own \"secret\" 7");
  EXPECT_EQ(loaded->m_useAuthentPassword, 1u);

  // A changed password is taken.
  kiosk->m_useAuthentPassword = 0;
  window_.passwordAnswers = {{true, "n3w"}};
  EXPECT_TRUE(RunPasswordAuthentication(window_, kCmdPasswordAuth, kiosk_));
  EXPECT_EQ(kiosk->m_rootPassword, "n3w");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
