// Power, identity and remote control of terminals: the identity update from
// a scanned record, the reboot, shutdown and factory reset commands and the
// status they leave, the USB listing, remote control with the viewer
// wrapper, and the checks of the operations the console does not call.
#include "console/operations/termpower.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/datetimeex.h"
#include "commonlib/workdir.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/termoperations.h"
#include "console/model/vncsession.h"
#include "console/operations/operationframe.h"
#include "console/operations/sshproxysettings.h"
#include "crypto/des.h"
#include "operations_test_util.h"
#include "terminal_peer_util.h"
#include "testpaths.h"
#include "tests/console/operations/vnc_standins.h"
#include "tests/net/proxylog.h"

namespace HARBIX_TEST_FILE {

namespace {

using termcmds_test::MakePeerTerminal;
using termcmds_test::PeerEnvironment;
using termcmds_test::PeerTerminalTest;
using termcmds_test::WaitUntil;

// Queued means an operation has claimed the terminal and waits for a slot, Busy that one is
// running. The tests poll for the negation to learn that a background worker has let go of the
// terminal.
bool Taken(const CConfigurationTerminal& t) {
  return t.HasStatusBit(STATUS_BIT_BUSY) || t.HasStatusBit(STATUS_BIT_QUEUED);
}

// Compares whole recorded lines, not parts of them. The record separates the words of a command
// with tabs, so a caller looks for "pkg\tvncserv\tstart" and not for the text with blanks.
bool Recorded(const peers::LinuxTerminal& peer, const std::string& line) {
  const auto lines = peer.RecordedCommands();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The overload with the error code turns a folder that cannot be opened into an empty list instead
// of an exception, so callers that need the folder to exist must make sure of it themselves.
std::vector<std::string> VncFiles(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".vnc") found.push_back(entry.path().string());
  }
  return found;
}

// Reads two digits per step, so "4a6f" becomes the bytes 0x4a and 0x6f. The bound i + 1 drops a
// single digit left at the end, and a pair such as "zz" makes std::stoi throw, which fails the
// test.
std::string HexToBytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Gives the hex text that the console's own encoder produces. Tests that compare with it check how
// the password travels to the viewer, not whether the encoding itself is right.
std::string EncodedPassword(const std::string& password) {
  std::string out;
  CVNCPassword().Encode(password, out);
  return out;
}

// ---------------------------------------------------------------------------
// Identity update

std::unique_ptr<CConfigurationTerminalLinux> ScanRecord(const std::string& name, const std::string& ip) {
  // Two calls with the same arguments give records with equal identity fields, so the one change a
  // case makes is the only difference the update can find. inet_addr delivers the address in
  // network byte order, while the tests assign m_ip1 as text.
  auto t = std::make_unique<CConfigurationTerminalLinux>(1, name, "00:11:22:33:44:55", "", "", inet_addr(ip.c_str()), 0,
                                                         0, inet_addr("255.255.255.0"), 0, 0, "", 22, "SN1", 7, 6, 2);
  // These three are not constructor arguments. They get a value here so that the cases which
  // change them start from known, non-empty text.
  t->m_configToSend = "2024-01-01";
  t->m_lastHeartbeat = "2024-01-02 10:00";
  t->m_templateName = "Office";
  return t;
}

// The change is a plain function pointer, so the lambdas in the table must not capture anything.
// The result stands for two expectations at once: the return value of the update and the state of
// the system-changed bit.
struct IdentCase {
  const char* name;
  void (*change)(CConfigurationTerminal& other);  // applied to the scanned record
  BOOL result;
  std::string expectedName;
};
// Cases print as their name in the test list.
void PrintTo(const IdentCase& c, std::ostream* out) { *out << c.name; }

class TermPowerIdent : public ::testing::TestWithParam<IdentCase> {};

// Changes one of two equal records, updates the other from it and checks two separate things:
// whether the difference counts as a change, and whether the fields were copied. The copy checks
// also apply to the FALSE cases, so an update that returns early when nothing counts would fail
// here.
TEST_P(TermPowerIdent, CopiesTheRecordAndFlagsWhatCounts) {
  const IdentCase& c = GetParam();
  auto terminal = ScanRecord("Terminal-10.0.0.5", "10.0.0.5");
  auto other = ScanRecord("Terminal-10.0.0.5", "10.0.0.5");
  c.change(*other);
  EXPECT_EQ(UpdateIdentFromScan(*terminal, *other), c.result);
  // The bit has to agree with the return value in both directions: a FALSE case also proves that
  // the bit stays clear.
  EXPECT_EQ(terminal->HasStatusBit(STATUS_BIT_SYS_CHANGED), c.result == TRUE);
  EXPECT_EQ(terminal->GetName(), c.expectedName);
  // Every identity field is the record's afterwards.
  EXPECT_EQ(terminal->m_ip1, other->m_ip1);
  EXPECT_EQ(terminal->m_netmask1, other->m_netmask1);
  EXPECT_EQ(terminal->m_port, other->m_port);
  // Compared with the record's m_port on purpose, not with its m_configuredPort. The Port case
  // sets only m_port to 2222 on the record, and both ports of the terminal must be 2222
  // afterwards.
  EXPECT_EQ(terminal->m_configuredPort, other->m_port);
  EXPECT_EQ(terminal->m_connectAddress, other->m_connectAddress);
  EXPECT_EQ(terminal->m_modelId, other->m_modelId);
  EXPECT_EQ(terminal->m_osMajor, other->m_osMajor);
  EXPECT_EQ(terminal->m_osMinor, other->m_osMinor);
  EXPECT_EQ(terminal->m_serialNumber, other->m_serialNumber);
  EXPECT_EQ(terminal->m_sessionKeyFile, other->m_sessionKeyFile);
  EXPECT_EQ(terminal->m_configToSend, other->m_configToSend);
  EXPECT_EQ(terminal->m_lastConfigUpdate, other->m_lastConfigUpdate);
  EXPECT_EQ(terminal->m_serverLastConfigMessage, other->m_serverLastConfigMessage);
  EXPECT_EQ(terminal->m_rebootAfter, other->m_rebootAfter);
  EXPECT_EQ(terminal->m_lastHeartbeat, other->m_lastHeartbeat);
  EXPECT_EQ(terminal->m_creationDate, other->m_creationDate);
  EXPECT_EQ(terminal->m_lastUpdate, other->m_lastUpdate);
  EXPECT_EQ(terminal->m_templateName, other->m_templateName);
}

// The last argument turns the name of each case into the suffix of the test name, so the names
// must be unique and consist of letters, digits or underscores only; GoogleTest rejects others.
INSTANTIATE_TEST_SUITE_P(
    Cases, TermPowerIdent,
    ::testing::Values(
        IdentCase{"Nothing", [](CConfigurationTerminal&) {}, FALSE, "Terminal-10.0.0.5"},
        IdentCase{"IPRenamesTheTerminal",
                  [](CConfigurationTerminal& o) {
                    o.m_ip1 = "10.0.0.9";
                    o.SetName("Terminal-10.0.0.9");
                  },
                  TRUE, "Terminal-10.0.0.9"},
        IdentCase{"SerialOnly", [](CConfigurationTerminal& o) { o.m_serialNumber = "SN2"; }, FALSE,
                  "Terminal-10.0.0.5"},
        IdentCase{"SilentServerFields",
                  [](CConfigurationTerminal& o) {
                    // Seven fields change at once and the result is still FALSE: they are copied
                    // but do not mark the terminal as changed. A field that started to count would
                    // turn this case to TRUE.
                    o.m_lastConfigUpdate = "x";
                    o.m_serverLastConfigMessage = "y";
                    o.m_rebootAfter = 1;
                    o.m_creationDate = "c";
                    o.m_lastUpdate = "u";
                    o.m_sessionKeyFile = "/k.ppk";
                    o.m_connectAddress = "gw:1";
                  },
                  FALSE, "Terminal-10.0.0.5"},
        IdentCase{"Netmask", [](CConfigurationTerminal& o) { o.m_netmask1 = "255.255.0.0"; }, TRUE,
                  "Terminal-10.0.0.5"},
        IdentCase{"Port", [](CConfigurationTerminal& o) { o.m_port = 2222; }, TRUE, "Terminal-10.0.0.5"},
        IdentCase{"Model", [](CConfigurationTerminal& o) { o.m_modelId = 8; }, TRUE, "Terminal-10.0.0.5"},
        IdentCase{"OSMinor", [](CConfigurationTerminal& o) { o.m_osMinor = 3; }, TRUE, "Terminal-10.0.0.5"},
        IdentCase{"ConfigToSend", [](CConfigurationTerminal& o) { o.m_configToSend = "2024-02-01"; }, TRUE,
                  "Terminal-10.0.0.5"},
        IdentCase{"Heartbeat", [](CConfigurationTerminal& o) { o.m_lastHeartbeat = "later"; }, TRUE,
                  "Terminal-10.0.0.5"},
        IdentCase{"Template", [](CConfigurationTerminal& o) { o.m_templateName = "Lab"; }, TRUE, "Terminal-10.0.0.5"},
        IdentCase{"ServerName", [](CConfigurationTerminal& o) { o.SetName("Reception"); }, TRUE, "Reception"}),
    [](const ::testing::TestParamInfo<IdentCase>& info) { return std::string(info.param.name); });

TEST(TermPowerIdentName, NameWithoutTerminalPrefixIsKept) {
  auto terminal = ScanRecord("Desk 4", "10.0.0.5");
  auto other = ScanRecord("Desk 4", "10.0.0.9");
  other->m_ip1 = "10.0.0.9";
  EXPECT_EQ(UpdateIdentFromScan(*terminal, *other), TRUE);
  EXPECT_EQ(terminal->GetName(), "Desk 4");
}

// ---------------------------------------------------------------------------
// Commands and parsing

TEST(TermPowerUSB, OutputLinesGiveTheDevicesAfterTheHeading) {
  // The first line is dropped whatever it says and each later line is taken as a device. The last
  // case shows it: "No QelUSB" followed by one device line still gives that device.
  const struct {
    CStringArray lines;
    CStringArray devices;
  } cases[] = {
      {{}, {}},
      {{"No QelUSB"}, {}},
      {{"Bus Device Vendor Product"}, {}},
      {{"Bus Device Vendor Product", "001,002,0781,5567", "001,003,046d,c52b"},
       {"001,002,0781,5567", "001,003,046d,c52b"}},
      {{"No QelUSB", "001,002,0781,5567"}, {"001,002,0781,5567"}},
  };
  for (const auto& c : cases) {
    // The entry left in the list proves that the parser empties its output first. Without that,
    // the cases with no devices would return "stale".
    CStringArray devices = {"stale"};
    ParseQelUSBDevices(c.lines, devices);
    EXPECT_EQ(devices, c.devices) << c.lines.size() << " lines";
  }
}

// Major version 4 keeps its configuration in another file and is not locked again, while 5 and 6
// lock before the reboot. The commands are joined with semicolons, so the shell goes on to the
// reboot even when an earlier one fails.
TEST(TermPowerFactoryReset, CommandByOSMajor) {
  EXPECT_EQ(GetFactoryResetCommand(4), "config unlock;rm /mnt/config.img;reboot");
  EXPECT_EQ(GetFactoryResetCommand(5), "config unlock;rm /config/configuration;config lock;reboot");
  EXPECT_EQ(GetFactoryResetCommand(6), "config unlock;rm /config/configuration;config lock;reboot");
}

// An accepted hash has a scheme, a salt that is not empty and a hash part, or is the 13 character
// DES form. "$6$salt" lacks the hash and "$6$$hash" the salt. A colon is refused because it
// separates the fields of a shadow line; quotes, semicolons and blanks mean something to a shell.
TEST(TermPowerChecks, PasswordHashes) {
  const struct {
    const char* hash;
    bool ok;
  } cases[] = {
      {"$6$saltsalt$Ab1./xyz", true},
      {"$6$rounds=5000$salt$hash", true},
      {"$y$j9T$salt$hash", true},
      {"$2b$10$abcdefghijklmnopqrstuv", true},
      {"abcdefghijklm", true},  // DES form
      {"", false},
      {"$6$salt", false},
      {"$6$$hash", false},
      {"$6$salt$ha'sh", false},
      {"$6$salt$hash:0", false},
      {"$6$salt$hash;reboot", false},
      {"plain password", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCryptPasswordHash(c.hash), c.ok) << c.hash;
}

// A line is a key type, the base64 data and an optional comment. An apostrophe is accepted in the
// comment but not in the data; a line break, which would bring in a second key, and options in
// front of the type are refused. A checksum is exactly 32 hex digits in either case: the second
// one has 31, the third ends in "g".
TEST(TermPowerChecks, KeyLinesAndChecksums) {
  const std::string data = "AAAAC3NzaC1lZDI1NTE5AAAAIOCd8mB6Pn2X7lFvHqB2pWbM7jQ1";
  const struct {
    std::string line;
    bool ok;
  } cases[] = {
      {"ssh-ed25519 " + data, true},
      {"ssh-ed25519 " + data + " admin@desk", true},
      {"ssh-ed25519 " + data + " it's me", true},
      {"sk-ssh-ed25519@openssh.com " + data, true},
      {"ssh-ed25519 " + data + "\nssh-rsa " + data, false},
      {"from=\"10.0.0.1\" ssh-ed25519 " + data, false},
      {"ssh-ed25519", false},
      {"ssh-ed25519 short", false},
      {"ssh-ed25519 " + data + "'$(reboot)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSSHPublicKeyLine(c.line), c.ok) << c.line;
  EXPECT_TRUE(IsMD5Checksum("0123456789abcdefABCDEF0123456789"));
  EXPECT_FALSE(IsMD5Checksum("0123456789abcdef0123456789abcde"));
  EXPECT_FALSE(IsMD5Checksum("0123456789abcdef0123456789abcdeg"));
  EXPECT_FALSE(IsMD5Checksum("'; reboot; '89abcdef0123456789a"));
}

// ---------------------------------------------------------------------------
// Status of the fire-and-forget actions (no terminal answers here)

class TermPowerStatus : public ::testing::Test {
 protected:
  // Uses a loopback port that was free a moment ago, so no terminal answers there and the
  // connection attempts of the workers fail.
  void SetUp() override {
    terminal_ = ops_test::MakeLinuxTerminal("127.0.0.1", static_cast<WORD>(peers::FreeLoopbackPort()), 6, 2);
  }
  // The slots go back before the wait, because a queued worker needs one to finish and the wait
  // would otherwise run into its timeout. The wait itself keeps terminal_ from being destroyed
  // while a worker still uses it. This also covers a test that an ASSERT ended with the slots
  // held.
  void TearDown() override {
    ReleaseSlots();
    EXPECT_TRUE(WaitUntil([&] { return !Taken(*terminal_); }));
  }
  // Empties the pool and counts what it took. A worker started afterwards cannot get a slot and
  // stays Queued, which gives the test time to look at that state. The pool is shared by the whole
  // process, so each slot taken must be released.
  void TakeAllSlots() {
    while (GetTerminalOperationSlots().TryAcquire()) ++held_;
  }
  // Counts held_ down to 0, so the call in TearDown does nothing when the test has already
  // released its slots.
  void ReleaseSlots() {
    for (; held_ > 0; --held_) GetTerminalOperationSlots().Release();
  }

  // Declared before the terminal, so it is built first and destroyed last: the environment is
  // still there while the terminal goes away.
  PeerEnvironment env_;
  std::unique_ptr<CConfigurationTerminalLinux> terminal_;
  int held_ = 0;
};

// A claim sets the Queued bit. The reset has to clear the error and loaded bits but leave that
// one, since it belongs to the operation and not to the last result. The comparison is with the
// whole status, so no other bit may remain either.
TEST_F(TermPowerStatus, ResetKeepsTheBitsOfAStartedOperation) {
  ASSERT_TRUE(terminal_->ClaimOperation());
  terminal_->SetStatusBit(STATUS_BIT_ERROR, 1);
  terminal_->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  terminal_->ResetStatus();
  EXPECT_EQ(terminal_->GetStatus(), static_cast<DWORD>(STATUS_QUEUED));
  terminal_->CancelClaim();
  EXPECT_EQ(terminal_->GetStatus(), 0u);
}

// Reboot or Shutdown as the tables run them: in a context of its own on the
// shared host.
int PowerOn(int (*power)(COperationContext&, CConfigurationTerminal&, int, std::string*), CConfigurationTerminal& t,
            int synchronous) {
  // This context ends when the function returns, while a worker started with synchronous 0 may
  // still be waiting for its slot. The tables therefore also check that such a worker does not
  // depend on the caller's context.
  COperationContext context(&ops_test::SharedTestHost().Host());
  return power(context, t, synchronous, nullptr);
}

// The status is cleared before the worker starts: the worker's Queued bit
// survives, and the terminal refuses a second operation while it waits.
TEST_F(TermPowerStatus, ActionsLeaveTheirWorkerQueued) {
  const struct {
    const char* name;
    std::function<int(CConfigurationTerminal&)> action;
  } actions[] = {
      {"reboot", [](CConfigurationTerminal& t) { return PowerOn(Reboot, t, 0); }},
      {"shutdown", [](CConfigurationTerminal& t) { return PowerOn(Shutdown, t, 0); }},
      {"factory reset", [](CConfigurationTerminal& t) { return ResetToFactorySettings(t, nullptr); }},
      {"windows reboot", [](CConfigurationTerminal& t) { return RebootWindows(t, nullptr); }},
  };
  for (const auto& a : actions) {
    // The slots must be gone before the action starts. Otherwise its worker could run and finish
    // before the checks below, and the Queued bit would be seen only by chance.
    TakeAllSlots();
    // Leftovers of an earlier operation. The action has to clear the two bits and the argument,
    // yet keep the Queued bit that its own start sets.
    terminal_->SetStatusBit(STATUS_BIT_ERROR, 1);
    terminal_->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
    terminal_->m_operationArgument = 1;
    EXPECT_EQ(a.action(*terminal_), 1) << a.name;
    EXPECT_EQ(terminal_->m_operationArgument.load(), 0u) << a.name;
    EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_QUEUED)) << a.name;
    EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED)) << a.name;
    EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << a.name;
    // Returns 0 because the waiting worker already holds the terminal; nothing is started.
    EXPECT_EQ(terminal_->StartExecCommandQuiet("true"), 0) << a.name;
    ReleaseSlots();
    // The worker has to be finished before the next pass, or the next action would meet a taken
    // terminal and leave the status as it is. ASSERT ends the test in that case instead of
    // reporting follow-up failures.
    ASSERT_TRUE(WaitUntil([&] { return !Taken(*terminal_); })) << a.name;
  }
}

