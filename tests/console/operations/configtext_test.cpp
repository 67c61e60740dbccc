/*
 * Checks the text side of a terminal's configuration without any connection: the version decides
 * between TCL and JSON, and the tree is written, parsed back and compared in both. A parse or
 * write that fails must leave the tree or the old file as it was. The remaining tests cover the
 * local mirror files, the shell commands built for folders and permissions, where a doubtful path
 * or name yields an empty command, and the reading of text files by lines. Nearly every test works
 * in its own temporary environment and looks at exact texts, errors included.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/operations/configformat.h"
#include "console/operations/mirrorfiles.h"
#include "console/operations/remotecommands.h"
#include "operations_test_util.h"
#include "tests/peers/linux_terminal.h"

namespace HARBIX_TEST_FILE {

namespace {

using ops_test::MakeLinuxTerminal;
using ops_test::TempEnvironment;

// The slash in "network/dns" makes a section inside a section, so that a round trip has nesting to
// keep as well as plain variables.
void FillTree(CConfigurationTerminal& terminal) {
  CConfigTreeItem& tree = terminal.GetConfigTree();
  tree.SetVariable("network", "hostname", "term-01");
  tree.SetVariable("network/dns", "server", "10.0.0.1");
  tree.SetVariable("icewm", "desktopbackgroundimage", "/config/bg.png");
}

// JSON starts at 5.1, with major and minor taken together: 6.0 is JSON despite its minor 0, and
// 3.1 is TCL despite its minor 1.
TEST(ConfigText, FormatFollowsOSVersion) {
  struct Case {
    int major, minor, format;
  } cases[] = {{4, 9, CONFIG_FORMAT_TCL},
               {5, 0, CONFIG_FORMAT_TCL},
               {5, 1, CONFIG_FORMAT_JSON},
               {6, 0, CONFIG_FORMAT_JSON},
               {3, 1, CONFIG_FORMAT_TCL}};
  for (const Case& c : cases) {
    auto t = MakeLinuxTerminal("10.0.0.5", 22, c.major, c.minor);
    SetConfigFormatFromOSVersion(*t);
    EXPECT_EQ(t->m_fileFormat, c.format) << c.major << "." << c.minor;
  }
}

// Written in the terminal's format and read back into the same tree.
TEST(ConfigText, FileRoundTripInTerminalFormat) {
  TempEnvironment env;
  // Minor 0 makes version 5.0 and so TCL, minor 1 makes 5.1 and so JSON.
  for (int minor : {0, 1}) {
    auto t = MakeLinuxTerminal("10.0.0.5", 22, 5, minor);
    SetConfigFormatFromOSVersion(*t);
    // Creates the config folder the file goes into; the path alone does not make it.
    ASSERT_TRUE(t->CreateTerminalDirs());
    FillTree(*t);
    std::string path;
    GetLocalConfigFilePath(*t, path, "configuration.new.txt");
    EXPECT_EQ(path, t->GetTerminalDir() + "/config/configuration.new.txt");
    std::string error;
    ASSERT_TRUE(WriteConfigurationFile(*t, path, &error, 1)) << error;
    const std::string written = peers::ReadWholeFile(path);
    if (minor == 0)
      EXPECT_NE(written.find("namespace eval network"), std::string::npos) << written;
    else
      EXPECT_EQ(written.front(), '{') << written;

    CConfigTreeItem before;
    before.Copy(t->GetConfigTree());
    // Added after the snapshot, so the trees can be equal again only if parsing replaces the old
    // content instead of merging into it.
    t->GetConfigTree().SetVariable("extra", "x", "1");
    ASSERT_TRUE(ParseConfigurationFile(*t, &error, path, 1)) << error;
    EXPECT_TRUE(t->GetConfigTree() == before);

    std::string text;
    GetConfigurationText(*t, text);
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    t->GetConfigTree().RemoveAll();
    ASSERT_TRUE(ParseConfigurationText(*t, &error, text)) << error;
    EXPECT_TRUE(t->GetConfigTree() == before);
  }
}

TEST(ConfigText, UnknownFormatIsRefused) {
  TempEnvironment env;
  auto t = MakeLinuxTerminal();
  // The unknown format has the value 0, the number that ends the error texts below.
  t->m_fileFormat = CONFIG_FORMAT_UNKNOWN;
  std::string text, error;
  EXPECT_EQ(GetConfigurationText(*t, text), "[Unknow conf. file format]");
  const std::string path = env.Root() + "/c.txt";
  EXPECT_FALSE(WriteConfigurationFile(*t, path, &error, 1));
  EXPECT_EQ(error, "Unable to make configuration file '" + path + "'. Format not supported: 0");
  // The format is checked before the file is opened, so a refusal leaves no empty file behind.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(ParseConfigurationFile(*t, &error, path, 1));
  EXPECT_EQ(error, "Unable to parse configuration file '" + path + "'. Format not supported: 0");
  EXPECT_FALSE(ParseConfigurationText(*t, &error, "{}"));
  EXPECT_EQ(error, "unable to parse configuration. Format not supported:0");
}

TEST(ConfigText, ParseErrors) {
  TempEnvironment env;
  auto t = MakeLinuxTerminal();
  t->m_fileFormat = CONFIG_FORMAT_JSON;
  std::string error;
  const std::string missing = env.Root() + "/missing.txt";
  EXPECT_FALSE(ParseConfigurationFile(*t, &error, missing, 1));
  // rfind with position 0 tests for a prefix. What follows the bracket is the reason, whose
  // wording is left open.
  EXPECT_EQ(error.rfind("unable to parse configuration file '" + missing + "' (", 0), 0u) << error;
  EXPECT_FALSE(ParseConfigurationText(*t, &error, "{ \"a\" : "));
  EXPECT_EQ(error.rfind("unable to parse configuration (", 0), 0u) << error;
}

// A file or text that does not read through leaves the tree as it was, with
// the edits it holds (nothing read before the error reaches it).
TEST(ConfigText, FailedParseKeepsTheTree) {
  TempEnvironment env;
  for (int minor : {0, 1}) {
    auto t = MakeLinuxTerminal("10.0.0.5", 22, 5, minor);
    SetConfigFormatFromOSVersion(*t);
    FillTree(*t);
    // An edit that exists only in memory, which a failed parse would lose if it cleared the tree
    // first.
    t->GetConfigTree().SetVariable("edited", "value", "kept");
    CConfigTreeItem before;
    before.Copy(t->GetConfigTree());

    // Well-formed up to a broken end, in each format.
    const std::string broken = minor == 0 ? "namespace eval read {\n  variable first \"1\"\n}\nnamespace eval cut {\n"
                                          : "{ \"read\" : { \"first\" : \"1\" }, \"cut\" : ";
    const std::string path = env.Root() + "/broken.txt";
    ASSERT_TRUE(peers::WriteWholeFile(path, broken));
    std::string error;
    EXPECT_FALSE(ParseConfigurationFile(*t, &error, path, 1));
    EXPECT_EQ(error.rfind("unable to parse configuration file '" + path + "' (", 0), 0u) << error;
    EXPECT_TRUE(t->GetConfigTree() == before) << t->GetConfigTree().DumpConfigTree();

    EXPECT_FALSE(ParseConfigurationText(*t, &error, broken));
    EXPECT_EQ(error.rfind("unable to parse configuration (", 0), 0u) << error;
    EXPECT_TRUE(t->GetConfigTree() == before) << t->GetConfigTree().DumpConfigTree();

    EXPECT_FALSE(ParseConfigurationFile(*t, &error, env.Root() + "/missing.txt", 1));
    EXPECT_TRUE(t->GetConfigTree() == before);
  }
}

// The TCL writer refuses a value it could not read back; the old file stays.
TEST(ConfigText, RefusedTreeKeepsTheOldFile) {
  TempEnvironment env;
  auto t = MakeLinuxTerminal("10.0.0.5", 22, 5, 0);
  SetConfigFormatFromOSVersion(*t);
  const std::string path = env.Root() + "/configuration.new.txt";
  ASSERT_TRUE(peers::WriteWholeFile(path, "old"));
  // A line break inside a value is what the TCL writer refuses here. The file must still read
  // "old", so it may not be emptied before the tree is known to be writable.
  t->GetConfigTree().SetVariable("x", "v", "a\nb");
  std::string error;
  EXPECT_FALSE(WriteConfigurationFile(*t, path, &error, 1));
  EXPECT_EQ(error.rfind("unable to make file '" + path + "' (", 0), 0u) << error;
  EXPECT_EQ(peers::ReadWholeFile(path), "old");
}

TEST(ConfigText, MirrorFiles) {
  TempEnvironment env;
  auto t = MakeLinuxTerminal();
  ASSERT_TRUE(t->CreateTerminalDirs());
  std::string local;
  // The slashes of the terminal path become "~" in the local name, which keeps the files of
  // different folders apart in one flat folder. Every line is written with CR LF, the last one
  // included.
  WriteMirrorFileLines(*t, local, "/config/apps/a.ica", {"[A]", "x=1"});
  EXPECT_EQ(local, t->GetLocalConfigDir() + "/~config~apps~a.ica");
  EXPECT_EQ(peers::ReadWholeFile(local), "[A]\r\nx=1\r\n");
  // An empty list still makes a file, of length 0; this differs from the failures below, which
  // return an empty string.
  WriteMirrorFileLines(*t, local, "/config/empty", {});
  EXPECT_EQ(peers::ReadWholeFile(local), "");
  EXPECT_TRUE(std::filesystem::exists(local));
  // Whole text is written as it is: the mixed line ends are neither completed nor converted.
  ASSERT_TRUE(WriteMirrorFileText(*t, "/config/raw", "a\nb\r\n"));
  EXPECT_EQ(peers::ReadWholeFile(t->GetLocalConfigDir() + "/~config~raw"), "a\nb\r\n");
  // A name that cannot be a mirror file, and a missing folder.
  EXPECT_FALSE(WriteMirrorFileText(*t, "..", "x"));
  EXPECT_EQ(WriteMirrorFileLines(*t, local, "..", {"x"}), "");
  std::filesystem::remove_all(t->GetLocalConfigDir());
  EXPECT_EQ(WriteMirrorFileLines(*t, local, "/config/x", {"x"}), "");
}

TEST(ConfigText, ConfigDirPath) {
  std::string out;
  // The last part of a path is moved under /config, a name without a slash is left alone, and a
  // path ending in a slash gives the folder itself.
  EXPECT_EQ(MakeConfigDirPath(out, "/usr/share/app.ica"), "/config/app.ica");
  EXPECT_EQ(MakeConfigDirPath(out, "app.ica"), "app.ica");
  EXPECT_EQ(MakeConfigDirPath(out, "/usr/share/"), "/config/");
}

TEST(ConfigText, RemoteMkdirCommand) {
  // Below /config a folder is made level by level, each with its own test and mode 755, and the
  // steps are joined by ";". Elsewhere one mkdir -p does it all. "/config/" needs no step, and a
  // doubled or trailing slash adds none.
  struct Case {
    const char* folder;
    const char* command;
  } cases[] = {
      {"/config/", ""},
      {"/config", "if [ ! -d /config ]; then mkdir -m 755 -p /config; fi"},
      {"/tmp/a/b", "if [ ! -d /tmp/a/b ]; then mkdir -m 755 -p /tmp/a/b; fi"},
      {"/config/cert/vpn",
       "if [ ! -d /config/cert ]; then mkdir -m 755 /config/cert; fi;"
       "if [ ! -d /config/cert/vpn ]; then mkdir -m 755 /config/cert/vpn; fi"},
      {"/config//cert/", "if [ ! -d /config/cert ]; then mkdir -m 755 /config/cert; fi"},
  };
  for (const Case& c : cases) {
    std::string command;
    EXPECT_TRUE(MakeRemoteMkdirCommand(command, c.folder));
    EXPECT_EQ(command, c.command) << c.folder;
  }
  // The folder goes into a shell command unquoted, so characters with a meaning to the shell, a
  // blank, a ".." part and a path not starting at the root are refused.
  for (const char* bad : {"/config/a;reboot", "/config/$(id)", "/config/../etc", "/config/a b", "config/x", ""}) {
    // Starts with old text to show that a refusal empties the command, so a caller that overlooks
    // the result does not run a leftover one.
    std::string command = "old", error;
    EXPECT_FALSE(MakeRemoteMkdirCommand(command, bad, &error)) << bad;
    EXPECT_TRUE(command.empty());
    EXPECT_EQ(error, std::string("invalid terminal folder '") + bad + "'");
  }
}

TEST(ConfigText, PermissionCommands) {
  std::string command, error;
  ASSERT_TRUE(MakePermissionCommands(command, "/config/cert/vpn", "0755", "root", "www-data"));
  EXPECT_EQ(command, "chmod 0755 /config/cert/vpn;chown root:www-data /config/cert/vpn");
  // Each entry has one bad field and is otherwise valid, so every refusal can be traced to that
  // field. The mode has to be digits: "u+x" is refused although chmod itself would take it.
  struct Case {
    const char *path, *mode, *owner, *group;
  } bad[] = {
      {"/config/a;reboot", "644", "root", "root"}, {"/config/a", "644;reboot", "root", "root"},
      {"/config/a", "u+x", "root", "root"},        {"/config/a", "644", "root;id", "root"},
      {"/config/a", "644", "root", "$(id)"},       {"/config/../etc/shadow", "644", "root", "root"},
  };
  for (const Case& c : bad) {
    command = "old";
    EXPECT_FALSE(MakePermissionCommands(command, c.path, c.mode, c.owner, c.group, &error)) << c.path << c.mode;
    EXPECT_TRUE(command.empty());
    EXPECT_EQ(error, StrFormat("invalid permission entry for '%s' (%s;%s;%s)", c.path, c.mode, c.owner, c.group));
  }
}

TEST(ConfigText, LoadTextFileLines) {
  TempEnvironment env;
  const std::string path = env.Root() + "/menu.txt";
  // The last line has 4 + 6000 characters and no line end. The first piece read from it is cut at
  // 4999, and the count is checked with "at least 4", which leaves open how the rest is split.
  ASSERT_TRUE(peers::WriteWholeFile(path, "a\r\nb\n\nlast" + std::string(6000, 'x')));
  // Old content must go in both cases: replaced by the lines after a successful read, and emptied
  // after a failed one.
  CStringArray lines = {"stale"};
  ASSERT_TRUE(LoadTextFileLines(path, lines));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "b");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3].size(), 4999u);

  // The failure shows in the host's message box.
  ops_test::CTestOperationsHost host;
  // The context ties the call to the host, which is how the message reaches the test's window
  // instead of a real box.
  COperationContext context(&host.Host());
  lines = {"stale"};
  EXPECT_FALSE(LoadTextFileLines(env.Root() + "/nope.txt", lines, &context));
  EXPECT_TRUE(lines.empty());
  const auto shown = host.Window().Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Error");
  EXPECT_EQ(shown[0].text.rfind("Unable to open file '" + env.Root() + "/nope.txt' (", 0), 0u) << shown[0].text;
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
