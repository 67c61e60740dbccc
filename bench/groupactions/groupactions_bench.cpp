// A group restart of N stand-in terminals, at most C at a time: first
// through the console's group actions (one worker per terminal, the
// operation slots, MaxConcurrentTerms = C), then with parallel-ssh running
// "reboot" on the same terminals with the same key, C at a time. Prints both
// times, their ratio and how many times each logged in.
//
// usage: groupactions_bench [N (20)] [C (5)]
#include <arpa/inet.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/termoperations.h"
#include "console/operations/groupactions.h"
#include "console/operations/operationshost.h"
#include "console/operations/sshproxysettings.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconnection.h"
#include "crypto/ssh/sshknownhosts.h"
#include "tests/peers/linux_terminal.h"

namespace {

// The bench has no window: notices are dropped, questions left unanswered.
class SilentWindow : public IOperationNotices {
 public:
  void OnProgress(const OperationProgressNotice&) override {}
  void OnFinished(const OperationFinishedNotice&) override {}
  void OnWindowCommand(const WindowCommandNotice&) override {}
  void OnMessage(const OperationMessageNotice&) override {}
  void OnQuestion(const std::shared_ptr<COperationQuestion>&) override {}
  void OnQuestionClosed(const std::shared_ptr<COperationQuestion>&) override {}
};

// Keeps the first failure reported.
class FirstFailure : public IGroupActionReporter {
 public:
  void TerminalFailed(const CGroupActionFailure& failure) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_text.empty()) m_text = failure.terminalName + ": " + failure.text;
  }
  std::string Text() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_text;
  }

 private:
  std::mutex m_lock;
  std::string m_text;
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

int Fail(const std::string& text) {
  std::fprintf(stderr, "groupactions_bench: %s\n", text.c_str());
  return 1;
}

