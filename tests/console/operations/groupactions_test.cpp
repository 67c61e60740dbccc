// The group actions: which terminals an action takes, the SSHINFOS file of a
// command, the password and host-name changes, and group runs against the
// stand-in terminal, which serves twenty terminals of the console on twenty
// loopback addresses and records which one reached it.
#include "console/operations/groupactions.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/workdir.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/terminallog.h"
#include "console/model/termoperations.h"
#include "groupaction_test_util.h"
#include "operations_test_util.h"
#include "terminal_peer_util.h"
#include "tests/net/proxylog.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/privatefiles.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using termcmds_test::WaitUntil;

constexpr int kTerminals = 20;

// The recorder of the terminal operations' and SSH sessions' logs, attached
// once (a logger keeps its appenders for the life of the process); a test
// empties it and raises the loggers' level while it looks.
SockLogRecorder& OperationsLog() {
  static SockLogRecorder recorder;
  static SockLogRecorder* const attached = [] {
    std::string error;
    recorder.Start(error);
    TerminalOperationsLogger()->AddAppender(&recorder);
    g_LogFactory.GetLogger("net.trevalo.Harbix.Client.LibSSH2")->AddAppender(&recorder);
    return &recorder;
  }();
  attached->Clear();
  return *attached;
}

// Every level of the two loggers while it lives.
class ScopedFullLog {
 public:
  ScopedFullLog() : loggers_{TerminalOperationsLogger(), g_LogFactory.GetLogger("net.trevalo.Harbix.Client.LibSSH2")} {
    for (CLogger* l : loggers_) {
      levels_.push_back(l->GetLevel());
      l->SetLevel(LOG_LEVEL_ALL);
    }
  }
  ~ScopedFullLog() {
    for (size_t i = 0; i < loggers_.size(); ++i) loggers_[i]->SetLevel(levels_[i]);
  }

 private:
  std::vector<CLogger*> loggers_;
  std::vector<int> levels_;
};

using groupaction_test::CollectingReporter;
using groupaction_test::ScopedSlotLimit;

std::string LoopbackAddress(int index) { return "127.0.0." + std::to_string(index); }

std::unique_ptr<CConfigurationTerminalLinux> MakeTerminal(int index, const std::string& address, int port,
                                                          const std::string& password) {
  char mac[32];
  std::snprintf(mac, sizeof mac, "00:11:22:33:55:%02x", index);
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      static_cast<DWORD>(index), "T" + std::to_string(index), mac, "", "", inet_addr(address.c_str()), 0, 0,
      inet_addr("255.0.0.0"), 0, 0, "", static_cast<WORD>(port), "", 0, 6, 2);
  terminal->m_useAuthentPassword = 1;
  terminal->m_rootPassword = password;
  ops_test::SharedTestHost().Attach(*terminal);
  return terminal;
}

std::unique_ptr<CConfigurationTerminalWindows> MakeWindowsTerminal(int index) {
  return std::make_unique<CConfigurationTerminalWindows>(
      static_cast<DWORD>(index), "W" + std::to_string(index), "00:11:22:33:66:01", "", "", inet_addr("127.0.0.1"), 0, 0,
      inet_addr("255.0.0.0"), 0, 0, 1, WINDOWS_TERMINAL_MODEL, 10, 0);
}

template <typename T>
std::vector<CConfigurationTerminal*> Pointers(const std::vector<std::unique_ptr<T>>& terminals) {
  std::vector<CConfigurationTerminal*> list;
  for (const auto& t : terminals) list.push_back(t.get());
  return list;
}

// ---------------------------------------------------------------------------
// Rules

