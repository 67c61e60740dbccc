// A changed configuration sent to N stand-in terminals, at most C at a time:
// first through the console's send operation (the workers and their slots,
// MaxConcurrentTerms = C), then with the peers doing the same steps with the
// same key, C at a time, in two forms:
//   - parallel-ssh and parallel-scp, as three logins per terminal: unlock and
//     backup, the copy, the restart list and lock;
//   - parallel-ssh -I, one login per terminal as the console makes: the file
//     on standard input, written to its ".part" file and moved into place,
//     between the same unlock and backup and the same restart list and lock.
// Prints the times, the console's ratio to each form, how many times each
// logged in, and the console's processor time and peak memory. With R runs
// the same stand-ins serve every run (their start costs more than a run),
// each run sending a configuration changed again.
//
// usage: terminals_bench [N (20)] [C (5)] [R (1)]
#include <arpa/inet.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/standinbench.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/termoperations.h"
#include "console/operations/configformat.h"
#include "console/operations/operationframe.h"
#include "console/operations/operationshost.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconfig.h"
#include "console/operations/termconnection.h"
#include "console/operations/termfiles.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"

namespace {

using bench::Clock;
using bench::Seconds;

constexpr const char* kBackupCommand =
    "if [ -f /config/configuration.old.harbix ]; then rm /config/configuration.old.harbix; fi;"
    "cp /config/configuration /config/configuration.old.harbix";

int Fail(const std::string& text) { return bench::Fail("terminals_bench", text); }

// Processor seconds of this process (every thread) so far.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The peak resident memory of this process, in MiB.
double PeakMemoryMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The command of the one-login form: the console's unlock and backup, the
// file from standard input into its ".part" file, moved into place only when
// it came whole, the restart list and the lock, checked as the console's
// lock step checks the move.
std::string OneLoginCommand(const std::string& restart) {
  const std::string target = "/config/configuration";
  const CStringArray files = {target};
  return MakeUnlockCommand(kBackupCommand) + ";if cat > '" + TerminalPartFilePath(target) + "'; then " +
         MakePartFilesCommand(files, true) + "else rm -f '" + TerminalPartFilePath(target) + "'; _harbix_moved=1; fi;" +
         MakeLockCommand(restart.c_str()) + MakePartFilesCheck(files, true);
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0, concurrency = 0;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 1;
  if (!bench::ReadCounts(argc, argv, count, concurrency) || runs < 1)
    return Fail("usage: terminals_bench [terminals] [at a time] [runs]");
  const std::string unavailable = peers::LinuxTerminal::Unavailable();
  if (!unavailable.empty()) return Fail(unavailable);

  // A private work folder: TEMP, the registry store, the known hosts.
  const std::string work = bench::PrepareWorkFolder("harbix-terminals-bench");
  if (work.empty()) return Fail("unable to make the work folder");

  // The stand-ins, root accepting one client key on each.
  const peers::GenerationProfile profile = peers::GetGenerationProfile(peers::TerminalGeneration::kJson6);
  const std::string configuration = peers::GenerationConfigurationText(profile);
  bench::StarterThreads starters;
  std::vector<std::unique_ptr<peers::LinuxTerminal>> stands;
  std::string key, startError;
  const auto standsStarted = Clock::now();
  const bool standsUp = bench::StartStandIns(
      count, stands, key, startError, starters, [&](peers::LinuxTerminal& stand, std::string& why) {
        if (peers::WriteWholeFile(stand.HostPath("/config/configuration"), configuration)) return true;
        why = "unable to write a terminal's configuration";
        return false;
      });
  if (!standsUp) return Fail(startError);
  const double standsTime = Seconds(standsStarted);

  // The console's terminal objects, each as a read leaves it. Each host key
  // is pinned by a first command.
  bench::SilentWindow window;
  COperationsHost host(window);
  CTerminalOperationSlots::SetLimit(concurrency);
  std::vector<std::unique_ptr<CConfigurationTerminalLinux>> terminals;
  for (int i = 0; i < count; ++i) {
    auto terminal = bench::MakeStandInTerminal(i, "B", "00:11:22:33", static_cast<WORD>(stands[i]->Port()), key);
    terminal->m_newGeneration = 1;
    terminal->m_fileFormat = CONFIG_FORMAT_JSON;
    host.Attach(*terminal);
    if (!terminal->CreateTerminalDirs()) return Fail("unable to make the terminal's folders");
    std::string error;
    if (!ParseConfigurationText(*terminal, &error, configuration)) return Fail("configuration: " + error);
    COperationContext context(&host);
    if (!RunTerminalCommand(context, *terminal, "true", &error)) return Fail("first login: " + error);
    terminals.push_back(std::move(terminal));
  }
  const std::vector<std::string> options = bench::PrepareParallelSsh(work, stands, key, concurrency);
  const std::string restart = BuildRestartCommands(*terminals[0]);
  auto run = [&](const std::string& tool, const std::vector<std::string>& tail, const std::string& input = {}) {
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), tail.begin(), tail.end());
    std::string output;
    const int rc = peers::RunProgram(argv, input, &output);
    if (rc != 0) std::fprintf(stderr, "%s ended with %d:\n%s\n", tool.c_str(), rc, output.c_str());
    return rc == 0;
  };
  // Every terminal has the configuration with `marker`; the logins since
  // the last count.
  auto check = [&](const std::string& marker, const char* form, int& logins) {
    logins = 0;
    for (auto& stand : stands) {
      if (peers::ReadWholeFile(stand->HostPath("/config/configuration")).find(marker) == std::string::npos) {
        std::fprintf(stderr, "terminals_bench: a terminal did not get %s's configuration\n", form);
        return false;
      }
      logins += stand->ConnectionCount();
      stand->ResetConnectionCount();
    }
    return true;
  };
  std::printf("terminals: %d, %d at a time, stand-ins started in %.1f s\n", count, concurrency, standsTime);

  int failedRuns = 0;
  for (int round = 1; round <= runs; ++round) {
    // Each run sends a value none of the terminals holds yet.
    const std::string changed = "B-changed-" + std::to_string(round);
    for (auto& terminal : terminals) {
      SetConfigValue(*terminal, "network", "name", "\"" + changed + "\"");
      terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
    }

    // The console: every send started at once; the slots let C run. Each
    // timed part starts on a quiet machine.
    bench::WaitForQuiet();
    int consoleLogins = 0;
    for (auto& stand : stands) stand->ResetConnectionCount();
    const double processorBefore = ProcessorSeconds();
    double machineBefore = bench::MachineBusySeconds();
    auto started = Clock::now();
    for (auto& terminal : terminals) {
      if (terminal->StartSendConfig(0) != 1) return Fail("a send could not start");
    }
    for (auto& terminal : terminals) {
      while (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double console = Seconds(started);
    const double consoleProcessor = ProcessorSeconds() - processorBefore;
    const double consoleMachine = bench::MachineBusySeconds() - machineBefore;
    const double consoleMemory = PeakMemoryMiB();
    // A terminal the send failed on, or that did not get the file, is
    // counted and told; the peers still run.
    int failed = 0;
    for (size_t i = 0; i < terminals.size(); ++i) {
      consoleLogins += stands[i]->ConnectionCount();
      stands[i]->ResetConnectionCount();
      if (terminals[i]->HasStatusBit(STATUS_BIT_ERROR)) {
        ++failed;
        const std::string log = stands[i]->Log();
        std::fprintf(stderr, "terminals_bench: console send failed on %s: %s - %s\nits sshd log ends:\n%s\n",
                     terminals[i]->GetName().c_str(), terminals[i]->GetErrorText().c_str(),
                     terminals[i]->GetErrorDetail().c_str(),
                     log.substr(log.size() > 3000 ? log.size() - 3000 : 0).c_str());
        terminals[i]->SetStatusBit(STATUS_BIT_ERROR, 0);
      } else if (peers::ReadWholeFile(stands[i]->HostPath("/config/configuration")).find(changed) ==
                 std::string::npos) {
        ++failed;
        std::fprintf(stderr, "terminals_bench: %s did not get the console's configuration\n",
                     terminals[i]->GetName().c_str());
      }
    }
    if (failed > 0) ++failedRuns;

    // The peers: the same file (its marker changed), commands and key, the
    // host keys checked against the terminals' own.
    std::string sent;
    GetLocalConfigFilePath(*terminals[0], sent, "configuration.new.txt");
    const std::string sentText = peers::ReadWholeFile(sent);
    auto marked = [&](const std::string& marker) {
      std::string text = sentText;
      text.replace(text.find(changed), changed.size(), marker);
      return text;
    };

    // Three logins per terminal: parallel-ssh, parallel-scp, parallel-ssh.
    const std::string psshMarker = "P-changed-" + std::to_string(round);
    const std::string local = work + "/configuration.pssh";
    peers::WriteWholeFile(local, marked(psshMarker), 0600);
    bench::WaitForQuiet();
    started = Clock::now();
    const bool psshOk = run("/usr/bin/parallel-ssh", {std::string("config unlock;") + kBackupCommand}) &&
                        run("/usr/bin/parallel-scp", {local, "/config/configuration"}) &&
                        run("/usr/bin/parallel-ssh", {restart + ";config lock"});
    const double pssh = Seconds(started);
    int psshLogins = 0;
    if (!psshOk) return Fail("parallel-ssh or parallel-scp failed");
    if (!check(psshMarker, "parallel-scp", psshLogins)) return 1;

    // One login per terminal: parallel-ssh -I with the file on its input.
    const std::string onceMarker = "I-changed-" + std::to_string(round);
    bench::WaitForQuiet();
    machineBefore = bench::MachineBusySeconds();
    started = Clock::now();
    const bool oneLoginOk = run("/usr/bin/parallel-ssh", {"-I", OneLoginCommand(restart)}, marked(onceMarker));
    const double oneLogin = Seconds(started);
    const double oneLoginMachine = bench::MachineBusySeconds() - machineBefore;
    int oneLoginLogins = 0;
    if (!oneLoginOk) return Fail("parallel-ssh -I failed");
    if (!check(onceMarker, "parallel-ssh -I", oneLoginLogins)) return 1;

    const double processorShare = 100.0 * consoleProcessor / console;
    // The time one terminal holds one of the C slots; the run's time per
    // terminal (console / N) is the figure that stays flat as N grows once
    // the machine is full, the slot time grows with C then.
    const double perTerminal = console * concurrency / count;
    std::printf("run %d of %d, configuration %zu bytes\n", round, runs, sentText.size());
    std::printf("console send operation:          %7.2f s   %3d logins   %.0f %% of one core, peak %.0f MiB\n", console,
                consoleLogins, processorShare, consoleMemory);
    std::printf("  failed terminals: %d; %.3f s per terminal in a slot (time x C / N)\n", failed, perTerminal);
    std::printf("parallel-ssh + parallel-scp:     %7.2f s   %3d logins   ratio console/pssh %.2f\n", pssh, psshLogins,
                console / pssh);
    std::printf("parallel-ssh -I (one login):     %7.2f s   %3d logins   ratio console/pssh-I %.2f\n", oneLogin,
                oneLoginLogins, console / oneLogin);
    // What the machine as a whole (client and terminals) worked per
    // terminal: once the processors are full, the times follow it.
    std::printf("  machine busy per terminal: console %.3f s, parallel-ssh -I %.3f s\n", consoleMachine / count,
                oneLoginMachine / count);
    // One line a run for compare.sh's summary.
    std::printf("summary %d %d %.2f %.2f %.2f %.2f %.2f %d %.3f %.0f %.0f %.3f %.3f %.3f\n", count, concurrency,
                console, pssh, oneLogin, console / pssh, console / oneLogin, failed, perTerminal, processorShare,
                consoleMemory, console / count, consoleMachine / count, oneLoginMachine / count);
    std::fflush(stdout);
  }

  terminals.clear();
  stands.clear();
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return failedRuns == 0 ? 0 : 1;
}
