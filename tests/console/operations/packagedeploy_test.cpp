// Package updates of a group: which package file names may travel to the
// terminals, where a package goes and which `pkg` command line installs it,
// which terminals the type and OS filter keeps, and group runs against the
// stand-in terminal, which serves three terminals of the console on three
// loopback addresses and records which one ran its `pkg` command.
#include "console/operations/packagedeploy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/termoperations.h"
#include "groupaction_test_util.h"
#include "operations_test_util.h"
#include "package_test_util.h"
#include "terminal_peer_util.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"

namespace HARBIX_TEST_FILE {

namespace {

using termcmds_test::WaitUntil;

constexpr char kMac[] = "00:11:22:33:77:01";

using groupaction_test::CollectingReporter;
using groupaction_test::ScopedSlotLimit;

std::unique_ptr<CConfigurationTerminalLinux> MakeTerminal(int index, const std::string& address, int port,
                                                          const std::string& password, const std::string& mac = kMac,
                                                          int major = 6, int minor = 2) {
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      static_cast<DWORD>(index), "T" + std::to_string(index), mac, "", "", inet_addr(address.c_str()), 0, 0,
      inet_addr("255.0.0.0"), 0, 0, "", static_cast<WORD>(port), "", 0, major, minor);
  terminal->m_useAuthentPassword = 1;
  terminal->m_rootPassword = password;
  ops_test::SharedTestHost().Attach(*terminal);
  return terminal;
}

// Stays unattached to the test host, since it serves only as a group member that filter and group
// runs must pass over.
std::unique_ptr<CConfigurationTerminalWindows> MakeWindowsTerminal(int index) {
  return std::make_unique<CConfigurationTerminalWindows>(
      static_cast<DWORD>(index), "W" + std::to_string(index), "00:11:22:33:66:01", "", "", inet_addr("127.0.0.1"), 0, 0,
      inet_addr("255.0.0.0"), 0, 0, 1, WINDOWS_TERMINAL_MODEL, 10, 0);
}

// ---------------------------------------------------------------------------
// Rules

TEST(PackageDeployRules, FileNamesThatMayTravel) {
  struct Case {
    std::string name;
    bool accepted;
    std::string why;  // a part of the refusal's text
  };
  // Where a name breaks several rules, the expected reason also fixes which check speaks first:
  // "dir/vncserv.tpk" fails as a path, not for its characters. "..tpk" has the right ending but
  // leaves only "." as a name. "-x.tpk" uses allowed characters and fails only for where the dash
  // stands. The row with the NUL gives its length, 7, because a plain literal would end at the NUL
  // and test just "a". The last row holds UTF-8 bytes, so accented letters do not count as
  // letters.
  const std::vector<Case> cases = {
      {"vncserv.tpk", true, ""},
      {"VNCSERV.TPK", true, ""},
      {"gtk+-3.0_1.tpk", true, ""},
      {"kernel-5.10.tpk", true, ""},
      {"", false, "not a plain file name"},
      {".tpk", false, "ends in '.tpk'"},
      {"..tpk", false, "no package name"},
      {"vncserv.tgz", false, "ends in '.tpk'"},
      {"vncserv.tpk.bak", false, "ends in '.tpk'"},
      {"vncserv", false, "ends in '.tpk'"},
      {"dir/vncserv.tpk", false, "not a plain file name"},
      {"..", false, "not a plain file name"},
      {"a b.tpk", false, "only letters"},
      {"x;reboot;.tpk", false, "only letters"},
      {"x'.tpk", false, "only letters"},
      {"$(id).tpk", false, "only letters"},
      {"`id`.tpk", false, "only letters"},
      {"a\nb.tpk", false, "only letters"},
      {"a|b.tpk", false, "only letters"},
      {"a&b.tpk", false, "only letters"},
      {"a>b.tpk", false, "only letters"},
      {"-x.tpk", false, "may not begin with '-'"},
      {"--help.tpk", false, "may not begin with '-'"},
      {std::string("a\0b.tpk", 7), false, "not a plain file name"},
      {"\xc3\xa9t\xc3\xa9.tpk", false, "only letters"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(CheckPackageFileName(c.name, &error), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_TRUE(error.empty()) << c.name;
    } else {
      EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
      // With position 0, rfind can match only at the start, so this checks the prefix shared by
      // the refusals, while the find above checks the reason.
      EXPECT_EQ(error.rfind("Invalid package file name '", 0), 0u) << error;
    }
  }
  // The error pointer is optional: a refusal must still be returned when the caller wants no text.
  EXPECT_FALSE(CheckPackageFileName("a b.tpk", nullptr));
}

TEST(PackageDeployRules, WhereThePackageGoesAndWhatRuns) {
  struct Case {
    std::string file;
    bool critical;
    bool restart;
    std::string folder;
    std::string command;
  };
  // A critical package is started by its full path in /tmp with or without the restart flag, which
  // only adds the reboot. Another package goes to /mnt/pkg and is addressed by its base name; the
  // semicolons let the start run even if the stop fails. Without the restart its command is empty,
  // which means upload only. "gtk+-3.0.tpk" shows that only the ending is cut off, not everything
  // after the first dot.
  const std::vector<Case> cases = {
      {"kernel-5.tpk", true, false, "/tmp", "pkg '/tmp/kernel-5.tpk' start>/dev/null 2>&1"},
      {"kernel-5.tpk", true, true, "/tmp", "pkg '/tmp/kernel-5.tpk' start>/dev/null 2>&1;reboot"},
      {"vncserv.tpk", false, true, "/mnt/pkg",
       "pkg 'vncserv' stop>/dev/null 2>&1;sleep 10;pkg 'vncserv' start>/dev/null 2>&1"},
      {"vncserv.tpk", false, false, "/mnt/pkg", ""},
      {"gtk+-3.0.tpk", false, true, "/mnt/pkg",
       "pkg 'gtk+-3.0' stop>/dev/null 2>&1;sleep 10;pkg 'gtk+-3.0' start>/dev/null 2>&1"},
  };
  for (const Case& c : cases) {
    const CPackageDeployPlan plan = MakePackageDeployPlan(c.file, c.critical, c.restart);
    EXPECT_EQ(plan.remoteFolder, c.folder) << c.file;
    EXPECT_EQ(plan.command, c.command) << c.file;
  }
  // A new package started once installed; a critical one ignores it.
  const struct {
    std::string file;
    bool critical;
    std::string command;
  } started[] = {
      {"vncserv.tpk", false, "pkg 'vncserv' start>/dev/null 2>&1"},
      {"gtk+-3.0.tpk", false, "pkg 'gtk+-3.0' start>/dev/null 2>&1"},
      {"kernel-5.tpk", true, "pkg '/tmp/kernel-5.tpk' start>/dev/null 2>&1"},
  };
  for (const auto& c : started) {
    // Restart is false and the fourth argument asks for the start, so the command holds neither a
    // stop nor a pause.
    const CPackageDeployPlan plan = MakePackageDeployPlan(c.file, c.critical, false, true);
    EXPECT_EQ(plan.command, c.command) << c.file;
  }
  EXPECT_EQ(PackageBaseName("vncserv.tpk"), "vncserv");
  EXPECT_EQ(PackageBaseName("gtk-3.0.tpk"), "gtk-3.0");
}

// The match depends on case and finds "kernel" inside a longer name, as in "mykernelupdate". The
// plan tests pass the critical flag by hand, so the rule itself is checked only here.
TEST(PackageDeployRules, CriticalPackages) {
  EXPECT_TRUE(IsCriticalPackage("kernel"));
  EXPECT_TRUE(IsCriticalPackage("mykernelupdate"));
  EXPECT_TRUE(IsCriticalPackage("initrd-6"));
  EXPECT_FALSE(IsCriticalPackage("Kernel"));
  EXPECT_FALSE(IsCriticalPackage("INITRD"));
  EXPECT_FALSE(IsCriticalPackage("vncserv"));
  EXPECT_FALSE(IsCriticalPackage(""));
}

TEST(PackageDeployRules, WhichTerminalsTheFilterKeeps) {
  termcmds_test::PeerEnvironment env;
  auto t62 = MakeTerminal(1, "127.0.0.1", 22, "", kMac, 6, 2);
  auto t60 = MakeTerminal(2, "127.0.0.1", 22, "", kMac, 6, 0);
  auto t52 = MakeTerminal(3, "127.0.0.1", 22, "", kMac, 5, 2);
  auto windows = MakeWindowsTerminal(4);
  const std::string model = t62->GetModelName();
  struct Case {
    CPackageFilter filter;
    // The expected answer for the 6.2, 6.0 and 5.2 terminals, in that order.
    bool k62, k60, k52;
  };
  // The fields are model, major, minor and the subgroups flag. An empty model or major leaves that
  // part unchecked. The version must match exactly and is no lower bound: "6" and "2" keep 6.2 but
  // neither 6.0 nor 5.2. The flag in the second row does not change which terminals are kept.
  const std::vector<Case> cases = {
      {{"", "", "", false}, true, true, true},
      {{model, "", "", true}, true, true, true},
      {{model + "x", "", "", false}, false, false, false},
      {{"", "6", "2", false}, true, false, false},
      {{"", "6", "", false}, false, true, false},  // an empty minor counts as 0
      {{"", "5", "2", false}, false, false, true},
      {{"", "7", "2", false}, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackageFilterKeeps(c.filter, *t62), c.k62) << c.filter.model << " " << c.filter.major;
    EXPECT_EQ(PackageFilterKeeps(c.filter, *t60), c.k60) << c.filter.model << " " << c.filter.major;
    EXPECT_EQ(PackageFilterKeeps(c.filter, *t52), c.k52) << c.filter.model << " " << c.filter.major;
    // Even the empty filter of the first row must leave the Windows terminal out.
    EXPECT_FALSE(PackageFilterKeeps(c.filter, *windows));
  }
  // A terminal that an operation holds or waits for is left alone.
  ASSERT_TRUE(t62->ClaimOperation());
  // The same empty filter kept this terminal in the first row, so only the claim can explain the
  // refusal. Cancelling the claim must make the terminal eligible again.
  EXPECT_FALSE(PackageFilterKeeps({}, *t62));
  t62->CancelClaim();
  EXPECT_TRUE(PackageFilterKeeps({}, *t62));

  // The version is major and minor joined by a dot, so an empty filter still logs '.', and the
  // subgroups flag is written as 1 or 0.
  EXPECT_EQ(PackageFilterLogLine({"TC-1", "6", "2", true}, "Shops"),
            "Update package for Model:'TC-1', Version:'6.2' in group 'Shops' (subgroups:1)");
  EXPECT_EQ(PackageFilterLogLine({}, "Home"), "Update package for Model:'', Version:'.' in group 'Home' (subgroups:0)");
}

TEST(PackageDeployRules, TheAddressEndsWithASlash) {
  EXPECT_EQ(NormalizePackageURI("http://pkg.example/tc"), "http://pkg.example/tc/");
  EXPECT_EQ(NormalizePackageURI("http://pkg.example/tc/"), "http://pkg.example/tc/");
  // An empty address must stay empty; adding the slash here would turn "no address" into "/".
  EXPECT_EQ(NormalizePackageURI(""), "");
}

// A name that may not travel starts nothing: no terminal is claimed, and
// the caller gets the reason.
TEST(PackageDeployRules, ARefusedNameStartsNothing) {
  termcmds_test::PeerEnvironment env;
  auto terminal = MakeTerminal(1, "127.0.0.1", 22, "");
  auto reporter = std::make_shared<CollectingReporter>();
  std::string error;
  // The folder is valid and the command empty, so the file name is the only thing left to refuse.
  // The source file is not created either, and the refusal must come without it.
  const CPackageDeployPlan plan{"/mnt/pkg", ""};
  EXPECT_EQ(StartPackageDeploy(&ops_test::SharedTestHost().Host(), env.Folder() + "/x.tpk", "x;reboot.tpk", plan,
                               {terminal.get()}, reporter, &error),
            nullptr);
  EXPECT_NE(error.find("Invalid package file name 'x;reboot.tpk'"), std::string::npos) << error;
  EXPECT_EQ(terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED), 0u);
  // Now the name is good and the folder climbs out with "..", which shows that the starter checks
  // the plan it is handed as well as the name.
  EXPECT_EQ(StartPackageDeploy(&ops_test::SharedTestHost().Host(), env.Folder() + "/x.tpk", "x.tpk",
                               {"/mnt/../etc", ""}, {terminal.get()}, reporter, &error),
            nullptr);
  EXPECT_NE(error.find("Invalid terminal folder"), std::string::npos) << error;
  // Refusals go to the caller through the null result and the error text; the reporter hears
  // nothing, as no terminal was tried.
  EXPECT_TRUE(reporter->Failures().empty());
}

// ---------------------------------------------------------------------------
// Against the stand-in terminal

constexpr int kTerminals = 3;

std::string LoopbackAddress(int index) { return "127.0.0." + std::to_string(index); }

class PackageDeployPeer : public ::testing::Test {
 protected:
  static std::unique_ptr<peers::LinuxTerminal>& StandIn() {
    static std::unique_ptr<peers::LinuxTerminal> standIn;
    return standIn;
  }
  static void SetUpTestSuite() {
    const std::string reason = peers::LinuxTerminal::Unavailable();
    if (!reason.empty()) {
      std::printf("[ SUITE SKIPPED ] %s\n", reason.c_str());
      std::fflush(stdout);
    }
    peers::LinuxTerminalOptions options;
    for (int i = 2; i <= kTerminals; ++i) options.extraListenAddresses.push_back(LoopbackAddress(i));
    // The package restart's pause records itself instead of waiting.
    options.extraCommands = {"sleep"};
    StandIn() = std::make_unique<peers::LinuxTerminal>(options);
  }
  static void TearDownTestSuite() { StandIn().reset(); }

