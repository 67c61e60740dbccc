// A changed configuration sent to N stand-in terminals, at most C at a time:
// first through the console's send operation (the workers and their slots,
// MaxConcurrentTerms = C), then with parallel-ssh and parallel-scp doing the
// same steps (unlock and backup, the copy, the restart list and lock) with
// the same key, C at a time. Prints both times, their ratio and how many
// times each logged in.
//
// usage: terminals_bench [N (20)] [C (5)]
#include <arpa/inet.h>
#include <stdlib.h>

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
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"

namespace {

using bench::Clock;
using bench::Seconds;

constexpr const char* kBackupCommand =
    "if [ -f /config/configuration.old.harbix ]; then rm /config/configuration.old.harbix; fi;"
    "cp /config/configuration /config/configuration.old.harbix";

int Fail(const std::string& text) { return bench::Fail("terminals_bench", text); }

}  // namespace

int main(int argc, char** argv) {
  int count = 0, concurrency = 0;
  if (!bench::ReadCounts(argc, argv, count, concurrency)) return Fail("usage: terminals_bench [terminals] [at a time]");
  const std::string unavailable = peers::LinuxTerminal::Unavailable();
  if (!unavailable.empty()) return Fail(unavailable);

  // A private work folder: TEMP, the registry store, the known hosts.
  const std::string work = bench::PrepareWorkFolder("harbix-terminals-bench");
  if (work.empty()) return Fail("unable to make the work folder");

  // The stand-ins, root accepting one client key on each.
  const peers::GenerationProfile profile = peers::GetGenerationProfile(peers::TerminalGeneration::kJson6);
  const std::string configuration = peers::GenerationConfigurationText(profile);
  std::vector<std::unique_ptr<peers::LinuxTerminal>> stands;
  std::string key, startError;
  const bool standsUp =
      bench::StartStandIns(count, stands, key, startError, [&](peers::LinuxTerminal& stand, std::string& why) {
        if (peers::WriteWholeFile(stand.HostPath("/config/configuration"), configuration)) return true;
        why = "unable to write a terminal's configuration";
        return false;
      });
  if (!standsUp) return Fail(startError);

  // The console's terminal objects: the configuration as a read leaves it,
  // one value changed. Each host key is pinned by a first command.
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
    if (!RunTerminalCommand(*terminal, "true", &error)) return Fail("first login: " + error);
    SetConfigValue(*terminal, "network", "name", "\"B-changed\"");
    terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
    terminals.push_back(std::move(terminal));
  }

  // The console: every send started at once; the slots let C run.
  int consoleLogins = 0;
  for (auto& stand : stands) stand->ResetConnectionCount();
  auto started = Clock::now();
  for (auto& terminal : terminals) {
    if (terminal->StartSendConfig(0) != 1) return Fail("a send could not start");
  }
  for (auto& terminal : terminals) {
    while (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double console = Seconds(started);
  for (size_t i = 0; i < terminals.size(); ++i) {
    if (terminals[i]->HasStatusBit(STATUS_BIT_ERROR))
      return Fail("console send failed: " + terminals[i]->GetErrorText() + " - " + terminals[i]->GetErrorDetail());
    if (peers::ReadWholeFile(stands[i]->HostPath("/config/configuration")).find("B-changed") == std::string::npos)
      return Fail("a terminal did not get the console's configuration");
    consoleLogins += stands[i]->ConnectionCount();
  }

  // parallel-ssh and parallel-scp: the same file, commands and key, the
  // host keys checked against the terminals' own.
  std::string sent;
  GetLocalConfigFilePath(*terminals[0], sent, "configuration.new.txt");
  const std::string local = work + "/configuration.pssh";
  std::string text = peers::ReadWholeFile(sent);
  const std::string marker = "B-changed";
  text.replace(text.find(marker), marker.size(), "P-changed");
  peers::WriteWholeFile(local, text, 0600);
  const std::vector<std::string> options = bench::PrepareParallelSsh(work, stands, key, concurrency);
  auto run = [&](const std::string& tool, const std::vector<std::string>& tail) {
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), tail.begin(), tail.end());
    std::string output;
    const int rc = peers::RunProgram(argv, {}, &output);
    if (rc != 0) std::fprintf(stderr, "%s ended with %d:\n%s\n", tool.c_str(), rc, output.c_str());
    return rc == 0;
  };
  const std::string restart = BuildRestartCommands(*terminals[0]);
  started = Clock::now();
  const bool psshOk = run("/usr/bin/parallel-ssh", {std::string("config unlock;") + kBackupCommand}) &&
                      run("/usr/bin/parallel-scp", {local, "/config/configuration"}) &&
                      run("/usr/bin/parallel-ssh", {restart + ";config lock"});
  const double pssh = Seconds(started);
  if (!psshOk) return Fail("parallel-ssh or parallel-scp failed");
  int psshLogins = 0;
  for (auto& stand : stands) {
    if (peers::ReadWholeFile(stand->HostPath("/config/configuration")).find("P-changed") == std::string::npos)
      return Fail("a terminal did not get parallel-scp's configuration");
    psshLogins += stand->ConnectionCount();
  }

  std::printf("terminals: %d, %d at a time, configuration %zu bytes\n", count, concurrency, text.size());
  std::printf("console send operation:          %7.2f s   %3d logins\n", console, consoleLogins);
  std::printf("parallel-ssh + parallel-scp:     %7.2f s   %3d logins   ratio console/pssh %.2f\n", pssh, psshLogins,
              console / pssh);

  terminals.clear();
  stands.clear();
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return 0;
}