// An action may clear the status only once it has claimed the terminal itself. Here the claim
// belongs to someone else, so the loaded bit must survive. Reboot returns 1 here too, so its
// result does not tell whether a reboot was started.
TEST_F(TermPowerStatus, ActionOnATakenTerminalLeavesItsOperationAlone) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  ASSERT_TRUE(terminal_->ClaimOperation());
  terminal_->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  EXPECT_EQ(Reboot(context, *terminal_, 0, nullptr), 1);
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_QUEUED));
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  // No worker holds this claim, so nobody else would give it up and TearDown would wait in vain
  // for the terminal to become free.
  terminal_->CancelClaim();
}

// The synchronous form has finished when it returns. The failed connection shows neither in the
// return value, which is 1, nor in the status, which is 0; only the error text tells of it.
TEST_F(TermPowerStatus, SynchronousRebootOfAnUnreachableTerminal) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  terminal_->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  EXPECT_EQ(Reboot(context, *terminal_, 1, nullptr), 1);
  EXPECT_EQ(terminal_->GetStatus(), 0u);
  EXPECT_FALSE(terminal_->GetErrorText().empty());
}

TEST_F(TermPowerStatus, StartersRunTheSynchronousFormsOnAWorker) {
  std::atomic<int> calls{0};
  // Both start with the opposite of the expected value, so a callback that did not deliver its
  // result cannot pass. otherThread works the other way round: it starts true and a callback on
  // the calling thread lowers it for good.
  std::atomic<bool> usbOk{true}, rebootOk{false};
  std::string usbError;
  std::mutex lock;
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> otherThread{true};
  std::string error;
  ASSERT_TRUE(StartGetQelUSBDevices(
      &ops_test::SharedTestHost().Host(), *terminal_,
      [&](bool ok, const CStringArray& devices, const std::string& text) {
        usbOk = ok && devices.empty();
        {
          std::lock_guard<std::mutex> hold(lock);
          usbError = text;
        }
        if (std::this_thread::get_id() == caller) otherThread = false;
        // The count goes up last. The test thread waits for it and then reads the other values, so
        // a result stored after this line could be read too early.
        ++calls;
      },
      &error))
      << error;
  ASSERT_TRUE(WaitUntil([&] { return calls == 1; }));
  EXPECT_FALSE(usbOk);
  {
    std::lock_guard<std::mutex> hold(lock);
    // The text handed to the callback is the same one the terminal keeps, so a caller may show
    // either.
    EXPECT_EQ(usbError, terminal_->GetErrorText());
    EXPECT_FALSE(usbError.empty());
  }
  ASSERT_TRUE(StartRebootSynchronous(
      &ops_test::SharedTestHost().Host(), *terminal_,
      [&](bool ok, const std::string&) {
        rebootOk = ok;
        if (std::this_thread::get_id() == caller) otherThread = false;
        ++calls;
      },
      &error));
  ASSERT_TRUE(WaitUntil([&] { return calls == 2; }));
  // True although nothing answered at that port: the synchronous reboot returns 1 for an
  // unreachable terminal as well, and the starter passes that on as success.
  EXPECT_TRUE(rebootOk);
  EXPECT_TRUE(otherThread);
  EXPECT_EQ(terminal_->GetStatus(), 0u);
}