int CountReboots(const peers::LinuxTerminal& stand) {
  const auto lines = stand.RecordedCommands();
  return static_cast<int>(std::count(lines.begin(), lines.end(), "reboot"));
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 20;
  const int concurrency = argc > 2 ? std::atoi(argv[2]) : 5;
  if (count < 1 || concurrency < 1) return Fail("usage: groupactions_bench [terminals] [at a time]");
  const std::string unavailable = peers::LinuxTerminal::Unavailable();
  if (!unavailable.empty()) return Fail(unavailable);

  // A private work folder: TEMP, the registry store, the known hosts.
  const std::string work = peers::MakeTempFolder("harbix-groupactions-bench");
  if (work.empty()) return Fail("unable to make the work folder");
  std::filesystem::create_directories(work + "/temp");
  std::filesystem::create_directories(work + "/registry");
  setenv("TEMP", (work + "/temp").c_str(), 1);
  setenv("HARBIX_REGISTRY_DIR", (work + "/registry").c_str(), 1);
  SetSSHKnownHostsFile(work + "/known_hosts");
  SetSSHAndVNCProxies(0, "", "", "", "", "", "");
  SetConsoleGateway("", "");
  SetScriptTransportSelected(false);

  // The stand-ins, root accepting one client key on each.
  std::vector<std::unique_ptr<peers::LinuxTerminal>> stands;
  std::string key;
  for (int i = 0; i < count; ++i) {
    auto stand = std::make_unique<peers::LinuxTerminal>();
    std::string error;
    if (!stand->PrepareFolder(&error) || !stand->Start(&error)) return Fail("stand-in terminal: " + error);
    if (key.empty()) {
      key = stand->MakeClientKey("bench", true);
      if (key.empty()) return Fail("ssh-keygen failed");
    } else {
      stand->Authorize(key + ".pub");
    }
    stands.push_back(std::move(stand));
  }

  // The console's terminal objects of one group; each host key is pinned by
  // a first command.
  SilentWindow window;
  COperationsHost host(window);
  CTerminalOperationSlots::SetLimit(concurrency);
  std::vector<std::unique_ptr<CConfigurationTerminalLinux>> terminals;
  std::vector<CConfigurationTerminal*> group;
  for (int i = 0; i < count; ++i) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "00:11:22:44:%02x:%02x", i / 256, i % 256);
    auto terminal = std::make_unique<CConfigurationTerminalLinux>(
        static_cast<DWORD>(i + 1), "G" + std::to_string(i + 1), mac, "", "", inet_addr("127.0.0.1"), 0, 0,
        inet_addr("255.255.255.0"), 0, 0, "", static_cast<WORD>(stands[i]->Port()), "", 0, 6, 0);
    terminal->m_useAuthentPassword = 0;
    terminal->m_privateKeyFile = key;
    host.Attach(*terminal);
    std::string error;
    if (!RunTerminalCommand(*terminal, "true", &error)) return Fail("first login: " + error);
    group.push_back(terminal.get());
    terminals.push_back(std::move(terminal));
  }

  // The console: the group restart; the slots let C run.
  for (auto& stand : stands) stand->ResetConnectionCount();
  auto reporter = std::make_shared<FirstFailure>();
  auto started = Clock::now();
  auto progress = StartGroupAction({GroupAction::Restart, "", ""}, group, reporter);
  if (!progress->WaitFinished(std::chrono::minutes(10))) return Fail("the group restart did not end");
  const double console = Seconds(started);
  if (progress->Failed() != 0) return Fail("console restart failed: " + reporter->Text());
  int consoleLogins = 0;
  for (auto& stand : stands) {
    if (CountReboots(*stand) != 1) return Fail("a terminal did not restart once through the console");
    consoleLogins += stand->ConnectionCount();
  }

  // parallel-ssh: the same command and key, the host keys checked against
  // the terminals' own.
  std::string hosts, knownHosts;
  for (auto& stand : stands) {
    hosts += "root@127.0.0.1:" + stand->PortText() + "\n";
    knownHosts += "[127.0.0.1]:" + stand->PortText() + " " + stand->HostPublicKey();
    if (knownHosts.back() != '\n') knownHosts += "\n";
    stand->ResetConnectionCount();
  }
  peers::WriteWholeFile(work + "/hosts", hosts);
  peers::WriteWholeFile(work + "/pssh_known_hosts", knownHosts);
  const std::vector<std::string> psshArgv = {"/usr/bin/parallel-ssh",
                                             "-h",
                                             work + "/hosts",
                                             "-p",
                                             std::to_string(concurrency),
                                             "-t",
                                             "120",
                                             "-O",
                                             "IdentityFile=" + key,
                                             "-O",
                                             "IdentitiesOnly=yes",
                                             "-O",
                                             "BatchMode=yes",
                                             "-O",
                                             "StrictHostKeyChecking=yes",
                                             "-O",
                                             "UserKnownHostsFile=" + work + "/pssh_known_hosts",
                                             "-O",
                                             "LogLevel=ERROR",
                                             "reboot"};
  started = Clock::now();
  std::string output;
  const int rc = peers::RunProgram(psshArgv, {}, &output);
  const double pssh = Seconds(started);
  if (rc != 0) return Fail("parallel-ssh ended with " + std::to_string(rc) + ":\n" + output);
  int psshLogins = 0;
  for (auto& stand : stands) {
    if (CountReboots(*stand) != 2) return Fail("a terminal did not restart once through parallel-ssh");
    psshLogins += stand->ConnectionCount();
  }

  std::printf("terminals: %d, %d at a time, group restart\n", count, concurrency);
  std::printf("console group restart:           %7.2f s   %3d logins   most at once %d\n", console, consoleLogins,
              progress->MostRunning());
  std::printf("parallel-ssh reboot:             %7.2f s   %3d logins   ratio console/pssh %.2f\n", pssh, psshLogins,
              console / pssh);

  terminals.clear();
  stands.clear();
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return 0;
}