  void SetUp() override {
    HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
    std::string error;
    ASSERT_TRUE(StandIn()->Reset(&error)) << error;
    ASSERT_TRUE(peers::ApplyGeneration(*StandIn(), peers::TerminalGeneration::kJson6, kMac, &error)) << error;
    // The terminal's pkg records the address it was reached on and its
    // arguments, one line per call.
    ASSERT_TRUE(peers::WriteWholeFile(StandIn()->Folder() + "/bin/pkg",
                                      "#!/bin/sh\n"
                                      "args=\"$*\"\n"
                                      "set -- $SSH_CONNECTION\n"
                                      "echo \"$3 $args\" >> /peer/pkg.log\n",
                                      0755));
    // The logs are emptied after the reset and the generation setup, so that the exact counts in
    // the tests cover only what the test itself caused.
    ASSERT_TRUE(peers::WriteWholeFile(StandIn()->Folder() + "/peer/commands.log", ""));
    ASSERT_TRUE(peers::WriteWholeFile(StandIn()->Folder() + "/peer/pkg.log", ""));
    // The terminals share port, password and MAC and differ only in address, which is what lets
    // the pkg log tell them apart.
    for (int i = 1; i <= kTerminals; ++i)
      terminals_.push_back(
          MakeTerminal(i, LoopbackAddress(i), StandIn()->Port(), StandIn()->RootPassword(), kMac, 6, 2));
    package_ = env_.Folder() + "/vncserv.tpk";
    ASSERT_TRUE(package_test::WriteTpk(package_, "vncserv", "Trevalo", "VNC server", 7, "vnc payload\n"));
  }
  // Operations work on raw pointers to these terminals, so they must be neither busy nor queued
  // before the fixture destroys them.
  void TearDown() override {
    for (const auto& t : terminals_)
      WaitUntil([&] { return !t->HasStatusBit(STATUS_BIT_BUSY) && !t->HasStatusBit(STATUS_BIT_QUEUED); });
  }