// ---------------------------------------------------------------------------
// The viewer wrapper

class TermPowerViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = env_.Folder() + "/viewer";
    std::filesystem::create_directories(out_);
    viewer_ = env_.Folder() + "/fake-viewer";
    // The script plays the viewer: it writes its arguments one per line, copies the password it is
    // pointed to, and creates "done" last. Once that file exists, the other two are complete.
    peers::WriteWholeFile(viewer_,
                          "#!/bin/sh\n"
                          "printf '%s\\n' \"$@\" > '" +
                              out_ +
                              "/args'\n"
                              "if [ \"$1\" = -passwd ]; then cat \"$2\" > '" +
                              out_ +
                              "/passwd'; fi\n"
                              ": > '" +
                              out_ + "/done'\n",
                          0755);
    setenv("HARBIX_VNC_VIEWER", viewer_.c_str(), 1);
    // The wrapper is run straight from the source tree and through /bin/sh, so it needs no execute
    // permission here.
    wrapper_ = std::string(HARBIX_SOURCE_DIR) + "/resources/tools/vncviewer.sh";
    terminal_ = ops_test::MakeLinuxTerminal("192.168.1.10", 22, 6, 2);
    terminal_->CreateTerminalDirs();
  }
  // The environment belongs to the process, so a value left behind would send the viewers of later
  // tests to a script whose test is over.
  void TearDown() override { unsetenv("HARBIX_VNC_VIEWER"); }

  int RunWrapper(const std::string& session, std::string* messages = nullptr) {
    const std::string log = env_.Folder() + "/wrapper.log";
    // The words after the -c text become $0, $1 and $2 of that shell: the wrapper, the session
    // file and the log. Passing them this way spares quoting the paths inside the text. With exec
    // the wrapper takes the shell's place, so its exit status is the one returned.
    const int rc =
        peers::RunProgram({"/bin/sh", "-c", "exec /bin/sh \"$0\" /config \"$1\" 2>\"$2\"", wrapper_, session, log});
    if (messages) *messages = peers::ReadWholeFile(log);
    return rc;
  }
  std::string Out(const std::string& name) const { return peers::ReadWholeFile(out_ + "/" + name); }
  bool ViewerRan() const { return std::filesystem::exists(out_ + "/done"); }

  PeerEnvironment env_;
  std::string out_, viewer_, wrapper_;
  std::unique_ptr<CConfigurationTerminalLinux> terminal_;
};

