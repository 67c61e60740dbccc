// The stand-in terminal itself: per-argument answers, the terminal's own
// programs and profile, a command that drops its connection, and the
// terminal generations it can be dressed as.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/model/configvalues.h"
#include "console/model/menuprograms.h"
#include "console/model/termpackages.h"
#include "console/operations/configformat.h"
#include "console/operations/operationframe.h"
#include "console/operations/termcommand.h"
#include "console/operations/termfiles.h"
#include "console/operations/terminfo.h"
#include "loopback.h"
#include "terminal_peer_util.h"
#include "tests/peers/terminal_generations.h"

namespace HARBIX_TEST_FILE {

namespace {

using termcmds_test::MakePeerTerminal;
using termcmds_test::PeerEnvironment;

class StandInGenerationsBasics : public termcmds_test::PeerTerminalFixture {
 protected:
  // Runs `command` on the stand-in; its output lines.
  CStringArray Run(const std::string& command) {
    std::string errorText, errorDetail;
    CStringArray lines;
    EXPECT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, command.c_str(), &lines), 1)
        << command << ": " << errorText << " - " << errorDetail;
    return lines;
  }
};

TEST_F(StandInGenerationsBasics, AnswersPerLastArgument) {
  peer_.SetReply("tpktool", "generic\n");
  peer_.SetReplyFor("tpktool", "/mnt/pkg/vncserv.tpk", "PKG=vncserv\n");
  peer_.SetReplyFor("tpktool", "other.tpk", "", 3);
  peer_.SetReplyFor("uname", "-r", "4.19.0-qel.5-x86\n");
  EXPECT_EQ(Run("tpktool -q /mnt/pkg/vncserv.tpk; tpktool -q vncserv.tpk/; tpktool -l"),
            (CStringArray{"PKG=vncserv", "PKG=vncserv", "generic"}));
  EXPECT_EQ(Run("tpktool -q /mnt/pkg/other.tpk; echo rc=$?"), CStringArray{"rc=3"});
  EXPECT_EQ(Run("uname -r; uname -n; uname; uname -s"),
            (CStringArray{"4.19.0-qel.5-x86", "harbix-terminal", "Linux", "Linux"}));
  EXPECT_EQ(
      peer_.RecordedCommands(),
      (std::vector<std::string>{"tpktool\t-q\t/mnt/pkg/vncserv.tpk", "tpktool\t-q\tvncserv.tpk/", "tpktool\t-l",
                                "tpktool\t-q\t/mnt/pkg/other.tpk", "uname\t-r", "uname\t-n", "uname", "uname\t-s"}));
}

TEST_F(StandInGenerationsBasics, TerminalProgramsAndProfile) {
  peer_.SetReply("qelusb", "Bus 001 Device 002: ID 046d:c31c Logitech Keyboard\n");
  peer_.SetReplyFor("ip", "route", "default via 10.1.2.1 dev eth0\n");
  EXPECT_EQ(Run(R"([ -x /usr/bin/qelusb ] && /usr/bin/qelusb || echo "No QelUSB"; ip route; ifconfig eth0)"),
            (CStringArray{"Bus 001 Device 002: ID 046d:c31c Logitech Keyboard", "default via 10.1.2.1 dev eth0"}));
  EXPECT_EQ(Run("source /etc/profile; echo \"$ZAZOD|$MODEL|${PATH%%:*}\""), CStringArray{"||/usr/local/sbin"});
  peer_.SetProfile(peers::LinuxTerminal::ProfileText({{"ZAZOD", "6.2"}, {"MODEL", "qel6b"}}));
  EXPECT_EQ(Run("source /etc/profile; echo \"$ZAZOD|$MODEL|${PATH%%:*}\""), CStringArray{"6.2|qel6b|/usr/local/sbin"});
}

