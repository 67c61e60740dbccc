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

#include "bench/support/standinbench.h"
#include "console/model/configobjects.h"
#include "console/model/termoperations.h"
#include "console/operations/groupactions.h"
#include "console/operations/operationshost.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconnection.h"
#include "tests/peers/linux_terminal.h"

namespace {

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

using bench::Clock;
using bench::Seconds;

int Fail(const std::string& text) { return bench::Fail("groupactions_bench", text); }

int CountReboots(const peers::LinuxTerminal& stand) {
  const auto lines = stand.RecordedCommands();
  return static_cast<int>(std::count(lines.begin(), lines.end(), "reboot"));
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0, concurrency = 0;
  if (!bench::ReadCounts(argc, argv, count, concurrency))
    return Fail("usage: groupactions_bench [terminals] [at a time]");
  const std::string unavailable = peers::LinuxTerminal::Unavailable();
  if (!unavailable.empty()) return Fail(unavailable);

  // A private work folder: TEMP, the registry store, the known hosts.
  const std::string work = bench::PrepareWorkFolder("harbix-groupactions-bench");
  if (work.empty()) return Fail("unable to make the work folder");

  // The stand-ins, started side by side, root accepting one client key on
  // each.
  bench::StarterThreads starters;
  std::vector<std::unique_ptr<peers::LinuxTerminal>> stands;
  std::string key, startError;
  if (!bench::StartStandIns(count, stands, key, startError, starters)) return Fail(startError);

  // The console's terminal objects of one group; each host key is pinned by
  // a first command.
  bench::SilentWindow window;
  COperationsHost host(window);
  CTerminalOperationSlots::SetLimit(concurrency);
  std::vector<std::unique_ptr<CConfigurationTerminalLinux>> terminals;
  std::vector<CConfigurationTerminal*> group;
  for (int i = 0; i < count; ++i) {
    auto terminal = bench::MakeStandInTerminal(i, "G", "00:11:22:44", static_cast<WORD>(stands[i]->Port()), key);
    host.Attach(*terminal);
    std::string error;
    COperationContext context(&host);
    if (!RunTerminalCommand(context, *terminal, "true", &error)) return Fail("first login: " + error);
    group.push_back(terminal.get());
    terminals.push_back(std::move(terminal));
  }

  // The console: the group restart; the slots let C run.
  for (auto& stand : stands) stand->ResetConnectionCount();
  auto reporter = std::make_shared<FirstFailure>();
  auto started = Clock::now();
  auto progress = StartGroupAction(&host, {GroupAction::Restart, "", ""}, group, reporter);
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
  const std::vector<std::string> options = bench::PrepareParallelSsh(work, stands, key, concurrency);
  std::vector<std::string> psshArgv = {"/usr/bin/parallel-ssh"};
  psshArgv.insert(psshArgv.end(), options.begin(), options.end());
  psshArgv.push_back("reboot");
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