TEST_F(TermPowerViewer, PasswordGoesThroughAPipeAndTheFileIsGone) {
  SetConfigValue(*terminal_, "network", "vncpasswd", "s3cret");
  const std::string session = SaveVNCSession(*terminal_, {});
  ASSERT_FALSE(session.empty());
  EXPECT_EQ(RunWrapper(session), 0);
  EXPECT_FALSE(std::filesystem::exists(session));
  ASSERT_TRUE(ViewerRan());
  // The password appears among the arguments only as descriptor 3, so it cannot be read from the
  // process list. The double colon makes the viewer take 5900 as a port and not as a display
  // number.
  EXPECT_EQ(Out("args"), "-passwd\n/dev/fd/3\n-Shared\n192.168.1.10::5900\n");
  // The session holds the password as hex text and the viewer expects raw bytes, so the wrapper
  // has to convert it. "s3cret" has six characters and still arrives as 8 bytes, one DES block.
  EXPECT_EQ(Out("passwd"), HexToBytes(EncodedPassword("s3cret")));
  EXPECT_EQ(Out("passwd").size(), 8u);
}

// Without a configured password the whole option must be missing: an empty password file would be
// something else than none.
TEST_F(TermPowerViewer, NoPasswordNoPasswordFile) {
  const std::string session = SaveVNCSession(*terminal_, {});
  ASSERT_FALSE(session.empty());
  EXPECT_EQ(RunWrapper(session), 0);
  EXPECT_FALSE(std::filesystem::exists(session));
  EXPECT_EQ(Out("args"), "-Shared\n192.168.1.10::5900\n");
  EXPECT_FALSE(std::filesystem::exists(out_ + "/passwd"));
}