TEST_F(StandInGenerationsBasics, DroppingCommandEndsTheSession) {
  peer_.SetDropsConnection("reboot");
  std::string errorText, errorDetail;
  EXPECT_EQ(ExecuteTerminalCommand(context, *terminal_, errorText, errorDetail, "config lock; reboot; echo after"), 0);
  EXPECT_TRUE(IsDisconnectWithoutExitStatus(errorDetail)) << errorText << " - " << errorDetail;
  EXPECT_EQ(peer_.RecordedCommands(), (std::vector<std::string>{"config\tlock", "reboot"}));
  // The terminal still answers new sessions; without the setting reboot
  // just records itself.
  peer_.SetDropsConnection("reboot", false);
  EXPECT_EQ(Run("reboot; echo after"), CStringArray{"after"});
}

// Every generation, played in turn by one stand-in: what the information
// command makes of it, its configuration file in its own form with the
// files it names, its package blocks and its time zones.
TEST_F(StandInGenerationsBasics, EveryGenerationReadsAsItsModelAndVersion) {
  for (peers::TerminalGeneration generation : peers::AllTerminalGenerations()) {
    const peers::GenerationProfile expected = peers::GetGenerationProfile(generation);
    SCOPED_TRACE(expected.label);
    auto terminal = MakePeerTerminal(peer_);
    peers::GenerationProfile p;
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, generation, terminal->m_mac1, &error, &p)) << error;
    const size_t recordedBefore = peer_.RecordedCommands().size();

    int timeZones = 0, siteExceptions = 0;
    ASSERT_EQ(LoadTerminalInfos(context, *terminal, &error, &timeZones, &siteExceptions), 1u) << error;
    EXPECT_EQ(terminal->m_kernel, p.kernel);
    EXPECT_EQ(terminal->m_hostName, p.hostName);
    EXPECT_EQ(terminal->m_modelId, static_cast<DWORD>(p.modelId));
    EXPECT_EQ(terminal->m_osMajor, p.osMajor);
    EXPECT_EQ(terminal->m_osMinor, p.osMinor);
    EXPECT_EQ(terminal->m_newGeneration, p.generic ? 1 : 0);
    EXPECT_EQ(terminal->m_macMismatch, 0);
    EXPECT_EQ(terminal->m_netmask1, p.netmask);
    EXPECT_EQ(terminal->m_serialNumber, p.serialNumber);
    EXPECT_EQ(terminal->m_wifiSupport, 0);
    EXPECT_EQ(terminal->m_sshInfos, "OpenSSH_7.4 port " + p.sshdPort);
    EXPECT_EQ(timeZones, 1);
    EXPECT_EQ(terminal->m_displayNames, CStringArray(p.displayNames.begin(), p.displayNames.end()));
    EXPECT_EQ(terminal->m_hdmiAudio, 1);
    // The network tools of the terminal's version answered.
    std::vector<std::string> recorded = peer_.RecordedCommands();
    recorded.erase(recorded.begin(), recorded.begin() + static_cast<long>(recordedBefore));
    auto called = [&](const std::string& name) {
      return std::any_of(recorded.begin(), recorded.end(),
                         [&](const std::string& line) { return line.rfind(name + "\t", 0) == 0 || line == name; });
    };
    EXPECT_EQ(called("ip"), p.newNetwork);
    EXPECT_EQ(called("ifconfig"), !p.newNetwork);
    EXPECT_EQ(called("route"), !p.newNetwork);

    // The configuration in the terminal's own form.
    ASSERT_TRUE(terminal->CreateTerminalDirs());
    SetConfigFormatFromOSVersion(*terminal);
    EXPECT_EQ(terminal->m_fileFormat, p.json ? CONFIG_FORMAT_JSON : CONFIG_FORMAT_TCL);
    std::string detail, local;
    ASSERT_EQ(GetTerminalFile(context, *terminal, error, detail, "/config/configuration", local, 1), 1) << error;
    const std::string text = peers::ReadWholeFile(local);
    EXPECT_EQ(text.front() == '{', p.json);
    ASSERT_TRUE(ParseConfigurationFile(*terminal, &error, local, terminal->m_newGeneration)) << error << "\n" << text;
    const std::pair<std::pair<const char*, const char*>, std::string> values[] = {
        {{"network", "sshd_port"}, p.sshdPort},
        {{"network", "vncpasswd"}, p.vncPassword},
        {{"network", "name"}, p.networkName},
        {{"basic", "preloadpkg"}, p.preloadPackages},
        {{"basic", "morepkg"}, p.morePackages},
        {{"icewm", "desktopbackgroundimage"}, p.backgroundImage},
        {{"ica", "rootcertificates"}, p.rootCertificates},
        {{"openvpn", "ca"}, p.vpnCa},
        {{"openvpn", "cert"}, ""},
        {{"openvpn", "key"}, p.vpnKey},
    };
    for (const auto& [where, value] : values)
      EXPECT_EQ(GetConfigValue(*terminal, where.first, where.second, 1), value) << where.first << "/" << where.second;
    CStringArray launchFiles;
    GetRemoteConnectionFiles(*terminal, launchFiles);
    EXPECT_EQ(launchFiles, CStringArray{p.launchFile});

    // The files the configuration names are where the terminal keeps them.
    for (const std::string& path : {p.backgroundImage, p.certificateFolder + "/" + p.rootCertificates,
                                    p.vpnFolder + "/" + p.vpnCa, p.vpnFolder + "/" + p.vpnKey, p.launchFile}) {
      EXPECT_TRUE(std::filesystem::is_regular_file(peer_.HostPath(path))) << path;
    }

    // Each stored package: its information block matches the file.
    std::string detailText;
    CStringArray lines;
    const std::string tool = p.generic ? "tpkinfo -c" : "tpktool -q";
    const std::string listing = "for i in `ls /mnt/pkg/*tpk*` ; do echo ----$(basename $i); " + tool + " $i; done;";
    ASSERT_EQ(ExecuteTerminalCommand(context, *terminal, error, detailText, listing.c_str(), &lines), 1) << error;
    for (const peers::StandInPackage& package : p.packages) {
      auto header = std::find(lines.begin(), lines.end(), "----" + package.fileName);
      ASSERT_NE(header, lines.end()) << package.fileName;
      CStringArray block{package.fileName};
      for (auto it = header + 1; it != lines.end() && it->rfind("----", 0) != 0; ++it) block.push_back(*it);
      CTermPackage record(block);
      EXPECT_EQ(record.m_packageName, PackageNameFromFileName(package.fileName));
      EXPECT_EQ(record.m_pkg, package.pkg);
      EXPECT_EQ(record.m_version, static_cast<unsigned>(package.version));
      EXPECT_EQ(record.m_infos, package.infos);
      std::string name, author, description, md5;
      unsigned version = 0, archive = 0;
      ASSERT_EQ(ReadTPKHeader(&error, peer_.HostPath("/mnt/pkg/" + package.fileName), name, author, description,
                              version, archive, md5),
                1)
          << error;
      EXPECT_EQ(name, package.pkg);
      EXPECT_EQ(version, static_cast<unsigned>(package.version));
      EXPECT_EQ(record.m_md5sum, md5);
    }
    CStringArray folders;
    ASSERT_EQ(ExecuteTerminalCommand(context, *terminal, error, detailText, "ls /pkg; tpkdb -l", &folders), 1) << error;
    for (const peers::StandInPackage& package : p.packages) {
      const std::string name = PackageNameFromFileName(package.fileName);
      EXPECT_EQ(std::count(folders.begin(), folders.end(), name), package.installed ? 1 : 0) << name;
      const bool listed = std::any_of(folders.begin(), folders.end(),
                                      [&](const std::string& l) { return l.rfind(name + ":", 0) == 0; });
      EXPECT_EQ(listed, package.registered && p.generic) << name;
    }

    ASSERT_EQ(LoadTimeZones(context, *terminal, &error, 0), 1);
    EXPECT_EQ(terminal->m_timeZones.zones, CStringArray(p.timeZones.begin(), p.timeZones.end()));
  }
}

