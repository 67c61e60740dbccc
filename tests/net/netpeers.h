// Peers for the network tests: the shared loopback peers (loopback.h), a
// reader for the socket classes, and external tools (proxies) run as child
// processes. Everything listens on 127.0.0.1 only.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "loopback.h"

extern char** environ;

namespace {

// Receives from a socket object until `size` bytes arrived, or it fails or
// the peer closes.
template <class Sock>
std::string RecvBytes(Sock& sock, size_t size) {
  std::string out;
  char buffer[4096];
  while (out.size() < size) {
    int n = 0;
    if (!sock.Recv(buffer, static_cast<int>(std::min(sizeof buffer, size - out.size())), &n) || n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

[[maybe_unused]] bool ToolInstalled(const char* path) { return access(path, X_OK) == 0; }

// A child process started from an argument vector, ended by its id.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
  }
  ~ChildProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
  }
  bool Started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

}  // namespace