TEST(GroupActionsRules, WhichTerminalsAnActionTakes) {
  ops_test::TempEnvironment env;
  auto plain = MakeTerminal(1, "127.0.0.1", 22, "");
  auto loaded = MakeTerminal(2, "127.0.0.1", 22, "");
  loaded->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  auto changed = MakeTerminal(3, "127.0.0.1", 22, "");
  changed->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  auto windows = MakeWindowsTerminal(4);
  struct Case {
    GroupAction action;
    bool plain, loaded, changed, windows;
  } cases[] = {
      {GroupAction::LoadConfiguration, true, false, true, true}, {GroupAction::Restart, true, true, false, true},
      {GroupAction::Shutdown, true, true, false, true},          {GroupAction::SendMessage, true, true, true, false},
      {GroupAction::SetDateTime, true, true, true, true},        {GroupAction::WakeUp, true, true, true, true},
      {GroupAction::SetSSHInfos, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GroupActionName(c.action));
    EXPECT_EQ(TakesTerminal(c.action, *plain), c.plain);
    EXPECT_EQ(TakesTerminal(c.action, *loaded), c.loaded);
    EXPECT_EQ(TakesTerminal(c.action, *changed), c.changed);
    EXPECT_EQ(TakesTerminal(c.action, *windows), c.windows);
    EXPECT_EQ(TakesSubGroups(c.action), c.action == GroupAction::LoadConfiguration);
  }
  EXPECT_EQ(GroupActionConfirmation(GroupAction::Restart).label, 229u);
  EXPECT_TRUE(GroupActionConfirmation(GroupAction::Restart).defaultNo);
  EXPECT_EQ(GroupActionConfirmation(GroupAction::Shutdown).label, 230u);
  EXPECT_EQ(GroupActionConfirmation(GroupAction::WakeUp).label, 231u);
  EXPECT_EQ(GroupActionConfirmation(GroupAction::SetDateTime).label, 92u);
  EXPECT_FALSE(GroupActionConfirmation(GroupAction::SetDateTime).defaultNo);
  EXPECT_EQ(GroupActionConfirmation(GroupAction::LoadConfiguration).label, 0u);
}

// Nothing to do: the run is over at once, with nothing reported.
TEST(GroupActionsRules, ARunWithNothingToDoEndsAtOnce) {
  ops_test::TempEnvironment env;
  auto loaded = MakeTerminal(1, "127.0.0.1", 22, "");
  loaded->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  auto reporter = std::make_shared<CollectingReporter>();
  for (const std::vector<CConfigurationTerminal*>& group :
       {std::vector<CConfigurationTerminal*>{}, std::vector<CConfigurationTerminal*>{loaded.get()}}) {
    auto progress =
        StartGroupAction(&ops_test::SharedTestHost().Host(), {GroupAction::LoadConfiguration, "", ""}, group, reporter);
    EXPECT_TRUE(progress->IsFinished());
    EXPECT_EQ(progress->Text(), "0 of 0 done");
  }
  EXPECT_TRUE(reporter->Failures().empty());
  EXPECT_EQ(loaded->GetStatus(), STATUS_CONFIG_LOADED);
}

// A terminal that another operation holds is reported by name; the run does
// not wait for it and leaves its claim alone.
TEST(GroupActionsRules, ABusyTerminalIsReportedAtOnce) {
  ops_test::TempEnvironment env;
  auto busy = MakeTerminal(1, "127.0.0.1", 22, "");
  ASSERT_TRUE(busy->ClaimOperation());
  auto reporter = std::make_shared<CollectingReporter>();
  auto progress =
      StartGroupAction(&ops_test::SharedTestHost().Host(), {GroupAction::SetDateTime, "", ""}, {busy.get()}, reporter);
  EXPECT_TRUE(progress->IsFinished());
  EXPECT_EQ(progress->Failed(), 1);
  EXPECT_EQ(progress->Text(), "0 of 1 done, 1 failed");
  ASSERT_EQ(reporter->Failures().size(), 1u);
  const CGroupActionFailure failure = reporter->Failures()[0];
  EXPECT_EQ(failure.terminalName, "T1");
  EXPECT_EQ(failure.text, "Error while sending date/hour on terminal 'T1' (Operations are running on terminal 'T1')");
  EXPECT_EQ(failure.captionLabel, kGroupWarningCaptionLabel);
  EXPECT_TRUE(busy->HasStatusBit(STATUS_BIT_QUEUED));
  busy->CancelClaim();
}