// A terminal that answers with another card's address is refused, by the
// old network tools and by the new ones; the address compares without case.
TEST_F(StandInGenerationsBasics, AnotherMacIsRefused) {
  for (peers::TerminalGeneration generation : {peers::TerminalGeneration::kTcl4, peers::TerminalGeneration::kZazod6}) {
    SCOPED_TRACE(peers::GetGenerationProfile(generation).label);
    auto terminal = MakePeerTerminal(peer_);
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, generation, "00:1a:2b:3c:4d:5e", &error)) << error;
    int timeZones = 0, siteExceptions = 0;
    EXPECT_EQ(LoadTerminalInfos(context, *terminal, &error, &timeZones, &siteExceptions), 0u);
    EXPECT_EQ(error, "MAC addresses mismatch: '00:1a:2b:3c:4d:5e' read while '" + terminal->m_mac1 + "' was expected");
    EXPECT_EQ(terminal->m_macMismatch, 1);
    EXPECT_TRUE(terminal->m_kernel.empty());

    terminal->m_macMismatch = 0;
    terminal->m_mac2 = "00:1A:2B:3C:4D:5E";
    error.clear();
    EXPECT_EQ(LoadTerminalInfos(context, *terminal, &error, &timeZones, &siteExceptions), 1u) << error;
    EXPECT_EQ(terminal->m_macMismatch, 0);
  }
}