  // The pointers are borrowed from the fixture. A test that replaces a terminal must do so before
  // it calls this, or the list would hold a dangling pointer.
  std::vector<CConfigurationTerminal*> Group() const {
    std::vector<CConfigurationTerminal*> list;
    for (const auto& t : terminals_) list.push_back(t.get());
    return list;
  }
  std::vector<std::string> PkgCalls() const {
    std::vector<std::string> lines;
    std::istringstream in(peers::ReadWholeFile(StandIn()->Folder() + "/peer/pkg.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  // Compares whole recorded lines, in which a tab separates the command from its argument, as in
  // "sleep\t10".
  int CountRecorded(const std::string& command) const {
    const auto lines = StandIn()->RecordedCommands();
    return static_cast<int>(std::count(lines.begin(), lines.end(), command));
  }

  // Members are destroyed in reverse order, so the environment and the slot limit outlast the
  // terminals declared below them.
  termcmds_test::PeerEnvironment env_;
  // The terminals of one stand-in share its folders: one at a time, so that
  // no two write the same file at once (each queues for the one slot).
  ScopedSlotLimit slots_{1};
  std::vector<std::unique_ptr<CConfigurationTerminalLinux>> terminals_;
  std::string package_;
};

// Every terminal of the group receives the package in /mnt/pkg and stops
// and starts it by its name; the Windows terminal of the group is not
// counted.
TEST_F(PackageDeployPeer, APackageReachesEveryTerminalAndIsRestarted) {
  auto windows = MakeWindowsTerminal(9);
  std::vector<CConfigurationTerminal*> group = Group();
  group.push_back(windows.get());
  auto reporter = std::make_shared<CollectingReporter>();
  std::string error;
  auto progress = StartPackageDeploy(&ops_test::SharedTestHost().Host(), package_, "vncserv.tpk",
                                     MakePackageDeployPlan("vncserv.tpk", false, true), group, reporter, &error);
  ASSERT_NE(progress, nullptr) << error;
  ASSERT_TRUE(progress->WaitFinished(std::chrono::minutes(2))) << progress->Text();
  // The group has four members, but the total is 3 because the Windows terminal is left out.
  EXPECT_EQ(progress->Text(), "3 of 3 done");
  EXPECT_EQ(progress->Failed(), 0) << reporter->Failures()[0].text;

  // The terminals share one folder, so this file proves the content but not who received it; the
  // calls per address below prove that.
  EXPECT_EQ(peers::ReadWholeFile(StandIn()->HostPath("/mnt/pkg/vncserv.tpk")), package_test::ReadAll(package_));
  std::vector<std::string> expected;
  // Each terminal contributes two lines. Both lists are sorted, which puts "start" before "stop",
  // so this does not check their order in time; the exact command in the plan test does.
  for (int i = 1; i <= kTerminals; ++i) {
    expected.push_back(LoopbackAddress(i) + " vncserv start");
    expected.push_back(LoopbackAddress(i) + " vncserv stop");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(PkgCalls(), expected);
  // The pause is recorded once for each terminal, the lock likewise, and a package that is not
  // critical must not cause a reboot.
  EXPECT_EQ(CountRecorded("sleep\t10"), kTerminals);
  EXPECT_EQ(CountRecorded("reboot"), 0);
  EXPECT_EQ(CountRecorded("config\tlock"), kTerminals);
  for (const auto& t : terminals_) {
    EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_ERROR)) << t->GetErrorText();
    EXPECT_EQ(t->m_packageName, "vncserv.tpk");
  }
}

// Without the package's restart the package is only put in place.
TEST_F(PackageDeployPeer, WithoutRestartNothingRunsAfterTheUpload) {
  auto reporter = std::make_shared<CollectingReporter>();
  std::string error;
  auto progress =
      StartPackageDeploy(&ops_test::SharedTestHost().Host(), package_, "vncserv.tpk",
                         MakePackageDeployPlan("vncserv.tpk", false, false), {terminals_[0].get()}, reporter, &error);
  ASSERT_NE(progress, nullptr) << error;
  ASSERT_TRUE(progress->WaitFinished(std::chrono::minutes(1)));
  EXPECT_EQ(progress->Failed(), 0);
  EXPECT_EQ(peers::ReadWholeFile(StandIn()->HostPath("/mnt/pkg/vncserv.tpk")), package_test::ReadAll(package_));
  // The plan's command is empty, so neither pkg nor the pause may appear in the logs although the
  // file has arrived.
  EXPECT_TRUE(PkgCalls().empty());
  EXPECT_EQ(CountRecorded("sleep\t10"), 0);
}

// A kernel package goes to /tmp, is started from there and restarts the
// terminal.
TEST_F(PackageDeployPeer, ACriticalPackageStartsFromTmpAndRestartsTheTerminal) {
  const std::string kernel = env_.Folder() + "/kernel-6.1.tpk";
  ASSERT_TRUE(package_test::WriteTpk(kernel, "kernel6", "Trevalo", "Kernel", 3, "kernel payload\n"));
  auto reporter = std::make_shared<CollectingReporter>();
  std::string error;
  auto progress =
      StartPackageDeploy(&ops_test::SharedTestHost().Host(), kernel, "kernel-6.1.tpk",
                         MakePackageDeployPlan("kernel-6.1.tpk", true, true), {terminals_[1].get()}, reporter, &error);
  ASSERT_NE(progress, nullptr) << error;
  ASSERT_TRUE(progress->WaitFinished(std::chrono::minutes(1)));
  EXPECT_EQ(progress->Failed(), 0) << reporter->Failures()[0].text;
  EXPECT_EQ(peers::ReadWholeFile(StandIn()->HostPath("/tmp/kernel-6.1.tpk")), package_test::ReadAll(kernel));
  // Terminal index 1 in the list is "T2" at 127.0.0.2. The path appears without quotes because the
  // shell removed them before pkg saw its arguments.
  EXPECT_EQ(PkgCalls(), std::vector<std::string>{LoopbackAddress(2) + " /tmp/kernel-6.1.tpk start"});
  EXPECT_EQ(CountRecorded("reboot"), 1);
}

// A terminal whose sshd is gone fails with its own record and keeps the
// error; the others receive the package.
TEST_F(PackageDeployPeer, AFailingTerminalIsRecordedAndTheOthersGetThePackage) {
  peers::LinuxTerminal stopped;
  std::string error;
  ASSERT_TRUE(stopped.Start(&error)) << error;
  const int deadPort = stopped.Port();
  stopped.Stop();
  // Replaced before Group() collects the pointers, so the run gets the unreachable terminal in the
  // middle, between two that work.
  terminals_[1] = MakeTerminal(2, "127.0.0.1", deadPort, StandIn()->RootPassword());
  // Gives the terminal a configured name that differs from "T2": the report's terminalName keeps
  // "T2", while its text uses "host-2".
  SetConfigValue(*terminals_[1], "network", "name", "host-2");
  auto reporter = std::make_shared<CollectingReporter>();
  auto progress = StartPackageDeploy(&ops_test::SharedTestHost().Host(), package_, "vncserv.tpk",
                                     MakePackageDeployPlan("vncserv.tpk", false, false), Group(), reporter, &error);
  ASSERT_NE(progress, nullptr) << error;
  ASSERT_TRUE(progress->WaitFinished(std::chrono::minutes(2)));
  EXPECT_EQ(progress->Text(), "2 of 3 done, 1 failed");
  EXPECT_EQ(progress->Failed(), 1);
  const auto failures = reporter->Failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].terminalName, "T2");
  EXPECT_EQ(failures[0].text.rfind("Error while sending package to terminal 'host-2' (", 0), 0u) << failures[0].text;
  EXPECT_TRUE(terminals_[1]->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_FALSE(terminals_[1]->GetErrorText().empty());
  EXPECT_EQ(CountRecorded("config\tlock"), 2);
}

// The package address and the force flag reach the configuration of every
// terminal; the console's copy is emptied until the next read.
TEST_F(PackageDeployPeer, ThePackageAddressIsSetOnEveryTerminal) {
  // The Windows terminal stands between two Linux ones, so the run must pass over it and still
  // reach the one after it, giving "2 of 2".
  auto windows = MakeWindowsTerminal(9);
  std::vector<CConfigurationTerminal*> group = {terminals_[0].get(), windows.get(), terminals_[2].get()};
  auto reporter = std::make_shared<CollectingReporter>();
  auto progress =
      StartPackageURIUpdate(&ops_test::SharedTestHost().Host(), "http://packages.example/tc/", false, group, reporter);
  ASSERT_TRUE(progress->WaitFinished(std::chrono::minutes(2))) << progress->Text();
  EXPECT_EQ(progress->Text(), "2 of 2 done");
  EXPECT_EQ(progress->Failed(), 0) << reporter->Failures()[0].text;
  // Both terminals write the same configuration file, so this shows what the last send left; the
  // lock count and the checks on each terminal cover the other one.
  const std::string sent = peers::ReadWholeFile(StandIn()->HostPath("/config/configuration"));
  EXPECT_NE(sent.find("http://packages.example/tc/"), std::string::npos) << sent;
  EXPECT_NE(sent.find("forceupdate"), std::string::npos) << sent;
  // The force flag was passed as false and is sent as the quoted value "n", not left out.
  EXPECT_NE(sent.find("\"n\""), std::string::npos) << sent;
  // Each terminal's send ends with the terminal locked again.
  EXPECT_GE(CountRecorded("config\tlock"), 2);
  // The loaded bit must be clear after a successful send, so the console cannot go on using a copy
  // from before the change.
  for (CConfigurationTerminal* t : {terminals_[0].get(), terminals_[2].get()}) {
    EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_ERROR)) << t->GetErrorText();
    EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  }
  EXPECT_EQ(terminals_[0]->m_packageURI, "http://packages.example/tc/");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