// A terminal never read has no host name: its failure box names it as the
// tree does and gives the reason the log has (here the refused connection
// to a port where nothing listens).
TEST(GroupActionsRules, AFailureOfATerminalNeverReadNamesItAndGivesTheReason) {
  ops_test::TempEnvironment env;
  const int port = peers::FreeLoopbackPort();
  const struct Case {
    GroupAction action;
    std::string textBeforeReason;
  } cases[] = {
      {GroupAction::LoadConfiguration, "An error has occured while loading terminal configuration 'T7' ("},
      {GroupAction::SendMessage, "An error occured while sending message to terminal 'T7' ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GroupActionName(c.action));
    auto terminal = MakeTerminal(7, "127.0.0.1", port, "pw");
    ASSERT_EQ(GetConfiguredHostName(*terminal), "");
    auto reporter = std::make_shared<CollectingReporter>();
    auto progress =
        StartGroupAction(&ops_test::SharedTestHost().Host(), {c.action, "Back soon", ""}, {terminal.get()}, reporter);
    ASSERT_TRUE(progress->WaitFinished(std::chrono::minutes(1)));
    ASSERT_EQ(reporter->Failures().size(), 1u);
    const CGroupActionFailure failure = reporter->Failures()[0];
    EXPECT_EQ(failure.terminalName, "T7");
    EXPECT_NE(failure.errorText.find("Unable to connect to 127.0.0.1:" + std::to_string(port) + " ("),
              std::string::npos)
        << failure.errorText;
    EXPECT_EQ(failure.text, c.textBeforeReason + failure.errorText + ")") << failure.errorText;
  }
}

// Every command gets a file of its own in a fresh private folder: a second
// command never changes what the first one's queued terminals receive.
TEST(GroupActionsRules, EachSSHInfosCommandHasItsOwnPrivateFile) {
  ops_test::TempEnvironment env;
  std::string first, second, error;
  ASSERT_TRUE(WriteSSHInfosFile("Group A", first, &error)) << error;
  ASSERT_TRUE(WriteSSHInfosFile("Group B", second, &error)) << error;
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(fs::path(path).filename(), "sshinfos");
    EXPECT_EQ(fs::path(path).parent_path().parent_path(), fs::path(GetWorkDir()).lexically_normal());
    ASSERT_NO_FATAL_FAILURE(ExpectPrivateFileInPrivateFolder(path));
  }
  EXPECT_EQ(peers::ReadWholeFile(first), "Group A\r\n");
  EXPECT_EQ(peers::ReadWholeFile(second), "Group B\r\n");
  RemoveSSHInfosFile(first);
  RemoveSSHInfosFile(second);
  EXPECT_FALSE(fs::exists(fs::path(first).parent_path()));
  EXPECT_FALSE(fs::exists(fs::path(second).parent_path()));

  // Only a file that WriteSSHInfosFile made is removed.
  const std::string other = env.Root() + "/keep/sshinfos";
  fs::create_directories(env.Root() + "/keep");
  peers::WriteWholeFile(other, "x");
  RemoveSSHInfosFile(other);
  EXPECT_TRUE(fs::exists(other));
}