// Dressed before it starts; its reboot then drops the connection like a
// terminal going down, which the command operation takes as no error.
TEST(StandInGenerations, RebootOfAGenerationDropsTheConnectionWithoutError) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  PeerEnvironment env;
  peers::LinuxTerminal peer;
  std::string error;
  ASSERT_TRUE(peers::ApplyGeneration(peer, peers::TerminalGeneration::kJson6, "00:11:22:33:44:11", &error)) << error;
  peer.SetDropsConnection("reboot");
  ASSERT_TRUE(peer.Start(&error)) << error;
  auto terminal = MakePeerTerminal(peer);
  CStringArray lines;
  EXPECT_TRUE(ThreadExecCommand(context, *terminal, "uname -r", &lines, nullptr));
  EXPECT_EQ(lines, CStringArray{"4.4.0-lrp6002.6-x86_64"});
  EXPECT_FALSE(ThreadExecCommand(context, *terminal, "reboot", nullptr, nullptr));
  EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_ERROR)) << terminal->GetErrorText();
  EXPECT_EQ(terminal->GetErrorText(), "");
  EXPECT_EQ(peer.RecordedCommands(), (std::vector<std::string>{"uname\t-r", "reboot"}));
}

// No process of a stand-in outlives it, however its start went: one whose
// start missed its deadline (stopped while start.sh was still building its
// root, the first process of its namespace), and one stopped with a session
// stalled in a command.
TEST(StandInGenerations, NoProcessOutlivesAStoppedOrFailedStart) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  PeerEnvironment env;
  {
    peers::LinuxTerminalOptions options;
    options.startDeadline = std::chrono::milliseconds(0);
    peers::LinuxTerminal peer(options);
    std::string error;
    EXPECT_FALSE(peer.Start(&error));
    EXPECT_NE(error.find("did not answer in time"), std::string::npos) << error;
    EXPECT_EQ(peer.LiveProcesses(), std::vector<pid_t>{});
  }
  {
    peers::LinuxTerminal peer;
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    peer.SetReply("tpktool", "", 0, 600);
    auto terminal = MakePeerTerminal(peer);
    std::thread session([&terminal] {
      COperationContext own(&ops_test::SharedTestHost().Host());
      ThreadExecCommand(own, *terminal, "tpktool -l", nullptr, nullptr);
    });
    const bool stalled = termcmds_test::WaitUntil([&peer] { return !peer.RecordedCommands().empty(); });
    EXPECT_TRUE(stalled);
    EXPECT_FALSE(peer.LiveProcesses().empty());
    peer.Stop();
    session.join();
    EXPECT_EQ(peer.LiveProcesses(), std::vector<pid_t>{});
  }
}

