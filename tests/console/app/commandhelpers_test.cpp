// The main window's command helpers without a window: the template checks
// and loading, "termtype.txt", the remote-desktop launch file, the permanent
// ping, the agent update and the log files, with real files and folders and
// a recording launcher in place of the programs.
#include "console/app/commandhelpers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/workdir.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/ui/labels/labeltable.h"
#include "logging/logfactory.h"
#include "tests/support/privatefiles.h"
#include "tests/support/scopedenvironment.h"
#include "tests/support/textfiles.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

using test_text::CrLfLines;
using test_text::ReadFile;

// Records the programs it is asked to start; answers with `succeed`.
struct RecordingLauncher {
  std::vector<std::vector<std::string>> started;
  bool succeed = true;
  ProgramLauncher Launcher() {
    return [this](const std::vector<std::string>& argv, std::string* error) {
      started.push_back(argv);
      if (!succeed && error) *error = "no display";
      return succeed;
    };
  }
};

class CommandHelpers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallLabelTable(); }
  void SetUp() override {
    ASSERT_TRUE(env_.Made());
    temp_ = env_.UseTemp();
    env_.UseRegistry();
  }
  test_support::ScopedTestEnvironment env_{"harbix-commandhelpers"};
  std::string temp_;
};

TEST(CommandHelpersAddresses, WhatIsAnAddress) {
  struct Case {
    const char* text;
    bool address;
  } cases[] = {
      {"192.168.1.20", true},
      {"10.0.0.1", true},
      {"fe80::1", true},
      {"::1", true},
      {"terminal-12", true},
      {"kiosk.example.org", true},
      {"kiosk.example.org.", true},
      {"", false},
      {"-oProxyCommand=touch x", false},
      {"-t", false},
      {"1.2.3.4 -c 1", false},
      {"1.2.3", false},
      {"1.2.3.400", false},
      {"../../etc/x", false},
      {"a/b", false},
      {"10.0.0.1\nfull address:s:evil", false},
      {"bad_name", false},
      {"-lead.example", false},
      {"trail-.example", false},
      {"a..b", false},
      {"$(reboot)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsHostAddressText(c.text), c.address) << c.text;
  EXPECT_FALSE(IsHostAddressText(std::string(64, 'a')));
  EXPECT_TRUE(IsHostAddressText(std::string(63, 'a')));
}

// The ping runs in a terminal window with the address as one argument;
// what is not an address never reaches a program.
TEST(CommandHelpersAddresses, PermanentPing) {
  EXPECT_EQ(BuildPermanentPingCommand("192.168.1.20"),
            (std::vector<std::string>{"x-terminal-emulator", "-e", "ping", "192.168.1.20"}));
  RecordingLauncher launcher;
  std::string error;
  EXPECT_TRUE(StartPermanentPing("192.168.1.20", launcher.Launcher(), &error));
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(launcher.started[0].back(), "192.168.1.20");

  for (const char* bad : {"-f 10.0.0.1", "10.0.0.1; reboot", ""}) {
    EXPECT_TRUE(BuildPermanentPingCommand(bad).empty());
    EXPECT_FALSE(StartPermanentPing(bad, launcher.Launcher(), &error));
    EXPECT_EQ(error, std::string("Unable to execute ping on '") + bad + "' (not an address)");
  }
  EXPECT_EQ(launcher.started.size(), 1u);

  launcher.succeed = false;
  EXPECT_FALSE(StartPermanentPing("10.0.0.2", launcher.Launcher(), &error));
  EXPECT_EQ(error, "Unable to execute ping on '10.0.0.2' (no display)");
}

// A program that is not installed is named with its Debian package; one
// that is starts without a shell.
TEST_F(CommandHelpers, LaunchProgramNamesTheMissingPackage) {
  env_.SetEnv("PATH", env_.MakeFolder("bin"));
  std::string error;
  EXPECT_FALSE(LaunchProgram({"xfreerdp", "/x/a.rdp"}, &error));
  EXPECT_EQ(error, "The program 'xfreerdp' is missing (Debian package 'freerdp2-x11')");
  EXPECT_FALSE(LaunchProgram({}, &error));

  // A program on PATH gets its arguments as they are, shell characters
  // included.
  const std::string marker = env_.At("marker");
  const std::string script = env_.At("bin/record-args");
  WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$MARKER.part\" && /bin/mv \"$MARKER.part\" \"$MARKER\"\n");
  chmod(script.c_str(), 0755);
  env_.SetEnv("MARKER", marker);
  ASSERT_TRUE(LaunchProgram({"record-args", "a b", "$(touch x)", ";"}, &error)) << error;
  for (int i = 0; i < 500 && !fs::exists(marker); ++i) usleep(10000);
  EXPECT_EQ(ReadFile(marker), "a b\n$(touch x)\n;\n");
}

TEST_F(CommandHelpers, TemplateTerminalType) {
  struct Case {
    const char* content;  // null: no file
    int type;
  } cases[] = {
      {nullptr, kTemplateForLinux},
      {"", kTemplateForLinux},
      {"windows", kTemplateForWindows},
      {"WINDOWS\r\n", kTemplateForWindows},
      {"Windows\nlinux\n", kTemplateForWindows},
      {"linux\n", kTemplateForLinux},
      {"windows 10\n", kTemplateForLinux},
      {" windows\n", kTemplateForLinux},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = env_.MakeFolder("templates/" + std::to_string(++n));
    if (c.content) WriteFile(folder + "/termtype.txt", c.content);
    EXPECT_EQ(GetTemplateTerminalTypeOfFolder(folder), c.type) << (c.content ? c.content : "(none)");
  }
  // The first line is read up to 256 characters.
  const std::string folder = env_.MakeFolder("templates/long");
  WriteFile(folder + "/termtype.txt", std::string(300, ' ') + "windows\n");
  EXPECT_EQ(GetTemplateTerminalTypeOfFolder(folder), kTemplateForLinux);

  CConfigTreeItem tree;
  std::string error = "unchanged";
  EXPECT_TRUE(CheckTemplateNamespaces(tree, error));
  EXPECT_EQ(error, "unchanged");
}

// Client-server mode never reads a template file; standalone mode loads it
// or names the file it could not use.
TEST_F(CommandHelpers, LoadingTheChosenTemplate) {
  CConfigTreeItem tree;
  CTemplateLoadResult r = LoadChosenTemplate(nullptr, false, tree);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.label, 73u);
  EXPECT_EQ(TemplateLoadMessage(r, 9), "Unable to find the selected template");

  const std::string missing = env_.At("templates/000007/template_configuration");
  r = LoadTemplateConfigurationFile(missing, true, tree);
  EXPECT_TRUE(r.ok);

  r = LoadTemplateConfigurationFile(missing, false, tree);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.label, 74u);
  EXPECT_EQ(TemplateLoadMessage(r, 9),
            "The configuration file '" + missing + "' doesn't exist in the template directory.");

  const std::string bad = env_.MakeFolder("templates/000008") + "/template_configuration";
  WriteFile(bad, "{ \"network\": ");
  r = LoadTemplateConfigurationFile(bad, false, tree);
  EXPECT_EQ(r.label, 75u);
  EXPECT_EQ(TemplateLoadMessage(r, 9), "Unable to parse configuration file '" + bad + "'.");

  const std::string good = env_.MakeFolder("templates/000009") + "/template_configuration";
  WriteFile(good, "{\"network\": {\"name\": \"kiosk\"}}");
  CConfigTreeItem loaded;
  r = LoadTemplateConfigurationFile(good, false, loaded);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.label, 0u);
  EXPECT_GT(loaded.GetChildCount(), 0);
}