// A work folder that is a link to another place is refused: nothing is
// written through it, and a group SSHINFOS command fails on every terminal
// without sending anything.
TEST(GroupActionsRules, SSHInfosRefusesAWorkFolderThatIsALink) {
  ops_test::TempEnvironment env;
  const std::string elsewhere = env.Root() + "/elsewhere";
  fs::create_directories(elsewhere);
  fs::remove_all(GetWorkDir());
  fs::create_directory_symlink(elsewhere, fs::path(GetWorkDir()).lexically_normal());
  std::string path, error;
  EXPECT_FALSE(WriteSSHInfosFile("Group A", path, &error));
  EXPECT_TRUE(path.empty());
  EXPECT_NE(error.find("Unable to create file '"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(elsewhere));

  auto a = MakeTerminal(1, "127.0.0.1", 22, "");
  auto w = MakeWindowsTerminal(2);
  auto reporter = std::make_shared<CollectingReporter>();
  auto progress = StartGroupAction(&ops_test::SharedTestHost().Host(), {GroupAction::SetSSHInfos, "", "Group A"},
                                   {a.get(), w.get()}, reporter);
  EXPECT_TRUE(progress->IsFinished());
  EXPECT_EQ(progress->Text(), "0 of 1 done, 1 failed");
  ASSERT_EQ(reporter->Failures().size(), 1u);
  EXPECT_EQ(reporter->Failures()[0].text, error);
  EXPECT_TRUE(a->GetSSHInfos().empty());
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(GroupActionsRules, PasswordAuthenticationOfAGroup) {
  ops_test::TempEnvironment env;
  auto a = MakeTerminal(1, "127.0.0.1", 22, "old-a");
  auto b = MakeTerminal(2, "127.0.0.1", 22, "old-b");
  b->m_useAuthentPassword = 0;
  auto w = MakeWindowsTerminal(3);
  const std::vector<CConfigurationTerminal*> group = {a.get(), w.get(), b.get()};

  SockLogRecorder& log = OperationsLog();
  std::string text;
  {
    ScopedFullLog full;
    EXPECT_EQ(SetGroupPasswordAuthentication(group, true, "S3cret-group-pw"), 2);
    EXPECT_EQ(a->m_useAuthentPassword, 1u);
    EXPECT_EQ(b->m_useAuthentPassword, 1u);
    EXPECT_EQ(a->m_rootPassword, "S3cret-group-pw");
    EXPECT_EQ(b->m_rootPassword, "S3cret-group-pw");
    EXPECT_EQ(w->m_useAuthentPassword, 0u);

    // Answered No: the flag goes, the passwords stay.
    EXPECT_EQ(SetGroupPasswordAuthentication(group, false, ""), 2);
    EXPECT_EQ(a->m_useAuthentPassword, 0u);
    EXPECT_EQ(a->m_rootPassword, "S3cret-group-pw");

    // An empty password is a password.
    EXPECT_EQ(SetGroupPasswordAuthentication(group, true, ""), 2);
    EXPECT_EQ(a->m_useAuthentPassword, 1u);
    EXPECT_TRUE(a->m_rootPassword.empty());
    text = log.Text();
  }
  EXPECT_NE(text.find("Password authentication set on 2 terminal(s)"), std::string::npos) << text;
  EXPECT_EQ(text.find("S3cret-group-pw"), std::string::npos) << text;
}

TEST(GroupActionsRules, HostNamesOfAGroup) {
  ops_test::TempEnvironment env;
  auto same = MakeTerminal(1, "127.0.0.1", 22, "");
  SetConfigValue(*same, "network", "name", "T1");
  auto other = MakeTerminal(2, "127.0.0.1", 22, "");
  SetConfigValue(*other, "network", "name", "kiosk-2");
  auto caseOnly = MakeTerminal(3, "127.0.0.1", 22, "");
  SetConfigValue(*caseOnly, "network", "name", "t3");
  auto none = MakeTerminal(4, "127.0.0.1", 22, "");
  auto w = MakeWindowsTerminal(5);
  SetConfigValue(*w, "network", "name", "win-5");

  const auto changes = CollectHostNameChanges({same.get(), other.get(), caseOnly.get(), none.get(), w.get()});
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].terminal, other.get());
  EXPECT_EQ(changes[0].newName, "kiosk-2");
  EXPECT_EQ(changes[1].terminal, caseOnly.get());
  EXPECT_EQ(changes[1].newName, "t3");
  EXPECT_EQ(changes[2].terminal, w.get());
  EXPECT_EQ(changes[2].newName, "win-5");
  EXPECT_EQ(GetConfiguredHostName(*none), "");
}

// ---------------------------------------------------------------------------
// Against the stand-in terminal

// Two stand-ins, each serving ten of the twenty terminals on its own ten
// loopback addresses (sshd listens on sixteen at most).
constexpr int kPerStandIn = 10;

peers::LinuxTerminalOptions StandInOptions(int first) {
  peers::LinuxTerminalOptions options;
  // 127.0.0.1 is always one of them.
  for (int i = first; i < first + kPerStandIn; ++i)
    if (i != 1) options.extraListenAddresses.push_back(LoopbackAddress(i));
  // The clock and message commands record themselves too, so that nothing
  // sent to the terminal sets the host's clock.
  options.extraCommands = {"xmessage", "date", "hwclock"};
  return options;
}

class GroupActionsPeer : public ::testing::Test {
 protected:
  static std::unique_ptr<peers::LinuxTerminal>& StandIn(int which) {
    static std::unique_ptr<peers::LinuxTerminal> standIns[2];
    return standIns[which];
  }
  static void SetUpTestSuite() {
    const std::string reason = peers::LinuxTerminal::Unavailable();
    if (!reason.empty()) {
      std::printf("[ SUITE SKIPPED ] %s\n", reason.c_str());
      std::fflush(stdout);
    }
    StandIn(0) = std::make_unique<peers::LinuxTerminal>(StandInOptions(1));
    StandIn(1) = std::make_unique<peers::LinuxTerminal>(StandInOptions(1 + kPerStandIn));
  }
  static void TearDownTestSuite() {
    StandIn(0).reset();
    StandIn(1).reset();
  }