// A start on a port another program has taken since it was picked gives the
// port up at once and never connects to that program: a connection to it
// would wait there for sshd's banner while the program waits for the
// connection to speak.
TEST(StandInGenerations, AStartOnAPortAnotherProgramHoldsNeverConnectsToIt) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  PeerEnvironment env;
  std::uint16_t port = 0;
  const int other = test_support::ListenLoopback(&port);
  ASSERT_GE(other, 0);
  peers::LinuxTerminalOptions options;
  options.port = port;
  peers::LinuxTerminal peer(options);
  std::string error;
  EXPECT_FALSE(peer.Start(&error));
  EXPECT_NE(error.find("port " + std::to_string(port) + " is another program's"), std::string::npos) << error;
  pollfd waiting{other, POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 0), 0) << "a connection reached the other program";
  EXPECT_EQ(peer.LiveProcesses(), std::vector<pid_t>{});
  close(other);
}

// A command the terminal has neither as a recording command nor on its
// allowlist is not found, even by its host path, and fails with 127; the
// terminal's date may read the clock but has no right to set the host's.
// Everything is recorded (sent and refused); a refused name the test does
// not take fails the test.
TEST_F(StandInGenerationsBasics, MachineAndUnknownCommandsAreRefused) {
  const time_t before = std::time(nullptr);
  EXPECT_EQ(Run("date -s '2001-02-03 04:05:06' >/dev/null 2>&1; echo rc=$?; /bin/hwclock --systohc; echo rc=$?; "
                "hwclock --systohc; echo rc=$?; /usr/sbin/mknod /dev/harbix-mem c 1 1; echo rc=$?; "
                "harbix-no-such-tool --now; echo rc=$?"),
            (CStringArray{"rc=1", "rc=127", "rc=127", "rc=127", "rc=127"}));
  EXPECT_GE(std::time(nullptr), before);
  EXPECT_EQ(peer_.TakeRefusedCommands(),
            (std::vector<std::string>{"hwclock", "hwclock", "mknod", "harbix-no-such-tool"}));
  EXPECT_TRUE(peer_.RecordedCommands().empty());
  const std::vector<std::string> sent = peer_.SentCommands();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().rfind("date -s '2001-02-03 04:05:06' >/dev/null 2>&1; echo rc=$?;", 0), 0u) << sent.back();

  EXPECT_EQ(Run("reboot-now-please; echo rc=$?"), CStringArray{"rc=127"});
  EXPECT_NONFATAL_FAILURE(peer_.ReportRefused(), "has no command \"reboot-now-please\"");
  EXPECT_TRUE(peer_.TakeRefusedCommands().empty());
}