TEST(CommandHelpersRdp, DesktopSizeIsCapped) {
  struct Case {
    CRdpGeometry g;
    int width, height;
  } cases[] = {
      {{2560, 1440, 16, 46, 2560, 1440}, 1600 - 16, 1200 - 46},
      {{1920, 1040, 16, 46, 1920, 1080}, 1600 - 16, 884 - 46},
      {{1280, 984, 16, 46, 1280, 1024}, 1088 - 16, 836 - 46},
  };
  for (const Case& c : cases) {
    int width = 0, height = 0;
    ComputeRdpDesktopSize(c.g, width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

TEST(CommandHelpersRdp, LaunchFileLines) {
  const CRdpGeometry g{2560, 1440, 16, 46, 2560, 1440};
  std::string text, error;
  ASSERT_TRUE(BuildRdpFileText("192.168.1.20", "", "", g, text, &error)) << error;
  const std::vector<std::string> expected = {
      "screen mode id:i:1",
      "desktopwidth:i:1584",
      "desktopheight:i:1154",
      "session bpp:i:24",
      "winposstr:s:0,1,480,120,2560,1440",
      "full address:s:192.168.1.20",
      "compression:i:1",
      "keyboardhook:i:2",
      "audiomode:i:2",
      "redirectdrives:i:0",
      "redirectprinters:i:0",
      "redirectcomports:i:0",
      "redirectsmartcards:i:0",
      "redirectclipboard:i:1",
      "displayconnectionbar:i:1",
      "autoreconnection enabled:i:1",
      "username:s:Administrator",
      "domain:s:",
      "disable wallpaper:i:1",
      "disable full window drag:i:1",
      "disable menu anims:i:1",
      "disable themes:i:0",
      "disable cursor setting:i:0",
      "bitmapcachepersistenable:i:1",
  };
  EXPECT_EQ(CrLfLines(text), expected);

  // An alternate shell without a folder adds its line only; with a folder,
  // both.
  ASSERT_TRUE(BuildRdpFileText("192.168.1.20", "C:\\app.exe", "", g, text, &error));
  std::vector<std::string> lines = CrLfLines(text);
  EXPECT_EQ(lines.size(), expected.size() + 1);
  EXPECT_EQ(lines.back(), "alternate shell:s:C:\\app.exe");
  ASSERT_TRUE(BuildRdpFileText("192.168.1.20", "C:\\app.exe", "C:\\work", g, text, &error));
  lines = CrLfLines(text);
  ASSERT_EQ(lines.size(), expected.size() + 2);
  EXPECT_EQ(lines.back(), "shell working directory:s:C:\\work");

  // A line end would add lines of its own to the file: refused.
  EXPECT_FALSE(BuildRdpFileText("192.168.1.20", "a\r\nusername:s:x", "", g, text, &error));
  EXPECT_FALSE(BuildRdpFileText("192.168.1.20", "a", "b\nc", g, text, &error));
  EXPECT_FALSE(BuildRdpFileText("1.2.3.4\nredirectdrives:i:1", "", "", g, text, &error));
  EXPECT_EQ(error, "invalid address '1.2.3.4\nredirectdrives:i:1'");
}

// The file lands in the private work folder under the address's name, is
// private itself, replaces a link at its place instead of writing through
// it, and an address that is a path never becomes a file name.
TEST_F(CommandHelpers, LaunchFileInThePrivateWorkFolder) {
  const CRdpGeometry g{1920, 1040, 16, 46, 1920, 1080};
  std::string error;
  const std::string path = WriteRdpFile("192.168.1.20", "", "", g, &error);
  ASSERT_FALSE(path.empty()) << error;
  EXPECT_EQ(fs::path(path).lexically_normal(), fs::path(GetWorkDir() + "/192.168.1.20.rdp").lexically_normal());
  ASSERT_NO_FATAL_FAILURE(ExpectPrivateFileInPrivateFolder(path));
  EXPECT_NE(ReadFile(path).find("full address:s:192.168.1.20\r\n"), std::string::npos);
  EXPECT_EQ(BuildRdpLaunchCommand(path), (std::vector<std::string>{"xfreerdp", path}));

  // A link planted at the file's place points elsewhere: the link is
  // replaced, the target keeps its content.
  const std::string target = env_.At("target");
  WriteFile(target, "keep");
  fs::remove(path);
  fs::create_symlink(target, path);
  ASSERT_EQ(WriteRdpFile("192.168.1.20", "", "", g, &error), path) << error;
  EXPECT_EQ(ReadFile(target), "keep");
  EXPECT_FALSE(fs::is_symlink(path));

  for (const char* bad : {"../../x", "a/b", "-x", "10.0.0.1\n"}) {
    EXPECT_TRUE(WriteRdpFile(bad, "", "", g, &error).empty()) << bad;
    EXPECT_EQ(error, std::string("invalid address '") + bad + "'");
  }
  // Only the one launch file is in the folder.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(GetWorkDir())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);

  // A work folder that is a link is refused: nothing is written through it.
  const std::string elsewhere = env_.MakeFolder("elsewhere");
  fs::remove_all(GetWorkDir());
  fs::create_directory_symlink(elsewhere, fs::path(GetWorkDir()).lexically_normal());
  EXPECT_TRUE(WriteRdpFile("192.168.1.21", "", "", g, &error).empty());
  EXPECT_EQ(error.rfind("Unable to create RDP file '", 0), 0u) << error;
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(CommandHelpers, AgentUpdateChecksTerminalAndFile) {
  auto linuxTerminal = std::make_unique<CConfigurationTerminalLinux>(
      1, "L1", "00:11:22:33:44:01", "", "", inet_addr("127.0.0.1"), 0, 0, 0, 0, 0, "", 22, "", 0, 6, 2);
  auto windows = std::make_unique<CConfigurationTerminalWindows>(
      2, "W1", "00:11:22:33:44:02", "", "", inet_addr("127.0.0.1"), 0, 0, 0, 0, 0, 1, WINDOWS_TERMINAL_MODEL, 10, 0);
  const std::string agent = env_.At("QelAgentWin.exe");
  WriteFile(agent, "MZ");
  std::string error;
  EXPECT_FALSE(StartWindowsAgentUpdate(*linuxTerminal, agent, {}, 7, &error));
  EXPECT_EQ(error, "Not a windows terminal");
  EXPECT_FALSE(StartWindowsAgentUpdate(*windows, env_.At("missing.exe"), {}, 7, &error));
  EXPECT_EQ(error, "Unable to read the agent file '" + env_.At("missing.exe") + "'");
  EXPECT_FALSE(StartWindowsAgentUpdate(*windows, env_.Root(), {}, 7, &error));
  // A terminal another operation holds is refused without a thread.
  ASSERT_TRUE(windows->ClaimOperation());
  EXPECT_FALSE(StartWindowsAgentUpdate(*windows, agent, {}, 7, &error));
  EXPECT_FALSE(error.empty());
  windows->CancelClaim();
  EXPECT_EQ(std::string(kAgentFileFilter), "QelTermAgent (QelAgentWin.exe)|QelAgentWin.exe|All files|*.*||");
  EXPECT_EQ(kAgentUpdatedCommand, 32856);
}

// The agent log a Windows terminal holds goes into its copy in the work
// folder, made or truncated, private, never written through a link.
TEST_F(CommandHelpers, AgentLogIntoItsFile) {
  auto windows = std::make_unique<CConfigurationTerminalWindows>(
      2, "W1", "00:11:22:33:44:02", "", "", inet_addr("127.0.0.1"), 0, 0, 0, 0, 0, 1, WINDOWS_TERMINAL_MODEL, 10, 0);
  auto linuxTerminal = std::make_unique<CConfigurationTerminalLinux>(
      1, "L1", "00:11:22:33:44:01", "", "", inet_addr("127.0.0.1"), 0, 0, 0, 0, 0, "", 22, "", 0, 6, 2);
  const std::string expected = windows->GetTerminalDir() + "/QelTermAgent.log";
  ASSERT_EQ(windows->GetAgentLogFile(), expected);
  struct Case {
    const char* what;
    std::string before;  // the file's text before ("" none)
    std::string log;
  };
  const Case cases[] = {
      {"made with its folder", "", "line 1\r\nline 2\r\n"},
      {"a longer old copy is truncated", std::string(4096, 'x'), "short\r\n"},
      {"an empty log empties the copy", "old\r\n", ""},
  };
  for (const Case& c : cases) {
    if (!c.before.empty()) WriteFile(expected, c.before);
    windows->m_agentLogText = c.log;
    std::string error;
    EXPECT_EQ(WriteAgentLogFile(*windows, &error), expected) << c.what << ": " << error;
    EXPECT_EQ(ReadFile(expected), c.log) << c.what;
    if (c.before.empty()) {
      EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
          << c.what;
    }
  }
  // A link in its place is refused; its target stays as it was.
  const std::string target = env_.At("target.txt");
  WriteFile(target, "keep");
  fs::remove(expected);
  fs::create_symlink(target, expected);
  std::string error;
  EXPECT_TRUE(WriteAgentLogFile(*windows, &error).empty());
  EXPECT_EQ(error.rfind("Unable to write file '" + expected + "' (", 0), 0u) << error;
  EXPECT_EQ(ReadFile(target), "keep");
  // Only a Windows terminal has an agent log.
  EXPECT_TRUE(WriteAgentLogFile(*linuxTerminal, &error).empty());
  EXPECT_EQ(error, "Not a windows terminal");
  EXPECT_FALSE(fs::exists(linuxTerminal->GetAgentLogFile()));
}

// The two file appenders' current files, in that order, each opened in a
// viewer (a tail viewer in a terminal window when asked); others are left.
TEST_F(CommandHelpers, LogFilesToOpen) {
  CLogFactory factory;
  EXPECT_TRUE(CollectLogFilesToOpen(factory).empty());
  const std::string terminals = env_.At("terminals.log");
  const std::string main = env_.At("harbix.log");
  for (const auto& [name, file] : {std::pair<const char*, std::string>{"Terminals", terminals},
                                   std::pair<const char*, std::string>{"DefaultAppender", main},
                                   std::pair<const char*, std::string>{"Other", env_.At("other.log")}}) {
    CAppenderSkeleton* appender = factory.CreateAppender("FileAppender", name, LOG_LEVEL_ALL);
    ASSERT_NE(appender, nullptr);
    ASSERT_TRUE(appender->SetParam("File", file.c_str()));
  }
  EXPECT_EQ(CollectLogFilesToOpen(factory), (std::vector<std::string>{main, terminals}));

  RecordingLauncher launcher;
  EXPECT_TRUE(OpenLogFiles(factory, false, launcher.Launcher()).empty());
  EXPECT_TRUE(OpenLogFiles(factory, true, launcher.Launcher()).empty());
  ASSERT_EQ(launcher.started.size(), 4u);
  EXPECT_EQ(launcher.started[0], BuildLogViewerCommand(main, false));
  EXPECT_EQ(launcher.started[3], (std::vector<std::string>{"x-terminal-emulator", "-e", "tail", "-f", terminals}));

  launcher.succeed = false;
  const auto errors = OpenLogFiles(factory, false, launcher.Launcher());
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Unable to open log file '" + main + "' (no display)");
  // The SSH library's log counts once it was written.
  const std::string libssh2 = env_.At("libssh2.log");
  CAppenderSkeleton* ssh = factory.CreateAppender("FileAppender", "LibSSH2", LOG_LEVEL_ALL);
  ASSERT_NE(ssh, nullptr);
  ASSERT_TRUE(ssh->SetParam("File", libssh2.c_str()));
  EXPECT_EQ(CollectLogFilesToOpen(factory), (std::vector<std::string>{main, terminals}));
  std::ofstream(libssh2) << "an error\n";
  EXPECT_EQ(CollectLogFilesToOpen(factory), (std::vector<std::string>{main, terminals, libssh2}));
}

}  // namespace

namespace {

// A log file opens read-only in a terminal window: the pager cannot edit,
// save, run a command or keep a history file, so nothing is written beside
// the log; a missing terminal emulator is named with its package, and no
// editor is tried in its place.
TEST_F(CommandHelpers, LogViewerIsReadOnly) {
  EXPECT_EQ(BuildLogViewerCommand("/l/a.log", false),
            (std::vector<std::string>{"x-terminal-emulator", "-e", "env", "LESSSECURE=1", "LESSHISTFILE=-", "less",
                                      "--", "/l/a.log"}));
  EXPECT_EQ(BuildLogViewerCommand("/l/a.log", true),
            (std::vector<std::string>{"x-terminal-emulator", "-e", "tail", "-f", "/l/a.log"}));
  struct Case {
    bool tail;
    bool starts;
    std::string error;
  } cases[] = {
      {false, true, ""},
      {true, true, ""},
      {true, false, "Unable to open tail program for '/l/a.log' (x-terminal-emulator missing)."},
      {false, false, "Unable to open log file '/l/a.log' (x-terminal-emulator missing)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> tried;
    const ProgramLauncher launcher = [&](const std::vector<std::string>& argv, std::string* error) {
      tried.push_back(argv[0]);
      if (!c.starts && error) *error = argv[0] + " missing";
      return c.starts;
    };
    std::string error;
    EXPECT_EQ(OpenLogFileWith("/l/a.log", c.tail, launcher, &error), c.starts);
    EXPECT_EQ(tried, std::vector<std::string>{"x-terminal-emulator"});
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