  void SetUp() override {
    HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
    std::string error;
    ASSERT_TRUE(StandIn(0)->Reset(&error)) << error;
    ASSERT_TRUE(StandIn(1)->Reset(&error)) << error;
    for (int i = 1; i <= kTerminals; ++i) {
      const peers::LinuxTerminal& standIn = StandInOf(i);
      terminals_.push_back(MakeTerminal(i, LoopbackAddress(i), standIn.Port(), standIn.RootPassword()));
    }
  }
  void TearDown() override {
    // No worker of a failed test may outlive its terminals: every held
    // reboot may end.
    for (int i = 1; i <= kTerminals && StandIn(0) && !StandIn(0)->Folder().empty(); ++i) OpenGate(LoopbackAddress(i));
    for (const auto& t : terminals_)
      WaitUntil([&] { return !t->HasStatusBit(STATUS_BIT_BUSY) && !t->HasStatusBit(STATUS_BIT_QUEUED); });
  }

  static peers::LinuxTerminal& StandInOf(int terminal) { return *StandIn(terminal <= kPerStandIn ? 0 : 1); }

  // The terminals' reboot records which address it was reached on when it
  // begins, waits for the test's gate of that address, and records its end.
  void GateReboots() {
    for (int which : {0, 1})
      peers::WriteWholeFile(StandIn(which)->Folder() + "/bin/reboot",
                            "#!/bin/sh\n"
                            "set -- $SSH_CONNECTION\n"
                            "echo \"begin $3\" >> /peer/reboots.log\n"
                            "while [ ! -e \"/peer/gate-$3\" ]; do sleep 0.05; done\n"
                            "echo \"end $3\" >> /peer/reboots.log\n",
                            0755);
  }
  void OpenGate(const std::string& address) {
    const int index = std::stoi(address.substr(address.rfind('.') + 1));
    peers::WriteWholeFile(StandInOf(index).Folder() + "/peer/gate-" + address, "1\n");
  }
  // Both stand-ins' records: "begin <address>" and "end <address>".
  std::vector<std::string> RebootRecord() const {
    std::vector<std::string> lines;
    for (int which : {0, 1}) {
      std::istringstream in(peers::ReadWholeFile(StandIn(which)->Folder() + "/peer/reboots.log"));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    return lines;
  }
  static std::vector<std::string> Addresses(const std::vector<std::string>& lines, const std::string& what) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (line.rfind(what + " ", 0) == 0) found.push_back(line.substr(what.size() + 1));
    return found;
  }
  int CountRecorded(const std::string& command) const {
    int count = 0;
    for (int which : {0, 1}) {
      const auto lines = StandIn(which)->RecordedCommands();
      count += static_cast<int>(std::count(lines.begin(), lines.end(), command));
    }
    return count;
  }
  int QueuedTerminals() const {
    return static_cast<int>(std::count_if(terminals_.begin(), terminals_.end(),
                                          [](const auto& t) { return t->HasStatusBit(STATUS_BIT_QUEUED); }));
  }

  termcmds_test::PeerEnvironment env_;
  std::vector<std::unique_ptr<CConfigurationTerminalLinux>> terminals_;
};