// The wrapper has to remove the session file on the refused paths too, since such a file can hold
// a password. Each refusal also needs a non-zero exit status and a message that names the reason.
TEST_F(TermPowerViewer, RefusedSessionsStartNoViewerAndLeaveNoFile) {
  const struct {
    const char* name;
    std::string connectAddress;
    CVNCSessionProxies proxies;
    const char* message;
  } cases[] = {
      {"gateway", "ab:cd", {"", "", "10.0.0.9", "5500"}, "cannot connect through it"},
      {"proxy", "", {"10.1.1.1", "5901", "", ""}, "cannot connect through it"},
      {"option-like host", "-via", {}, "invalid host"},
  };
  for (const auto& c : cases) {
    terminal_->m_connectAddress = c.connectAddress;
    std::string session;
    // For this case the address in the table only selects the branch. The session is written by
    // hand, so the wrapper gets the odd host exactly as it stands and has to catch it by itself.
    if (c.connectAddress == "-via") {
      // A host that the viewer would take as an option.
      session = terminal_->GetTerminalDir() + "/PV_00-11-22-33-44-55.vnc";
      peers::WriteWholeFile(session, "[connection]\r\nhost=-via\r\nport=5900\r\n[options]\r\n", 0600);
    } else {
      session = SaveVNCSession(*terminal_, c.proxies);
    }
    ASSERT_FALSE(session.empty()) << c.name;
    std::string messages;
    EXPECT_NE(RunWrapper(session, &messages), 0) << c.name;
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
    EXPECT_FALSE(ViewerRan()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(session)) << c.name;
  }
}

// The check for the terminal type comes first in both calls, so no session file appears anywhere
// in the test's folder. The error is cleared between them; otherwise the text of the first call
// could pass for that of the second.
TEST(TermPowerRemote, WindowsTerminalIsRefusedBeforeAnyFile) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  PeerEnvironment env;
  CConfigurationTerminalWindows terminal(2, "W1", "00:11:22:33:44:66", "", "", inet_addr("127.0.0.1"), 0, 0,
                                         inet_addr("255.255.255.0"), 0, 0, 4000, WINDOWS_TERMINAL_MODEL, 10, 0);
  std::string error;
  EXPECT_FALSE(StartVNCServer(context, terminal, &error));
  EXPECT_EQ(error, "Not a linux terminal");
  error.clear();
  EXPECT_FALSE(TakeRemoteControl(context, terminal, &error));
  EXPECT_EQ(error, "Not a linux terminal");
  EXPECT_TRUE(VncFiles(env.Folder()).empty());
}

// ---------------------------------------------------------------------------
// Against the stand-in terminal

class TermPowerPeer : public PeerTerminalTest {
 protected:
  void SetUp() override { PeerTerminalTest::SetUp(); }
};

TEST_F(TermPowerPeer, FactoryResetByOSMajor) {
  const struct {
    int osMajor;
    const char* removed;
    bool locks;
  } cases[] = {{4, "/mnt/config.img", false}, {5, "/config/configuration", true}, {6, "/config/configuration", true}};
  for (const auto& c : cases) {
    std::filesystem::remove(peer_.HostPath("/peer/commands.log"));
    // Starts each pass with an empty record, because the comparison below is with the complete
    // list of commands.
    peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", "");
    // The file must exist beforehand, or its absence after the reset would prove nothing.
    peers::WriteWholeFile(peer_.HostPath(c.removed), "old");
    terminal_->m_osMajor = c.osMajor;
    EXPECT_EQ(ResetToFactorySettings(*terminal_, nullptr), 1);
    ASSERT_TRUE(WaitUntil([&] { return !Taken(*terminal_); })) << c.osMajor;
    EXPECT_EQ(terminal_->GetErrorText(), "") << c.osMajor;
    EXPECT_FALSE(std::filesystem::exists(peer_.HostPath(c.removed))) << c.osMajor;
    // The rm does not appear in the record; its effect is checked on the file itself. For major
    // version 4 the list is unlock and reboot, for 5 and 6 the lock stands between them.
    std::vector<std::string> expected = {"config\tunlock"};
    if (c.locks) expected.push_back("config\tlock");
    expected.push_back("reboot");
    EXPECT_EQ(peer_.RecordedCommands(), expected) << c.osMajor;
  }
}

// No wait is needed before reading the record, as both calls return only when the command has run.
// The exact list also fixes the order and shows that a shutdown sends "poweroff".
TEST_F(TermPowerPeer, SynchronousShutdownAndReboot) {
  terminal_->m_operationArgument = 1;
  EXPECT_EQ(Shutdown(context, *terminal_, 1, nullptr), 1);
  EXPECT_EQ(terminal_->m_operationArgument.load(), 0u);
  EXPECT_EQ(Reboot(context, *terminal_, 1, nullptr), 1);
  EXPECT_EQ(peer_.RecordedCommands(), (std::vector<std::string>{"poweroff", "reboot"}));
  EXPECT_EQ(terminal_->GetStatus(), 0u);
  EXPECT_EQ(terminal_->GetErrorText(), "");
}

