// The stand-in terminal reached as terminal objects of the console: a
// per-test folder (TEMP, registry, known hosts) and Linux terminals that log
// in as root to the stand-in with its password.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "console/model/configobjects.h"
#include "console/operations/sshproxysettings.h"
#include "console/operations/termconnection.h"
#include "crypto/ssh/sshknownhosts.h"
#include "recording_host.h"
#include "tests/peers/linux_terminal.h"

namespace termcmds_test {

class PeerEnvironment {
 public:
  PeerEnvironment() {
    base_ = peers::MakeTempFolder("harbix-termcmds");
    std::filesystem::create_directories(base_ + "/temp");
    std::filesystem::create_directories(base_ + "/registry");
    setenv("TEMP", (base_ + "/temp").c_str(), 1);
    setenv("HARBIX_REGISTRY_DIR", (base_ + "/registry").c_str(), 1);
    SetSSHKnownHostsFile(base_ + "/known_hosts");
    SetSSHAndVNCProxies(0, "", "", "", "", "", "");
    SetConsoleGateway("", "");
    SetScriptTransportSelected(false);
  }
  ~PeerEnvironment() {
    unsetenv("HARBIX_REGISTRY_DIR");
    unsetenv("TEMP");
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }
  PeerEnvironment(const PeerEnvironment&) = delete;
  PeerEnvironment& operator=(const PeerEnvironment&) = delete;
  const std::string& Folder() const { return base_; }

 private:
  std::string base_;
};

// A Linux terminal at 127.0.0.1 on the stand-in's port (or on `port`, a
// relay in front of it), logging in with the stand-in's root password.
inline std::unique_ptr<CConfigurationTerminalLinux> MakePeerTerminal(const peers::LinuxTerminal& peer, int index = 1,
                                                                     int port = 0) {
  const std::string mac = "00:11:22:33:44:" + std::to_string(10 + index);
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      static_cast<DWORD>(index), "T" + std::to_string(index), mac, "", "", inet_addr("127.0.0.1"), 0, 0,
      inet_addr("255.255.255.0"), 0, 0, "", static_cast<WORD>(port ? port : peer.Port()), "", 0, 6, 2);
  terminal->m_useAuthentPassword = 1;
  terminal->m_rootPassword = peer.RootPassword();
  ops_test::SharedTestHost().Attach(*terminal);
  return terminal;
}

// A started stand-in terminal and a terminal object that logs in to it,
// with its work folders made (skipped without the stand-in). The tests of a
// suite share one stand-in, put back as it started before each test (see
// peers::SharedLinuxTerminal): a test that stops, restarts or re-keys it
// starts a peers::LinuxTerminal of its own. Such a suite is listed in
// WHOLE_SUITES of this folder's CMakeLists.txt, so that ctest runs it in one
// process.
class PeerTerminalFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peers::SharedLinuxTerminal::Open(); }
  static void TearDownTestSuite() { peers::SharedLinuxTerminal::Close(); }
  void SetUp() override {
    HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
    std::string error;
    ASSERT_TRUE(peers::SharedLinuxTerminal::Ready(&error)) << error;
    terminal_ = MakePeerTerminal(peer_);
    ASSERT_TRUE(terminal_->CreateTerminalDirs());
  }
  std::string PortText() const { return std::to_string(peer_.Port()); }

  PeerEnvironment env_;
  peers::LinuxTerminal& peer_ = peers::SharedLinuxTerminal::Get();
  std::unique_ptr<CConfigurationTerminalLinux> terminal_;
  // The context of the calls the test makes itself, on the shared host.
  COperationContext context{&ops_test::SharedTestHost().Host()};
};

// The same, the stand-in's xrandr reporting one display.
class PeerTerminalTest : public PeerTerminalFixture {
 protected:
  void SetUp() override {
    PeerTerminalFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    peer_.SetReply("xrandr", "HDMI-1 connected primary 1920x1080+0+0\n   1920x1080     60.00*+\n");
  }
};

// Polls until `done` holds (each call also checks what must always hold);
// false after `patience` (a minute).
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::steady_clock::duration patience = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace termcmds_test
