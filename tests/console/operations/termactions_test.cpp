// The short actions on a terminal: the message, the clock, the default
// settings, the single-file uploads and the package-name filters, the
// commands they build and what the stand-in terminal records of them.
#include "console/operations/termactions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/termoperations.h"
#include "operations_test_util.h"
#include "terminal_peer_util.h"
#include "tests/peers/linux_terminal.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using termcmds_test::WaitUntil;

TEST(TermActions, ClockCommandTable) {
  // Each field has its own one-digit value, so a swapped field or a missing zero shows: month 03,
  // day 07, hour 09, minute 05, year 2026, then .04 for the seconds, the order that date takes.
  const CDateTimeEx when(2026, 3, 7, 9, 5, 4, 0);
  struct Case {
    int osMajor;
    // From 5 on, date is given UTC and the hardware clock is written from it; for 4 the time is
    // set without --utc, written to the hardware clock and then read back as UTC.
    const char* expected;
  } cases[] = {
      {6, "date 030709052026.04 --utc;hwclock --utc --systohc"},
      {5, "date 030709052026.04 --utc;hwclock --utc --systohc"},
      {4, "date 030709052026.04;hwclock --systohc;hwclock --utc --hctosys"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildSetDateTimeCommand(when, c.osMajor), c.expected) << c.osMajor;
}

TEST(TermActions, MessageCommandQuotesItsButton) {
  EXPECT_EQ(BuildTextMessageCommand("Close"),
            "export DISPLAY=unix:0;xmessage -center -buttons 'Close:0' -file /tmp/xmessage.txt 1>/dev/null 2>&1&");
  // A single-quoted shell word cannot hold an apostrophe, so the quoting closes after it, adds the
  // apostrophe in double quotes and opens again for s:0.
  EXPECT_NE(BuildTextMessageCommand("it's").find("'it'\"'\"'s:0'"), std::string::npos);
}

TEST(TermActions, KnownPackagesAndMarks) {
  ops_test::TempEnvironment env;
  auto t = ops_test::MakeLinuxTerminal();
  // The package name is the part before the first dot: nodot keeps its whole name and .hidden gets
  // an empty one.
  for (const char* file : {"firefox.tpk", "vncserv.tpk.lrp6001", "nodot", ".hidden"}) {
    CTermPackage p;
    p.m_fileName = file;
    p.m_packageName = std::string(file).substr(0, std::string(file).find('.'));
    t->m_packages.push_back(p);
  }
  // Firefox fails on case; nodot and the empty name are dropped although packages with those names
  // exist. The two that remain keep the order of this list, not that of the packages.
  CStringArray names = {"Firefox", "vncserv", "nodot", "firefox", "", "hidden"};
  KeepKnownPackages(*t, names);
  EXPECT_EQ(names, (CStringArray{"vncserv", "firefox"}));

  // The first list sets the preloaded mark and the second the loaded one; nodot, in neither, ends
  // with both at 0.
  MarkPackagesFromLists(*t, {"firefox"}, {"vncserv"});
  EXPECT_EQ(t->m_packages[0].m_preloaded, 1);
  EXPECT_EQ(t->m_packages[0].m_loaded, 0);
  EXPECT_EQ(t->m_packages[1].m_preloaded, 0);
  EXPECT_EQ(t->m_packages[1].m_loaded, 1);
  EXPECT_EQ(t->m_packages[2].m_preloaded, 0);
  EXPECT_EQ(t->m_packages[2].m_loaded, 0);
}

TEST(TermActions, Setters) {
  ops_test::TempEnvironment env;
  auto t = ops_test::MakeLinuxTerminal();
  SetTemplateName(*t, "tpl");
  EXPECT_EQ(t->GetTemplateName(), "tpl");
  // A null name is accepted and reads back as an empty one.
  SetTemplateName(*t, nullptr);
  EXPECT_EQ(t->GetTemplateName(), "");
  EXPECT_EQ(SetIPAddress(*t, "127.0.0.9"), "127.0.0.9");
  EXPECT_EQ(t->GetIPAddress(), "127.0.0.9");
  EXPECT_EQ(SetGatewayIP(*t, "127.0.0.8"), "127.0.0.8");
  EXPECT_EQ(t->GetGatewayAddress(), "127.0.0.8");
}

// The clock and message programs record their calls on this terminal.
class TermActionsPeer : public termcmds_test::PeerTerminalFixture {
 protected:
  // Runs once, before the first test of the suite, so the recording programs are in place when the
  // tests use the shared terminal.
  static void SetUpTestSuite() {
    peers::LinuxTerminalOptions options;
    options.extraCommands = {"xmessage", "date", "hwclock"};
    peers::SharedLinuxTerminal::Open(options);
  }
  bool Free() const { return (terminal_->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0; }
  // Idle status bits alone are not enough: the operation slots must be empty too before a test
  // looks at the results.
  void WaitFree() {
    ASSERT_TRUE(WaitUntil([&] { return Free() && GetTerminalOperationSlots().GetCount() == 0; }));
  }
  void ExpectNoError() {
    EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR))
        << terminal_->GetErrorText() << " - " << terminal_->GetErrorDetail();
  }
};