// No output at all and "No QelUSB" both count as a successful listing with no devices. Only a
// failed command or connection is an error, as the next test shows.
TEST_F(TermPowerPeer, USBListingLines) {
  const struct {
    const char* output;
    CStringArray devices;
  } cases[] = {
      {"", {}},
      {"No QelUSB\n", {}},
      {"Bus,Device,Vendor,Product\n", {}},
      {"Bus,Device,Vendor,Product\n001,002,0781,5567\n001,003,046d,c52b\n", {"001,002,0781,5567", "001,003,046d,c52b"}},
  };
  for (const auto& c : cases) {
    peer_.SetReply("qelusb", c.output);
    CStringArray devices = {"stale"};
    EXPECT_TRUE(GetQelUSBDevices(context, *terminal_, devices)) << c.output;
    EXPECT_EQ(devices, c.devices) << c.output;
  }
  EXPECT_TRUE(Recorded(peer_, "qelusb"));
}

TEST_F(TermPowerPeer, USBListingFailureKeepsTheErrorOnTheTerminal) {
  // A terminal of its own that goes away: the suite's stays up.
  peers::LinuxTerminal own;
  std::string error;
  ASSERT_TRUE(own.Start(&error)) << error;
  // Replaces the fixture's terminal with one that belongs to the local peer, so stopping that peer
  // does not disturb the tests that follow.
  terminal_ = MakePeerTerminal(own);
  ASSERT_TRUE(terminal_->CreateTerminalDirs());
  own.Stop();
  CStringArray devices = {"stale"};
  EXPECT_FALSE(GetQelUSBDevices(context, *terminal_, devices));
  // The list is emptied on failure as well, so a caller cannot take old devices for current ones.
  // Unlike the synchronous reboot, the listing leaves the error bit set.
  EXPECT_TRUE(devices.empty());
  EXPECT_FALSE(terminal_->GetErrorText().empty());
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
}

// A terminal that goes down closes the connection without an exit status:
// that is what a reboot or a power-off is meant to do, not an error.
TEST_F(TermPowerPeer, DroppedConnectionOfAPowerCommandIsNoError) {
  // The factory reset is covered by the same setting, since its command line ends with "reboot"
  // and the connection drops there.
  peer_.SetDropsConnection("reboot");
  peer_.SetDropsConnection("poweroff");
  const struct {
    const char* name;
    std::function<int(CConfigurationTerminal&)> action;
  } actions[] = {
      {"reboot", [](CConfigurationTerminal& t) { return PowerOn(Reboot, t, 0); }},
      {"synchronous reboot", [](CConfigurationTerminal& t) { return PowerOn(Reboot, t, 1); }},
      {"shutdown", [](CConfigurationTerminal& t) { return PowerOn(Shutdown, t, 0); }},
      {"factory reset", [](CConfigurationTerminal& t) { return ResetToFactorySettings(t, nullptr); }},
  };
  for (const auto& a : actions) {
    // Clears the error before each pass, so that one action's failure is not reported again under
    // the name of the next.
    terminal_->SetError(nullptr);
    EXPECT_EQ(a.action(*terminal_), 1) << a.name;
    ASSERT_TRUE(WaitUntil([&] { return !Taken(*terminal_); })) << a.name;
    EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << a.name << ": " << terminal_->GetErrorText();
    EXPECT_EQ(terminal_->GetErrorText(), "") << a.name;
  }
  EXPECT_TRUE(Recorded(peer_, "reboot"));
  EXPECT_TRUE(Recorded(peer_, "poweroff"));
}

TEST_F(TermPowerPeer, RemoteControlStartsTheServerAndTheViewer) {
  std::string error;
  ExtractEmbeddedTools(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &error);  // fills the tool paths only
  const std::string tool = GetVncToolPath();
  // The path must be absolute; a relative one would put the copied tool into whatever the working
  // directory happens to be.
  ASSERT_EQ(tool.front(), '/');
  std::filesystem::copy_file(std::string(HARBIX_SOURCE_DIR) + "/resources/tools/vncviewer.sh", tool,
                             std::filesystem::copy_options::overwrite_existing);
  chmod(tool.c_str(), 0700);
  const std::string out = env_.Folder() + "/viewer";
  std::filesystem::create_directories(out);
  const std::string viewer = env_.Folder() + "/fake-viewer";
  peers::WriteWholeFile(viewer,
                        "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + "/args'\ncat /dev/fd/3 > '" + out +
                            "/passwd'\n: > '" + out + "/done'\n",
                        0755);
  setenv("HARBIX_VNC_VIEWER", viewer.c_str(), 1);
  SetConfigValue(*terminal_, "network", "vncpasswd", "pa55word");

  error.clear();
  const bool ok = TakeRemoteControl(context, *terminal_, &error);
  // Done before the ASSERT, which would leave the function and skip it. The processes already
  // started have their own copy of the environment and are not affected.
  unsetenv("HARBIX_VNC_VIEWER");
  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(Recorded(peer_, "pkg\tvncserv\tstart"));
  // The viewer runs on its own after the call has returned, so its files have to be waited for.
  // "done" is written last and shows that the arguments and the password are complete.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out + "/done"); }));
  EXPECT_EQ(peers::ReadWholeFile(out + "/args"), "-passwd\n/dev/fd/3\n-Shared\n127.0.0.1::5900\n");
  EXPECT_EQ(peers::ReadWholeFile(out + "/passwd"), HexToBytes(EncodedPassword("pa55word")));
  EXPECT_TRUE(VncFiles(terminal_->GetTerminalDir()).empty());
}

