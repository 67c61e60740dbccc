// The SSH session's outside programs without a window: the session name's
// encoding inside the "ssh" link, the link itself, the PuTTY command, and
// the program registered for "ssh" links found through xdg-mime (a
// recording xdg-mime first on PATH and a desktop file of the test's own),
// whose command line takes the link as one argument.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/app/commandhelpers.h"
#include "tests/support/programs.h"
#include "tests/support/scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

using Argv = std::vector<std::string>;

TEST(ExternalTools, PercentEncodingKeepsOnlyTheUnreservedSet) {
  struct Case {
    std::string text, encoded;
  } cases[] = {
      {"", ""},
      {"PV-00-11-22-33-44-55_10.0.0.5_PC 1", "PV-00-11-22-33-44-55_10.0.0.5_PC%201"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"100%", "100%25"},
      {" !\"#$&'()*+,/:;=?@[]", "%20%21%22%23%24%26%27%28%29%2A%2B%2C%2F%3A%3B%3D%3F%40%5B%5D"},
      // What would end the query value or add one to the link.
      {"x&geometry=1x1", "x%26geometry%3D1x1"},
      {"a\r\nb\tc", "a%0D%0Ab%09c"},
      {std::string("nul\0end", 7), "nul%00end"},
      {"Caf\xC3\xA9", "Caf%C3%A9"},  // UTF-8, byte by byte
      {"\x7F\xFF", "%7F%FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentEncodeUnreserved(c.text), c.encoded) << c.text;
}

TEST(ExternalTools, SshLink) {
  const std::string name = SshLinkSessionName("00-11-22-33-44-55", "10.0.0.5", "PC 1");
  EXPECT_EQ(name, "PV-00-11-22-33-44-55_10.0.0.5_PC 1");
  EXPECT_EQ(BuildSshLink("10.0.0.5", 22, name),
            "ssh://root@10.0.0.5:22/?sessionname=PV-00-11-22-33-44-55_10.0.0.5_PC%201&geometry=120x32&position=50:25");
  EXPECT_EQ(BuildSshLink("fe80::1", 2222, "s"),
            "ssh://root@[fe80::1]:2222/?sessionname=s&geometry=120x32&position=50:25");
  EXPECT_EQ(BuildSshLink("kiosk-3", 22, "a b&c"),
            "ssh://root@kiosk-3:22/?sessionname=a%20b%26c&geometry=120x32&position=50:25");
  for (const char* bad : {"", "-oProxyCommand=x", "10.0.0.5 x", "10.0.0.5/x"})
    EXPECT_EQ(BuildSshLink(bad, 22, "s"), "") << bad;
  EXPECT_EQ(BuildPuttyLaunchCommand("PV_00-11-22-33-44-55"), (Argv{"putty", "-load", "PV_00-11-22-33-44-55"}));
}

TEST(ExternalTools, DesktopEntryExecLine) {
  EXPECT_EQ(DesktopEntryExecLine("[Desktop Entry]\nName=SSH\nExec=putty %u\nType=Application\n"), "putty %u");
  EXPECT_EQ(DesktopEntryExecLine("[Desktop Entry]\r\nExec = term -e ssh %u\r\n"), "term -e ssh %u");
  // Another group's Exec and keys that only start with "Exec" do not count.
  EXPECT_EQ(DesktopEntryExecLine("[Desktop Action new]\nExec=other\n[Desktop Entry]\nExecX=no\nTryExec=t\n"), "");
  EXPECT_EQ(DesktopEntryExecLine("Exec=outside\n[Desktop Entry]\nExec=inside %U\n"), "inside %U");
  EXPECT_EQ(DesktopEntryExecLine(""), "");
}

// The link is always one argument, whatever the name put in it; the
// command line cannot gain arguments from it.
TEST(ExternalTools, HandlerCommandTakesTheLinkAsOneArgument) {
  const std::string link = "ssh://root@10.0.0.5:22/?sessionname=a%20b%22%20-e%20x&geometry=120x32&position=50:25";
  struct Case {
    const char* exec;
    Argv argv;  // empty: refused
  } cases[] = {
      {"putty %u", {"putty", link}},
      {"putty", {"putty", link}},
      {"/usr/bin/term -e ssh-open %U", {"/usr/bin/term", "-e", "ssh-open", link}},
      {"\"/opt/My Term/run\" --url=%u --x", {"/opt/My Term/run", "--url=" + link, "--x"}},
      // In the file a quoted quote is \\" (the value's own escape first).
      {"\"a \\\\\"b\\\\\" c\" %f", {"a \"b\" c", link}},
      {"app %i %c %k %u %%d", {"app", link, "%d"}},
      {"app --icon %i  %u", {"app", "--icon", link}},
      {"app\\s%u", {"app", link}},
      {"", {}},
      {"   ", {}},
      {"%i", {}},
      {"\"unclosed %u", {}},
      {"\"a\"b %u", {}},
      {"app $HOME %u", {}},
      {"app `x` %u", {}},
      {"app 'q' %u", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildSshHandlerCommand(c.exec, link), c.argv) << c.exec;
}

class ExternalToolsPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env_.Made());
    bin_ = env_.MakeFolder("bin");
    log_ = env_.At("xdg-mime.log");
    data_ = env_.MakeFolder("data");
    env_.SetEnv("XDG_DATA_HOME", data_);
    env_.SetEnv("XDG_DATA_DIRS", env_.MakeFolder("system"));
    env_.SetEnv("PATH", bin_);
  }
  void Answer(const std::string& output) {
    ASSERT_TRUE(test_support::WriteRecordingProgram(bin_, "xdg-mime", log_, output));
  }
  void WriteDesktopFile(const std::string& folder, const std::string& name, const std::string& text) {
    std::filesystem::create_directories(folder + "/applications");
    std::ofstream(folder + "/applications/" + name, std::ios::binary) << text;
  }
  ScopedTestEnvironment env_{"harbix-externaltools"};
  std::string bin_, log_, data_;
};