// The text travels as a file, line breaks and quotes unchanged; the button
// speaks the interface language.
TEST_F(TermActionsPeer, MessageTravelsAsAFile) {
  const WORD saved = GetInterfaceLanguage();
  for (const auto& [language, button] : {std::pair<WORD, const char*>{9, "Close"}, {12, "Fermer"}}) {
    SetInterfaceLanguage(language);
    // Empties the record, so that the second language is compared with its own commands only.
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
    // On a shell command line the apostrophe, the $( ) and the backquotes would be interpreted; in
    // the file they must arrive as plain text.
    const std::string text = "Line one\nit's $(reboot) `x`\n";
    std::string error;
    ASSERT_EQ(SendTextMessage(context, *terminal_, &error, text, 1), 1) << error << " " << terminal_->GetErrorDetail();
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/tmp/xmessage.txt")), text);
    EXPECT_TRUE(terminal_->m_filesBeforeCommand.empty());
    // The file goes first, in its own unlock and lock; the window is left
    // running in the background.
    const std::vector<std::string> expected = {
        "config\tunlock", "config\tlock",
        std::string("xmessage\t-center\t-buttons\t") + button + ":0\t-file\t/tmp/xmessage.txt"};
    // The window starts in the background, so its record may come after the call has returned. The
    // wait accepts a longer record, and the exact comparison then fails on a surplus command.
    EXPECT_TRUE(WaitUntil([&] { return peer_.RecordedCommands().size() >= expected.size(); }));
    EXPECT_EQ(peer_.RecordedCommands(), expected);
  }
  SetInterfaceLanguage(saved);
}

TEST_F(TermActionsPeer, ClockAndDefaultsReachTheTerminal) {
  // The clock programs must be the terminal's recording ones: the real ones
  // would set this machine's clock. The time sent is the present one, so
  // that even then nothing would move.
  ASSERT_TRUE(fs::exists(peer_.Folder() + "/bin/date"));
  ASSERT_TRUE(fs::exists(peer_.Folder() + "/bin/hwclock"));
  CDateTimeEx when;
  when.SetNowUtc();
  SYSTEMTIME st;
  when.GetSystemTime(st);
  const std::string stamp =
      StrFormat("%02u%02u%02u%02u%04u.%02u", unsigned{st.wMonth}, unsigned{st.wDay}, unsigned{st.wHour},
                unsigned{st.wMinute}, unsigned{st.wYear}, unsigned{st.wSecond});
  ASSERT_EQ(SetDateTime(context, *terminal_, when, 1), 1)
      << terminal_->GetErrorText() << " " << terminal_->GetErrorDetail();
  // The last argument, 1 before and 0 here, makes no difference to the commands: the same date and
  // hwclock pair is expected twice.
  ASSERT_EQ(SetDateTime(context, *terminal_, when, 0), 1);
  WaitFree();
  ExpectNoError();
  // Starts at 1 so that the 0 checked below proves a change.
  terminal_->m_rebootAfter = 1;
  EXPECT_EQ(SetDefaultSettings(*terminal_), 1);
  WaitFree();
  ExpectNoError();
  EXPECT_EQ(terminal_->m_rebootAfter, 0);
  const std::vector<std::string> expected = {"date\t" + stamp + "\t--utc", "hwclock\t--utc\t--systohc",
                                             "date\t" + stamp + "\t--utc", "hwclock\t--utc\t--systohc",
                                             "config\tsetdefaults"};
  EXPECT_EQ(peer_.RecordedCommands(), expected);
}

// Each queuer sends its one file where the terminal expects it.
TEST_F(TermActionsPeer, QueuersPutTheirFile) {
  const std::string local = env_.Folder() + "/client.ovpn";
  ASSERT_TRUE(peers::WriteWholeFile(local, "payload"));
  struct Case {
    const char* name;
    int generic;
    int (*queue)(CConfigurationTerminalLinux&, std::string*, const std::string&);
    // The archive gets a fixed name whatever the local file is called; the other rows keep
    // client.ovpn and differ in the folder.
    const char* remote;
  } cases[] = {
      {"archive", 0, QueueConfigArchive, "/mnt/config.tgz"},
      {"VPN certificate, current family", 1, QueueVPNCertificateFile, "/config/cert/vpn/client.ovpn"},
      {"VPN certificate, older family", 0, QueueVPNCertificateFile, "/config/client.ovpn"},
      {"SSH information", 0, SendSSHInfosFile, "/config/client.ovpn"},
  };
  for (const Case& c : cases) {
    terminal_->m_newGeneration = c.generic;
    // A leftover entry, written as local path, bar, remote path. The queuer must replace it rather
    // than append, hence the size of 1 below and the check after the loop.
    terminal_->m_queuedFiles = {"stale|/config/stale"};
    std::string error;
    ASSERT_EQ(c.queue(*terminal_, &error, local), 1) << c.name << ": " << error;
    WaitFree();
    ExpectNoError();
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath(c.remote)), "payload") << c.name;
    EXPECT_EQ(terminal_->m_queuedFiles.size(), 1u) << c.name;
    // The last two rows share /config/client.ovpn; without the removal the older family's copy
    // would satisfy the SSH row even if nothing were sent.
    fs::remove(peer_.HostPath(c.remote));
  }
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/stale")));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