// Through a VNC proxy (repeater) the viewer connects to the console's relay
// on 127.0.0.1, which opens the repeater's session for the terminal; the
// session file (with the password) is gone once the viewer read it.
TEST_F(TermPowerPeer, RemoteControlThroughAVNCProxyGoesThroughTheRelay) {
  std::string error;
  ExtractEmbeddedTools(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &error);  // fills the tool paths only
  const std::string tool = GetVncToolPath();
  std::filesystem::copy_file(std::string(HARBIX_SOURCE_DIR) + "/resources/tools/vncviewer.sh", tool,
                             std::filesystem::copy_options::overwrite_existing);
  chmod(tool.c_str(), 0700);
  const std::string out = env_.Folder() + "/viewer";
  std::filesystem::create_directories(out);
  const std::string viewer = env_.Folder() + "/fake-viewer";
  // The arguments go to a second name first and are then renamed. The rename happens in one step,
  // so a test that sees "args" never reads half of it.
  peers::WriteWholeFile(
      viewer,
      "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + "/args.new'\nmv '" + out + "/args.new' '" + out + "/args'\n",
      0755);
  setenv("HARBIX_VNC_VIEWER", viewer.c_str(), 1);

  vnc_test::StandInRepeater repeater(true);
  SetSSHAndVNCProxies(0, "", "", "", "", "127.0.0.1", std::to_string(repeater.Port()).c_str());
  const bool ok = TakeRemoteControl(context, *terminal_, &error);
  // The proxy settings are global. They are reset before the ASSERT, so a failure here does not
  // send later tests through this repeater.
  SetSSHAndVNCProxies(0, "", "", "", "", "", "");
  unsetenv("HARBIX_VNC_VIEWER");
  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(Recorded(peer_, "pkg\tvncserv\tstart"));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out + "/args"); }));
  const std::string args = peers::ReadWholeFile(out + "/args");
  // rfind with position 0 tests for a prefix. The address must be that of the relay, while its
  // port is chosen at run time and cannot be compared with a fixed text.
  ASSERT_EQ(args.rfind("-Shared\n127.0.0.1::", 0), 0u) << args;
  const int port = std::atoi(args.c_str() + std::string("-Shared\n127.0.0.1::").size());
  ASSERT_GT(port, 0) << args;
  EXPECT_TRUE(VncFiles(terminal_->GetTerminalDir()).empty());

  // The viewer's connection reaches the repeater with the terminal's target.
  const int fd = vnc_test::ConnectLoopback(static_cast<std::uint16_t>(port));
  ASSERT_GE(fd, 0);
  const std::string target = "127.0.0.1:5900";
  EXPECT_TRUE(WaitUntil([&] { return !repeater.Block().empty(); }));
  EXPECT_EQ(repeater.Block(), target + std::string(250 - target.size(), '\0'));
  close(fd);
}

// Debian's TigerVNC viewer, on a display of its own (numbered away from the
// GUI suites' ones), takes the session and
// speaks RFB with the terminal's VNC server through the relay and the
// repeater.
TEST_F(TermPowerPeer, TheTigerVNCViewerReachesTheServerThroughTheRelay) {
  if (access("/usr/bin/xtigervncviewer", X_OK) != 0 || access("/usr/bin/xvfb-run", X_OK) != 0)
    GTEST_SKIP() << "no xtigervncviewer or xvfb-run (packages tigervnc-viewer, xvfb)";
  std::string error;
  ExtractEmbeddedTools(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &error);  // fills the tool paths only
  const std::string tool = GetVncToolPath();
  std::filesystem::copy_file(std::string(HARBIX_SOURCE_DIR) + "/resources/tools/vncviewer.sh", tool,
                             std::filesystem::copy_options::overwrite_existing);
  chmod(tool.c_str(), 0700);
  const std::string pidFile = env_.Folder() + "/viewer.pid";
  const std::string viewer = env_.Folder() + "/display-viewer";
  // The viewer keeps its settings (~/.vnc, ~/.fltk) in the test's folder.
  const std::string viewerHome = env_.Folder() + "/viewer-home";
  std::filesystem::create_directories(viewerHome);
  // The display search starts between 200 and 699, taken from the process id: 1234 gives 200 + 234
  // = 434, and -a moves on if that one is in use. The inner text is in single quotes, so its $$ is
  // the inner shell's id. The exec keeps that id, so the file names the viewer itself and not
  // xvfb-run.
  peers::WriteWholeFile(viewer,
                        "#!/bin/sh\nHOME='" + viewerHome +
                            "' exec xvfb-run -a -n $((200 + $$ % 500)) sh -c 'echo $$ > \"$0\"; exec "
                            "/usr/bin/xtigervncviewer \"$@\"' '" +
                            pidFile + "' \"$@\" >/dev/null 2>&1\n",
                        0755);
  setenv("HARBIX_VNC_VIEWER", viewer.c_str(), 1);

  vnc_test::StandInVncServer server;
  // Given a server port, the repeater connects through to that server, so the viewer can carry on
  // a real RFB exchange.
  vnc_test::StandInRepeater repeater(true, server.Port());
  SetSSHAndVNCProxies(0, "", "", "", "", "127.0.0.1", std::to_string(repeater.Port()).c_str());
  const bool ok = TakeRemoteControl(context, *terminal_, &error);
  SetSSHAndVNCProxies(0, "", "", "", "", "", "");
  unsetenv("HARBIX_VNC_VIEWER");
  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(WaitUntil([&] { return !server.ClientVersion().empty(); }));
  EXPECT_EQ(server.ClientVersion(), "RFB 003.008\n");
  // The explicit length of 15 keeps the zero byte after the 14 characters; without it the string
  // would end before the zero and the comparison would fail.
  EXPECT_EQ(repeater.Block().substr(0, 15), std::string("127.0.0.1:5900\0", 15));
  // The shell creates the file before it writes the id, so the test waits for content and not just
  // for the file.
  ASSERT_TRUE(WaitUntil([&] { return !peers::ReadWholeFile(pidFile).empty(); }));
  const pid_t pid = std::atoi(peers::ReadWholeFile(pidFile).c_str());
  // Guards the kill calls below: atoi gives 0 for unreadable text, and kill with 0 would signal
  // the test's own process group.
  ASSERT_GT(pid, 1);
  // The viewer ends with the test, and its display server with it (xvfb-run
  // stops the server when the viewer is gone). It holds SIGTERM back at times
  // (blocked while its server is gone): then it is killed.
  const auto gone = [pid] { return kill(pid, 0) != 0 && errno == ESRCH; };
  kill(pid, SIGTERM);
  // Signal 0 in the check sends nothing and only asks whether the process exists. ESRCH is
  // required because kill also fails for a process that exists but may not be signalled.
  if (!WaitUntil(gone, std::chrono::seconds(5))) kill(pid, SIGKILL);
  EXPECT_TRUE(WaitUntil(gone)) << "viewer " << pid << " still runs";
}