// Twenty terminals, five slots. The terminals' reboot holds each terminal
// until the test lets it end, so the count of terminals reached at once is
// read off their own records: five begin and the fifteen others queue; each
// time the test lets one end, exactly one more begins, never a sixth at
// once, until every terminal restarted once.
TEST_F(GroupActionsPeer, RestartOfTwentyTerminalsKeepsToTheSlots) {
  ScopedSlotLimit limit(5);
  GateReboots();
  auto reporter = std::make_shared<CollectingReporter>();
  auto progress = StartGroupAction(&ops_test::SharedTestHost().Host(), {GroupAction::Restart, "", ""},
                                   Pointers(terminals_), reporter);
  EXPECT_EQ(progress->Total(), kTerminals);

  for (int released = 0; released <= kTerminals; ++released) {
    const int expectBegun = std::min(kTerminals, released + 5);
    const int expectQueued = kTerminals - expectBegun;
    ASSERT_TRUE(WaitUntil([&] {
      return static_cast<int>(Addresses(RebootRecord(), "begin").size()) >= expectBegun &&
             static_cast<int>(Addresses(RebootRecord(), "end").size()) >= released && QueuedTerminals() == expectQueued;
    })) << released
        << " released; begun " << Addresses(RebootRecord(), "begin").size() << ", ended "
        << Addresses(RebootRecord(), "end").size() << ", queued " << QueuedTerminals() << ", done " << progress->Done()
        << "; failures " << reporter->Failures().size()
        << (reporter->Failures().empty() ? "" : ": " + reporter->Failures()[0].text);
    const auto record = RebootRecord();
    const auto begun = Addresses(record, "begin");
    const auto ended = Addresses(record, "end");
    ASSERT_EQ(static_cast<int>(begun.size()), expectBegun) << released;
    ASSERT_EQ(static_cast<int>(ended.size()), released);
    EXPECT_LE(progress->Running(), 5);
    if (released == 0) {
      EXPECT_EQ(progress->Running(), 5);
      EXPECT_EQ(GetTerminalOperationSlots().GetCount(), 5);
      EXPECT_EQ(progress->Text(), "0 of 20 done");
    }
    if (released == kTerminals) break;
    // Let the longest-running terminal end.
    for (const std::string& address : begun)
      if (std::find(ended.begin(), ended.end(), address) == ended.end()) {
        OpenGate(address);
        break;
      }
  }

  ASSERT_TRUE(progress->WaitFinished(std::chrono::minutes(2))) << progress->Text();
  EXPECT_EQ(progress->Text(), "20 of 20 done");
  EXPECT_EQ(progress->Failed(), 0);
  EXPECT_TRUE(reporter->Failures().empty());
  EXPECT_EQ(progress->MostRunning(), 5);
  std::vector<std::string> begun = Addresses(RebootRecord(), "begin");
  std::sort(begun.begin(), begun.end());
  std::vector<std::string> all;
  for (int i = 1; i <= kTerminals; ++i) all.push_back(LoopbackAddress(i));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(begun, all);
  for (const auto& t : terminals_) {
    EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_BUSY));
    EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_ERROR));
  }
  EXPECT_TRUE(WaitUntil([] { return GetTerminalOperationSlots().GetCount() == 0; }));
}

// Terminals whose sshd is stopped and one that another operation holds are
// reported, each with its own record; the others restart; one with unsent
// changes is left alone.
TEST_F(GroupActionsPeer, FailuresAreReportedAndTheOthersRestart) {
  ScopedSlotLimit limit(5);
  peers::LinuxTerminal stopped;
  std::string error;
  ASSERT_TRUE(stopped.Start(&error)) << error;
  const int deadPort = stopped.Port();
  stopped.Stop();
  for (int i : {3, 11}) {
    terminals_[i - 1] = MakeTerminal(i, "127.0.0.1", deadPort, StandInOf(1).RootPassword());
    SetConfigValue(*terminals_[i - 1], "network", "name", "host-" + std::to_string(i));
  }
  ASSERT_TRUE(terminals_[6]->ClaimOperation());               // T7: held by another operation
  terminals_[8]->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);  // T9: unsent changes

  auto reporter = std::make_shared<CollectingReporter>();
  auto progress = StartGroupAction(&ops_test::SharedTestHost().Host(), {GroupAction::Restart, "", ""},
                                   Pointers(terminals_), reporter);
  ASSERT_TRUE(progress->WaitFinished(std::chrono::minutes(2))) << progress->Text();
  terminals_[6]->CancelClaim();

  // A failed terminal is not counted as done.
  EXPECT_EQ(progress->Text(), "16 of 19 done, 3 failed");
  EXPECT_EQ(progress->Failed(), 3);
  // A reboot ends the terminal's session as it runs, so its record may land
  // just after the operation saw the session end.
  EXPECT_TRUE(WaitUntil([&] { return CountRecorded("reboot") >= 16; }));
  EXPECT_EQ(CountRecorded("reboot"), 16);
  std::map<std::string, CGroupActionFailure> byName;
  for (const CGroupActionFailure& f : reporter->Failures()) byName[f.terminalName] = f;
  ASSERT_EQ(byName.size(), 3u);
  for (int i : {3, 11}) {
    const CGroupActionFailure& f = byName["T" + std::to_string(i)];
    EXPECT_EQ(f.hostName, "host-" + std::to_string(i));
    EXPECT_EQ(f.text.rfind("Error while executing command on terminal 'host-" + std::to_string(i) + "' (", 0), 0u)
        << f.text;
    EXPECT_FALSE(f.errorText.empty());
    EXPECT_EQ(f.captionLabel, kGroupWarningCaptionLabel);
    EXPECT_TRUE(terminals_[i - 1]->HasStatusBit(STATUS_BIT_ERROR));
  }
  EXPECT_NE(byName["T7"].errorText.find("Operations are running"), std::string::npos);
  EXPECT_EQ(byName.count("T9"), 0u);
  EXPECT_TRUE(terminals_[8]->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
}