// A command the terminal does not have is recorded as refused once,
// whichever program asked for it, and still fails.
TEST_F(StandInGenerationsBasics, RefusedWhicheverProgramStartsIt) {
  struct Case {
    const char* command;
    const char* name;
    bool fails;  // with a status other than 0 (find goes on when its -exec fails)
  };
  const Case cases[] = {
      {"env harbix-via-env; echo rc=$?", "harbix-via-env", true},
      {"env -i harbix-via-bare-env; echo rc=$?", "harbix-via-bare-env", true},
      {"find /tmp -maxdepth 0 -exec harbix-via-find {} \\; ; echo rc=$?", "harbix-via-find", false},
      {"echo x | xargs harbix-via-xargs; echo rc=$?", "harbix-via-xargs", true},
      {"awk 'BEGIN { exit system(\"harbix-via-awk\") }'; echo rc=$?", "harbix-via-awk", true},
      {"sh -c harbix-via-sh; echo rc=$?", "harbix-via-sh", true},
      {"sh -c 'exec harbix-via-sh-exec'; echo rc=$?", "harbix-via-sh-exec", true},
      {"sh -c /usr/bin/harbix-via-sh-path; echo rc=$?", "harbix-via-sh-path", true},
      {"env -i /bin/sh -c harbix-via-bare-sh; echo rc=$?", "harbix-via-bare-sh", true},
      {"/usr/sbin/harbix-via-path; echo rc=$?", "harbix-via-path", true},
      // bash's exec looks the name up itself and starts nothing.
      {"bash -c 'exec harbix-via-bash-exec'; echo rc=$?", "harbix-via-bash-exec", true},
      {"(exec harbix-via-exec); echo rc=$?", "harbix-via-exec", true},
  };
  for (const Case& c : cases) {
    const CStringArray lines = Run(c.command);
    ASSERT_FALSE(lines.empty()) << c.command;
    if (c.fails) {
      EXPECT_NE(lines.back(), "rc=0") << c.command;
    }
    EXPECT_EQ(peer_.TakeRefusedCommands(), std::vector<std::string>{c.name}) << c.command;
  }
  // What the terminal has is not refused, however it is started.
  // Asking whether a name exists starts nothing.
  EXPECT_EQ(Run("env cat /dev/null; sh -c 'exec true'; bash -c 'exec true'; echo x | xargs echo; "
                "awk 'BEGIN { system(\"true\") }'; command -v harbix-probe; sh -c 'command -v harbix-probe'; "
                "type harbix-probe 2>/dev/null; hash harbix-probe 2>/dev/null; echo done"),
            (CStringArray{"x", "done"}));
  EXPECT_EQ(peer_.TakeRefusedCommands(), std::vector<std::string>{});
}

// What the terminal runs holds no capability over the host and has a
// /dev, a host name and IPC objects of its own.
TEST_F(StandInGenerationsBasics, TerminalCannotReachTheHost) {
  const CStringArray status = Run("grep -E '^Cap(Eff|Bnd):' /proc/self/status");
  ASSERT_EQ(status.size(), 2u);
  for (const std::string& line : status) {
    const unsigned long long caps = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    for (int bit : {12 /* NET_ADMIN */, 16 /* SYS_MODULE */, 17 /* SYS_RAWIO */, 21 /* SYS_ADMIN */, 22 /* SYS_BOOT */,
                    25 /* SYS_TIME */, 27 /* MKNOD */})
      EXPECT_EQ((caps >> bit) & 1u, 0u) << line << " bit " << bit;
  }
  // Namespaces of its own: user, UTS, IPC, mount, PID.
  for (const char* ns : {"user", "uts", "ipc", "mnt", "pid"}) {
    std::error_code ec;
    const std::string host = std::filesystem::read_symlink(std::string("/proc/self/ns/") + ns, ec).string();
    EXPECT_NE(Run(std::string("readlink /proc/self/ns/") + ns), CStringArray{host}) << ns;
  }
  // A file made in its /dev/shm stays there; its /dev is a short list.
  const std::string probe = "harbix-standin-" + std::to_string(getpid());
  EXPECT_EQ(Run("echo x > /dev/shm/" + probe + " && echo made"), CStringArray{"made"});
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + probe));
  EXPECT_EQ(Run("ls /dev"), (CStringArray{"fd", "full", "null", "ptmx", "pts", "random", "shm", "stderr", "stdin",
                                          "stdout", "tty", "urandom", "zero"}));
  // Host files stay read-only, to the kernel's settings.
  EXPECT_EQ(Run("touch /etc/harbix-probe /usr/lib/harbix-probe 2>/dev/null; echo rc=$?; "
                "echo 1 > /proc/sys/vm/drop_caches 2>/dev/null; echo rc=$?"),
            (CStringArray{"rc=1", "rc=1"}));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
