// What the stand-in terminal benches share: a private work folder for the
// console's files, N stand-in terminals accepting one client key, the
// parallel-ssh options for the same terminals and key, and the timing.
#pragma once

#include <arpa/inet.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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

// The processor time the machine has spent busy and in all so far (jiffies
// of every processor, from /proc/stat's first line).
inline std::pair<unsigned long long, unsigned long long> MachineTimes() {
  std::FILE* stat = std::fopen("/proc/stat", "r");
  if (stat == nullptr) return {0, 0};
  unsigned long long v[8] = {};
  const int n = std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
                            &v[5], &v[6], &v[7]);
  std::fclose(stat);
  if (n < 4) return {0, 0};
  unsigned long long all = 0;
  for (unsigned long long x : v) all += x;
  return {all - v[3] - v[4], all};
}

// The processor seconds the whole machine has spent busy so far (every
// program: the console or the peer, and the terminals' sshd and shells).
inline double MachineBusySeconds() {
  static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  return static_cast<double>(MachineTimes().first) / tick;
}

// Waits until the machine is quiet (under a tenth of its processors busy for
// a quarter of a second), at most `limit`: the sessions a timed part ends
// with go on closing on the terminals for a while, and the next part must
// not pay for them.
inline void WaitForQuiet(std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = Clock::now() + limit;
  auto before = MachineTimes();
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const auto now = MachineTimes();
    const unsigned long long all = now.second - before.second;
    if (all == 0 || (now.first - before.first) * 10 < all) return;
    before = now;
  }
}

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

// The threads that start stand-in terminals side by side. Each lives as long
// as this object: a stand-in ends with the thread that started it (the
// parent-death signal of its unshare), so the stand-ins are stopped before
// it goes (declare it before them).
class StarterThreads {
 public:
  StarterThreads() = default;
  StarterThreads(const StarterThreads&) = delete;
  StarterThreads& operator=(const StarterThreads&) = delete;
  ~StarterThreads() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_released = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads) t.join();
  }
  // Runs `body` on `count` threads and returns once every one has returned
  // from it; the threads then wait for this object's end.
  void Run(int count, const std::function<void()>& body) {
    for (int i = 0; i < count; ++i) {
      m_threads.emplace_back([this, &body] {
        body();
        std::unique_lock<std::mutex> hold(m_lock);
        ++m_done;
        m_changed.notify_all();
        m_changed.wait(hold, [this] { return m_released; });
      });
    }
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_done == static_cast<int>(m_threads.size()); });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::thread> m_threads;
  int m_done = 0;
  bool m_released = false;
};

// Starts `count` stand-in terminals, up to eight at a time on `starters`,
// root accepting one client key on each (its path in `key`); `prepare` runs
// on each once it is up. False with the first reason in `error`.
inline bool StartStandIns(int count, std::vector<std::unique_ptr<peers::LinuxTerminal>>& stands, std::string& key,
                          std::string& error, StarterThreads& starters,
                          const std::function<bool(peers::LinuxTerminal&, std::string&)>& prepare = {}) {
  stands.clear();
  for (int i = 0; i < count; ++i) stands.push_back(std::make_unique<peers::LinuxTerminal>());
  std::string startError;
  if (!stands[0]->PrepareFolder(&startError)) {
    error = "stand-in terminal: " + startError;
    return false;
  }
  key = stands[0]->MakeClientKey("bench", true);
  if (key.empty()) {
    error = "ssh-keygen failed";
    return false;
  }
  std::atomic<int> next{0};
  std::mutex errorLock;
  starters.Run(std::min(count, 8), [&] {
    for (int i = next++; i < count; i = next++) {
      peers::LinuxTerminal& stand = *stands[static_cast<size_t>(i)];
      std::string why;
      bool ok = stand.PrepareFolder(&why);
      if (ok && i > 0) stand.Authorize(key + ".pub");
      if (ok && !stand.Start(&why)) {
        why = "stand-in terminal: " + why;
        ok = false;
      }
      if (ok && prepare) ok = prepare(stand, why);
      if (!ok) {
        std::lock_guard<std::mutex> hold(errorLock);
        if (error.empty()) error = why;
      }
    }
  });
  return error.empty();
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