TEST_F(TermPowerPeer, RemoteControlThroughAVNCProxyWithABadPortIsRefused) {
  // Covers no port, a port that is not a number, and values outside 1 to 65535 on both sides;
  // 65536 is the first one too large.
  for (const char* port : {"", "x1", "0", "65536", "123456"}) {
    SetSSHAndVNCProxies(0, "", "", "", "", "127.0.0.1", port);
    std::string error;
    EXPECT_FALSE(TakeRemoteControl(context, *terminal_, &error)) << port;
    SetSSHAndVNCProxies(0, "", "", "", "", "", "");
    EXPECT_EQ(error,
              std::string("invalid VNC proxy or gateway port '") + port + "' for " + terminal_->GetDisplayLabel())
        << port;
    EXPECT_TRUE(VncFiles(terminal_->GetTerminalDir()).empty()) << port;
  }
}

TEST_F(TermPowerPeer, AuthorizedKeysAddedAndRemovedByChecksum) {
  const std::string data1 = "AAAAC3NzaC1lZDI1NTE5AAAAIOCd8mB6Pn2X7lFvHqB2pWbM7jQ1";
  const std::string data2 = "AAAAC3NzaC1lZDI1NTE5AAAAIBBBBBBBBBBBBBBBBBBBBBBBBBB2";
  peers::WriteWholeFile(peer_.HostPath("/config/authorized_keys"),
                        "ssh-ed25519 " + data1 + " one\nssh-ed25519 " + data2 + " two\n");
  std::string md5;
  // The checksum is taken over the base64 data alone, without key type, comment or line break,
  // which is why printf is used and not echo. It therefore still finds a key whose comment has
  // changed.
  peers::RunProgram({"/bin/sh", "-c", "printf '%s' \"$0\" | md5sum | cut -d' ' -f1", data1}, {}, &md5);
  md5.erase(md5.find_last_not_of("\n") + 1);
  std::string error;
  // The added key has the same data as the one to be removed. The old line must go and the new one
  // stay, so the removal may only touch lines that were there before; the new line then stands at
  // the end.
  EXPECT_TRUE(UpdateAuthorizedKeys(context, *terminal_, "ssh-ed25519 " + data1 + " it's new", {md5}, &error)) << error;
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/authorized_keys")),
            "ssh-ed25519 " + data2 + " two\nssh-ed25519 " + data1 + " it's new\n");

  // Both calls below must be refused before anything is sent, which the unchanged record proves.
  // An error text alone would not show that.
  const auto before = peer_.RecordedCommands();
  EXPECT_FALSE(UpdateAuthorizedKeys(context, *terminal_, "", {"'; reboot; '"}, &error));
  EXPECT_NE(error.find("not a key checksum"), std::string::npos) << error;
  EXPECT_FALSE(UpdateAuthorizedKeys(context, *terminal_, "ssh-ed25519 x\nreboot", {}, &error));
  EXPECT_NE(error.find("not one ssh public key line"), std::string::npos) << error;
  EXPECT_EQ(peer_.RecordedCommands(), before);
}

TEST_F(TermPowerPeer, RootShadowEntryRefusesWhatIsNotAHash) {
  CDateTimeEx date;
  // 19000 days in seconds are 1641600000, which fits into 32 unsigned bits. The shadow line holds
  // the date of the last change in days since 1970, so 19000 must come back in the file.
  date.SetSecondsSince1970(86400u * 19000u);
  EXPECT_FALSE(WriteRootShadowEntry(context, *terminal_, "x'; reboot; '", date));
  EXPECT_NE(terminal_->GetErrorText().find("not a crypt hash"), std::string::npos);
  EXPECT_TRUE(peer_.RecordedCommands().empty());

  terminal_->SetError(nullptr);
  // Static, because the recorder is attached to the loggers and they could still write to it after
  // the test has ended. For the same reason its text is cleared before use: it may hold lines from
  // an earlier run.
  static SockLogRecorder log;
  static SockLogRecorder* const recorder =
      AttachLogRecorder(log, {"net.trevalo.Harbix.Client.TerminalObject", "net.trevalo.Harbix.Client.LibSSH2"});
  recorder->Clear();
  EXPECT_TRUE(WriteRootShadowEntry(context, *terminal_, "$6$salt$hash", date)) << terminal_->GetErrorText();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/shadow")), "root:$6$salt$hash:19000:0:99999:7:::\n");
  // The hash reaches the terminal, never the log.
  EXPECT_EQ(recorder->Text().find("$6$salt$hash"), std::string::npos) << recorder->Text();
  // The masked line has to be there too. Otherwise a log that recorded nothing at all would pass
  // the check above.
  EXPECT_NE(recorder->Text().find("root:****:19000"), std::string::npos) << recorder->Text();
}

TEST_F(TermPowerPeer, SSHInfosFileIsWrittenQuoted) {
  // The quotes and $HOME have to arrive as they are, so the shell on the terminal must not expand
  // or strip them. A line break is added at the end; one inside the text is refused and sets the
  // error bit.
  EXPECT_TRUE(UpdateSSHInfosFile(context, *terminal_, "req-1", "Port 22 'quoted' $HOME"));
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/sshinfos")), "Port 22 'quoted' $HOME\n");
  EXPECT_FALSE(UpdateSSHInfosFile(context, *terminal_, "req-2", "two\nlines"));
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
}

// A terminal that refuses the write: the transport's texts reach the
// terminal's error texts, but neither the error bit nor the restart-after
// flag changes.
TEST_F(TermPowerPeer, SSHInfosFailureKeepsTheErrorBitAndTheRestartFlag) {
  // Makes the config command answer with status 1. The argument set to 1 below must survive the
  // failure, whereas the power commands reset it to 0.
  peer_.SetReply("config", "locked elsewhere", 1);
  terminal_->SetError(nullptr);
  terminal_->m_operationArgument = 1;
  EXPECT_FALSE(UpdateSSHInfosFile(context, *terminal_, "req-3", "Port 22"));
  EXPECT_FALSE(terminal_->GetErrorText().empty());
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(terminal_->m_operationArgument.load(), 1u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
