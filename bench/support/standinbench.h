// What the stand-in terminal benches share: a private work folder for the
// console's files, N stand-in terminals accepting one client key, the
// parallel-ssh options for the same terminals and key, and the timing.
#pragma once

#include <arpa/inet.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/operations/operationshost.h"
#include "console/operations/sshproxysettings.h"
#include "console/operations/termconnection.h"
#include "crypto/ssh/sshknownhosts.h"
#include "tests/peers/linux_terminal.h"

namespace bench {

// The benches have no window: notices are dropped, questions left unanswered.
class SilentWindow : public IOperationNotices {
 public:
  void OnProgress(const OperationProgressNotice&) override {}
  void OnFinished(const OperationFinishedNotice&) override {}
  void OnWindowCommand(const WindowCommandNotice&) override {}
  void OnMessage(const OperationMessageNotice&) override {}
  void OnQuestion(const std::shared_ptr<COperationQuestion>&) override {}
  void OnQuestionClosed(const std::shared_ptr<COperationQuestion>&) override {}
};

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Prints "<program>: <text>" on stderr; 1, the exit code.
inline int Fail(const char* program, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", program, text.c_str());
  return 1;
}

// N terminals and C at a time from the command line, 20 and 5 when left
// out; false when either is below 1.
inline bool ReadCounts(int argc, char** argv, int& count, int& concurrency) {
  count = argc > 1 ? std::atoi(argv[1]) : 20;
  concurrency = argc > 2 ? std::atoi(argv[2]) : 5;
  return count >= 1 && concurrency >= 1;
}

// A private work folder named after `prefix` holding TEMP, the registry
// store and the known hosts; no proxies, no gateway, the ssh transport.
// Empty when the folder could not be made.
inline std::string PrepareWorkFolder(const char* prefix) {
  const std::string work = peers::MakeTempFolder(prefix);
  if (work.empty()) return work;
  std::filesystem::create_directories(work + "/temp");
  std::filesystem::create_directories(work + "/registry");
  setenv("TEMP", (work + "/temp").c_str(), 1);
  setenv("HARBIX_REGISTRY_DIR", (work + "/registry").c_str(), 1);
  SetSSHKnownHostsFile(work + "/known_hosts");
  SetSSHAndVNCProxies(0, "", "", "", "", "", "");
  SetConsoleGateway("", "");
  SetScriptTransportSelected(false);
  return work;
}

// Starts `count` stand-in terminals, root accepting one client key on each
// (its path in `key`); `prepare` runs on each once it is up. False with the
// reason in `error`.
inline bool StartStandIns(int count, std::vector<std::unique_ptr<peers::LinuxTerminal>>& stands, std::string& key,
                          std::string& error,
                          const std::function<bool(peers::LinuxTerminal&, std::string&)>& prepare = {}) {
  for (int i = 0; i < count; ++i) {
    auto stand = std::make_unique<peers::LinuxTerminal>();
    std::string startError;
    if (!stand->PrepareFolder(&startError) || !stand->Start(&startError)) {
      error = "stand-in terminal: " + startError;
      return false;
    }
    if (key.empty()) {
      key = stand->MakeClientKey("bench", true);
      if (key.empty()) {
        error = "ssh-keygen failed";
        return false;
      }
    } else {
      stand->Authorize(key + ".pub");
    }
    if (prepare && !prepare(*stand, error)) return false;
    stands.push_back(std::move(stand));
  }
  return true;
}

// The console's terminal object for stand-in `index` (0-based): a Linux
// terminal on 127.0.0.1 at the stand-in's port, logging in with the key.
inline std::unique_ptr<CConfigurationTerminalLinux> MakeStandInTerminal(int index, const std::string& namePrefix,
                                                                        const char* macPrefix, WORD port,
                                                                        const std::string& key) {
  char mac[32];
  std::snprintf(mac, sizeof mac, "%s:%02x:%02x", macPrefix, index / 256, index % 256);
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      static_cast<DWORD>(index + 1), namePrefix + std::to_string(index + 1), mac, "", "", inet_addr("127.0.0.1"), 0, 0,
      inet_addr("255.255.255.0"), 0, 0, "", port, "", 0, 6, 0);
  terminal->m_useAuthentPassword = 0;
  terminal->m_privateKeyFile = key;
  return terminal;
}

// Writes the host list and the terminals' own host keys for parallel-ssh
// into the work folder, clears each stand-in's login count and returns the
// options every parallel-ssh/parallel-scp run takes: the same key, C at a
// time, host keys checked.
inline std::vector<std::string> PrepareParallelSsh(const std::string& work,
                                                   const std::vector<std::unique_ptr<peers::LinuxTerminal>>& stands,
                                                   const std::string& key, int concurrency) {
  std::string hosts, knownHosts;
  for (auto& stand : stands) {
    hosts += "root@127.0.0.1:" + stand->PortText() + "\n";
    knownHosts += "[127.0.0.1]:" + stand->PortText() + " " + stand->HostPublicKey();
    if (knownHosts.back() != '\n') knownHosts += "\n";
    stand->ResetConnectionCount();
  }
  peers::WriteWholeFile(work + "/hosts", hosts);
  peers::WriteWholeFile(work + "/pssh_known_hosts", knownHosts);
  return {"-h", work + "/hosts",
          "-p", std::to_string(concurrency),
          "-t", "120",
          "-O", "IdentityFile=" + key,
          "-O", "IdentitiesOnly=yes",
          "-O", "BatchMode=yes",
          "-O", "StrictHostKeyChecking=yes",
          "-O", "UserKnownHostsFile=" + work + "/pssh_known_hosts",
          "-O", "LogLevel=ERROR"};
}

}  // namespace bench