// The SSHINFOS value reaches "/config/sshinfos" with a CR LF, becomes the
// terminal's SSHINFOS text once it arrived, and the command's file goes
// when the run ends. A Windows terminal of the group is not counted.
TEST_F(GroupActionsPeer, SSHInfosReachTheTerminal) {
  auto windows = MakeWindowsTerminal(99);
  auto reporter = std::make_shared<CollectingReporter>();
  auto progress = StartGroupAction(&ops_test::SharedTestHost().Host(), {GroupAction::SetSSHInfos, "", "Group A"},
                                   {terminals_[0].get(), windows.get()}, reporter);
  ASSERT_TRUE(progress->WaitFinished(std::chrono::minutes(1)));
  EXPECT_EQ(progress->Text(), "1 of 1 done");
  EXPECT_TRUE(reporter->Failures().empty()) << reporter->Failures()[0].text;
  EXPECT_EQ(peers::ReadWholeFile(StandInOf(1).HostPath("/config/sshinfos")), "Group A\r\n");
  EXPECT_EQ(terminals_[0]->GetSSHInfos(), "Group A");
  EXPECT_TRUE(windows->GetSSHInfos().empty());
  EXPECT_TRUE(WaitUntil([&] {
    for (const auto& entry : fs::directory_iterator(GetWorkDir()))
      if (entry.path().filename().string().rfind("sshinfos.", 0) == 0) return false;
    return true;
  }));

  // The single-terminal command, a second value.
  auto single = StartSendSSHInfos(&ops_test::SharedTestHost().Host(), *terminals_[1], "Group B", reporter);
  ASSERT_TRUE(single->WaitFinished(std::chrono::minutes(1)));
  EXPECT_EQ(single->Failed(), 0);
  EXPECT_EQ(peers::ReadWholeFile(StandInOf(1).HostPath("/config/sshinfos")), "Group B\r\n");
  EXPECT_EQ(terminals_[1]->GetSSHInfos(), "Group B");
  auto refused = StartSendSSHInfos(&ops_test::SharedTestHost().Host(), *windows, "Group C", reporter);
  EXPECT_TRUE(refused->IsFinished());
  EXPECT_EQ(refused->Failed(), 1);
}

// The message goes to the Linux terminals only, each time as the file the
// terminal shows; the clock command follows the terminal's OS version.
TEST_F(GroupActionsPeer, MessageAndClockOfAGroup) {
  auto windows = MakeWindowsTerminal(99);
  auto reporter = std::make_shared<CollectingReporter>();
  // One terminal of each stand-in: two of one would share its /tmp.
  const std::vector<CConfigurationTerminal*> group = {terminals_[0].get(), windows.get(), terminals_[10].get()};
  auto message = StartGroupAction(&ops_test::SharedTestHost().Host(),
                                  {GroupAction::SendMessage, "Back in 5 minutes", ""}, group, reporter);
  ASSERT_TRUE(message->WaitFinished(std::chrono::minutes(1)));
  EXPECT_EQ(message->Text(), "2 of 2 done");
  EXPECT_TRUE(reporter->Failures().empty()) << reporter->Failures()[0].errorText;
  for (int which : {1, 11}) {
    EXPECT_EQ(peers::ReadWholeFile(StandInOf(which).HostPath("/tmp/xmessage.txt")), "Back in 5 minutes");
    // The terminal shows it in the background.
    EXPECT_TRUE(WaitUntil([&] {
      const auto recorded = StandInOf(which).RecordedCommands();
      return std::find_if(recorded.begin(), recorded.end(),
                          [](const std::string& l) { return l.rfind("xmessage\t-center", 0) == 0; }) != recorded.end();
    }));
  }

  auto clock = StartGroupAction(&ops_test::SharedTestHost().Host(), {GroupAction::SetDateTime, "", ""},
                                {terminals_[0].get()}, reporter);
  ASSERT_TRUE(clock->WaitFinished(std::chrono::minutes(1)));
  EXPECT_EQ(clock->Failed(), 0) << reporter->Failures()[0].errorText;
  const auto recorded = StandInOf(1).RecordedCommands();
  EXPECT_NE(std::find(recorded.begin(), recorded.end(), "hwclock\t--utc\t--systohc"), recorded.end());
}