TEST_F(ExternalToolsPrograms, TheRegisteredHandlerIsFoundThroughXdgMime) {
  Answer("open-ssh.desktop");
  WriteDesktopFile(env_.At("system"), "open-ssh.desktop", "[Desktop Entry]\nExec=system-ssh %u\n");
  CSshLinkHandler handler;
  std::string error;
  ASSERT_TRUE(FindSshLinkHandler(handler, &error)) << error;
  EXPECT_TRUE(handler.registered);
  EXPECT_EQ(handler.execLine, "system-ssh %u");
  EXPECT_EQ(test_support::ReadRecordedRuns(log_), (std::vector<Argv>{{"query", "default", "x-scheme-handler/ssh"}}));
  // The user's own file comes before the system's.
  WriteDesktopFile(data_, "open-ssh.desktop", "[Desktop Entry]\nExec=\"my ssh\" %u\n");
  ASSERT_TRUE(FindSshLinkHandler(handler, &error)) << error;
  EXPECT_EQ(handler.desktopFile, data_ + "/applications/open-ssh.desktop");
  EXPECT_EQ(BuildSshHandlerCommand(handler.execLine, "ssh://x"), (Argv{"my ssh", "ssh://x"}));
}

TEST_F(ExternalToolsPrograms, NoHandlerIsNotRegistered) {
  struct Case {
    const char* answer;
    const char* file;  // written under the answered name when set
  } cases[] = {
      {"", nullptr},
      {"absent.desktop", nullptr},
      {"../../etc/x.desktop", nullptr},
      {"noexec.desktop", "[Desktop Entry]\nName=x\n"},
      {"not-a-desktop-file", nullptr},
  };
  for (const Case& c : cases) {
    Answer(c.answer);
    if (c.file != nullptr) WriteDesktopFile(data_, c.answer, c.file);
    CSshLinkHandler handler;
    std::string error;
    EXPECT_TRUE(FindSshLinkHandler(handler, &error)) << c.answer << ": " << error;
    EXPECT_FALSE(handler.registered) << c.answer;
  }
}

TEST_F(ExternalToolsPrograms, MissingProgramsNameTheirPackages) {
  CSshLinkHandler handler;
  std::string error;
  EXPECT_FALSE(FindSshLinkHandler(handler, &error));
  EXPECT_EQ(error, "The program 'xdg-mime' is missing (Debian package 'xdg-utils')");
  for (const auto& [program, package] : {std::pair<const char*, const char*>{"putty", "putty"},
                                         {"xfreerdp", "freerdp2-x11"},
                                         {"x-terminal-emulator", "xterm"}}) {
    EXPECT_FALSE(LaunchProgram({program, "x"}, &error));
    EXPECT_EQ(error, std::string("The program '") + program + "' is missing (Debian package '" + package + "')");
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