// Load configuration reads the terminals not loaded yet: one dressed as a
// terminal of today reads, one that is not a terminal (no configuration)
// is reported by its host name, one already loaded is not counted.
TEST_F(GroupActionsPeer, LoadConfigurationOfAGroup) {
  std::string error;
  ASSERT_TRUE(peers::ApplyGeneration(StandInOf(1), peers::TerminalGeneration::kJson6, terminals_[0]->m_mac1, &error))
      << error;
  terminals_[1]->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  SetConfigValue(*terminals_[10], "network", "name", "empty-11");
  auto reporter = std::make_shared<CollectingReporter>();
  auto progress = StartGroupAction(&ops_test::SharedTestHost().Host(), {GroupAction::LoadConfiguration, "", ""},
                                   {terminals_[0].get(), terminals_[1].get(), terminals_[10].get()}, reporter);
  ASSERT_TRUE(progress->WaitFinished(std::chrono::minutes(1)));
  EXPECT_EQ(progress->Text(), "1 of 2 done, 1 failed");
  EXPECT_EQ(progress->Failed(), 1);
  EXPECT_TRUE(terminals_[0]->HasStatusBit(STATUS_BIT_CONFIG_LOADED)) << terminals_[0]->GetErrorText();
  EXPECT_GT(terminals_[0]->GetConfigTree().GetChildCount(), 0);
  ASSERT_EQ(reporter->Failures().size(), 1u);
  const CGroupActionFailure failure = reporter->Failures()[0];
  EXPECT_EQ(failure.terminalName, "T11");
  EXPECT_EQ(failure.text,
            "An error has occured while loading terminal configuration 'empty-11' (" + failure.errorText + ")");
  EXPECT_EQ(failure.captionLabel, kGroupErrorCaptionLabel);
  EXPECT_FALSE(failure.errorText.empty());
  EXPECT_TRUE(terminals_[10]->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_FALSE(terminals_[10]->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
}

// The passwords of a group are used for the next connections and never
// appear in a log, whatever its level.
TEST_F(GroupActionsPeer, GroupPasswordIsUsedAndNeverLogged) {
  SockLogRecorder& log = OperationsLog();
  auto full = std::make_unique<ScopedFullLog>();
  const std::vector<CConfigurationTerminal*> group = {terminals_[0].get(), terminals_[1].get()};
  for (CConfigurationTerminal* t : group) static_cast<CConfigurationTerminalLinux*>(t)->m_rootPassword.clear();
  EXPECT_EQ(SetGroupPasswordAuthentication(group, true, StandInOf(1).RootPassword()), 2);
  auto reporter = std::make_shared<CollectingReporter>();
  auto progress = StartGroupAction(&ops_test::SharedTestHost().Host(), {GroupAction::Restart, "", ""}, group, reporter);
  ASSERT_TRUE(progress->WaitFinished(std::chrono::minutes(1)));
  EXPECT_EQ(progress->Failed(), 0) << reporter->Failures()[0].text;
  EXPECT_EQ(CountRecorded("reboot"), 2);
  full.reset();
  const std::string text = log.Text();
  EXPECT_NE(text.find("Password authentication set on 2 terminal(s), password set."), std::string::npos);
  EXPECT_EQ(text.find(StandInOf(1).RootPassword()), std::string::npos);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
